// Ground texture update schedule.
#include "track/ground_schedule.h"

#include "core/gl_extensions.h"
#include "kevo/kevo.h"
#include "track/globals.h"
#include "track/ground_compositor.h"
#include "track/ground_gl.h"
#include "track/ground_textures.h"
#include "track/terrain.h"

#include <cmath>
#include <cstring>

// Decides which ground textures are redrawn in a call and hands them to a renderer passed as a
// function pointer. Fixed blocks cover the whole field, while each ring level in use has a 4 x 4
// window that follows the camera. When a window moves, texture ids and flags are shifted together,
// so pictures still inside it are kept and freed textures are reused for the entering cells. The
// old windows must be taken before the camera cells are overwritten, since the shift is the
// difference between old and new origins.
const char* const large_quad_renderer = "Integrated Graphics 915";

namespace {

constexpr int ring_side = terrain_ring_side;

// When some is false the level has no window and x and z carry no position. Otherwise they are the
// window's first cell, counted in ring cells of that level.
struct ring_window {
    bool some = false;
    int x = 0;
    int z = 0;
};

bool level_in_use(const terrain& ground, int level) {
    return ring_level_in_use(ground.grid_order, level);
}

ring_window window_of(const terrain& ground, int level) {
    if (ground.camera_cell_x <= terrain_no_camera_cell || !level_in_use(ground, level)) return {};
    return {true, ring_window_origin(ground.grid_order, level, ground.camera_cell_x),
            ring_window_origin(ground.grid_order, level, ground.camera_cell_z)};
}

// Rotates the ids instead of dropping any, so no texture is lost or used twice. With dx = 1 column
// 0 takes the id of column 1, and column 3 takes the one that left column 0. The mask also wraps
// negative shifts: (0 - 1) & 3 is 3.
void shift_ids(unsigned int (&ids)[ring_side][ring_side], int dx, int dz) {
    unsigned int old[ring_side][ring_side];
    std::memcpy(old, ids, sizeof old);
    for (int k = 0; k < ring_side; ++k)
        for (int l = 0; l < ring_side; ++l) ids[k][l] = old[(k + dz) & 3][(l + dx) & 3];
}

// Cells that stay in the window keep their flags; the rest start over.
void shift_flags(int (&flags)[ring_side][ring_side], int dx, int dz, bool keep) {
    int old[ring_side][ring_side];
    std::memcpy(old, flags, sizeof old);
    for (int k = 0; k < ring_side; ++k)
        for (int l = 0; l < ring_side; ++l) {
            // Unlike the ids, flags do not wrap. With dx = 1 columns 0 to 2 take the flags of 1 to
            // 3, while column 3 would read column 4 and gets 0, which marks its recycled texture
            // as not yet rendered.
            int ok = k + dz, ol = l + dx;
            bool inside = keep && ok >= 0 && ok < ring_side && ol >= 0 && ol < ring_side;
            flags[k][l] = inside ? old[ok][ol] : 0;
        }
}

void move_level(terrain& ground, int level, ring_window before) {
    ring_window after = window_of(ground, level);
    // Without a window both before and after there is nothing to compare, so the ids stay where
    // they are and all the flags are cleared, which makes the whole level render anew.
    bool keep = before.some && after.some;
    int dx = keep ? after.x - before.x : 0, dz = keep ? after.z - before.z : 0;
    shift_ids(ground.ring_textures[level], dx, dz);
    // The three textures of a slot are looked up with the same k and l, so the extra ids must move
    // by the same shift as the colour ids.
    if (ground.shaders_on) {
        shift_ids(ground.ring_normal_textures[level], dx, dz);
        shift_ids(ground.ring_specular_textures[level], dx, dz);
    }
    shift_flags(ground.ring_texture_ready[level], dx, dz, keep);
    shift_flags(ground.ring_dirty_stamps[level], dx, dz, keep);
}

ground_texture_set ring_set(const terrain& ground, int level, int k, int l) {
    return {ground.ring_textures[level][k][l], ground.ring_normal_textures[level][k][l],
            ground.ring_specular_textures[level][k][l]};
}

ground_texture_set block_set(const terrain& ground, int index) {
    return {ground.block_textures ? ground.block_textures[index] : 0u,
            ground.block_normal_textures ? ground.block_normal_textures[index] : 0u,
            ground.block_specular_textures ? ground.block_specular_textures[index] : 0u};
}

void render_ring_slot(terrain& ground, ground_set_renderer render, int level, int k, int l) {
    ring_window w = window_of(ground, level);
    // Both flags are settled before the render, so the slot is neither entering nor dirty on the
    // next call unless an edit stamps it again.
    ground.ring_dirty_stamps[level][k][l] = 0;
    ground.ring_texture_ready[level][k][l] = 1;
    // Ring cells become tiles by a shift: at level 3 with w.x = 5 and l = 2 the cell starts at
    // tile 7 << 3 = 56 and is 8 tiles wide.
    render(ground, ring_set(ground, level, k, l), (w.x + l) << level, (w.z + k) << level, 1 << level);
}

void render_block(terrain& ground, ground_set_renderer render, int blocks, int index) {
    ground.block_dirty_stamps[index] = 0;
    // Blocks are numbered row by row. At grid order 8 there are 4 per side, so index 6 is column
    // 2, row 1 and starts at tile (128, 64).
    int tiles = ground_block_tiles(ground.grid_order);
    render(ground, block_set(ground, index), tiles * (index % blocks), tiles * (index / blocks), tiles);
}

void render_one_gl(terrain& ground, unsigned int texture, int x, int z, int c,
                   void (*draw)(terrain&, int, int, int)) {
    // On failure depth writes are already off and finish_ground_block_render is not reached, so
    // they have to be turned on again here.
    if (!begin_ground_block_render(ground, texture)) {
        glDepthMask(GL_TRUE);  // the texture keeps its old picture
        return;
    }
    draw(ground, x, z, c);
    finish_ground_block_render(ground, texture);
}

}  // namespace

