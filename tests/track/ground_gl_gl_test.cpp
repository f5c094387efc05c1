// GL ground rendering against the software compositor: the same cell of
// tiles, decals and shading drawn both ways gives nearly the same texture,
// through the frame-buffer copy and through the framebuffer object.
#include "core/gl_extensions.h"
#include "core/image.h"
#include "core/span_blenders.h"
#include "game/globals.h"
#include "support/gl_window.h"
#include "support/small_terrain.h"
#include "track/decals.h"
#include "track/ground_compositor.h"
#include "track/ground_gl.h"
#include "track/ground_lowdetail.h"
#include "track/ground_schedule.h"
#include "track/ground_textures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

constexpr int side = 64;  // texture_size
// In a cell of 4 tiles each tile gets 16 of the 64 pixels, close to one texel per pixel.
constexpr int tile_side = 16;

// A mipmapped RGBA texture from a chain, sampled as the compositor does:
// nearest texel of the nearest level.
GLuint make_rgba_texture(const unsigned char* chain, int w, int h) {
    GLuint id = 0;
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    // This filter needs a complete chain: if a level were missing, GL would treat the texture as
    // incomplete and not sample it.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    for (int level = 0;; ++level) {
        glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, chain);
        // The test follows the upload so that the 1 x 1 level is still sent. A 16 x 16 image gets
        // levels 0 to 4.
        if (w == 1 && h == 1) break;
        // The step uses the size of the level just sent, so it has to come before the halving.
        chain += static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4;
        w = std::max(1, w / 2);
        h = std::max(1, h / 2);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    return id;
}

// Order 6: one block, one low-detail region of 256 texels.
struct ground_gl : ::testing::Test {
    // Order 6 means 64 x 64 tiles over 128 world units, with 129 samples a side. The software
    // compositor and GL draw from the same terrain, so what SetUp prepares has to exist twice, as
    // pixels in memory and as a texture.
    kevo_window* window = nullptr;
    small_terrain t{6, 1.0f, [](int, int) { return 0.0f; }};
    terrain& g = t.ground();
    std::vector<unsigned char> tiles = std::vector<unsigned char>(64 * 64);
    std::vector<unsigned char> tile_images[2];
    std::vector<unsigned char> decal_image = std::vector<unsigned char>(mipmap_chain_bytes(8, 8, 4));
    std::vector<unsigned char> dirty = std::vector<unsigned char>(1);
    GLuint region = 0, target = 0, tile_ids[2]{}, decal_id = 0;
    int saved_mmx = has_mmx, saved_mipmaps = ground_mipmaps_enabled;

