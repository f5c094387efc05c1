// Layout of the synthesized ground textures (fixed blocks over the whole
// terrain and six levels of camera-following ring textures), the frame
// stamps by which edits flag them dirty, and the set-up and finish of one GL
// render into a ground texture.
#pragma once

struct terrain;

// -1 until the first schedule run, then 1 when the renderer needs large
// quads cut into smaller ones, else 0.
extern int large_quad_workaround;

// Blocks per side: 2^(n-6) of 64 tiles (128 sample cells) each; a field
// below order 6 is one block of all its tiles.
inline constexpr int ground_blocks_per_side(int grid_order) { return grid_order >= 6 ? 1 << (grid_order - 6) : 1; }
inline constexpr int ground_block_tiles(int grid_order) { return grid_order >= 6 ? 64 : 1 << grid_order; }

// A ring level keeps its 4 x 4 window only on a field of at least four of
// its cells per side; coarser levels are not used.
inline constexpr bool ring_level_in_use(int grid_order, int level) {
    return level >= 0 && level < 6 && grid_order - level >= 2;
}

// First cell, in level-`level` ring cells, of the 4 x 4 window kept around
// the camera cell (a sample coordinate) on one axis; 0 where the field has
// fewer than four such cells per side.
int ring_window_origin(int grid_order, int level, int camera_cell);

// A camera cell from a camera coordinate in sample spacings: floor, and
// held above terrain_no_camera_cell (and as far the other way) so that a
// camera far outside the field, or a non-number, still keeps its windows.
int camera_cell_of(float cells);

// Gives the current frame_stamp to every clean block and ring texture of the
// current windows that touches the sample rectangle (bounds inclusive).
void stamp_ground_textures(terrain& ground, int x0, int z0, int x1, int z1);
// What edits call after changing heights or tiles: the software compositor
// restamps the ground textures at once; the GL methods flag the low-detail
// regions, whose refresh stamps the ground textures.
void mark_terrain_dirty(terrain& ground, int x0, int z0, int x1, int z1);
// The same with the bounds first clamped into the field.
void mark_terrain_dirty_clamped(terrain& ground, int x0, int z0, int x1, int z1);

// Prepares a GL render into texture: no depth, a texture-sized viewport
// and a projection in which a quad at z = -1 spanning -1..1 fills it; in
// render method 3 the texture becomes the framebuffer object's colour
// attachment. False (after a message) when that framebuffer is incomplete:
// the texture keeps its old picture.
bool begin_ground_block_render(terrain& ground, unsigned int texture);
// Puts the rendered picture into texture (and its mipmaps) and turns depth
// writes back on.
void finish_ground_block_render(terrain& ground, unsigned int texture);
