// The software ground compositor on small terrains: the tile images and
// their mipmap level, tiles without an image, decals that leave, replace
// and cover exactly their pixels, the shading multiply with its refresh of
// dirty samples, and the MMX spans close to the portable loops.
#include "core/image.h"
#include "core/span_blenders.h"
#include "support/small_terrain.h"
#include "track/decals.h"
#include "track/ground_compositor.h"
#include "track/lighting.h"
#include "track/terrain_shading.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

using rgb = std::array<unsigned char, 3>;

// An RGBA chain whose every level is one colour of its own.
std::vector<unsigned char> levelled_image(int side, const std::vector<rgb>& colours, unsigned char alpha = 255) {
    // The size must equal the sum of the levels that the loop below writes, since that loop stops
    // only at the end of the buffer. For side 4 the levels hold 16, 4 and 1 texels, 84 bytes.
    std::vector<unsigned char> chain(mipmap_chain_bytes(side, side, 4));
    std::size_t at = 0;
    for (int level = 0, s = side; at < chain.size(); ++level, s = std::max(1, s / 2)) {
        // Levels past the end of the list repeat its last colour, so a list of one entry paints
        // the whole chain alike. The list must not be empty, because size() - 1 would wrap around.
        rgb c = colours[std::min<std::size_t>(level, colours.size() - 1)];
        for (int k = 0; k < s * s; ++k, at += 4) {
            chain[at] = c[0];
            chain[at + 1] = c[1];
            chain[at + 2] = c[2];
            chain[at + 3] = alpha;
        }
    }
    return chain;
}

// Order 2 gives 4 x 4 tiles, hence the 16 map entries, and a tile spans two sample steps, so n()
// is 9. The terrain keeps pointers into these vectors, which therefore have to live as long as it
// is composed from.
struct compositor : ::testing::Test {
    static constexpr int side = 16;
    small_terrain t{2, 1.0f, [](int, int) { return 0.0f; }};
    terrain& g = t.ground();
    std::vector<unsigned char> tiles = std::vector<unsigned char>(16, 0);
    std::vector<unsigned char> grey = levelled_image(16, {{200, 200, 200}});
    // The MMX switch is a global that outlives the fixture, so its value is kept here and put back
    // in TearDown.
    int saved_mmx = has_mmx;

    void SetUp() override {
        // The portable loops are chosen so that the tests can compare exact bytes. Only the MMX
        // test switches the flag on.
        has_mmx = 0;
        g.texture_size = side;
        g.tile_map = tiles.data();
        use_tile(0, grey, 16);
        shade_everywhere(128);  // half intensity: the multiply leaves pixels as they are
    }
    void TearDown() override { has_mmx = saved_mmx; }

    // Only the pointer is stored, so the image has to stay alive and unmoved until the last
    // composition that uses this type.
    void use_tile(int type, std::vector<unsigned char>& image, int image_side) {
        g.tile_pixels[type] = image.data();
        g.tile_widths[type] = image_side;
        g.tile_heights[type] = image_side;
    }
    void shade_everywhere(unsigned char value) { std::fill(t.shading.begin(), t.shading.end(), value); }
    rgb pixel(int x, int y) const {
        // Rows follow each other without padding, three bytes to a pixel, so pixel (5, 2) starts
        // at byte 3 * (2 * 16 + 5) = 111.
        const unsigned char* p = g.scratch_image + 3 * (y * side + x);
        return {p[0], p[1], p[2]};
    }
    // A copy is needed because the next composition writes into the same scratch image.
    std::vector<unsigned char> image() const {
        return std::vector<unsigned char>(g.scratch_image, g.scratch_image + side * side * 3);
    }
    // The decal borrows the pixels of the caller's vector. Sine and cosine are stored beside the
    // angle and must agree with it, and the grid is rebuilt after the append so that it takes in
    // the new decal.
    void add_decal(float x, float z, float angle, float size, std::vector<unsigned char>& pixels, int image_side) {
        decal d{};
        d.pixels = pixels.data();
        d.width = d.height = image_side;
        d.x = x;
        d.z = z;
        d.angle = angle;
        d.size = size;
        d.aspect = 1.0f;
        d.sin_angle = std::sin(angle);
        d.cos_angle = std::cos(angle);
        g.decals.append(d);
        rebuild_decal_grid(g);
    }
};

