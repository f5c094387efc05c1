// Allocation functions with the BV_CHECK_ALLOC leak tracker, the fatal
// allocation path, heap sort, the interned-string table and replace_suffix.
#include "core/memory.h"

#include "core/globals.h"
#include "kevo/kevo.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// Wraps malloc, calloc, realloc and free so that, while tracking is on, live blocks are entered in
// a table. The first call that reaches tracking_on settles the choice, and later calls reuse it.
// free_memory and reallocate_memory look blocks up by pointer, and the table has no lock. Interned
// strings and replace_suffix results come from these same functions; heap_sort works in place.
constexpr int max_tracked = 1048576;

// The tracker: parallel tables of every live recorded block, oldest first.
struct allocation_table {
    void* pointer[max_tracked];
    int serial[max_tracked];
    size_t size[max_tracked];
    int count;
    int next_serial;
};

allocation_table table;
int tracking = -1;  // -1 undecided, 0 off, 1 on

dyn_array<char*> interned_strings;

bool tracking_on() {
    if (tracking < 0) {
        const char* setting = std::getenv("BV_CHECK_ALLOC");
        tracking = (setting && std::atoi(setting) > 0) ? 1 : 0;
    }
    return tracking == 1;
}

void record_block(void* pointer, size_t size) {
    if (table.count == max_tracked) {
        std::fputs("Too many allocations to check!\n", stderr);
        // A full table ends tracking for good, as tracking_on no longer reads the environment once
        // the value is 0. The new block still reaches its caller, only unrecorded.
        tracking = 0;
        return;
    }
    table.pointer[table.count] = pointer;
    table.serial[table.count] = table.next_serial++;
    table.size[table.count] = size;
    table.count += 1;
}

// Index of the newest entry for the pointer, or -1.
int find_block(const void* pointer) {
    for (int i = table.count - 1; i >= 0; --i)
        if (table.pointer[i] == pointer) return i;
    return -1;
}

void remove_entry(int index) {
    // The same shift in all three tables keeps one index meaning one block. With 5 entries and
    // index 1, entries 2 to 4 move to 1 to 3; for the last entry nothing moves.
    int later = table.count - index - 1;
    std::memmove(&table.pointer[index], &table.pointer[index + 1], sizeof(void*) * static_cast<size_t>(later));
    std::memmove(&table.serial[index], &table.serial[index + 1], sizeof(int) * static_cast<size_t>(later));
    std::memmove(&table.size[index], &table.size[index + 1], sizeof(size_t) * static_cast<size_t>(later));
    table.count -= 1;
}

void report_unknown(uintptr_t address) {
    std::fprintf(stderr, "Allocation not found for %p!\n", reinterpret_cast<void*>(address));
}

}  // namespace

bool allocations_tracked() { return tracking_on(); }

void* allocate_memory(size_t size) {
    void* pointer = std::malloc(size);
    if (pointer && tracking_on()) record_block(pointer, size);
    return pointer;
}

void* allocate_zeroed_memory(size_t count, size_t size) {
    void* pointer = std::calloc(count, size);
    if (pointer && tracking_on()) record_block(pointer, count * size);
    return pointer;
}

void* reallocate_memory(void* pointer, size_t size) {
    // Look the old block up before the call: afterwards its pointer is dead.
    const bool tracked = tracking_on() && pointer;
    const int index = tracked ? find_block(pointer) : -1;
    const uintptr_t old_address = reinterpret_cast<uintptr_t>(pointer);
    void* result = std::realloc(pointer, size);
    // When realloc fails for a nonzero size the old block is still live, so its entry has to stay.
    if (tracked && result) {
        if (index >= 0)
            remove_entry(index);
        else
            report_unknown(old_address);
    }
    if (result && tracking_on()) record_block(result, size);
    return result;
}

