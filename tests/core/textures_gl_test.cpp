// Texture upload on the test driver: every level from its place in the
// chain, wrap and filter modes, border colours, compression requests, the
// bytes counted, and the loader's maker with its level drops.
#include "core/gl_extensions.h"
#include "core/image.h"
#include "core/messages.h"
#include "core/textures.h"
#include "game/globals.h"
#include "kevo/kevo.h"
#include "support/gl_window.h"
#include "support/images.h"
#include "support/texture_fixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Each test gets a fresh 64 x 64 GL window and starts with the byte counter at zero, so a test can
// compare texture_memory with the size of what it uploads. Deleting a texture through the driver
// does not touch that counter, which is why tests that upload more than once reset it themselves
// before the upload they measure.
struct upload_fixture : ::testing::Test {
    kevo_window* window = nullptr;
    void SetUp() override {
        window = open_test_gl_window(64, 64);
        // A fatal failure here makes the test body be skipped, so no GL call is made without a
        // context.
        ASSERT_NE(window, nullptr);
        texture_memory = 0;
    }
    void TearDown() override { close_test_gl_window(window); }
};

// Level i of a chain as RGBA, as the driver hands it back.
byte_vector chain_level_rgba(const byte_vector& chain, int width, int height, int channels, int level) {
    // Finds the level by adding up the sizes of the larger ones. For 5 x 3 with three channels,
    // level 0 takes 45 bytes and level 1 (2 x 1) takes 6, so level 2 starts at byte 51.
    std::size_t offset = 0;
    for (int i = 0; i < level; ++i) {
        offset += std::size_t(width) * height * channels;
        width = std::max(1, width / 2);
        height = std::max(1, height / 2);
    }
    byte_vector rgba;
    for (int t = 0; t < width * height; ++t) {
        for (int k = 0; k < channels; ++k) rgba.push_back(chain[offset + std::size_t(t) * channels + k]);
        // Four-channel texels bring their own alpha; three-channel ones are read back as opaque.
        if (channels == 3) rgba.push_back(255);
    }
    return rgba;
}

// Counts halvings until both sides are 1, each side stopping at 1 on its own: 5 x 3, 2 x 1, 1 x 1
// gives 3, and 256 x 64 gives 9. Both sides must be at least 1.
int chain_level_count(int width, int height) {
    int levels = 1;
    for (; width * height > 1; ++levels) {
        width = std::max(1, width / 2);
        height = std::max(1, height / 2);
    }
    return levels;
}

GLint texture_parameter(GLuint id, GLenum name) {
    // No wrap or filter mode is -1, so a query that writes nothing shows up as a mismatch.
    GLint value = -1;
    glBindTexture(GL_TEXTURE_2D, id);
    glGetTexParameteriv(GL_TEXTURE_2D, name, &value);
    // Leaves texture 0 bound, whatever was bound before the call.
    glBindTexture(GL_TEXTURE_2D, 0);
    return value;
}

TEST_F(upload_fixture, EveryLevelComesFromItsOwnPlaceInTheChain) {
    struct {
        int width, height, channels;
    } cases[] = {{5, 3, 3}, {7, 7, 3}, {3, 1, 3}, {256, 64, 4}, {1, 8, 4}, {6, 10, 4}};
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << k.width << "x" << k.height << "x" << k.channels);
        const byte_vector chain = with_chain(pattern_pixels(k.width, k.height, k.channels), k.width, k.height, k.channels);
        texture_memory = 0;
        // Rows of three-channel images need not be multiples of four: a row of the 5 x 3 case has
        // 15 bytes, and reading it at alignment 4 would skip a byte and shift the next row. The
        // upload must therefore use a tighter alignment and put this value back, which is checked
        // below.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        const GLuint id = make_texture(chain.data(), k.width, k.height, k.channels);
        ASSERT_NE(id, 0u);
        EXPECT_EQ(texture_memory, chain.size());
        GLint alignment = 0, bound = -1;
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        EXPECT_EQ(alignment, 4);
        EXPECT_EQ(bound, 0);
        const int levels = chain_level_count(k.width, k.height);
        ASSERT_EQ(texture_level_count(id), levels);
        for (int level = 0; level < levels; ++level)
            EXPECT_EQ(read_texture_level(id, level).rgba, chain_level_rgba(chain, k.width, k.height, k.channels, level))
                << "level " << level;
        glDeleteTextures(1, &id);
    }
    // GL keeps an error flag until it is read, so one check after the loop can still catch an
    // error from an earlier case.
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(upload_fixture, FlagsChooseWrapFilterAndLevels) {
    struct {
        unsigned flags;
        // With a single level the minifying filter has to be plain GL_LINEAR: under a mipmap
        // filter a texture lacking its smaller levels is incomplete and does not sample properly.
        GLint wrap_s, wrap_t, min_filter;
        int levels;
    } cases[] = {
        {0, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, GL_LINEAR_MIPMAP_NEAREST, 4},
        {texture_repeat_s, GL_REPEAT, GL_CLAMP_TO_EDGE, GL_LINEAR_MIPMAP_NEAREST, 4},
        {texture_repeat_t, GL_CLAMP_TO_EDGE, GL_REPEAT, GL_LINEAR_MIPMAP_NEAREST, 4},
        {texture_repeat_s | texture_repeat_t | texture_no_mipmaps, GL_REPEAT, GL_REPEAT, GL_LINEAR, 1},
    };
    const byte_vector chain = with_chain(pattern_pixels(8, 8, 3), 8, 8, 3);
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << k.flags);
        texture_memory = 0;
        const GLuint id = make_texture_ex(chain.data(), 8, 8, 3, k.flags);
        EXPECT_EQ(texture_parameter(id, GL_TEXTURE_WRAP_S), k.wrap_s);
        EXPECT_EQ(texture_parameter(id, GL_TEXTURE_WRAP_T), k.wrap_t);
        EXPECT_EQ(texture_parameter(id, GL_TEXTURE_MIN_FILTER), k.min_filter);
        EXPECT_EQ(texture_parameter(id, GL_TEXTURE_MAG_FILTER), GL_LINEAR);
        EXPECT_EQ(texture_level_count(id), k.levels);
        // The buffer holds the full chain in every case, but only uploaded levels count: 192 bytes
        // for one level, 255 for all four.
        EXPECT_EQ(texture_memory, k.levels == 1 ? 8u * 8 * 3 : chain.size());
        glDeleteTextures(1, &id);
    }
    const GLuint single = make_texture_no_mipmaps(chain.data(), 8, 8, 3);
    EXPECT_EQ(texture_level_count(single), 1);
    glDeleteTextures(1, &single);
}

