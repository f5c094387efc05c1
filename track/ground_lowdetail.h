// The low-detail textures of the GL ground renderers (one texel per height
// sample, in regions of 384 samples with a 64-sample margin) and the
// checkerboard placeholders that every ground texture starts as.
#pragma once

#include <span>

struct terrain;

inline constexpr int low_detail_region_samples = 384;
inline constexpr int low_detail_margin = 64;
inline constexpr int low_detail_max_side = 512;

// Regions per side of a terrain of order n: ((2^(n+1)) / 128 + 2) / 3, and
// one for a field below order 6, which that formula would leave without.
inline constexpr int low_detail_regions_per_side(int grid_order) {
    int regions = ((2 << grid_order) / 128 + 2) / 3;
    return regions > 0 ? regions : 1;
}
// Texels across the region texture whose first sample is `first`: the
// smallest power of two of at least 2^(n+1) - first + 128, at most 512.
int low_detail_texture_side(int grid_order, int first);

// Fills width x height RGB texels (row stride width x 3) with samples
// (x0 + i, z0 + j) clamped into the field: the normal map with shaders on,
// else the shading, refreshing dirty samples first.
void compose_low_detail_region(terrain& ground, std::span<unsigned char> image, int x0, int z0, int width,
                               int height);
// Refreshes at most budget dirty regions (0: all of them), going round from
// low_detail_cursor. Render methods 2 and 3 only.
void update_low_detail_textures(terrain& ground, int budget);
// With the texture matrix current: binds the region texture under the
// sample area (x .. x + extent, z .. z + extent), which lies within one
// region, and sets the matrix so that coordinates -1..1 cover the area.
void bind_low_detail_texture(terrain& ground, int x, int z, int extent);

// A texture_size-square checkerboard of cell-texel squares, scaled by
// brightness / 255, with the render method's filters; 0 when the upload
// fails.
unsigned int create_placeholder_texture(const terrain& ground, int cell, int brightness);
// Every ring and block texture as a placeholder; every block never
// rendered. Returns 1.
int create_ground_textures(terrain& ground);
