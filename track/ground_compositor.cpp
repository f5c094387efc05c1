// Software ground compositor: tiles scaled by nearest sampling, decals
// rasterised with alpha blending, the shading multiplied in bilinearly, and
// the upload with box-filtered mipmaps. The span blenders carry the two
// per-pixel loops when the processor has MMX; the loops here round slightly
// differently.
#include "track/ground_compositor.h"

#include "core/gl_extensions.h"
#include "core/image.h"
#include "core/messages.h"
#include "core/span_blenders.h"
#include "track/decals.h"
#include "track/globals.h"
#include "track/lighting.h"
#include "track/terrain.h"
#include "track/terrain_shading.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

using std::int32_t;

// 16.16 fixed point, held inside the int range whatever the input.
int32_t to_fixed(float value) {
    float scaled = std::trunc(value * 65536.0f);
    // Written negated so that a NaN also lands here. 2147483520 is the largest float below 2^31,
    // so whatever passes both tests converts without overflow; 1.5 becomes 98304.
    if (!(scaled > -2147483520.0f)) return INT32_MIN + 128;
    if (scaled > 2147483520.0f) return INT32_MAX - 128;
    return static_cast<int32_t>(scaled);
}

// First and last pixel whose centre lies after `low` and at or before `high`.
int first_pixel_after(float low) {
    // Pixel i has its centre at i + 0.5. For an edge at 2.5 this gives 3 and last_pixel_until
    // gives 2, so areas sharing an edge neither overlap nor leave a gap.
    return static_cast<int>(std::floor(low - 0.5f)) + 1;
}
int last_pixel_until(float high) {
    return static_cast<int>(std::floor(high - 0.5f));
}

// Shading is computed on demand: the samples under the block whose dirty bit is set are redone,
// then the bit is cleared so that a neighbouring block sharing them does not repeat the work.
void refresh_cell_shading(terrain& ground, int x, int z, int c) {
    terrain_light light = terrain_light_from(lighting);
    int n = ground.grid_size;
    // A tile spans two samples, and the far edge is included because the bilinear pass reads it: x
    // = 3 with c = 2 needs columns 6 to 10. The minimum stops at the field's last sample.
    int z1 = std::min(2 * (z + c), n - 1), x1 = std::min(2 * (x + c), n - 1);
    for (int row = std::max(0, 2 * z); row <= z1; ++row)
        for (int column = std::max(0, 2 * x); column <= x1; ++column) {
            std::size_t s = static_cast<std::size_t>(row) * static_cast<std::size_t>(n) + static_cast<std::size_t>(column);
            if (!test_bitmap_bit(ground.shading_dirty_bits, s)) continue;
            shade_terrain_sample(ground, light, column, row, std::span<unsigned char, 3>(ground.shading + 3 * s, 3));
            clear_bitmap_bit(ground.shading_dirty_bits, s);
        }
}

