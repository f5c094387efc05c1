// Low-detail region textures and ground texture placeholders.
#include "track/ground_lowdetail.h"

#include "core/gl_extensions.h"
#include "core/image.h"
#include "core/loading_messages.h"
#include "core/memory.h"
#include "core/textures.h"
#include "track/globals.h"
#include "track/ground_textures.h"
#include "track/lighting.h"
#include "track/terrain.h"
#include "track/terrain_shading.h"

#include <algorithm>

namespace {

constexpr const char* creating_text = "Creating LOD textures";

int clamp_to(int value, int low, int high) {
    return std::max(low, std::min(value, high));
}

// Works on the texture currently bound to GL_TEXTURE_2D.
void set_placeholder_filters(const terrain& ground) {
    // GL's default minifying filter needs mipmaps, so this setting keeps the texture usable on the
    // paths that return early.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    if (!ground_mipmaps_enabled) return;
    if (ground.render_method == 3) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
        gl_ext_functions.glGenerateMipmapEXT(GL_TEXTURE_2D);
    } else if (ground.render_method == 2) {
        if (!has_generate_mipmap) return;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
        // Every later copy into level 0 then rebuilds the other levels.
        glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP_SGIS, GL_TRUE);
    } else if (ground.render_method == 1) {
        // Method 1 uploads mipmaps it has computed itself, so nothing has to be generated here.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
    }
}

}  // namespace

// At order 8 the field has 512 samples: the region starting at 0 needs 640 texels and is capped at
// 512, while the one starting at 384 needs 256 and gets exactly that.
int low_detail_texture_side(int grid_order, int first) {
    int needed = (2 << grid_order) - first + 2 * low_detail_margin;
    int side = 1;
    while (side < needed && side < low_detail_max_side) side <<= 1;
    return side;
}

// Refreshed samples are written back into the ground's own map and their dirty bits cleared, so
// regions with overlapping margins compute each sample once.
void compose_low_detail_region(terrain& ground, std::span<unsigned char> image, int x0, int z0, int width,
                               int height) {
    int n = ground.grid_size;
    bool normals = ground.shaders_on != 0;
    terrain_light light = terrain_light_from(lighting);
    unsigned char* out = image.data();
    for (int j = 0; j < height; ++j) {
        // Coordinates outside the field repeat the nearest edge sample. With x0 = -64, the first
        // 64 texels of a row all copy sample 0.
        int z = clamp_to(z0 + j, 0, n - 1);
        for (int i = 0; i < width; ++i, out += 3) {
            int x = clamp_to(x0 + i, 0, n - 1);
            std::size_t s = static_cast<std::size_t>(z) * static_cast<std::size_t>(n) + static_cast<std::size_t>(x);
            const unsigned char* texel;
            if (normals) {
                unsigned char* entry = ground.normal_light_map + 3 * s;
                // Without a dirty bitmap the normal map is taken as up to date.
                if (ground.normal_dirty_bits && test_bitmap_bit(ground.normal_dirty_bits, s)) {
                    encode_terrain_normal_sample(ground, x, z, std::span<unsigned char, 3>(entry, 3));
                    clear_bitmap_bit(ground.normal_dirty_bits, s);
                }
                texel = entry;
            } else {
                unsigned char* entry = ground.shading + 3 * s;
                if (test_bitmap_bit(ground.shading_dirty_bits, s)) {
                    shade_terrain_sample(ground, light, x, z, std::span<unsigned char, 3>(entry, 3));
                    clear_bitmap_bit(ground.shading_dirty_bits, s);
                }
                texel = entry;
            }
            out[0] = texel[0];
            out[1] = texel[1];
            out[2] = texel[2];
        }
    }
}