    void SetUp() override {
        // The window comes first, because the GL calls below need its context.
        window = open_test_gl_window(128, 128);
        ASSERT_NE(window, nullptr);
        has_mmx = 0;
        ground_mipmaps_enabled = 0;
        g.texture_size = side;
        // A checkerboard of two striped tile types.
        for (int z = 0; z < 64; ++z)
            for (int x = 0; x < 64; ++x) tiles[z * 64 + x] = static_cast<unsigned char>((x ^ z) & 1);
        g.tile_map = tiles.data();
        for (int type = 0; type < 2; ++type) {
            std::vector<unsigned char>& image = tile_images[type];
            image.resize(mipmap_chain_bytes(tile_side, tile_side, 4));
            for (int v = 0; v < tile_side; ++v)
                for (int u = 0; u < tile_side; ++u) {
                    unsigned char* p = &image[4 * (v * tile_side + u)];
                    // Type 0 varies differently along u and v and type 1 falls in red while its
                    // blue rises, so a mirrored or transposed tile would show up in the
                    // comparison. The largest value is 60 + 10 * 15 = 210, so no channel wraps.
                    p[0] = static_cast<unsigned char>(type ? 200 - 8 * u : 20 + 12 * u);
                    p[1] = static_cast<unsigned char>(type ? 50 : 20 + 12 * v);
                    p[2] = static_cast<unsigned char>(type ? 60 + 10 * v : 100);
                    p[3] = 255;
                }
            // The smaller levels are made from level 0, which must be filled by now. The
            // compositor and GL then read the same chain.
            build_mipmaps_rgba(image.data(), tile_side, tile_side);
            g.tile_pixels[type] = image.data();
            g.tile_widths[type] = g.tile_heights[type] = tile_side;
            tile_ids[type] = make_rgba_texture(image.data(), tile_side, tile_side);
            g.tile_textures[type] = tile_ids[type];
        }
        // Smooth shading around half intensity.
        for (int z = 0; z < t.n(); ++z)
            for (int x = 0; x < t.n(); ++x) {
                unsigned char* s = &t.shading[3 * (z * t.n() + x)];
                // Over 129 samples red runs from 100 to 164 across and blue from 140 down to 76,
                // while green stays at the neutral 128.
                s[0] = static_cast<unsigned char>(100 + x / 2);
                s[1] = 128;
                s[2] = static_cast<unsigned char>(140 - z / 2);
            }
        glGenTextures(1, &region);
        glBindTexture(GL_TEXTURE_2D, region);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        // Only storage is reserved here. The picture comes from update_low_detail_textures further
        // down.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 256, 256, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
        g.low_detail_textures = &region;
        g.low_detail_per_side = 1;
        g.low_detail_scale = 1.0f / 256;
        g.low_detail_dirty_bits = dirty.data();
        g.render_method = 2;
        // The update passes over clean regions, so the bit has to be set, and the shading has to
        // be complete before the call.
        set_bitmap_bit(dirty.data(), 0);
        update_low_detail_textures(g, 0);
        // An opaque decal over world 3..5 x 3..5.
        for (int k = 0; k < 64; ++k) {
            unsigned char* p = &decal_image[4 * k];
            p[0] = 30, p[1] = 220, p[2] = 180, p[3] = 255;
        }
        build_mipmaps_rgba(decal_image.data(), 8, 8);
        decal_id = make_rgba_texture(decal_image.data(), 8, 8);
        decal d{};
        d.pixels = decal_image.data();
        d.width = d.height = 8;
        d.texture = decal_id;
        d.x = d.z = 4.0f;
        d.size = 2.0f;
        d.aspect = 1.0f;
        // The sine stays zero from the initialiser, so the decal is not turned. With size 2 around
        // 4 it spans 3 to 5.
        d.cos_angle = 1.0f;
        ASSERT_TRUE(g.decals.append(d));
        rebuild_decal_grid(g);

        glGenTextures(1, &target);
        glBindTexture(GL_TEXTURE_2D, target);
        // The default minifying filter expects mipmaps and would leave a texture with one level
        // incomplete.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, side, side, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    void TearDown() override {
        // Only the tests that use render method 3 create a framebuffer. It and the textures belong
        // to the context, so they are deleted before the window closes.
        if (g.framebuffer) gl_ext_functions.glDeleteFramebuffersEXT(1, &g.framebuffer);
        glDeleteTextures(1, &target);
        glDeleteTextures(1, &region);
        glDeleteTextures(2, tile_ids);
        glDeleteTextures(1, &decal_id);
        has_mmx = saved_mmx;
        ground_mipmaps_enabled = saved_mipmaps;
        close_test_gl_window(window);
    }
    // Makes a texture of the same size and format as target, for the normal and specular pictures.
    // The caller deletes it.
    GLuint make_target() {
        GLuint id = 0;
        glGenTextures(1, &id);
        glBindTexture(GL_TEXTURE_2D, id);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, side, side, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
        glBindTexture(GL_TEXTURE_2D, 0);
        return id;
    }
    // A decal of one opaque colour, one world unit across.
    GLuint add_plain_decal(float x, float z, unsigned char r, unsigned char gr, unsigned char b, bool textured) {
        std::vector<unsigned char> texels(mipmap_chain_bytes(4, 4, 4));
        for (int k = 0; k < 16; ++k) texels[4 * k] = r, texels[4 * k + 1] = gr, texels[4 * k + 2] = b, texels[4 * k + 3] = 255;
        build_mipmaps_rgba(texels.data(), 4, 4);
        GLuint id = textured ? make_rgba_texture(texels.data(), 4, 4) : 0;
        decal d{};
        d.width = d.height = 4;
        d.texture = id;
        d.x = x, d.z = z, d.size = 1.0f, d.aspect = 1.0f, d.cos_angle = 1.0f;
        EXPECT_TRUE(g.decals.append(d));
        return id;
    }
    static const unsigned char* pixel(const std::vector<unsigned char>& rgb, int x, int y) {
        return &rgb[3 * (y * side + x)];
    }
    std::vector<unsigned char> picture(GLuint id = 0) {
        std::vector<unsigned char> out(side * side * 3);
        // Name 0 stands for the target of the fixture.
        glBindTexture(GL_TEXTURE_2D, id ? id : target);
        // Rows are read without padding, which the size of the output vector relies on.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, out.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        return out;
    }
};