void draw_tiles(terrain& ground, unsigned char* image, int size, int x, int z, int c) {
    for (int i = 0; i < c; ++i)
        for (int j = 0; j < c; ++j) {
            // The map is stored by rows of 1 << grid_order tiles; i and j count tiles within the
            // block.
            int t = ground.tile_map[((z + i) << ground.grid_order) + x + j];
            const unsigned char* texels = ground.tile_pixels[t];
            int w = ground.tile_widths[t], h = ground.tile_heights[t];
            if (!texels || w <= 0 || h <= 0) continue;  // stays black
            // Tile edges are kept fractional, since c need not divide size: 128 pixels over 3
            // tiles puts the first edge at 42.67, so pixel 42 belongs to the first tile and 43 to
            // the second.
            float x0 = static_cast<float>(j * size) / static_cast<float>(c);
            float x1 = static_cast<float>((j + 1) * size) / static_cast<float>(c);
            float y0 = static_cast<float>(i * size) / static_cast<float>(c);
            float y1 = static_cast<float>((i + 1) * size) / static_cast<float>(c);
            int r0 = std::max(0, first_pixel_after(y0)), r1 = std::min(size - 1, last_pixel_until(y1));
            int c0 = std::max(0, first_pixel_after(x0)), c1 = std::min(size - 1, last_pixel_until(x1));
            // Only the middle seven eighths of the image are used.
            float su = 0.875f * static_cast<float>(w) / (x1 - x0);
            float sv = 0.875f * static_cast<float>(h) / (y1 - y0);
            // Moves to smaller images while both directions skip texels. A 256-texel tile on 64
            // pixels starts at 3.5 texels per pixel and ends at 0.875 in the 64-texel image.
            if (w > 1 && h > 1 && su > 1.0f)
                while (sv > 1.0f) {
                    su /= 2;
                    sv /= 2;
                    // The smaller images follow one another in memory at 4 bytes per texel, so the
                    // pointer must advance by the old size before w and h are halved.
                    texels += static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4;
                    w /= 2;
                    h /= 2;
                    if (w < 2 || h < 2 || su <= 1.0f) break;
                }
            int32_t du = to_fixed(su);
            for (int r = r0; r <= r1; ++r) {
                float row_position = (static_cast<float>(r) + 0.5f - y0) * sv + 0.0625f * static_cast<float>(h);
                int ty = std::clamp(static_cast<int>(std::trunc(row_position)), 0, h - 1);
                const unsigned char* texel_row = texels + 4 * static_cast<std::size_t>(ty) * static_cast<std::size_t>(w);
                // Starts one sixteenth in, which with the seven eighths leaves the same border on
                // the far side: of 64 texels, 4 to 60 are used. Half a pixel is added to sample at
                // pixel centres.
                int32_t u = to_fixed((static_cast<float>(c0) + 0.5f - x0) * su + 0.0625f * static_cast<float>(w));
                unsigned char* out = image + 3 * (static_cast<std::size_t>(r) * static_cast<std::size_t>(size) + static_cast<std::size_t>(c0));
                for (int col = c0; col <= c1; ++col, out += 3, u += du) {
                    // The clamp absorbs what the rounded step du accumulates along the row.
                    const unsigned char* texel = texel_row + 4 * std::clamp(u >> 16, 0, w - 1);
                    // Tiles are opaque: the texel's fourth byte is skipped.
                    std::memcpy(out, texel, 3);
                }
            }
        }
}

// The edge's x at height y; an edge with no height has slope 0.
float edge_x(raster_point a, raster_point b, float y) {
    float height = b.y - a.y;
    float slope = height != 0.0f ? (b.x - a.x) / height : 0.0f;
    return a.x + (y - a.y) * slope;
}

float squared(raster_point p) {
    return p.x * p.x + p.y * p.y;
}

void blend_portable(unsigned char* pixel, const unsigned char* c) {
    int a = c[3];
    // Both ends of the alpha range are handled apart, which saves the division and leaves or
    // copies the pixel exactly. In between, 200 over 100 at alpha 128 gives 150.
    if (a == 0) return;
    if (a == 255) {
        std::memcpy(pixel, c, 3);
        return;
    }
    for (int k = 0; k < 3; ++k) pixel[k] = static_cast<unsigned char>((c[k] * a + pixel[k] * (255 - a)) / 255);
}

void nearest_portable(std::span<unsigned char> span, const unsigned char* texels, int w, int h, int32_t u, int32_t v,
                      int32_t du, int32_t dv) {
    for (std::size_t p = 0; p + 3 <= span.size(); p += 3, u += du, v += dv) {
        int tx = std::clamp(u >> 16, 0, w - 1), ty = std::clamp(v >> 16, 0, h - 1);
        blend_portable(span.data() + p, texels + 4 * (static_cast<std::size_t>(ty) * static_cast<std::size_t>(w) + static_cast<std::size_t>(tx)));
    }
}

