// Loading a bike's parts by skin. The four skin groups (bike plastics,
// wheels, rider body, helmet) each load their texture and their models with
// their skin; a group whose texture or key model is missing starts again
// with the definition's own skin, so a half-made skin never leaves a bike
// without its frame or wheels.
#include "sim/bike_parts.h"

#include "core/data_files.h"
#include "core/fonts.h"
#include "core/memory.h"
#include "core/messages.h"
#include "core/model.h"
#include "core/textures.h"
#include "sim/globals.h"

#include <array>
#include <cstdio>
#include <cstring>

namespace {

// One model to load. The handle points at a field of the bike's own parts, so loading writes
// straight into the bike; warn decides whether a failed load prints a message.
struct model_slot {
    model** handle;
    const char* name;
    int warn;
};

struct skin_group {
    unsigned int* texture;
    const char* skin;          // the chosen skin, then the one in use
    const char* default_skin;  // the definition's
    std::array<model_slot, 6> slots;
    // Only the first slot_count entries of slots are filled. The rest hold null handles that must
    // not be written through, so loops stop at this count and not at the array's size.
    int slot_count;
    std::array<model**, 2> key_models;  // missing either: the group falls back
    int key_count;
    unsigned int* normal_map;
    unsigned int* specular_map;
};

// Writes every filled slot, null results included, so a second call with another skin leaves no
// model of the first skin behind.
void load_group_models(skin_group& group) {
    for (int i = 0; i < group.slot_count; ++i) {
        model_slot& slot = group.slots[static_cast<size_t>(i)];
        *slot.handle = load_model_for_skin(slot.name, group.skin, slot.warn);
    }
}

// Only the texture and the key models decide. A bike skin without its side plates, say, still
// counts as complete and keeps that handle null.
bool group_complete(const skin_group& group) {
    if (*group.texture == 0) return false;
    for (int i = 0; i < group.key_count; ++i)
        if (!*group.key_models[static_cast<size_t>(i)]) return false;
    return true;
}

// Skins come from set-up files and other riders: only data names that stay
// inside the game's folders are used.
const char* usable_skin(const char* skin) {
    if (!skin) return nullptr;
    // The "@" is tested first, so an empty name stops here and skin + 1 is never read. The
    // caller's own pointer comes back, with the "@" kept.
    if (skin[0] == '@' && is_safe_data_name(skin + 1)) return skin;
    report_unsafe_data_name(skin);
    return nullptr;
}

// A colour tag of the texture's info text: three numbers after the tag,
// each clamped to 0..1, as bytes; the default when the tag or a number is
// missing.
void read_plate_colour(const char* info, const char* tag, unsigned char (&colour)[3]) {
    const char* found = info ? std::strstr(info, tag) : nullptr;
    if (!found) return;
    float value[3];
    // All three numbers must be read before any is stored, so a tag with only two leaves the whole
    // default colour and never a mix.
    if (std::sscanf(found + std::strlen(tag), "%f,%f,%f", &value[0], &value[1], &value[2]) != 3) return;
    for (int k = 0; k < 3; ++k) {
        // Clamping comes before the cast because converting an out-of-range float to unsigned char
        // is undefined. The cast cuts off the fraction: 0.5 gives 127.5, stored as 127.
        float v = value[k] > 0.0f ? (value[k] < 1.0f ? value[k] : 1.0f) : 0.0f;  // NaN counts as 0
        colour[k] = static_cast<unsigned char>(v * 255.0f);
    }
}

// The first of base's extension replaced by each suffix in turn that loads.
unsigned int load_first_map(const char* base, const char* const (&suffixes)[3]) {
    // For "@vr125-red.png" and the normal suffixes this leads to "@vr125-red_norm.seq", then the
    // .png and .ppm forms. The order of the suffixes is their priority.
    const char* extension = std::strrchr(base, '.');
    if (!extension) return 0;
    for (const char* suffix : suffixes) {
        char* name = replace_suffix(base, extension, suffix);
        unsigned int id = load_texture(name);
        free_memory(name);
        if (id) return id;
    }
    return 0;
}

// The file part of a name: after its last "/", or without a leading "@".
const char* file_part(const char* name) {
    const char* slash = std::strrchr(name, '/');
    return slash ? slash + 1 : name + (name[0] == '@' ? 1 : 0);
}

}  // namespace

