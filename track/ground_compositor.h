// The software ground compositor of render method 1: a ground texture is
// composed on the processor from the tiles' images, the decals and the
// shading, and sent into its texture with box-filtered mipmaps.
#pragma once

#include <array>
#include <span>

struct terrain;

struct raster_point {
    float x, y;
};

// Composes the cell whose tiles start at (x, z), c per side, into the
// texture_size-square RGB image at the start of scratch_image (row 0 is the
// cell's first tile row), bringing the cell's shading up to date. False
// (after a message) when the image and its mipmaps do not fit the scratch.
bool compose_ground_block_soft(terrain& ground, int x, int z, int c);
// Composes the cell and uploads it with its mipmaps into texture.
void render_ground_block_soft(terrain& ground, unsigned int texture, int x, int z, int c);

// Blends one decal quad into an S x S RGB image. corners: P0 the topmost,
// P1 its neighbour on the left, P2 the opposite corner, P3 the neighbour on
// the right. origin is the pixel position of texel (0, 0); step_x and step_y
// are the texel steps (u, v) per pixel along x and y.
void rasterize_decal_soft(std::span<unsigned char> image, int size, const unsigned char* texels, int width, int height,
                          const std::array<raster_point, 4>& corners, raster_point origin, raster_point step_x,
                          raster_point step_y);
