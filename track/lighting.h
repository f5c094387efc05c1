// The track's light: sun, ambient colours, clipping planes, sky box, fog and
// lens flares, read from the track's "lighting" file at load time and read
// by the shading, the model drawing and the scene.
#pragma once

#include "core/memory.h"

inline constexpr int flare_max_elements = 8;
inline constexpr int sky_face_count = 5;  // north, east, south, west, up
// No real track needs more; a file with more flares is refused beyond this.
inline constexpr int max_flares = 1024;

struct lighting {
    float sun_vector[3];      // toward the sun; unit length once a file was read
    float sun_color[3];
    float ambient[3];
    float global_ambient[3];  // the light model's ambient colour
    float near_plane;
    float far_plane;
    int dynamic_lighting;     // 1: the terrain may light itself in its shaders
};

// One lens-flare light: a point in the world or a direction, with up to
// eight glow elements strung along the line through the screen centre.
struct flare {
    float source[3];
    float screen_position[2];                      // written each frame by the drawer
    float element_offset[flare_max_elements][2];   // across, along
    float element_color[flare_max_elements][3];
    float element_size[flare_max_elements];        // half size of the square
    unsigned int element_texture[flare_max_elements];
    int element_count;
    int directional;                               // 1: source is a direction
    float visibility;                              // 0..1, written each frame by the drawer
};
static_assert(sizeof(flare) == 256);

extern const struct lighting default_lighting;
extern struct lighting lighting;

extern unsigned int sky_textures[sky_face_count];
extern unsigned int sky_env_texture;  // environment map of the reflective passes
extern float fog_color[4];
extern float fog_density;             // 0: no fog
extern dyn_array<flare> flares;

// Reads the "lighting" file at path (a track file) into the globals above,
// loads the sky textures and sets the OpenGL fog state. A missing file leaves
// the defaults, no sky and the fog untouched.
void read_lighting(const char* path);

// Where element i of a flare is centred on the view plane at unit distance,
// image being the light's image there.
void flare_element_center(const flare& light, int i, const float image[2], float center[2]);
