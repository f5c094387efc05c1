// Skin lists.
#include "present/skin_lists.h"

#include "core/data_files.h"
#include "game/options.h"
#include "game/rider_setup.h"

#include <cstring>
#include <string_view>

// Builds matching lists of texture names and labels from the data files and offers the labels as
// menu choices. An option's current index picks a label on screen and, through chosen_skin_name,
// the name at the same position, so both lists must grow together. The options point into the
// label arrays held here and must be reinstalled after each listing.
skin_list skin_lists[skin_list_count];

namespace {

// The order must follow skin_list_index, which indexes both this table and skin_lists.
menu_choice* const skin_options[skin_list_count] = {&opt_gear[0], &opt_gear[1], &opt_bike_graphics,
                                                    &opt_wheel_graphics};

void list_or_die(dyn_array<const char*>& list, const char* text) {
    if (!list.append(text)) die_out_of_memory();
}

void install_choices(int list) {
    menu_choice& option = *skin_options[list];
    // The array is borrowed, not copied, so this has to run after the last append, which may move
    // it.
    option.strings = skin_lists[list].labels.data;
    option.count = skin_lists[list].labels.count;
}

void list_skins(int list, const char* prefix) {
    list_texture_sets(skin_lists[list].names, skin_lists[list].labels, prefix);
    install_choices(list);
}

}  // namespace

void list_texture_sets(dyn_array<const char*>& names, dyn_array<const char*>& labels, const char* prefix) {
    for (dyn_array<const char*>* list : {&names, &labels})
        if (!list->data && !list->init()) die_out_of_memory();
    names.count = 0;
    labels.count = 0;
    // The null keeps names in step with the "default" label at index 0.
    list_or_die(names, nullptr);
    list_or_die(labels, intern_string("default"));
    const std::string_view wanted = prefix;
    for (const char* const* files = list_data_files(); files && *files; ++files) {
        const std::string_view file = *files;
        if (!file.ends_with(".png") || file.ends_with("_norm.png") || file.ends_with("_spec.png")) continue;
        const size_t slash = file.rfind('/');
        const std::string_view base = slash == std::string_view::npos ? file : file.substr(slash + 1);
        if (!base.starts_with(wanted)) continue;
        // Two extra bytes hold the "@" and the terminating zero, which the copy below brings
        // along.
        char* name = static_cast<char*>(allocate_or_die(file.size() + 2));
        name[0] = '@';
        std::memcpy(name + 1, file.data(), file.size() + 1);
        list_or_die(names, intern_string(name));
        // The label: the base name without the prefix and ".png", in place.
        const std::string_view label = base.substr(wanted.size(), base.size() - wanted.size() - 4);
        std::memmove(name, label.data(), label.size());
        name[label.size()] = '\0';
        list_or_die(labels, intern_string(name));
        free_memory(name);
    }
}

void list_rider_skins() {
    list_skins(skin_riding_gear, "rider_body-");
    list_skins(skin_helmet, "rider_head-");
    list_skins(skin_bike_graphics, bike_graphics_prefix(opt_bike.current));
    list_skins(skin_wheel_graphics, "wheels-");
}

void list_bike_graphics_skins() {
    list_skins(skin_bike_graphics, bike_graphics_prefix(opt_bike.current));
    // An index into the previous bike's list would pick an unrelated set in the new one.
    opt_bike_graphics.current = 0;
}

const char* chosen_skin_name(int list) {
    if (list < 0 || list >= skin_list_count) return nullptr;
    const int current = skin_options[list]->current;
    const dyn_array<const char*>& names = skin_lists[list].names;
    return current >= 0 && current < names.count ? names[current] : nullptr;
}

void free_skin_lists() {
    for (int list = 0; list < skin_list_count; ++list) {
        skin_lists[list].names.release();
        skin_lists[list].labels.release();
        // The options borrowed the label arrays just released, so their pointers and counts are
        // cleared too.
        skin_options[list]->strings = nullptr;
        skin_options[list]->count = 0;
    }
}