TEST_F(upload_fixture, BorderColourIsTheCommonestEdgeBin) {
    struct border_case {
        const char* what;
        int channels;
        void (*paint)(unsigned char* texel, int x, int y);
        // Each colour channel is its bin number divided by 7, so bin 7 gives 1. Alpha is expected
        // to be 0 throughout, and a four-channel image keeps the all-zero border that GL starts
        // with, even when its texels are white.
        float want[4];
    } cases[] = {
        {"all black", 3, [](unsigned char* t, int, int) { t[0] = t[1] = t[2] = 0; }, {0, 0, 0, 0}},
        {"white edges", 3,
         [](unsigned char* t, int x, int y) {
             // The edge has 28 texels and the black inside 36, so counting the whole image would
             // give black instead of white.
             const bool edge = x == 0 || y == 0 || x == 7 || y == 7;
             t[0] = t[1] = t[2] = edge ? 255 : 0;
         },
         {1, 1, 1, 0}},
        // Bins are floor(7 v / 255): 36 is still bin 0, 37 bin 1.
        {"bin edges", 3, [](unsigned char* t, int, int) { t[0] = 37, t[1] = 36, t[2] = 255; }, {1.0f / 7, 0, 1, 0}},
        // Left half red, right half blue: a tie, and red's bin is visited first.
        {"tie", 3,
         [](unsigned char* t, int x, int) {
             // Each half owns 14 of the 28 edge texels.
             t[0] = x < 4 ? 255 : 0;
             t[1] = 0;
             t[2] = x < 4 ? 0 : 255;
         },
         {1, 0, 0, 0}},
        {"four channels", 4, [](unsigned char* t, int, int) { t[0] = t[1] = t[2] = t[3] = 255; }, {0, 0, 0, 0}},
    };
    for (const border_case& k : cases) {
        SCOPED_TRACE(k.what);
        byte_vector level0(8 * 8 * k.channels);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) k.paint(&level0[(y * 8 + x) * k.channels], x, y);
        const byte_vector chain = with_chain(level0, 8, 8, k.channels);
        const GLuint id = make_texture(chain.data(), 8, 8, k.channels);
        float border[4] = {-1, -1, -1, -1};
        glBindTexture(GL_TEXTURE_2D, id);
        glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
        glBindTexture(GL_TEXTURE_2D, 0);
        for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(border[i], k.want[i]) << i;
        glDeleteTextures(1, &id);
    }
}

TEST_F(upload_fixture, CompressionNeedsAVersionAboveOne) {
    const byte_vector chain = with_chain(pattern_pixels(16, 8, 3), 16, 8, 3);
    // The version is a global shared with the other tests, so it is faked for one upload and
    // restored straight after it, before anything is checked.
    const int real_version = gl_major_version;
    gl_major_version = 1;
    texture_memory = 0;
    const GLuint plain = make_texture_ex(chain.data(), 16, 8, 3, texture_compressed);
    gl_major_version = real_version;
    EXPECT_EQ(texture_memory, chain.size());
    glBindTexture(GL_TEXTURE_2D, plain);
    GLint compressed = -1;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_COMPRESSED, &compressed);
    EXPECT_EQ(compressed, GL_FALSE);
    // Deleting the bound texture also sets the binding back to 0.
    glDeleteTextures(1, &plain);

    // On the real context the driver decides; what it stores is what counts.
    ASSERT_GT(gl_major_version, 1);
    texture_memory = 0;
    const GLuint id = make_texture_ex(chain.data(), 16, 8, 3, texture_compressed);
    unsigned stored = 0;
    glBindTexture(GL_TEXTURE_2D, id);
    for (int level = 0, w = 16, h = 8; level < chain_level_count(16, 8); ++level, w = std::max(1, w / 2), h = std::max(1, h / 2)) {
        GLint is_compressed = GL_FALSE, size = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_COMPRESSED, &is_compressed);
        // Asking for the compressed size of an uncompressed level is a GL error, hence the test
        // first.
        if (is_compressed) glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_COMPRESSED_IMAGE_SIZE, &size);
        // Should the driver store every level uncompressed, the sum is 384 + 96 + 24 + 6 + 3 = 513
        // bytes, the size of the chain.
        stored += is_compressed ? unsigned(size) : unsigned(w * h * 3);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(texture_memory, stored);
    glDeleteTextures(1, &id);
}