TEST_F(ground_gl, TheGlPictureMatchesTheSoftwareCompositor) {
    struct cell {
        int x, z, c;
    };
    // The first cell shows tiles at about one texel per pixel. The last takes in the whole block,
    // one pixel per tile, so the 16-texel images are drawn from their small levels.
    const cell cells[] = {{0, 0, 4}, {2, 0, 2}, {0, 0, 64}};
    for (int method : {2, 3}) {
        g.render_method = method;
        if (method == 3) {
            // Method 2 has already been compared when this skip is reached, so only the
            // framebuffer part is left out.
            if (!has_framebuffer_object) GTEST_SKIP() << "no framebuffer objects";
            gl_ext_functions.glGenFramebuffersEXT(1, &g.framebuffer);
        }
        for (const cell& c : cells) {
            // Zero for the normal and specular textures leaves a set with the colour picture
            // alone.
            ground_texture_set set{target, 0, 0};
            render_ground_texture_set(g, set, c.x, c.z, c.c);
            std::vector<unsigned char> gl = picture();
            ASSERT_TRUE(compose_ground_block_soft(g, c.x, c.z, c.c));
            int off = 0;
            // Counts channels, not pixels, that are more than 4 apart. The limit of 12 below is
            // out of 64 * 64 * 3 = 12288.
            for (int k = 0; k < side * side * 3; ++k) off += std::abs(gl[k] - g.scratch_image[k]) > 4;
            // Only a few channels on the decal's border may differ more.
            EXPECT_LE(off, 12) << "method " << method << " cell " << c.x << "," << c.z << " x" << c.c;
            if (c.c == 4) {
                // The decal covers pixels 24..39 on both axes.
                const unsigned char* p = &gl[3 * (32 * side + 32)];
                // Pixel (32, 32) is world position 4, the centre of the decal. Its green of 220
                // meets the neutral shade 128, so it should come through nearly unchanged.
                EXPECT_NEAR(p[1], 220 * 128 / 128, 8);
            }
        }
    }
}

