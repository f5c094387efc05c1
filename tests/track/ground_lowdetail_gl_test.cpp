// Low-detail textures and placeholders on the test driver: the round of
// dirty regions under a budget, the uploaded region picture, the texture
// matrix of a bound area, checkerboards and the textures made at load.
#include "core/gl_extensions.h"
#include "game/globals.h"
#include "support/gl_window.h"
#include "support/small_terrain.h"
#include "track/ground_lowdetail.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

// Holds only the window and the readers. Tests that need a terrain build one themselves or use the
// derived fixture.
struct low_detail_gl : ::testing::Test {
    kevo_window* window = nullptr;
    void SetUp() override {
        window = open_test_gl_window(64, 64);
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override { close_test_gl_window(window); }

    // A height of 0 means a square level. The sizes must match the real level, since glGetTexImage
    // writes the whole level without knowing how large the buffer is.
    static std::vector<unsigned char> read_level(unsigned int id, int level, int side, int height = 0) {
        std::vector<unsigned char> out(static_cast<std::size_t>(side) * (height ? height : side) * 3);
        glBindTexture(GL_TEXTURE_2D, id);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, level, GL_RGB, GL_UNSIGNED_BYTE, out.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        return out;
    }
    static std::array<unsigned char, 3> at(const std::vector<unsigned char>& rgb, int side, int x, int y) {
        const unsigned char* p = &rgb[3 * (y * side + x)];
        return {p[0], p[1], p[2]};
    }
};

// An order-8 terrain: 2 x 2 regions, the last row and column 256 texels.
struct regions_gl : low_detail_gl {
    // Order 8 has 513 samples a side, numbered 0 to 512. Regions are numbered row by row, so
    // region 1 is the right one of the first row.
    small_terrain t{8, 1.0f, [](int, int) { return 0.0f; }};
    terrain& g = t.ground();
    std::vector<unsigned int> textures = std::vector<unsigned int>(4);
    std::vector<unsigned char> dirty = std::vector<unsigned char>(1);

