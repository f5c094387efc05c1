// The terrain record of the loaded track and the ground queries that
// everything touching the ground goes through: height, face normal, the
// orientation of an object standing on it, and the single-sample setter.
//
// Grid: the tile map has 2^n x 2^n tiles, the height field N x N samples
// with N = 2^(n+1) + 1. Sample (column x, row z) lies at world
// (x * spacing, height, z * spacing); every per-sample array is row-major,
// index z * N + x. Tile (tx, tz) covers samples 2tx..2tx+2, 2tz..2tz+2 and
// has index tz * 2^n + tx.
#pragma once

#include "core/memory.h"
#include "track/tile_types.h"

#include <cstddef>
#include <span>

inline constexpr int terrain_ring_levels = 6;
inline constexpr int terrain_ring_side = 4;
inline constexpr int terrain_decal_grid_side = 8;
inline constexpr std::size_t terrain_scratch_bytes = 4194304;
inline constexpr int terrain_no_camera_cell = -1000000;

// Quadtree level d starts at (4^d - 1) / 3 in every per-node array; enough
// levels for n up to 14.
inline constexpr int lod_level_offset[16] = {
    0, 1, 5, 21, 85, 341, 1365, 5461, 21845, 87381, 349525, 1398101, 5592405, 22369621, 89478485, 357913941,
};

// Nodes of all levels 0..n together.
inline constexpr int terrain_node_count(int grid_order) { return (4 << (2 * grid_order)) / 3; }

// Bitmaps keep bit k in bit (k & 7) of byte k >> 3.
inline constexpr std::size_t bitmap_bytes(std::size_t bits) { return (bits + 7) / 8; }
inline bool test_bitmap_bit(const unsigned char* bitmap, std::size_t k) { return (bitmap[k >> 3] >> (k & 7)) & 1; }
inline void set_bitmap_bit(unsigned char* bitmap, std::size_t k) { bitmap[k >> 3] |= static_cast<unsigned char>(1u << (k & 7)); }
inline void clear_bitmap_bit(unsigned char* bitmap, std::size_t k) { bitmap[k >> 3] &= static_cast<unsigned char>(~(1u << (k & 7))); }

// A textured rectangle laid flat on the ground and baked into the ground
// textures. Its u axis points along (cos, -sin) in world (x, z), its v axis
// along (sin, cos).
struct decal {
    unsigned char* pixels;  // RGBA chain, render method 1 only
    int width;
    int height;
    unsigned int texture;  // render methods 2 and 3 only
    unsigned int normal_texture;
    unsigned int specular_texture;
    float x;
    float z;
    float angle;
    float size;    // length along v
    float aspect;  // width along u divided by size
    float sin_angle;
    float cos_angle;
};

using ring_texture_ids = unsigned int[terrain_ring_levels][terrain_ring_side][terrain_ring_side];
using ring_texture_ints = int[terrain_ring_levels][terrain_ring_side][terrain_ring_side];