TEST_F(ground_gl, ADecalWithoutATextureIsSkippedAndTheOthersStillDrawn) {
    g.render_method = 3;
    if (!has_framebuffer_object) GTEST_SKIP() << "no framebuffer objects";
    gl_ext_functions.glGenFramebuffersEXT(1, &g.framebuffer);
    ground_texture_set set{target, 0, 0};
    // Drops the decal from SetUp, so the ones added below take indices 0 to 3. The grid has to be
    // rebuilt after the list changes.
    g.decals.count = 0;
    rebuild_decal_grid(g);
    render_ground_texture_set(g, set, 0, 0, 4);  // 8 pixels per world unit
    // The ground without decals is kept as the reference for the place where the untextured decal
    // lies.
    std::vector<unsigned char> bare = picture();

    // Red, a blue one without texture, red again with the same texture, green.
    GLuint red = add_plain_decal(1.5f, 1.5f, 255, 0, 0, true);
    add_plain_decal(4.5f, 4.5f, 0, 0, 255, false);
    add_plain_decal(6.5f, 6.5f, 255, 0, 0, false);
    // The third decal gets the texture of the first, with the untextured one between them in the
    // list. Drawing must therefore find its way back to a texture it used before the skipped
    // decal.
    g.decals.data[2].texture = red;
    GLuint green = add_plain_decal(6.5f, 1.5f, 0, 255, 0, true);
    rebuild_decal_grid(g);
    g.stat_decals = 0;
    render_ground_texture_set(g, set, 0, 0, 4);
    std::vector<unsigned char> gl = picture();
    // The 4 x 4 tiles count 16 and the decals 4, so the skipped one is counted too.
    EXPECT_EQ(g.stat_decals, 16 + 4);

    struct spot {
        int x, y;
        int channel;  // the decal colour's channel, -1 for none
    };
    // Decal centres times 8 pixels per unit: 1.5 gives 12, 4.5 gives 36 and 6.5 gives 52. The spot
    // at (36, 36) belongs to the decal without a texture and must equal the bare ground.
    const spot spots[] = {{12, 12, 0}, {52, 52, 0}, {52, 12, 1}, {36, 36, -1}};
    for (const spot& p : spots) {
        const unsigned char* got = pixel(gl, p.x, p.y);
        for (int k = 0; k < 3; ++k) {
            if (p.channel < 0)
                EXPECT_EQ(got[k], pixel(bare, p.x, p.y)[k]) << p.x << "," << p.y;
            else if (k == p.channel)
                EXPECT_GT(got[k], 150) << p.x << "," << p.y;
            else
                EXPECT_LT(got[k], 10) << p.x << "," << p.y;
        }
    }
    glDeleteTextures(1, &red);
    glDeleteTextures(1, &green);
}

TEST_F(ground_gl, WithShadersTheSetIsUnshadedColourBaseNormalsAndSpecular) {
    // The programs stay unbuilt: what "terrain_normals" makes of a decal is
    // the shaders' own concern, and without decals it draws nothing here.
    if (!has_framebuffer_object || !gl_ext_functions.glUseProgramObjectARB)
        GTEST_SKIP() << "no framebuffer objects or shader objects";
    g.render_method = 3;
    gl_ext_functions.glGenFramebuffersEXT(1, &g.framebuffer);
    g.shaders_on = 1;
    for (int k = 0; k < t.n() * t.n(); ++k) {
        t.normal_light_map[3 * k] = 90, t.normal_light_map[3 * k + 1] = 200, t.normal_light_map[3 * k + 2] = 120;
    }
    // The region still holds the shading from SetUp. Setting its bit again makes the update
    // replace it now that shaders are on and the normal map is filled.
    set_bitmap_bit(dirty.data(), 0);
    update_low_detail_textures(g, 0);
    g.decals.count = 0;
    rebuild_decal_grid(g);
    GLuint normal = make_target(), specular = make_target();
    ground_texture_set set{target, normal, specular};
    render_ground_texture_set(g, set, 0, 0, 4);
    std::vector<unsigned char> colour = picture(), normals = picture(normal), shine = picture(specular);
    // Tile (0, 0) is type 0 with 16 pixels for 14 texels: pixel 8 shows texel 8.
    const unsigned char* c = pixel(colour, 8, 8);
    // World position 1 has a red shade of 100, which would turn 116 into about 90. The exact 116
    // shows that no shading was multiplied in.
    EXPECT_EQ(c[0], 20 + 12 * 8);
    EXPECT_EQ(c[1], 20 + 12 * 8);
    EXPECT_EQ(c[2], 100);
    const unsigned char* n = pixel(normals, 30, 40);
    EXPECT_EQ(n[0], 90);
    EXPECT_EQ(n[1], 200);
    EXPECT_EQ(n[2], 120);
    const unsigned char* s2 = pixel(shine, 63, 0);
    EXPECT_EQ(s2[0], 0);
    EXPECT_EQ(s2[1], 255);
    EXPECT_EQ(s2[2], 255);
    // The start value differs from 0, so a query that writes nothing cannot pass for an unbound
    // program.
    GLint bound = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &bound);
    EXPECT_EQ(bound, 0);
    glDeleteTextures(1, &normal);
    glDeleteTextures(1, &specular);
}