void bilinear_portable(std::span<unsigned char> span, const unsigned char* texels, int w, int h, int32_t u, int32_t v,
                       int32_t du, int32_t dv) {
    // A one-texel side is its own neighbour rather than a read past the image.
    int max_m = std::max(0, 256 * w - 257), max_n = std::max(0, 256 * h - 257);
    std::size_t right = w > 1 ? 4 : 0, down = h > 1 ? 4 * static_cast<std::size_t>(w) : 0;
    // Half a texel in 16.16. Texel centres lie at .5, so without the shift the filtered image
    // would be displaced by half a texel.
    u -= 32768;
    v -= 32768;
    for (std::size_t p = 0; p + 3 <= span.size(); p += 3, u += du, v += dv) {
        int m = std::clamp(u >> 8, 0, max_m), n = std::clamp(v >> 8, 0, max_n);
        int fu = m & 255, fv = n & 255;
        const unsigned char* t = texels + 4 * (static_cast<std::size_t>(n >> 8) * static_cast<std::size_t>(w) + static_cast<std::size_t>(m >> 8));
        const unsigned char* four[4] = {t, t + right, t + down, t + right + down};
        // The four weights add up to 65536, which the shift by 16 below divides out. Alpha is
        // filtered with the colours, so decal edges soften too.
        const int weight[4] = {(256 - fu) * (256 - fv), fu * (256 - fv), (256 - fu) * fv, fu * fv};
        unsigned char filtered[4];
        for (int k = 0; k < 4; ++k) {
            int sum = 0;
            for (int i = 0; i < 4; ++i) sum += weight[i] * four[i][k];
            filtered[k] = static_cast<unsigned char>(sum >> 16);
        }
        blend_portable(span.data() + p, filtered);
    }
}

void draw_decals(terrain& ground, unsigned char* image, int size, int x, int z, int c) {
    if (!ground.decals.data) return;
    float sp = ground.spacing;
    float x0w = static_cast<float>(2 * x) * sp, z0w = static_cast<float>(2 * z) * sp;
    // The block's corners in world units select the decals to draw. They are blended in list
    // order, so later ones cover earlier ones.
    const dyn_array<int>* list =
        query_decal_grid(ground, x0w, z0w, static_cast<float>(2 * (x + c)) * sp, static_cast<float>(2 * (z + c)) * sp);
    if (!list) return;
    ground.stat_decals += list->count;
    float k = 1.0f / (static_cast<float>(2 * c) * sp);
    // Pixels per world unit: a block of 4 tiles with spacing 2 is 16 units wide, so 128 pixels
    // give 8.
    float ks = k * static_cast<float>(size);
    std::span<unsigned char> whole(image, static_cast<std::size_t>(size) * static_cast<std::size_t>(size) * 3);
    for (int l = 0; l < list->count; ++l) {
        const decal& d = ground.decals[(*list)[l]];
        const unsigned char* texels = d.pixels;
        int w = d.width, h = d.height;
        float width_px = d.aspect * d.size * ks, height_px = d.size * ks;
        // Nothing to draw, and no steps to divide by.
        if (!texels || w <= 0 || h <= 0 || !(width_px > 0.0f) || !(height_px > 0.0f)) continue;
        float cx = ks * (d.x - x0w), cy = ks * (d.z - z0w);
        // (a, b) is half the decal's width and (e, f) half its height, both as rotated pixel
        // vectors; the corners are the centre minus or plus each.
        float a = width_px * d.cos_angle / 2, b = -width_px * d.sin_angle / 2;
        float e = height_px * d.sin_angle / 2, f = height_px * d.cos_angle / 2;
        raster_point corner[4] = {
            {cx - a - e, cy - b - f}, {cx - a + e, cy - b + f}, {cx + a - e, cy + b - f}, {cx + a + e, cy + b + f}};
        // Texels moved for one pixel to the right, and below for one pixel down. Together they
        // invert the rotation: walking the full width from corner 0 adds w to u and nothing to v.
        raster_point step_x = {static_cast<float>(w) * d.cos_angle / width_px, static_cast<float>(h) * d.sin_angle / height_px};
        raster_point step_y = {-static_cast<float>(w) * d.sin_angle / width_px, static_cast<float>(h) * d.cos_angle / height_px};
        if (w >= 2 && h >= 2)
            while (squared(step_x) >= 4.0f || squared(step_y) >= 4.0f) {
                step_x = {step_x.x / 2, step_x.y / 2};
                step_y = {step_y.x / 2, step_y.y / 2};
                texels += static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4;
                w /= 2;
                h /= 2;
                if (w == 1 || h == 1) break;
            }
        // Corners 0 and 3 are opposite, as are 1 and 2.
        int top = 0;
        for (int i = 1; i < 4; ++i)
            if (corner[i].y < corner[top].y) top = i;
        // Opposite corners have indices adding up to 3, so with 1 on top the bottom is 2 and the
        // sides are 0 and 3.
        int side_a = top == 0 || top == 3 ? 1 : 0, side_b = 3 - side_a;
        // The rasteriser expects the left side second and the right side fourth; swapped sides
        // would give it empty rows.
        if (corner[side_b].x < corner[side_a].x) std::swap(side_a, side_b);
        rasterize_decal_soft(whole, size, texels, w, h, {corner[top], corner[side_a], corner[3 - top], corner[side_b]},
                             corner[0], step_x, step_y);
    }
}