void free_memory(void* pointer) {
    if (!tracking_on()) {
        std::free(pointer);
        return;
    }
    if (!pointer) return;
    int index = find_block(pointer);
    if (index < 0) {
        report_unknown(reinterpret_cast<uintptr_t>(pointer));  // not ours: leave it alone
        return;
    }
    // Clearing needs the recorded size, so it comes before remove_entry, which moves the next
    // block's size into this index.
    std::memset(pointer, 0, table.size[index]);
    remove_entry(index);
    std::free(pointer);
}

void dump_allocations() {
    for (int i = 0; i < table.count; ++i) std::fprintf(stderr, "%p:%d\n", table.pointer[i], table.serial[i]);
}

void die_out_of_memory() {
    if (audio_device) kevo_close_audio(audio_device);
    if (game_window) kevo_close_gl_window(game_window);
    kevo_show_message_box("Error", "Out of virtual memory");
    std::exit(1);
}

void* allocate_or_die(size_t size) {
    // Callers avoid a size of 0: malloc may answer it with null, which ends the process here.
    void* pointer = allocate_memory(size);
    if (!pointer) die_out_of_memory();
    return pointer;
}

namespace {

void swap_bytes(unsigned char* a, unsigned char* b, int size) {
    for (int i = 0; i < size; ++i) {
        unsigned char t = a[i];
        a[i] = b[i];
        b[i] = t;
    }
}

void sift_down(unsigned char* base, int p, int m, int size, int (*compare)(const void*, const void*)) {
    // The children of p are at 2p + 1 and 2p + 2. The larger one moves up until the sinking
    // element is no smaller than either, or has no child below m.
    for (int c = 2 * p + 1; c < m; c = 2 * p + 1) {
        if (c + 1 < m && compare(base + (c + 1) * size, base + c * size) > 0) c += 1;
        if (compare(base + c * size, base + p * size) <= 0) return;
        swap_bytes(base + c * size, base + p * size, size);
        p = c;
    }
}

}  // namespace

void heap_sort(void* array, int count, int element_size, int (*compare)(const void*, const void*)) {
    auto* base = static_cast<unsigned char*>(array);
    for (int i = count / 2 - 1; i >= 0; --i) sift_down(base, i, count, element_size, compare);
    // The largest element is at the root and goes to the end of the shrinking heap. {3, 1, 2}
    // becomes {2, 1, 3} after the first round and {1, 2, 3} after the second.
    for (int m = count; m > 0; --m) {
        swap_bytes(base, base + (m - 1) * element_size, element_size);
        sift_down(base, 0, m - 1, element_size, compare);
    }
}

// A new string is copied, so text may be a temporary buffer. The result stays valid until
// free_interned_strings.
const char* intern_string(const char* text) {
    for (char* held : interned_strings)
        if (std::strcmp(held, text) == 0) return held;
    size_t length = std::strlen(text);
    auto* copy = static_cast<char*>(allocate_memory(length + 1));
    if (!copy) die_out_of_memory();
    std::memcpy(copy, text, length + 1);
    interned_strings.append(copy);  // a table that cannot grow hands out an unheld copy
    return copy;
}

void free_interned_strings() {
    for (char* held : interned_strings) free_memory(held);
    interned_strings.release();
}

char* replace_suffix(const char* text, const char* suffix, const char* replacement) {
    size_t text_length = std::strlen(text);
    size_t suffix_length = std::strlen(suffix);
    // The length test comes first, as the unsigned subtraction would wrap for a short text. For
    // "map.tga", ".tga" and ".png" the stem is 7 - 4 = 3 and the result takes 3 + 4 + 1 = 8 bytes.
    if (text_length < suffix_length || std::strcmp(text + text_length - suffix_length, suffix) != 0) return nullptr;
    size_t stem = text_length - suffix_length;
    size_t replacement_length = std::strlen(replacement);
    auto* result = static_cast<char*>(allocate_or_die(stem + replacement_length + 1));
    std::memcpy(result, text, stem);
    std::memcpy(result + stem, replacement, replacement_length + 1);
    return result;
}