char* make_skin_variant_path(const char* base, const char* skin, const char* suffix) {
    if (!base || !skin || !suffix) return nullptr;
    const char* base_file = std::strrchr(base, '/');
    // The search starts at the last "/", so a dash in a folder name is not taken as the cut:
    // "@my-mods/frame.zq" is cut at its extension.
    const char* cut = std::strchr(base_file ? base_file : base, '-');
    if (!cut) {
        cut = std::strrchr(base, '.');
        // A "/" after the last dot means the dot belongs to a folder, so the file has no extension
        // to cut at.
        if (!cut || std::strchr(cut, '/')) return nullptr;
    }
    const char* skin_file = std::strrchr(skin, '/');
    const char* first_dash = std::strchr(skin_file ? skin_file : skin, '-');
    const char* second_dash = first_dash ? std::strchr(first_dash + 1, '-') : nullptr;
    if (!second_dash) return nullptr;
    // The segment keeps its first dash and stops before the second. "@vr125_frame.zq" with
    // "@vr125-flames-red.png" has a head of 12 and "-flames" of 7; with ".zq" and the final zero
    // that makes 23 bytes.
    const size_t head = static_cast<size_t>(cut - base), segment = static_cast<size_t>(second_dash - first_dash);
    const size_t tail = std::strlen(suffix);
    auto* path = static_cast<char*>(allocate_or_die(head + segment + tail + 1));
    std::memcpy(path, base, head);
    std::memcpy(path + head, first_dash, segment);
    // The extra byte copies the suffix's terminating zero, which ends the whole path.
    std::memcpy(path + head + segment, suffix, tail + 1);
    return path;
}

model* load_model_for_skin(const char* model_name, const char* skin_name, int warn) {
    if (!model_name) return nullptr;
    char* variant = skin_name ? make_skin_variant_path(model_name, skin_name, ".zq") : nullptr;
    // Reached without a skin, or when the names yield no variant, as with "@vr125-red.png" and its
    // single dash. Only then is the plain model loaded.
    if (!variant) {
        model* plain = load_model(model_name);
        if (!plain && warn) print_messagef("Warning: Can't load %.900s", model_name);
        return plain;
    }
    model* found = load_model(variant);
    if (!found) {
        if (const char* skin_slash = std::strrchr(skin_name, '/')) {
            // The skin's own folder may hold its variants.
            const char* file = file_part(variant);
            // The folder length includes the "/". Skin "@mods/vr125-flames-red.png" and variant
            // "@vr125_frame-flames.zq" give "@mods/vr125_frame-flames.zq", with the "@" taken from
            // the skin.
            const size_t folder = static_cast<size_t>(skin_slash + 1 - skin_name), length = std::strlen(file);
            auto* beside = static_cast<char*>(allocate_or_die(folder + length + 1));
            std::memcpy(beside, skin_name, folder);
            std::memcpy(beside + folder, file, length + 1);
            found = load_model(beside);
            if (!found && warn) print_messagef("Warning: Can't load %.450s or %.450s", variant, beside);
            free_memory(beside);
        } else if (warn) {
            print_messagef("Warning: Can't load %.900s", variant);
        }
    }
    free_memory(variant);
    return found;
}

void find_material_maps(unsigned int& normal_map, unsigned int& specular_map, const char* skin_name,
                        const char* default_skin) {
    normal_map = 0;
    specular_map = 0;
    // The ids are cleared before this return, so a caller never keeps old ones.
    if (!shaders_active) return;
    static constexpr const char* normal_suffixes[3] = {"_norm.seq", "_norm.png", "_norm.ppm"};
    static constexpr const char* specular_suffixes[3] = {"_spec.seq", "_spec.png", "_spec.ppm"};
    // The ".foo" ending is never loaded; it only gives load_first_map a dot to cut at.
    // "@vr125-flames-red.png" becomes "@vr125-flames.foo", which is then tried as
    // "@vr125-flames_norm.seq" and so on.
    char* own_prefix = make_skin_variant_path(skin_name, skin_name, ".foo");
    char* default_prefix = make_skin_variant_path(default_skin, skin_name, ".foo");
    for (const char* base : {skin_name, static_cast<const char*>(own_prefix), static_cast<const char*>(default_prefix)}) {
        if (!base) continue;
        // Each map is searched for separately and the earliest base wins, so the normal map may
        // come from the skin itself and the specular map from the default prefix.
        if (!normal_map) normal_map = load_first_map(base, normal_suffixes);
        if (!specular_map) specular_map = load_first_map(base, specular_suffixes);
    }
    free_memory(own_prefix);
    free_memory(default_prefix);
}