void apply_shading(const terrain& ground, unsigned char* image, int size, int x, int z, int c) {
    int n = ground.grid_size;
    // Samples per pixel in 16.16, at two samples per tile: one tile on 128 pixels gives 1024, or
    // 1/64 of a sample.
    int32_t step = (c << 17) / size;
    // Keeps the sample index at n - 2 or below, so the neighbours to the right and below exist at
    // the field's far edge.
    int limit = 256 * n - 257;
    for (int r = 0; r < size; ++r) {
        int32_t v = ((2 * z) << 16) + r * step;
        int32_t u = (2 * x) << 16;
        std::span<unsigned char> row(image + 3 * static_cast<std::size_t>(r) * static_cast<std::size_t>(size), 3 * static_cast<std::size_t>(size));
        if (has_mmx) {
            modulate_span_bilinear(row, ground.shading, n, u, v, step);
            continue;
        }
        int V = std::min(v >> 8, limit);
        std::size_t sample_row = static_cast<std::size_t>(V >> 8);
        int fv = V & 255;
        for (std::size_t p = 0; p < row.size(); p += 3, u += step) {
            int U = std::min(u >> 8, limit);
            int fu = U & 255;
            const unsigned char* s = ground.shading + 3 * (sample_row * static_cast<std::size_t>(n) + static_cast<std::size_t>(U >> 8));
            const unsigned char* four[4] = {s, s + 3, s + 3 * static_cast<std::size_t>(n), s + 3 * static_cast<std::size_t>(n) + 3};
            const std::uint64_t weight[4] = {static_cast<std::uint64_t>((256 - fu) * (256 - fv)), static_cast<std::uint64_t>(fu * (256 - fv)),
                                             static_cast<std::uint64_t>((256 - fu) * fv), static_cast<std::uint64_t>(fu * fv)};
            for (int k = 0; k < 3; ++k) {
                // 64-bit because the weights add up to 65536 and the product with a pixel can
                // reach 255 x 255 x 65536, beyond an int. Pixel 100 under shade 192 becomes 150;
                // brighter results stop at 255.
                std::uint64_t shade = 0;
                for (int i = 0; i < 4; ++i) shade += weight[i] * four[i][k];
                // The shading is at half intensity: pixel x shade / 128.
                row[p + k] = static_cast<unsigned char>(std::min<std::uint64_t>(255, (row[p + k] * shade) >> 23));
            }
        }
    }
}

}  // namespace

