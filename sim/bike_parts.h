// A bike's parts by skin: the collision shape copies, the four skin
// textures, the part models chosen by skin (a skin may bring its own
// variants of the models), the fall back to the definition's own skin when a
// chosen skin is incomplete, the number plate colours and texture, and the
// normal and specular maps. Runs with the OpenGL context current.
#pragma once

#include "sim/bike_info.h"
#include "sim/collision_shapes.h"

struct model;

// The part handles of a bike, in the order the bike record keeps them, and
// its number. Models belong to the model cache, textures and maps to the
// texture cache, except number_texture, which the bike owns; the shapes are
// the bike's own copies. Any handle may be null or 0.
struct bike_parts {
    model* frame_model;
    collision_shape* frame_shape;
    unsigned int bike_texture, bike_normal_map, bike_specular_map;
    model* fork_upper_model;
    collision_shape* fork_upper_shape;
    model* fork_lower_model;
    collision_shape* fork_lower_shape;
    model* swingarm_model;
    collision_shape* swingarm_shape;
    model* front_wheel_model;
    collision_shape* front_wheel_shape;
    model* rear_wheel_model;
    collision_shape* rear_wheel_shape;
    unsigned int wheels_texture, wheels_normal_map, wheels_specular_map;
    model* head_model;
    model* body_model;
    model* body_fp_model;
    collision_shape* rider_shape;
    unsigned int head_texture, head_normal_map, head_specular_map;
    unsigned int body_texture, body_normal_map, body_specular_map;
    model* side_plates_model;
    model* front_plate_model;
    model* rider_plate_model;
    unsigned int number_texture;  // 128 x 128
    char number_text[8];          // at most 7 characters
};

inline constexpr int number_texture_size = 128;

// The bike's own copies of the definition's seven collision shapes (null
// for a shape that is not found).
void copy_bike_shapes(bike_parts& parts, const bike_part_files& files);

// Fills every handle for the definition and the chosen skins (data names
// such as "@vr125.png"; null, or a name that is not a safe data name, means
// the definition's own skin) and the number (null: no number).
void load_bike_parts(bike_parts& parts, const bike_info& info, const char* body_skin, const char* head_skin,
                     const char* bike_skin, const char* wheels_skin, const char* number_text);

// The name of a skin's variant of a file: base up to its first "-" in the
// file part (else up to its last "."), then the skin's first dash segment,
// then suffix. "@vr125_frame.zq" with "@vr125-flames-red.png" and ".zq" gives
// "@vr125_frame-flames.zq". Null when the base has no such cut point or the
// skin's file part has fewer than two "-". Freed with free_memory.
char* make_skin_variant_path(const char* base, const char* skin, const char* suffix);

// The skin's variant of the model, also looked for in the skin's own
// folder; without a variant name (or a skin), the model itself. Null when
// not found, with a warning when warn is set; a missing variant never falls
// back to the plain model.
model* load_model_for_skin(const char* model_name, const char* skin_name, int warn);

// Only while shader programs are active (else both 0): "_norm" and "_spec"
// textures beside the skin, its prefix with its first dash segment, and the
// default skin's prefix with the skin's first dash segment.
void find_material_maps(unsigned int& normal_map, unsigned int& specular_map, const char* skin_name,
                        const char* default_skin);