TEST_F(compositor, TileImagesUseTheLevelNearestTheTextureResolution) {
    struct level_case {
        int image_side;
        rgb expected;
    };
    // The tile fills all 16 pixels, so a 32-texel image matches at level 1 and a 64-texel one at
    // level 2. The 8-texel image has no finer level than its first and stays at level 0.
    const level_case cases[] = {{16, {10, 0, 0}}, {32, {0, 20, 0}}, {64, {0, 0, 30}}, {8, {10, 0, 0}}};
    for (const level_case& c : cases) {
        std::vector<unsigned char> chain = levelled_image(c.image_side, {{10, 0, 0}, {0, 20, 0}, {0, 0, 30}});
        use_tile(0, chain, c.image_side);
        ASSERT_TRUE(compose_ground_block_soft(g, 0, 0, 1));
        EXPECT_EQ(pixel(0, 0), c.expected) << c.image_side;
        EXPECT_EQ(pixel(15, 15), c.expected) << c.image_side;
    }
}

TEST_F(compositor, ATileTypeWithoutAnImageStaysBlack) {
    tiles[1] = 1;  // tile (1, 0): pixels 8..15 across, 0..7 down in a 2 x 2 cell
    ASSERT_TRUE(compose_ground_block_soft(g, 0, 0, 2));
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            bool black = x >= 8 && y < 8;
            EXPECT_EQ(pixel(x, y), (black ? rgb{0, 0, 0} : rgb{200, 200, 200})) << x << ", " << y;
        }
}

TEST_F(compositor, DecalsBlendByAlphaOverExactlyTheirPixels) {
    // Cell (0, 0) of one tile spans 2 world units over 16 pixels: a decal of
    // size 0.5 at (0.5, 0.5) covers pixels 2.0 .. 6.0 both ways.
    struct decal_case {
        unsigned char alpha;
        rgb inside;
    };
    const decal_case cases[] = {{255, {10, 20, 30}}, {0, {200, 200, 200}}};
    for (const decal_case& c : cases) {
        std::vector<unsigned char> picture = levelled_image(4, {{10, 20, 30}}, c.alpha);
        // The decal of the previous round goes first: its picture was local to that round, and it
        // would also lie under the new one.
        g.decals.release();
        add_decal(0.5f, 0.5f, 0.0f, 0.5f, picture, 4);
        g.stat_decals = 0;
        ASSERT_TRUE(compose_ground_block_soft(g, 0, 0, 1));
        // The counter takes in tiles as well as decals: one tile and one decal make 2. A decal
        // with alpha 0 changes no pixel but is still counted.
        EXPECT_EQ(g.stat_decals, 2);
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                // Pixel centres 2.5 to 5.5 lie within 2.0 .. 6.0, so the last covered pixel is 5
                // and not 6.
                bool covered = x >= 2 && x <= 5 && y >= 2 && y <= 5;
                EXPECT_EQ(pixel(x, y), (covered ? c.inside : rgb{200, 200, 200})) << x << ", " << y;
            }
    }
}

TEST_F(compositor, ARotatedDecalStillCoversItsSquare) {
    std::vector<unsigned char> picture = levelled_image(4, {{10, 20, 30}});
    // A quarter turn maps the square onto itself, so the edges stay at 2.0 and 6.0. The pixels
    // checked are two inside corners and two that lie just outside the right and top edges. The
    // picture has one colour, so its orientation plays no part.
    add_decal(0.5f, 0.5f, std::acos(-1.0f) / 2, 0.5f, picture, 4);
    ASSERT_TRUE(compose_ground_block_soft(g, 0, 0, 1));
    EXPECT_EQ(pixel(2, 2), (rgb{10, 20, 30}));
    EXPECT_EQ(pixel(5, 5), (rgb{10, 20, 30}));
    EXPECT_EQ(pixel(6, 4), (rgb{200, 200, 200}));
    EXPECT_EQ(pixel(4, 1), (rgb{200, 200, 200}));
}

