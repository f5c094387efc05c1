// The model cache: one shared model per name, the lower-detail versions found
// beside a data name, and freeing by generation between races.
#include "core/messages.h"
#include "core/data_files.h"
#include "core/model.h"
#include "core/globals.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

dyn_array<model*> model_cache;

namespace {

bool equal_ignoring_case(const char* a, const char* b) {
    for (;; ++a, ++b) {
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
        if (*a == 0) return true;
    }
}

model* find_cached(const char* name) {
    for (model* head : model_cache) {
        if (std::strcmp(head->name, name) == 0) return head;
        if (equal_ignoring_case(head->name, name)) {
            print_messagef("Warning: case mismatch on '%.900s'", name);
            return head;
        }
    }
    return nullptr;
}

// Keeps the chain ordered by distance; a level goes before the first one at
// an equal or greater distance.
void insert_detail_level(model& head, model* level) {
    model** link = &head.next_detail;
    while (*link && (*link)->detail_distance < level->detail_distance) link = &(*link)->next_detail;
    level->next_detail = *link;
    *link = level;
}

// The detail number of a listed data file named stem + "_lod" + number
// (anything may follow the number); false when the name is not one.
bool detail_number(const char* file, const char* stem, size_t stem_length, double& number) {
    if (std::strncmp(file, stem, stem_length) != 0 || std::strncmp(file + stem_length, "_lod", 4) != 0) return false;
    const char* digits = file + stem_length + 4;
    char* end = nullptr;
    number = std::strtod(digits, &end);
    return end != digits;
}

// "@" + file, without a trailing ".gz"; freed by the caller.
char* detail_level_name(const char* file) {
    size_t length = std::strlen(file);
    if (length >= 3 && std::strcmp(file + length - 3, ".gz") == 0) length -= 3;
    auto* name = static_cast<char*>(allocate_or_die(length + 2));
    name[0] = '@';
    std::memcpy(name + 1, file, length);
    name[length + 1] = 0;
    return name;
}

// Levels exist only beside a data name with an extension.
void load_detail_levels(model& head, const char* name) {
    if (name[0] != '@') return;
    const char* stem = name + 1;
    const char* dot = std::strrchr(stem, '.');
    if (!dot) return;
    size_t stem_length = static_cast<size_t>(dot - stem);
    const char* const* files = list_data_files();
    if (!files) return;
    for (; *files; ++files) {
        double number;
        if (!detail_number(*files, stem, stem_length, number)) continue;
        char* level_name = detail_level_name(*files);
        model* level = read_zq_model(level_name);
        free_memory(level_name);
        if (!level) continue;
        level->detail_distance = static_cast<float>(std::exp2(number));
        insert_detail_level(head, level);
    }
}

}  // namespace

model* load_model(const char* name) {
    if (!model_cache.data) model_cache.init();
    if (model* head = find_cached(name)) {
        head->generation = model_generation;
        return head;
    }
    model* head = read_zq_model(name);
    if (!head) return nullptr;
    head->detail_distance = 0;
    head->next_detail = nullptr;
    head->generation = model_generation;
    model_cache.append(head);  // when the cache cannot grow the model is still returned
    load_detail_levels(*head, name);
    return head;
}

void purge_models(int all) {
    for (int i = model_cache.count - 1; i >= 0; --i) {
        model* head = model_cache[i];
        if (!all && (head->generation == 0 || head->generation == model_generation)) continue;
        if (debug_level) print_messagef("deleting model %.900s", head->name);
        free_model(head);
        model_cache.remove_at(i);
    }
    if (all) model_cache.release();
}