// ---- The loader's maker ------------------------------------------------------

struct reduced {
    // The size of level 0 as the driver holds it, after any drops and resampling.
    int width, height;
    texture_level level0;
};

// Uploads through make_texture_reduced, reads level 0 back and deletes the texture, so callers
// judge the result by what reached the driver. The flags are 0, and the name, which may be null,
// is the one used in the reduction message.
reduced make_reduced(const byte_vector& chain, int width, int height, int channels, int drops, const char* name) {
    const byte_vector copy = chain;
    const GLuint id = make_texture_reduced(chain.data(), width, height, channels, drops, 0, name);
    EXPECT_EQ(chain, copy);  // the caller's buffer is left alone
    reduced out{0, 0, read_texture_level(id, 0)};
    out.width = out.level0.width;
    out.height = out.level0.height;
    glDeleteTextures(1, &id);
    return out;
}

TEST_F(upload_fixture, FlatLevelsAreDroppedDownTo16AndReported) {
    const unsigned char grey[4] = {90, 120, 150, 255};
    const byte_vector flat = with_chain(solid_texels(256, 256, 3, grey), 256, 256, 3);
    // Four drops lead from 256 to 16, although no drops were requested: flatness alone causes
    // them.
    const reduced r = make_reduced(flat, 256, 256, 3, 0, "flat.png");
    EXPECT_EQ(r.width, 16);
    EXPECT_EQ(r.height, 16);
    EXPECT_EQ(last_message(), "flat.png reduced to 16x16 (originally 256x256)");

    // A level one texel wide predicts from the one column it has.
    const byte_vector thin = with_chain(solid_texels(1, 64, 4, grey), 1, 64, 4);
    // Two drops take the height from 64 to 16. A width already below 16 does not stop them.
    const reduced t = make_reduced(thin, 1, 64, 4, 0, nullptr);
    EXPECT_EQ(t.width, 1);
    EXPECT_EQ(t.height, 16);
}

TEST_F(upload_fixture, DetailWithinFourOfThePredictionIsDropped) {
    // 2 x 2 blocks of 100 +- d halve to a flat 100, which predicts 100 everywhere.
    for (int d : {4, 5}) {
        SCOPED_TRACE(d);
        byte_vector level0(32 * 32 * 3);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                for (int k = 0; k < 3; ++k) level0[(y * 32 + x) * 3 + k] = (x + y) % 2 ? 100 - d : 100 + d;
        const reduced r = make_reduced(with_chain(level0, 32, 32, 3), 32, 32, 3, 0, nullptr);
        // With d at 4 each texel is just within the tolerance and the top level goes; at 5 it
        // stays. The flat 16 x 16 level below is already at the lower limit.
        EXPECT_EQ(r.width, d == 4 ? 16 : 32);
    }
}

TEST_F(upload_fixture, RequestedDropsAndResamplingOfDetailedImages) {
    struct {
        int width, height, drops, want_width, want_height;
    } cases[] = {
        {256, 256, 2, 128, 128},  // requests stop once a side is 128
        {512, 64, 2, 512, 64},    // a side of 128 or less: no requests at all
        {300, 200, 0, 256, 128},
        {256, 100, 0, 128, 64},   // the power-of-two side is halved as well
        {3, 2, 0, 2, 1},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << k.width << "x" << k.height);
        // The last message outlives a test, so the comparison is with whatever stood there before
        // this upload.
        const std::string before = last_message();
        const byte_vector chain = with_chain(pattern_pixels(k.width, k.height, 3), k.width, k.height, 3);
        const reduced r = make_reduced(chain, k.width, k.height, 3, k.drops, "detailed.png");
        EXPECT_EQ(r.width, k.want_width);
        EXPECT_EQ(r.height, k.want_height);
        EXPECT_EQ(last_message(), before);  // requested drops alone print nothing
        // Applies to the 256 x 256 row, where one of the two requests is honoured: the result must
        // be level 1 of the chain, byte for byte. Resampled rows have no matching level in the
        // chain, so just their size is checked.
        if (k.drops && r.width < k.width) {
            EXPECT_EQ(r.level0.rgba, chain_level_rgba(chain, k.width, k.height, 3, 1));
        }
    }
}

}  // namespace