// Fills a convex quad row by row. The corners must come as top, left, bottom, right, while origin
// is the corner holding texel (0, 0), whichever of the four that is.
void rasterize_decal_soft(std::span<unsigned char> image, int size, const unsigned char* texels, int width, int height,
                          const std::array<raster_point, 4>& corners, raster_point origin, raster_point step_x,
                          raster_point step_y) {
    const raster_point &p0 = corners[0], &p1 = corners[1], &p2 = corners[2], &p3 = corners[3];
    int r0 = std::max(0, first_pixel_after(p0.y)), r1 = std::min(size - 1, last_pixel_until(p2.y));
    // A step shorter than one texel in either direction means magnification, where nearest
    // sampling would show blocks.
    bool bilinear = squared(step_x) < 1.0f || squared(step_y) < 1.0f;
    int32_t du = to_fixed(step_x.x), dv = to_fixed(step_x.y);
    for (int r = r0; r <= r1; ++r) {
        float yc = static_cast<float>(r) + 0.5f;
        // Each side is two edges, joined at the side corner: above p1 the left bound follows p0 to
        // p1, below it p1 to p2. The right bound does the same through p3.
        float left = yc < p1.y ? edge_x(p0, p1, yc) : edge_x(p1, p2, yc);
        float right = yc < p3.y ? edge_x(p0, p3, yc) : edge_x(p3, p2, yc);
        int c0 = std::max(0, first_pixel_after(left)), c1 = std::min(size - 1, last_pixel_until(right));
        // A row may miss every pixel centre or lie beside the image; its negative length would
        // wrap to a huge span size.
        if (c1 < c0) continue;
        float dx = static_cast<float>(c0) + 0.5f - origin.x, dy = yc - origin.y;
        // Computed afresh from the row's first pixel, so fixed-point error builds up along one row
        // but not down the image.
        int32_t u = to_fixed(dx * step_x.x + dy * step_y.x), v = to_fixed(dx * step_x.y + dy * step_y.y);
        std::span<unsigned char> span = image.subspan(3 * (static_cast<std::size_t>(r) * static_cast<std::size_t>(size) + static_cast<std::size_t>(c0)),
                                                      3 * static_cast<std::size_t>(c1 - c0 + 1));
        if (has_mmx)
            (bilinear ? blend_span_bilinear : blend_span_nearest)(span, texels, width, height, u, v, du, dv);
        else
            (bilinear ? bilinear_portable : nearest_portable)(span, texels, width, height, u, v, du, dv);
    }
}

// Builds the block in scratch_image in a fixed order. Stale shading is refreshed before it is
// used, decals blend over the tiles, and the shading is multiplied in last so that it darkens or
// brightens tiles and decals alike.
bool compose_ground_block_soft(terrain& ground, int x, int z, int c) {
    int size = ground.texture_size;
    // Room for the whole mipmap chain is required, not just this image, because
    // render_ground_block_soft writes the smaller levels behind it in the same buffer.
    if (size <= 0 || c <= 0 || mipmap_chain_bytes(size, size, 3) > terrain_scratch_bytes) {
        print_messagef("Ground texture size %d does not fit the work space", size);
        return false;
    }
    unsigned char* image = ground.scratch_image;
    // Black is what remains where a tile type has no image; without the clearing, the previous
    // block would show through.
    std::memset(image, 0, static_cast<std::size_t>(size) * static_cast<std::size_t>(size) * 3);
    refresh_cell_shading(ground, x, z, c);
    draw_tiles(ground, image, size, x, z, c);
    // The counter takes the block's tiles as well as the decals that draw_decals adds.
    ground.stat_decals += c * c;
    draw_decals(ground, image, size, x, z, c);
    apply_shading(ground, image, size, x, z, c);
    return true;
}

void render_ground_block_soft(terrain& ground, unsigned int texture, int x, int z, int c) {
    // On failure the texture keeps its former contents and no GL state is touched.
    if (!compose_ground_block_soft(ground, x, z, c)) return;
    int size = ground.texture_size;
    unsigned char* level = ground.scratch_image;
    glBindTexture(GL_TEXTURE_2D, texture);
    GLint alignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    // Rows are packed at 3 bytes per pixel. With the default alignment of 4, GL would read the
    // 6-byte rows of the 2-pixel level as 8 bytes. The caller's setting is put back at the end.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (int l = 0;; ++l) {
        // Replaces texels in existing storage, so the texture must already have this level at this
        // size.
        glTexSubImage2D(GL_TEXTURE_2D, l, 0, 0, size, size, GL_RGB, GL_UNSIGNED_BYTE, level);
        // With mipmaps the loop runs down to one pixel, eight levels from 128; without them the
        // first level is enough.
        if (size == 1 || !ground_mipmaps_enabled) break;
        // Sum of four >> 2, stored right after this level.
        halve_image(level, size, size, 3, 0);
        // Steps onto the level just written; size must still be the old one here.
        level += static_cast<std::size_t>(size) * static_cast<std::size_t>(size) * 3;
        size /= 2;
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    glBindTexture(GL_TEXTURE_2D, 0);
}