TEST_F(compositor, ShadingMultipliesTheHalfIntensityBack) {
    shade_everywhere(64);
    ASSERT_TRUE(compose_ground_block_soft(g, 1, 1, 1));
    // A shade of 128 stands for a factor of one, so 200 x 64 / 128 gives 100.
    EXPECT_EQ(pixel(7, 7), (rgb{100, 100, 100}));
    shade_everywhere(255);
    ASSERT_TRUE(compose_ground_block_soft(g, 1, 1, 1));
    EXPECT_EQ(pixel(0, 15), (rgb{255, 255, 255}));  // 200 x 255 / 128 saturates
}

TEST_F(compositor, DirtyShadingOfTheCellIsRefreshedFirst) {
    int n = t.n();
    // With n = 9 these are samples (2, 2) and (4, 4), opposite corners of the cell, then (5, 4)
    // one column to the right and (1, 5) outside it. The first two must be refreshed and the
    // others must stay dirty.
    std::vector<int> dirty = {2 * n + 2, 4 * n + 4, 4 * n + 5, 5 * n + 1};  // the cell is samples 2..4 both ways
    for (int s : dirty) set_bitmap_bit(g.shading_dirty_bits, static_cast<std::size_t>(s));
    rgb expected{};
    // The reference colour goes to a local variable, so that the composition still has to write
    // the sample in the shading array itself.
    shade_terrain_sample(g, terrain_light_from(lighting), 4, 4, expected);
    ASSERT_TRUE(compose_ground_block_soft(g, 1, 1, 1));
    EXPECT_FALSE(test_bitmap_bit(g.shading_dirty_bits, 2 * n + 2));
    EXPECT_FALSE(test_bitmap_bit(g.shading_dirty_bits, 4 * n + 4));
    EXPECT_TRUE(test_bitmap_bit(g.shading_dirty_bits, 4 * n + 5));
    EXPECT_TRUE(test_bitmap_bit(g.shading_dirty_bits, 5 * n + 1));
    const unsigned char* s = &t.shading[3 * (4 * n + 4)];
    EXPECT_EQ((rgb{s[0], s[1], s[2]}), expected);
}

TEST_F(compositor, MmxSpansComeCloseToThePortableLoops) {
    if (!span_blender_paths::span_blenders_have_mmx_code()) GTEST_SKIP() << "no MMX version in this build";
    for (int k = 0; k < static_cast<int>(t.shading.size()); ++k)
        t.shading[k] = static_cast<unsigned char>(60 + (k * 37) % 140);
    std::vector<unsigned char> picture(mipmap_chain_bytes(8, 8, 4));
    for (std::size_t k = 0; k < picture.size(); ++k) picture[k] = static_cast<unsigned char>((k * 91) % 256);
    // A width of 1.5 units is 12 pixels for 8 texels, about 0.67 texel per pixel.
    add_decal(1.0f, 1.2f, 0.4f, 1.5f, picture, 8);     // steps below one texel: bilinear
    add_decal(0.9f, 0.6f, -1.1f, 0.25f, picture, 8);  // nearest
    ASSERT_TRUE(compose_ground_block_soft(g, 0, 0, 1));
    std::vector<unsigned char> portable = image();
    has_mmx = 1;
    ASSERT_TRUE(compose_ground_block_soft(g, 0, 0, 1));
    std::vector<unsigned char> spans = image();
    int differing = 0;
    for (std::size_t k = 0; k < spans.size(); ++k) {
        // The spans' multiply reads about 257/256 more of the shade, and a
        // blend that rounds one apart is then scaled by up to 1.5.
        EXPECT_LE(std::abs(spans[k] - portable[k]), 4) << k;
        differing += spans[k] != portable[k];
    }
    // At least one byte has to differ, otherwise the second composition may have run the portable
    // loops again and the comparison would prove nothing.
    EXPECT_GT(differing, 0);
}

TEST_F(compositor, TextureLargerThanTheWorkSpaceIsRefused) {
    g.texture_size = 2048;
    EXPECT_FALSE(compose_ground_block_soft(g, 0, 0, 1));
}

}  // namespace
