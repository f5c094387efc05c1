// One GL render into a ground texture on the test driver: through the
// framebuffer object, by copying from the frame buffer, and the message and
// untouched picture when the framebuffer object cannot be completed.
#include "core/gl_extensions.h"
#include "core/messages.h"
#include "game/globals.h"
#include "support/gl_window.h"
#include "support/small_terrain.h"
#include "support/support.h"
#include "track/ground_textures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Smaller than the 64-pixel window, so the picture fits into the frame buffer when it is copied
// from there.
constexpr int texture_side = 16;

struct ground_render_case : ::testing::Test {
    kevo_window* window = nullptr;
    small_terrain t{1, 1.0f, [](int, int) { return 0.0f; }};
    terrain& g = t.ground();
    GLuint texture = 0;

    void SetUp() override {
        window = open_test_gl_window(64, 64);
        ASSERT_NE(window, nullptr);
        // Has to agree with the size of the texture allocated below.
        g.texture_size = texture_side;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        // Every byte is 40, which is neither the quad's colour nor the blue of the window, so each
        // test can tell which picture it is looking at.
        std::vector<unsigned char> grey(texture_side * texture_side * 4, 40);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, texture_side, texture_side, 0, GL_RGBA, GL_UNSIGNED_BYTE, grey.data());
        // The default filter needs mipmaps, and a texture with only level 0 would be incomplete.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glBindTexture(GL_TEXTURE_2D, 0);
        glClearColor(0, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        // Switched on so that a test can see the render switch it off.
        glEnable(GL_DEPTH_TEST);
    }
    void TearDown() override {
        glDeleteTextures(1, &texture);
        close_test_gl_window(window);
    }

    // The quad that fills the viewport under the render's projection.
    static void draw_filling_quad() {
        // Without texturing, the quad's plain colour reaches the target unchanged and can be
        // compared byte for byte.
        glDisable(GL_TEXTURE_2D);
        glColor3ub(200, 100, 0);
        glBegin(GL_QUADS);
        glVertex3f(-1, -1, -1);
        glVertex3f(1, -1, -1);
        glVertex3f(1, 1, -1);
        glVertex3f(-1, 1, -1);
        glEnd();
    }

    std::vector<unsigned char> texels() const {
        std::vector<unsigned char> out(texture_side * texture_side * 4);
        // The texture stays bound afterwards; the mipmap query in the framebuffer object test
        // depends on that.
        glBindTexture(GL_TEXTURE_2D, texture);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
        return out;
    }
    // Alpha is not compared, so only the colour channels decide.
    static bool all_texels(const std::vector<unsigned char>& rgba, unsigned char r, unsigned char gr, unsigned char b) {
        for (std::size_t k = 0; k < rgba.size(); k += 4)
            if (rgba[k] != r || rgba[k + 1] != gr || rgba[k + 2] != b) return false;
        return true;
    }
    static GLboolean depth_writes() {
        GLboolean mask = GL_FALSE;
        glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
        return mask;
    }
};

TEST_F(ground_render_case, CopyFromTheFrameBufferFillsTheTexture) {
    g.render_method = 2;
    ASSERT_TRUE(begin_ground_block_render(g, texture));
    // The render goes into the window's own frame buffer here, so depth writes are off to leave
    // its depth values alone; finishing must turn them on again.
    EXPECT_EQ(depth_writes(), GL_FALSE);
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    draw_filling_quad();
    finish_ground_block_render(g, texture);
    EXPECT_TRUE(all_texels(texels(), 200, 100, 0));
    EXPECT_EQ(depth_writes(), GL_TRUE);
}

TEST_F(ground_render_case, FramebufferObjectRendersIntoTheTexture) {
    if (!has_framebuffer_object) GTEST_SKIP() << "driver without framebuffer objects";
    g.render_method = 3;
    // The test creates the framebuffer object and deletes it at the end; the render functions only
    // use it. The function pointers may be called only after the support check above.
    gl_ext_functions.glGenFramebuffersEXT(1, &g.framebuffer);
    ASSERT_TRUE(begin_ground_block_render(g, texture));
    draw_filling_quad();
    finish_ground_block_render(g, texture);
    EXPECT_TRUE(all_texels(texels(), 200, 100, 0));
    EXPECT_EQ(depth_writes(), GL_TRUE);
    // A level that was never made reports a width of 0. With mipmaps, level 1 is 8 wide.
    GLint level1_width = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 1, GL_TEXTURE_WIDTH, &level1_width);
    EXPECT_EQ(level1_width, texture_side / 2) << "ground mipmaps are on by default";
    // Starts at -1 so that a query that writes nothing cannot pass for 0, the window's own frame
    // buffer.
    GLint bound = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &bound);
    EXPECT_EQ(bound, 0);
    // The window's own frame buffer was never drawn into.
    unsigned char pixel[4] = {};
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    // The window was cleared to full blue and the quad has none, so a stray draw into this corner
    // would leave 0.
    EXPECT_EQ(pixel[2], 255);
    gl_ext_functions.glDeleteFramebuffersEXT(1, &g.framebuffer);
}

TEST_F(ground_render_case, IncompleteFramebufferKeepsTheOldPicture) {
    if (!has_framebuffer_object) GTEST_SKIP() << "driver without framebuffer objects";
    g.render_method = 3;
    gl_ext_functions.glGenFramebuffersEXT(1, &g.framebuffer);
    // Taken before the call, so only the messages it causes are counted.
    int mark = message_ring_next;
    // Texture 0 means no attachment, and a framebuffer object without any image is incomplete. A
    // failed begin is not followed by a finish.
    EXPECT_FALSE(begin_ground_block_render(g, 0));  // nothing to attach
    std::vector<std::string> lines = messages_since(mark);
    // Asserted before the first line is read, since the list could be empty.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("Framebuffer error ", 0), 0u) << lines[0];
    GLint bound = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &bound);
    // The failed begin has to bind the window's frame buffer again itself, or later drawing would
    // go to the incomplete object.
    EXPECT_EQ(bound, 0);
    EXPECT_TRUE(all_texels(texels(), 40, 40, 40));
    gl_ext_functions.glDeleteFramebuffersEXT(1, &g.framebuffer);
}

}  // namespace