// Two counters bound the loop: left falls only when a region is rebuilt, visits with every region
// looked at. It therefore ends after one full round even if fewer regions than the budget are
// dirty.
void update_low_detail_textures(terrain& ground, int budget) {
    if (ground.render_method != 2 && ground.render_method != 3) return;
    int regions = ground.low_detail_per_side;
    if (regions <= 0 || !ground.low_detail_dirty_bits || !ground.low_detail_textures) return;
    int total = regions * regions;
    int left = budget > 0 ? budget : total;
    int visits = total;
    while (left >= 1 && visits >= 1) {
        // The stored cursor is clamped before use, so a stale value cannot index past the last
        // region.
        int e = clamp_to(ground.low_detail_cursor, 0, total - 1);
        ground.low_detail_cursor = e + 1 == total ? 0 : e + 1;
        --visits;
        if (!test_bitmap_bit(ground.low_detail_dirty_bits, static_cast<std::size_t>(e))) continue;
        clear_bitmap_bit(ground.low_detail_dirty_bits, static_cast<std::size_t>(e));
        // Regions are numbered row by row: with 2 per side, region 3 starts at sample (384, 384).
        int x = low_detail_region_samples * (e % regions), z = low_detail_region_samples * (e / regions);
        // Only the region's own samples are stamped, not the margin around them.
        stamp_ground_textures(ground, x, z, x + low_detail_region_samples, z + low_detail_region_samples);
        // Sides differ near the far edge of the field, so width and height are worked out
        // separately. The scratch image must hold up to 512 x 512 x 3 = 786432 bytes.
        int w = low_detail_texture_side(ground.grid_order, x), h = low_detail_texture_side(ground.grid_order, z);
        std::span<unsigned char> image(ground.scratch_image, static_cast<std::size_t>(w) * h * 3);
        // Starting a margin early puts the region's first sample at texel 64, the offset that
        // bind_low_detail_texture relies on.
        compose_low_detail_region(ground, image, x - low_detail_margin, z - low_detail_margin, w, h);
        glBindTexture(GL_TEXTURE_2D, ground.low_detail_textures[e]);
        // The composed rows are packed without padding, so alignment is set to 1 for the upload
        // and the previous value restored afterwards.
        GLint alignment = 4;
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        // Replaces texels only; the texture must already have storage of at least w x h.
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, image.data());
        glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
        --left;
    }
    glBindTexture(GL_TEXTURE_2D, 0);
}

void bind_low_detail_texture(terrain& ground, int x, int z, int extent) {
    int regions = ground.low_detail_per_side;
    if (regions <= 0 || !ground.low_detail_textures) {
        glBindTexture(GL_TEXTURE_2D, 0);
        glLoadIdentity();
        return;
    }
    // The area's first sample picks the region, so x = 400 gives region 1. Positions past the last
    // region stay with the last one.
    int rx = clamp_to(x / low_detail_region_samples, 0, regions - 1);
    int rz = clamp_to(z / low_detail_region_samples, 0, regions - 1);
    glBindTexture(GL_TEXTURE_2D, ground.low_detail_textures[rz * regions + rx]);
    constexpr float full = 1.0f / low_detail_max_side;
    // The last region's texture may be smaller than 512, so it has its own size of one texel in
    // texture coordinates.
    float sx = rx == regions - 1 ? ground.low_detail_scale : full;
    float sz = rz == regions - 1 ? ground.low_detail_scale : full;
    // Centres of the texels of the area's first and last samples.
    float offset = static_cast<float>(low_detail_margin) + 0.5f;
    // For x = 0 and an extent of 16, the range runs from 64.5 / 512 to 80.5 / 512.
    float s_min = (static_cast<float>(x - rx * low_detail_region_samples) + offset) * sx;
    float s_max = (static_cast<float>(x - rx * low_detail_region_samples + extent) + offset) * sx;
    float t_min = (static_cast<float>(z - rz * low_detail_region_samples) + offset) * sz;
    float t_max = (static_cast<float>(z - rz * low_detail_region_samples + extent) + offset) * sz;
    glLoadIdentity();
    // GL applies the later scale to the coordinates first: -1..1 shrinks to half the range, then
    // moves to its middle, so -1 lands on s_min and 1 on s_max.
    glTranslatef((s_min + s_max) / 2, (t_min + t_max) / 2, 0.0f);
    glScalef((s_max - s_min) / 2, (t_max - t_min) / 2, 1.0f);
}