    void SetUp() override {
        // The base opens the window, which the texture calls below depend on.
        low_detail_gl::SetUp();
        g.render_method = 2;
        g.low_detail_per_side = 2;
        g.low_detail_scale = 1.0f / 256;
        g.low_detail_dirty_bits = dirty.data();
        glGenTextures(4, textures.data());
        for (int e = 0; e < 4; ++e) {
            glBindTexture(GL_TEXTURE_2D, textures[e]);
            // Odd indices lie in the last column and indices from 2 in the last row, so the four
            // textures are 512 x 512, 256 x 512, 512 x 256 and 256 x 256.
            int w = e % 2 ? 256 : 512, h = e / 2 ? 256 : 512;
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, w, h, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
        }
        glBindTexture(GL_TEXTURE_2D, 0);
        g.low_detail_textures = textures.data();
        for (int z = 0; z < t.n(); ++z)
            for (int x = 0; x < t.n(); ++x) {
                unsigned char* s = &t.shading[3 * (z * t.n() + x)];
                // The colour encodes the sample's own position: red and green hold the low bytes
                // of x and z, blue the high bits of both. Sample (320, 0) becomes 64, 0, 1, so a
                // texel tells which sample it came from.
                s[0] = static_cast<unsigned char>(x);
                s[1] = static_cast<unsigned char>(z);
                s[2] = static_cast<unsigned char>(x >> 8 | (z >> 8) << 4);
            }
    }
    void TearDown() override {
        // The textures go while the context still exists, before the base closes the window.
        glDeleteTextures(4, textures.data());
        low_detail_gl::TearDown();
    }
    bool dirty_bit(int e) const { return test_bitmap_bit(dirty.data(), static_cast<std::size_t>(e)); }
};

TEST_F(regions_gl, BudgetOneRefreshesOneDirtyRegionPassingCleanOnes) {
    set_bitmap_bit(dirty.data(), 1);
    set_bitmap_bit(dirty.data(), 3);
    update_low_detail_textures(g, 1);
    // The round passes clean region 0, spends its budget on region 1 and stops behind it. The next
    // call passes region 2, refreshes region 3 and wraps to 0.
    EXPECT_EQ(g.low_detail_cursor, 2);
    EXPECT_FALSE(dirty_bit(1));
    EXPECT_TRUE(dirty_bit(3));
    update_low_detail_textures(g, 1);
    EXPECT_EQ(g.low_detail_cursor, 0);
    EXPECT_FALSE(dirty_bit(3));
}

TEST_F(regions_gl, WithNothingDirtyEveryRegionIsVisitedAndNothingChanges) {
    g.low_detail_cursor = 3;
    std::vector<unsigned char> before = read_level(textures[3], 0, 256);
    // A budget of 0 sets no limit, so the round starts at 3, wraps, visits the four regions and
    // ends where it began.
    update_low_detail_textures(g, 0);
    EXPECT_EQ(g.low_detail_cursor, 3);
    EXPECT_EQ(read_level(textures[3], 0, 256), before);
}

TEST_F(regions_gl, ARegionShowsItsSamplesWithTheMargin) {
    set_bitmap_bit(dirty.data(), 1);  // rx 1, rz 0: samples from 384 - 64 = 320 across
    update_low_detail_textures(g, 0);
    std::vector<unsigned char> rgb = read_level(textures[1], 0, 256, 512);
    using bytes = std::array<unsigned char, 3>;
    // The margin is 64 texels on both axes, so texel (0, 64) shows column 320 of sample row 0.
    // Texel 64 across is then column 384.
    EXPECT_EQ(at(rgb, 256, 0, 64), (bytes{320 & 255, 0, 1}));
    EXPECT_EQ(at(rgb, 256, 64, 64), (bytes{384 & 255, 0, 1}));
    EXPECT_EQ(at(rgb, 256, 255, 10), (bytes{0, 0, 2}));  // column 575 clamps to 512
    EXPECT_EQ(at(rgb, 256, 0, 0), (bytes{320 & 255, 0, 1}));  // row -64 clamps to 0
}

TEST_F(regions_gl, BoundAreaMapsMinusOneToOneOntoItsTexelCentres) {
    struct expectation {
        int x, z, extent;
        unsigned int texture;
        float s_min, s_max, t_min, t_max;
    };
    // In the second case x is 448 and the texture starts at column 320, which gives texel 128, or
    // 128.5 at its centre. Row 128 plus the margin of 64 gives 192.5, and the extent of 64 leads
    // to the upper ends.
    const expectation cases[] = {
        {0, 0, 128, textures[0], 64.5f / 512, 192.5f / 512, 64.5f / 512, 192.5f / 512},
        {384 + 64, 128, 64, textures[1], 128.5f / 256, 192.5f / 256, 192.5f / 512, 256.5f / 512},
    };
    for (const expectation& c : cases) {
        // Texture mode is selected before the call so that matrix changes made in it reach the
        // texture matrix. The identity and the modelview mode are put back before anything is
        // checked.
        glMatrixMode(GL_TEXTURE);
        bind_low_detail_texture(g, c.x, c.z, c.extent);
        float m[16];
        glGetFloatv(GL_TEXTURE_MATRIX, m);
        GLint bound = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        EXPECT_EQ(static_cast<unsigned int>(bound), c.texture);
        // The matrix is stored by columns, so elements 0 and 5 are the scales and 12 and 13 the
        // offsets. Coordinate -1 gives offset minus scale, and +1 gives offset plus scale.
        EXPECT_FLOAT_EQ(m[12] - m[0], c.s_min);
        EXPECT_FLOAT_EQ(m[12] + m[0], c.s_max);
        EXPECT_FLOAT_EQ(m[13] - m[5], c.t_min);
        EXPECT_FLOAT_EQ(m[13] + m[5], c.t_max);
    }
}

TEST_F(low_detail_gl, PlaceholderCheckerboards) {
    small_terrain t(1, 1.0f, [](int, int) { return 0.0f; });
    t.ground().texture_size = 128;
    t.ground().render_method = 1;
    unsigned int board = create_placeholder_texture(t.ground(), 64, 255);
    ASSERT_NE(board, 0u);
    std::vector<unsigned char> rgb = read_level(board, 0, 128);
    using bytes = std::array<unsigned char, 3>;
    // Cells of 64 divide the 128 texels into 2 x 2. Cells whose column and row add up to an even
    // number are black, the others bright: (63, 127) lies in cell (0, 1) and is white.
    EXPECT_EQ(at(rgb, 128, 0, 0), (bytes{0, 0, 0}));
    EXPECT_EQ(at(rgb, 128, 64, 0), (bytes{255, 255, 255}));
    EXPECT_EQ(at(rgb, 128, 63, 127), (bytes{255, 255, 255}));
    EXPECT_EQ(at(rgb, 128, 127, 127), (bytes{0, 0, 0}));

    unsigned int dim = create_placeholder_texture(t.ground(), 4, 127);
    EXPECT_EQ(at(read_level(dim, 0, 128), 128, 4, 0), (bytes{127, 127, 127}));

    unsigned int black = create_placeholder_texture(t.ground(), 16, 0);
    // Brightness 0 makes both kinds of cell black, so the levels from 128 down to 1 can be
    // compared with plain zeros. This also shows that the whole chain was filled.
    for (int level = 0, side = 128; side >= 1; ++level, side /= 2)
        EXPECT_EQ(read_level(black, level, side), std::vector<unsigned char>(side * side * 3, 0)) << "level " << level;
    for (unsigned int id : {board, dim, black}) glDeleteTextures(1, &id);
}

TEST_F(low_detail_gl, GroundTexturesStartAsPlaceholders) {
    small_terrain t(7, 1.0f, [](int, int) { return 0.0f; });  // 2 x 2 blocks
    terrain& g = t.ground();
    g.texture_size = 16;
    g.render_method = 1;
    ASSERT_EQ(create_ground_textures(g), 1);
    // The values fall by sixths of 255 with the fraction dropped: level 1 has 255 x 5 / 6 = 212.5,
    // so 212.
    const int brightness[terrain_ring_levels] = {255, 212, 170, 127, 85, 42};
    for (int level = 0; level < terrain_ring_levels; ++level) {
        for (int k = 0; k < terrain_ring_side; ++k)
            for (int l = 0; l < terrain_ring_side; ++l) {
                EXPECT_NE(g.ring_textures[level][k][l], 0u);
                EXPECT_EQ(g.ring_normal_textures[level][k][l], 0u);
            }
        // Cells of 64 >> level texels: at level 2 texel 16 would start the
        // second cell, so a 16-texel texture is one black cell there.
        std::vector<unsigned char> rgb = read_level(g.ring_textures[level][0][0], 0, 16);
        int cell = 64 >> level;
        // Levels 0 to 2 have cells of 64, 32 and 16 texels, so the first black cell fills the
        // texture and texel 15 is read. At level 3 the cell is 8 wide, and texel 8 starts the
        // first bright one with 127.
        unsigned char expected = cell < 16 ? static_cast<unsigned char>(brightness[level]) : 0;
        EXPECT_EQ(at(rgb, 16, cell < 16 ? cell : 15, 0)[0], expected) << "level " << level;
    }
    for (int b = 0; b < 4; ++b) {
        EXPECT_NE(g.block_textures[b], 0u);
        EXPECT_EQ(g.block_dirty_stamps[b], -1);
        EXPECT_EQ(read_level(g.block_textures[b], 0, 16), std::vector<unsigned char>(16 * 16 * 3, 0));
    }
    for (auto& level : g.ring_textures)
        for (auto& row : level) glDeleteTextures(terrain_ring_side, row);
    glDeleteTextures(4, g.block_textures);
    // The array of names is freed last, because the deletion above still reads it.
    free_memory(g.block_textures);
}

}  // namespace