// Overwrites the seven pointers without freeing what they held, so parts must not own any shapes
// when this is called.
void copy_bike_shapes(bike_parts& parts, const bike_part_files& files) {
    parts.frame_shape = copy_collision_shape(files.frame_shape);
    parts.fork_upper_shape = copy_collision_shape(files.fork_upper_shape);
    parts.fork_lower_shape = copy_collision_shape(files.fork_lower_shape);
    parts.swingarm_shape = copy_collision_shape(files.swingarm_shape);
    parts.rider_shape = copy_collision_shape(files.rider_shape);
    parts.front_wheel_shape = copy_collision_shape(files.front_wheel_shape);
    parts.rear_wheel_shape = copy_collision_shape(files.rear_wheel_shape);
}

void load_bike_parts(bike_parts& parts, const bike_info& info, const char* body_skin, const char* head_skin,
                     const char* bike_skin, const char* wheels_skin, const char* number_text) {
    const bike_part_files& files = info.parts;
    copy_bike_shapes(parts, files);

    // Each row follows the member order of skin_group. The rider plate and body_fp models have
    // warn 0, so their absence is silent; the wheels need both models to count as complete.
    skin_group groups[4] = {
        {&parts.bike_texture, usable_skin(bike_skin), files.bike_skin,
         {{{&parts.frame_model, files.frame_model, 1},
           {&parts.side_plates_model, files.side_plates_model, 1},
           {&parts.fork_upper_model, files.fork_upper_model, 1},
           {&parts.front_plate_model, files.front_plate_model, 1},
           {&parts.fork_lower_model, files.fork_lower_model, 1},
           {&parts.swingarm_model, files.swingarm_model, 1}}},
         6, {&parts.frame_model}, 1, &parts.bike_normal_map, &parts.bike_specular_map},
        {&parts.wheels_texture, usable_skin(wheels_skin), files.wheels_skin,
         {{{&parts.front_wheel_model, files.front_wheel_model, 1}, {&parts.rear_wheel_model, files.rear_wheel_model, 1}}},
         2, {&parts.front_wheel_model, &parts.rear_wheel_model}, 2, &parts.wheels_normal_map, &parts.wheels_specular_map},
        {&parts.body_texture, usable_skin(body_skin), files.rider_body_skin,
         {{{&parts.rider_plate_model, files.rider_plate_model, 0},
           {&parts.body_model, files.rider_body_model, 1},
           {&parts.body_fp_model, files.rider_body_fp_model, 0}}},
         3, {&parts.body_model}, 1, &parts.body_normal_map, &parts.body_specular_map},
        {&parts.head_texture, usable_skin(head_skin), files.rider_head_skin, {{{&parts.head_model, files.rider_head_model, 1}}}, 1,
         {&parts.head_model}, 1, &parts.head_normal_map, &parts.head_specular_map},
    };
    for (skin_group& group : groups) {
        *group.texture = 0;
        *group.normal_map = 0;
        *group.specular_map = 0;
    }
    parts.number_texture = 0;
    // A group without a usable skin keeps texture 0, which makes it incomplete below and so sends
    // it to the definition's skin.
    for (skin_group& group : groups)
        if (group.skin) *group.texture = load_texture(group.skin);
    for (skin_group& group : groups) load_group_models(group);
    for (skin_group& group : groups) {
        if (group_complete(group)) continue;
        // From here on group.skin names the skin in use, which the map search at the end relies
        // on. The result is not checked again, so handles can still be null or 0 after the
        // fallback.
        group.skin = group.default_skin;
        *group.texture = load_texture(group.skin);
        // Reloads all the group's models, not just the missing ones, so that none of the rejected
        // skin's variants stay beside the default texture.
        load_group_models(group);
    }

    unsigned char background[3] = {255, 255, 255}, foreground[3] = {0, 0, 0};
    // Read after the fallback, so the plate colours come from the texture the bike really wears.
    // Without one the plate stays black on white.
    const char* plate_info = parts.bike_texture ? get_texture_info(parts.bike_texture) : nullptr;
    read_plate_colour(plate_info, "[numberbackground:", background);
    read_plate_colour(plate_info, "[numberforeground:", foreground);
    // Cuts the number to fit with its final zero: "12345678" is stored as "1234567". The texture
    // is drawn from this stored text, so the two agree.
    std::snprintf(parts.number_text, sizeof parts.number_text, "%s", number_text ? number_text : "");
    parts.number_texture = make_number_texture(parts.number_text, number_texture_size, number_texture_size, background, foreground);

    for (skin_group& group : groups) find_material_maps(*group.normal_map, *group.specular_map, group.skin, group.default_skin);
}
