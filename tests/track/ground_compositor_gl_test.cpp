// Uploading a software-composed ground texture: level 0 alone when ground
// mipmaps are off, and the box-filtered levels when they are on.
#include "core/gl_extensions.h"
#include "core/image.h"
#include "core/span_blenders.h"
#include "game/globals.h"
#include "support/gl_window.h"
#include "support/small_terrain.h"
#include "track/ground_compositor.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Composes one 8 x 8 ground block in software, uploads it to a real OpenGL texture and reads the
// levels back. The fixture supplies a striped tile and fills each texture level with a marker
// value beforehand, so a level that was not sent can be told from one that was. The two tests
// differ in the mipmap switch, a global that is put back afterwards along with has_mmx.
constexpr int side = 8;

struct soft_upload : ::testing::Test {
    kevo_window* window = nullptr;
    small_terrain t{1, 1.0f, [](int, int) { return 0.0f; }};
    terrain& g = t.ground();
    std::vector<unsigned char> tiles = std::vector<unsigned char>(4, 0);
    std::vector<unsigned char> tile = std::vector<unsigned char>(mipmap_chain_bytes(16, 16, 4));
    GLuint texture = 0;
    // Read when the fixture is constructed, before SetUp or a test changes either global.
    int saved_mmx = has_mmx, saved_mipmaps = ground_mipmaps_enabled;

    void SetUp() override {
        window = open_test_gl_window(64, 64);
        ASSERT_NE(window, nullptr);
        has_mmx = 0;
        g.texture_size = side;
        g.tile_map = tiles.data();
        // Columns alternate 40 and 120 in level 0 of a 16-texel tile.
        for (int k = 0; k < 16 * 16; ++k) {
            // Stripes are two texels wide, so halving the tile once keeps pure 40 and 120 in
            // single columns; halving it again would blend them to 80.
            unsigned char value = (k % 16) / 2 % 2 ? 120 : 40;
            tile[4 * k] = tile[4 * k + 1] = tile[4 * k + 2] = value;
            tile[4 * k + 3] = 255;
        }
        build_mipmaps_rgba(tile.data(), 16, 16);
        g.tile_pixels[0] = tile.data();
        g.tile_widths[0] = g.tile_heights[0] = 16;
        // At this shading the tile's 40 and 120 reach the texture unchanged.
        std::fill(t.shading.begin(), t.shading.end(), 128);
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        // Sized for level 0, which is enough for the smaller levels too.
        std::vector<unsigned char> seven(side * side * 3, 7);
        for (int level = 0, s = side; s >= 1; ++level, s /= 2)
            glTexImage2D(GL_TEXTURE_2D, level, GL_RGB, s, s, 0, GL_RGB, GL_UNSIGNED_BYTE, seven.data());
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    void TearDown() override {
        glDeleteTextures(1, &texture);
        has_mmx = saved_mmx;
        ground_mipmaps_enabled = saved_mipmaps;
        close_test_gl_window(window);
    }
    std::vector<unsigned char> level(int l) {
        int s = side >> l;
        std::vector<unsigned char> out(static_cast<std::size_t>(s) * s * 3);
        glBindTexture(GL_TEXTURE_2D, texture);
        // The 2 x 2 level has rows of 6 bytes; the default alignment of 4 would pad them to 8 and
        // write past the vector.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, l, GL_RGB, GL_UNSIGNED_BYTE, out.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        return out;
    }
};

TEST_F(soft_upload, WithoutGroundMipmapsOnlyLevelZeroIsSent) {
    ground_mipmaps_enabled = 0;
    render_ground_block_soft(g, texture, 0, 0, 1);
    EXPECT_EQ(level(0), std::vector<unsigned char>(g.scratch_image, g.scratch_image + side * side * 3));
    EXPECT_EQ(level(1), std::vector<unsigned char>((side / 2) * (side / 2) * 3, 7));
}

TEST_F(soft_upload, GroundMipmapsAreBoxFilteredLevels) {
    ground_mipmaps_enabled = 1;
    render_ground_block_soft(g, texture, 0, 0, 1);
    std::vector<unsigned char> top = level(0);
    ASSERT_EQ(top[0], 40);  // the picture is striped
    ASSERT_EQ(top[3], 120);
    for (int l = 1, s = side / 2; s >= 1; ++l, s /= 2) {
        std::vector<unsigned char> above = level(l - 1), here = level(l);
        for (int y = 0; y < s; ++y)
            for (int x = 0; x < s; ++x)
                for (int k = 0; k < 3; ++k) {
                    auto a = [&](int dx, int dy) { return above[3 * ((2 * y + dy) * 2 * s + 2 * x + dx) + k]; };
                    // The sum is truncated, not rounded. Level 1 averages 40, 120, 40 and 120 to
                    // 320 >> 2 = 80, which the marker 7 could not pass for.
                    EXPECT_EQ(here[3 * (y * s + x) + k], (a(0, 0) + a(1, 0) + a(0, 1) + a(1, 1)) >> 2) << "level " << l;
                }
    }
    GLint bound = -1;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(bound, 0);
}

}  // namespace