unsigned int create_placeholder_texture(const terrain& ground, int cell, int brightness) {
    int side = ground.texture_size;
    if (side <= 0 || cell <= 0) return 0;
    // Sized for the whole mipmap chain, because build_mipmaps_rgb gets this same buffer with only
    // the full-size image filled in.
    auto* pixels = static_cast<unsigned char*>(allocate_memory(mipmap_chain_bytes(side, side, 3)));
    if (!pixels) return 0;
    auto lit = static_cast<unsigned char>(255 * brightness / 255);
    unsigned char* out = pixels;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x, out += 3) {
            // A square is lit when its column and row numbers differ in parity. With cell = 16,
            // texel (20, 5) is in square (1, 0) and lit, while the first square is black.
            unsigned char value = ((x / cell) ^ (y / cell)) & 1 ? lit : 0;
            out[0] = out[1] = out[2] = value;
        }
    build_mipmaps_rgb(pixels, side, side);
    unsigned int id = make_texture(pixels, side, side, 3);
    free_memory(pixels);
    if (id == 0) return 0;
    // Filter settings apply to the bound texture, so the new one is bound for them and released
    // afterwards.
    glBindTexture(GL_TEXTURE_2D, id);
    set_placeholder_filters(ground);
    glBindTexture(GL_TEXTURE_2D, 0);
    return id;
}

int create_ground_textures(terrain& ground) {
    for (int level = 0; level < terrain_ring_levels; ++level) {
        show_loading_progress(creating_text);
        // Each level halves the squares and dims them: level 0 has 64 texels at 255, level 1 has
        // 32 at 212, level 2 has 16 at 170.
        int cell = 64 >> level, brightness = (1530 - 255 * level) / 6;
        for (int k = 0; k < terrain_ring_side; ++k)
            for (int l = 0; l < terrain_ring_side; ++l) {
                ground.ring_textures[level][k][l] = create_placeholder_texture(ground, cell, brightness);
                bool shaded = ground.shaders_on != 0;
                ground.ring_normal_textures[level][k][l] = shaded ? create_placeholder_texture(ground, cell, brightness) : 0;
                ground.ring_specular_textures[level][k][l] =
                    shaded ? create_placeholder_texture(ground, cell, brightness) : 0;
            }
    }
    int blocks = ground_blocks_per_side(ground.grid_order);
    std::size_t count = static_cast<std::size_t>(blocks) * static_cast<std::size_t>(blocks);
    if (count > 0) {
        // One allocation holds the colour, normal and specular ids.
        if (!ground.block_textures)
            ground.block_textures = static_cast<unsigned int*>(allocate_or_die(3 * count * sizeof(unsigned int)));
        // These two point into the block_textures allocation and must not be freed on their own.
        // With 16 blocks, normals start at entry 16 and speculars at 32. An array that already
        // exists must have room for all three parts.
        ground.block_normal_textures = ground.block_textures + count;
        ground.block_specular_textures = ground.block_textures + 2 * count;
        for (std::size_t b = 0; b < count; ++b) {
            show_loading_progress(creating_text);
            // Brightness 0 makes both kinds of square black, so a block stays plain black until it
            // is rendered.
            ground.block_textures[b] = create_placeholder_texture(ground, 16, 0);
            ground.block_normal_textures[b] = ground.shaders_on ? create_placeholder_texture(ground, 16, 0) : 0;
            ground.block_specular_textures[b] = ground.shaders_on ? create_placeholder_texture(ground, 16, 0) : 0;
            if (ground.block_dirty_stamps) ground.block_dirty_stamps[b] = -1;
        }
    }
    show_loading_done(creating_text);
    return 1;
}
