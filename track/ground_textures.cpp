// Ground texture layout, dirty stamps and the frame of a GL ground render.
#include "track/ground_textures.h"

#include "core/gl_extensions.h"
#include "core/messages.h"
#include "track/globals.h"
#include "track/terrain.h"

#include <algorithm>

// Places the camera windows, turns edited sample rectangles into dirty stamps or region bits, and
// sets up and closes each GL render into a texture. The schedule and the stamping both derive
// windows from ring_window_origin, so a stamp lands in the slot that shows the edited ground. A
// stamp records the first edit since the last render, which is what lets the schedule pick the
// oldest. Every successful begin_ground_block_render needs a matching finish_ground_block_render.
int large_quad_workaround = -1;

namespace {

int clamp_to(int value, int low, int high) {
    return std::max(low, std::min(value, high));
}

}  // namespace

int ring_window_origin(int grid_order, int level, int camera_cell) {
    if (level < 0 || grid_order - level < 2) return 0;
    // A ring cell is 2 << level samples wide, and subtracting half of that keeps the camera within
    // half a cell of the window's middle. At level 0, camera cell 10 gives (9 >> 1) - 1 = 3, so
    // cells 3 to 6 cover samples 6 to 14. The wide type keeps the subtraction from overflowing.
    long long origin = ((static_cast<long long>(camera_cell) - (1 << level)) >> (level + 1)) - 1;
    // The last origin with four cells still inside the field: at grid order 6 and level 0 it is 64
    // - 4 = 60. The early return above keeps it from going negative.
    long long last = (1LL << (grid_order - level)) - terrain_ring_side;
    return static_cast<int>(std::clamp(origin, 0LL, last));
}

int camera_cell_of(float cells) {
    // The lowest result is one above terrain_no_camera_cell, so a real camera position cannot be
    // taken for the unset value.
    constexpr int limit = -terrain_no_camera_cell - 1;
    return std::clamp(saturated_floor(cells), -limit, limit);
}

void stamp_ground_textures(terrain& ground, int x0, int z0, int x1, int z1) {
    int blocks = ground_blocks_per_side(ground.grid_order);
    if (blocks > 0 && ground.block_dirty_stamps) {
        // A block is 128 samples wide, hence the shift by 7: samples 120 to 130 touch blocks 0 and
        // 1.
        int bx0 = clamp_to(x0 >> 7, 0, blocks - 1), bx1 = clamp_to(x1 >> 7, 0, blocks - 1);
        int bz0 = clamp_to(z0 >> 7, 0, blocks - 1), bz1 = clamp_to(z1 >> 7, 0, blocks - 1);
        for (int bz = bz0; bz <= bz1; ++bz)
            for (int bx = bx0; bx <= bx1; ++bx) {
                int& stamp = ground.block_dirty_stamps[bz * blocks + bx];
                // An older stamp is kept, so repeated edits do not push a texture back in the
                // queue, and a pending -1 survives.
                if (stamp == 0) stamp = ground.frame_stamp;
            }
    }
    for (int level = std::max(terrain_first_ring_level, 0); level < terrain_ring_levels; ++level) {
        // Higher levels need a still larger field, so the first unused level ends the loop.
        if (!ring_level_in_use(ground.grid_order, level)) break;
        int wx = ring_window_origin(ground.grid_order, level, ground.camera_cell_x);
        int wz = ring_window_origin(ground.grid_order, level, ground.camera_cell_z);
        int span = 2 << level;  // sample cells per ring cell
        for (int k = 0; k < terrain_ring_side; ++k) {
            int start_z = (wz + k) * span;
            // Both edges count as touching. At level 0 an edit at sample 8 stamps the cells
            // covering 6 to 8 and 8 to 10, as both show that sample.
            if (start_z > z1 || start_z + span < z0) continue;
            for (int l = 0; l < terrain_ring_side; ++l) {
                int start_x = (wx + l) * span;
                if (start_x > x1 || start_x + span < x0) continue;
                int& stamp = ground.ring_dirty_stamps[level][k][l];
                if (stamp == 0) stamp = ground.frame_stamp;
            }
        }
    }
}

void mark_terrain_dirty(terrain& ground, int x0, int z0, int x1, int z1) {
    if (ground.render_method == 1) {
        stamp_ground_textures(ground, x0, z0, x1, z1);
        return;
    }
    if (ground.render_method != 2 && ground.render_method != 3) return;
    int regions = ground.low_detail_per_side;
    if (regions <= 0 || !ground.low_detail_dirty_bits) return;
    constexpr int region_samples = 384;
    // Regions are 384 samples wide, so x from 300 to 800 flags columns 0 to 2. The clamp keeps the
    // bit index inside the map for bounds off the field.
    int rx0 = clamp_to(x0 / region_samples, 0, regions - 1), rx1 = clamp_to(x1 / region_samples, 0, regions - 1);
    int rz0 = clamp_to(z0 / region_samples, 0, regions - 1), rz1 = clamp_to(z1 / region_samples, 0, regions - 1);
    for (int rz = rz0; rz <= rz1; ++rz)
        for (int rx = rx0; rx <= rx1; ++rx)
            set_bitmap_bit(ground.low_detail_dirty_bits, static_cast<std::size_t>(rz * regions + rx));
}

void mark_terrain_dirty_clamped(terrain& ground, int x0, int z0, int x1, int z1) {
    // A rectangle wholly outside collapses onto the nearest edge samples, so it still marks
    // something.
    int last = ground.grid_size - 1;
    mark_terrain_dirty(ground, clamp_to(x0, 0, last), clamp_to(z0, 0, last), clamp_to(x1, 0, last),
                       clamp_to(z1, 0, last));
}

bool begin_ground_block_render(terrain& ground, unsigned int texture) {
    int size = ground.texture_size;
    glDepthMask(GL_FALSE);
    glDisable(GL_DEPTH_TEST);
    glViewport(0, 0, size, size);
    if (ground.render_method == 3) {
        const gl_ext_function_table& gl = gl_ext_functions;
        gl.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, ground.framebuffer);
        gl.glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, texture, 0);
        GLenum status = gl.glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT);
        if (status != GL_FRAMEBUFFER_COMPLETE_EXT) {
            print_messagef("Framebuffer error %x", static_cast<unsigned int>(status));
            // Drawing goes back to the window's framebuffer, but the viewport and depth settings
            // stay changed; the caller turns depth writes back on.
            gl.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
            return false;
        }
    }
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The half width is 0.5 at distance 0.5 and so 1 at distance 1, which is where the ground
    // quads lie.
    glFrustum(-0.5, 0.5, -0.5, 0.5, 0.5, 2.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    return true;
}

void finish_ground_block_render(terrain& ground, unsigned int texture) {
    if (ground.render_method == 3) {
        const gl_ext_function_table& gl = gl_ext_functions;
        // The texture is detached from drawing before its mipmaps are built from the finished
        // picture.
        gl.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
        glBindTexture(GL_TEXTURE_2D, texture);
        if (ground_mipmaps_enabled) gl.glGenerateMipmapEXT(GL_TEXTURE_2D);
    } else if (ground.render_method == 2) {
        glBindTexture(GL_TEXTURE_2D, texture);
        // The placeholder's automatic mipmap generation rebuilds the rest.
        glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, ground.texture_size, ground.texture_size);
    }
    glDepthMask(GL_TRUE);
}