TEST_F(ground_gl, ALargeDecalCutIntoPiecesDrawsTheSamePicture) {
    int saved = large_quad_workaround;
    g.render_method = 3;
    if (!has_framebuffer_object) GTEST_SKIP() << "no framebuffer objects";
    gl_ext_functions.glGenFramebuffersEXT(1, &g.framebuffer);
    // A turned 300-unit decal, striped across, over the whole block.
    std::vector<unsigned char> stripes(mipmap_chain_bytes(16, 16, 4));
    for (int k = 0; k < 256; ++k) {
        unsigned char* p = &stripes[4 * k];
        // Red rises across and green down in steps of 16, up to 240, so a piece with wrong texture
        // coordinates would differ from the whole decal.
        p[0] = static_cast<unsigned char>(16 * (k % 16)), p[1] = static_cast<unsigned char>(16 * (k / 16)), p[2] = 90;
        p[3] = 255;
    }
    build_mipmaps_rgba(stripes.data(), 16, 16);
    GLuint id = make_rgba_texture(stripes.data(), 16, 16);
    g.decals.count = 0;
    decal d{};
    d.texture = id;
    d.width = d.height = 16;
    // Half the side is 150 units, while the corners of the 128-unit block are about 91 from its
    // centre. The turned decal therefore covers the block completely.
    d.x = d.z = 64.0f, d.size = 300.0f, d.aspect = 1.0f;
    d.sin_angle = std::sin(0.4f), d.cos_angle = std::cos(0.4f);
    ASSERT_TRUE(g.decals.append(d));
    rebuild_decal_grid(g);
    ground_texture_set set{target, 0, 0};
    std::vector<unsigned char> pictures[2];
    // The flag value doubles as the index of the picture. With it on, 300 units are cut in two per
    // side, four pieces in total.
    for (int workaround : {0, 1}) {
        large_quad_workaround = workaround;
        render_ground_texture_set(g, set, 0, 0, 64);
        pictures[workaround] = picture();
    }
    large_quad_workaround = saved;
    int off = 0;
    for (int k = 0; k < side * side * 3; ++k) off += std::abs(pictures[0][k] - pictures[1][k]) > 2;
    EXPECT_LE(off, 2 * side);  // at most the texels along the seams
    // Guards against two equal but blank pictures: the first and last pixel of row 0 must differ
    // in red.
    EXPECT_NE(pictures[1][0], pictures[1][3 * (side - 1)]);  // the stripes show
    glDeleteTextures(1, &id);
}

TEST_F(ground_gl, LargeDecalsAreCutIntoPiecesOnlyWithTheWorkaround) {
    int saved = large_quad_workaround;
    struct expectation {
        int workaround;
        float size;
        int pieces;
    };
    // The expected counts fit the size divided by 256 and rounded up: 300 gives 2, 1000 gives 4,
    // and exactly 256 is still one piece. Without the workaround even 1000 stays whole.
    const expectation cases[] = {{1, 300.0f, 2}, {1, 1000.0f, 4}, {1, 256.0f, 1}, {1, 100.0f, 1}, {0, 1000.0f, 1}};
    for (const expectation& e : cases) {
        large_quad_workaround = e.workaround;
        EXPECT_EQ(decal_pieces_per_side(e.size), e.pieces) << e.size;
    }
    large_quad_workaround = saved;
}

}  // namespace