void render_ground_texture_set(terrain& ground, const ground_texture_set& set, int x, int z, int c) {
    // The software path fills the colour texture alone and must return before the GL passes below.
    if (ground.render_method == 1) {
        render_ground_block_soft(ground, set.colour, x, z, c);
        return;
    }
    render_one_gl(ground, set.colour, x, z, c, render_ground_block_gl);
    if (!ground.shaders_on) return;
    render_one_gl(ground, set.normal, x, z, c, render_ground_block_normals);
    render_one_gl(ground, set.specular, x, z, c, render_ground_block_specular);
}

void update_terrain_textures(terrain& ground) {
    update_terrain_textures(ground, render_ground_texture_set);
}

void update_terrain_textures(terrain& ground, ground_set_renderer render) {
    // The test runs once, since the result is then 0 or 1. A null renderer name counts as no
    // match.
    if (large_quad_workaround == -1) {
        large_quad_workaround = gl_renderer && std::strstr(gl_renderer, large_quad_renderer) ? 1 : 0;
        if (large_quad_workaround) kevo_log("Working around large quad driver bug\n");
    }
    // window_of reads the camera cells, so this has to come before they are updated below.
    ring_window before[terrain_ring_levels];
    for (int level = 0; level < terrain_ring_levels; ++level) before[level] = window_of(ground, level);

    int blocks = ground_blocks_per_side(ground.grid_order);
    // A stamp of -1 asks for a render now, with no limit per call. Stamping does not disturb it,
    // because stamp_ground_textures replaces only zeros.
    if (ground.block_dirty_stamps)
        for (int index = 0; index < blocks * blocks; ++index)
            if (ground.block_dirty_stamps[index] == -1) render_block(ground, render, blocks, index);

    ground.stat_decals = 0;
    ground.camera_cell_x = camera_cell_of(ground.eye[0] * (1.0f / ground.spacing));
    ground.camera_cell_z = camera_cell_of(ground.eye[2] * (1.0f / ground.spacing));
    for (int level = terrain_ring_levels - 1; level >= 0; --level) move_level(ground, level, before[level]);

    int first = terrain_first_ring_level < 0 ? 0 : terrain_first_ring_level;
    // Entering cells are filled from the coarsest level down. The return after one render means
    // dirty textures wait until no cell in use is unready.
    for (int level = terrain_ring_levels - 1; level >= first; --level) {
        if (!level_in_use(ground, level)) continue;
        for (int k = 0; k < ring_side; ++k)
            for (int l = 0; l < ring_side; ++l)
                if (!ground.ring_texture_ready[level][k][l]) {
                    render_ring_slot(ground, render, level, k, l);
                    return;
                }
    }

    // The oldest dirty texture; on a tie the first found.
    int best = 0, best_level = -1, best_k = 0, best_l = 0, best_block = -1;
    // Zero means clean and -1 was dealt with above, so only positive stamps compete. The smaller
    // one is older: 40 wins over 55.
    auto better = [&](int stamp) { return stamp > 0 && (best == 0 || stamp < best); };
    for (int level = first; level < terrain_ring_levels; ++level) {
        if (!level_in_use(ground, level)) continue;
        for (int k = 0; k < ring_side; ++k)
            for (int l = 0; l < ring_side; ++l)
                if (better(ground.ring_dirty_stamps[level][k][l])) {
                    best = ground.ring_dirty_stamps[level][k][l];
                    best_level = level, best_k = k, best_l = l;
                }
    }
    if (ground.block_dirty_stamps)
        for (int index = 0; index < blocks * blocks; ++index)
            if (better(ground.block_dirty_stamps[index])) {
                best = ground.block_dirty_stamps[index];
                best_block = index;
            }
    // A block is recorded only if its stamp beat the best ring cell, while best_level may still
    // hold that beaten cell. The block must therefore be tested first.
    if (best_block >= 0)
        render_block(ground, render, blocks, best_block);
    else if (best_level >= 0)
        render_ring_slot(ground, render, best_level, best_k, best_l);
}
