// Per-sample lighting of the terrain: the vertex normal, the lighting colour
// kept in shading, the shader map of normal and shadow, and the refresh of
// every sample that height edits flagged dirty.
#pragma once

#include <span>

struct terrain;

// The sun and ambient colours that the shading bakes in, as the track's
// lighting sets them: sun_vector is unit length and points toward the sun.
struct terrain_light {
    float sun_vector[3];
    float sun_color[3];
    float ambient[3];
};

// Unit normal at sample (x, z): the mean of the eight faces around it, with
// heights beyond the border continued from the border.
void get_terrain_vertex_normal(const terrain& ground, int x, int z, std::span<float, 3> normal);
// Lighting colour at half intensity (255 stands for twice the ground colour).
void shade_terrain_sample(const terrain& ground, const terrain_light& light, int x, int z,
                          std::span<unsigned char, 3> rgb);
// Normal x and z as signed bytes biased by 128, the light (255 - shadow)
// between them.
void encode_terrain_normal_sample(const terrain& ground, int x, int z, std::span<unsigned char, 3> bytes);
// Recomputes shading (and, with shaders_on, normal_light_map) at every
// dirty sample and clears its bits.
void update_terrain_shading(terrain& ground, const terrain_light& light);
// The same with the light of the track's lighting record.
void update_terrain_shading(terrain& ground);

// The part of a lighting record that the shading bakes in.
terrain_light terrain_light_from(const struct lighting& light);
