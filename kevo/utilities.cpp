// Small utilities shared by the library's modules: its own growable arrays,
// string interning, the forgiving name comparison and the mutex wrappers.
// The library allocates with the standard allocator, apart from the game's.
#include "kevo/kevo.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

// An array goes through init, appends and free, and elements move as raw bytes, so they must be
// trivially copyable. A failed allocation returns 0 and leaves capacity 0.
int kevo_init_array(kevo_array& array, int element_size) {
    array.data = std::malloc(static_cast<size_t>(element_size) * 16);
    array.capacity = array.data ? 16 : 0;
    array.count = 0;
    array.element_size = element_size;
    return array.data != nullptr;
}

int kevo_append_array(kevo_array& array, const void* element) {
    const size_t size = static_cast<size_t>(array.element_size);
    if (array.count == array.capacity) {
        // Growth doubles, 16 to 32 to 64, and may move the block, so pointers to elements don't
        // survive an append. If realloc fails, the old block and count stay valid.
        int capacity = array.count > 0 ? array.count * 2 : 16;
        void* data = std::realloc(array.data, size * static_cast<size_t>(capacity));
        if (!data) return 0;
        array.data = data;
        array.capacity = capacity;
    }
    char* slot = static_cast<char*>(array.data) + size * static_cast<size_t>(array.count);
    // A null element appends zero bytes, which is how build_axis_names ends its pointer list.
    if (element)
        std::memcpy(slot, element, size);
    else
        std::memset(slot, 0, size);
    array.count += 1;
    return 1;
}

void kevo_free_array(kevo_array& array) {
    std::free(array.data);
    array.data = nullptr;
    array.capacity = 0;
    array.count = 0;
}

namespace {

struct interned_node {
    interned_node* next;
    char text[1];  // the NUL-terminated text follows in the same block
};

interned_node* interned_list = nullptr;  // ascending strcmp order; never freed

int name_char(const char* p) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (std::isspace(c) || c == '_') return ' ';
    return std::tolower(c);
}

}  // namespace

const char* kevo_intern_string(const char* text) {
    // link is the pointer that leads to the current node, so insertion at the head, middle or end
    // is the same store.
    interned_node** link = &interned_list;
    while (*link) {
        int order = std::strcmp((*link)->text, text);
        if (order == 0) return (*link)->text;
        // In ascending order the first greater text proves the new one absent and marks its place.
        if (order > 0) break;
        link = &(*link)->next;
    }
    size_t length = std::strlen(text);
    auto* node = static_cast<interned_node*>(std::malloc(sizeof(interned_node) + length));
    if (!node) return nullptr;
    std::memcpy(node->text, text, length + 1);
    node->next = *link;
    *link = node;
    return node->text;
}

// "Front_Brake" equals "front brake", but two spaces don't equal one. A prefix sorts before the
// longer name, since its NUL counts as 0.
int kevo_compare_names(const char* a, const char* b) {
    while (*a && *b && name_char(a) == name_char(b)) {
        ++a;
        ++b;
    }
    return name_char(a) - name_char(b);
}

// Recursive, so the holding thread may lock again; each successful lock needs its own unlock.
struct kevo_mutex {
    std::recursive_mutex lock;
};

kevo_mutex* kevo_create_mutex() {
    return new (std::nothrow) kevo_mutex;
}

int kevo_lock_mutex(kevo_mutex* mutex) {
    if (!mutex) return 0;
    mutex->lock.lock();
    return 1;
}

void kevo_unlock_mutex(kevo_mutex* mutex) {
    if (mutex) mutex->lock.unlock();
}

void kevo_destroy_mutex(kevo_mutex* mutex) {
    delete mutex;
}