// The one ground record of the run. A default-constructed record is in the
// empty state; the loader fills it and frees it again.
struct terrain {
    float* heights = nullptr;             // N x N; one allocation of 2 N^2 floats with reference_heights
    float* reference_heights = nullptr;   // the heights as loaded
    float* lod_errors = nullptr;          // per quadtree node, the squared split distance
    float* lod_errors_next = nullptr;     // filled by the running error pass
    unsigned int* low_detail_textures = nullptr;  // L x L
    unsigned char* shading = nullptr;     // N x N RGB at half intensity
    unsigned char* normal_light_map = nullptr;  // N x N x 3, only while shaders_on
    unsigned char* shadows = nullptr;     // N x N, 0 lit .. 255 shadowed
    unsigned char* tile_map = nullptr;    // 2^n x 2^n tile types
    unsigned char* lod_split_bits = nullptr;        // node count bits
    unsigned char* low_detail_dirty_bits = nullptr; // L x L bits
    unsigned char* shading_dirty_bits = nullptr;    // N x N bits
    unsigned char* normal_dirty_bits = nullptr;     // N x N bits, or null without shaders
    int* block_dirty_stamps = nullptr;    // B x B: -1 never rendered, 0 clean, else the dirtying frame_stamp
    dyn_array<decal> decals;              // drawing order; data null without a decals file
    dyn_array<int> decal_grid[terrain_decal_grid_side][terrain_decal_grid_side];  // [row][column]
    dyn_array<int> decal_query_a;
    dyn_array<int> decal_query_b;
    ring_texture_ids ring_textures{};
    ring_texture_ids ring_normal_textures{};
    ring_texture_ids ring_specular_textures{};
    unsigned int* block_textures = nullptr;  // B x B; one allocation of 3 B^2 with the next two
    unsigned int* block_normal_textures = nullptr;
    unsigned int* block_specular_textures = nullptr;
    ring_texture_ints ring_texture_ready{};
    ring_texture_ints ring_dirty_stamps{};
    int texture_size = 128;
    int render_method = 0;  // 1, 2 or 3 once loaded
    unsigned int framebuffer = 0;
    int shaders_on = 0;
    float size = 0.0f;      // spacing * 2^(n+1)
    float spacing = 0.0f;
    float double_spacing = 0.0f;
    float eye[3]{};
    float view_direction[3]{};
    float detail_scale = 0.0f;
    float max_height = 0.0f;
    float min_height = 0.0f;
    float tile_friction[max_tile_types][tile_curve_points]{};
    float tile_friction_speed[max_tile_types][tile_curve_points]{};
    float tile_roll_resist[max_tile_types][tile_curve_points][2]{};
    float tile_roll_resist_speed[max_tile_types][tile_curve_points]{};
    roost_params tile_roost[max_tile_types][tile_roost_slots]{};
    tile_erode_params tile_erode[max_tile_types]{};
    float low_detail_scale = 0.0f;
    int grid_order = 0;  // n
    int grid_size = 0;   // N
    int camera_cell_x = terrain_no_camera_cell;
    int camera_cell_z = terrain_no_camera_cell;
    unsigned int tile_textures[max_tile_types]{};
    unsigned char* tile_pixels[max_tile_types]{};  // owned by the image cache
    int tile_widths[max_tile_types]{};
    int tile_heights[max_tile_types]{};
    int tile_transitions[max_tile_types]{};  // a << 16 | b << 8 | corner mask
    int tile_count = 0;
    int stat_ground_polygons = 0;
    int stat_decals = 0;
    int view_octant = 0;
    int low_detail_per_side = 0;
    int height_generation = 0;
    float lod_pass_max_error = 0.0f;
    int lod_generation = 0;
    int lod_budget = 0;
    int lod_level = 0;
    int lod_x = 0;
    int lod_z = 0;
    int lod_phase = 0;
    int lod_row = 0;
    unsigned char scratch_image[terrain_scratch_bytes];  // working pixels, never cleared
    int low_detail_cursor = 0;
    int frame_stamp = 0;
    int modified_flags = 0;  // 1 changed since loading, 2 not saved by the editor, 4 since its last undo checkpoint
    int edit_lock = 0;       // non-zero: set_terrain_height ignores every write
};

// Back to the empty state: every field zero or null except the camera cells
// (none) and texture_size (128); scratch_image is left as it is. Frees
// nothing: the loader releases what the pointers own first.
void reset_terrain_record(terrain& ground);

// floor(value) as an int, saturated at +-1e9 (a non-number gives -1e9):
// cells far outside the field clamp to its border anyway, and a huge
// coordinate must not overflow the conversion.
int saturated_floor(float value);

// Ground height at world (x, z): the cell's triangle interpolated, border
// heights continued outside the field.
float get_terrain_height(const terrain& ground, float x, float z);
// The same triangle rule over another N x N field of the terrain (the
// reference heights, for example).
float interpolate_terrain_field(const terrain& ground, const float* field, float x, float z);
// Upward normal of the ground triangle under (x, z); not normalised: its y is
// spacing^2 and its length twice the triangle's area.
void get_terrain_face_normal(const terrain& ground, float x, float z, std::span<float, 3> normal);
// Row-major 3 x 3 orientation of an object on current_terrain at (x, z):
// columns forward-right, up, and their cross product. A heading of 3.25 or
// more gives the identity, one of -2 pi or less stands level.
void build_terrain_aligned_matrix(std::span<float, 9> matrix, float x, float z, float heading);
// Writes one sample and flags its neighbourhood's shading and normals dirty;
// ignored outside the field and while edit_lock is set.
void set_terrain_height(terrain& ground, int column, int row, float value);
