// The driver texts and the whole-word extension search.
#include "core/gl_extensions.h"

#include <gtest/gtest.h>

namespace {

// Feeds made-up driver strings to the extension search and to the function that records them, so
// no GL context is needed. The search cases cover word boundaries, blanks, empty text and null.
// The other tests read the version and capability globals that each recording leaves behind. Those
// globals are shared by the tests, so the version numbers are set before each recording whose
// result is checked.
TEST(GlExtensions, WholeWordSearch) {
    struct search_case {
        const char* extensions;
        const char* name;
        int present;
    };
    const search_case cases[] = {
        {"GL_ARB_multitexture", "GL_ARB_multitexture", 1},
        {"GL_EXT_a GL_ARB_multitexture", "GL_ARB_multitexture", 1},     // the last word
        {"GL_ARB_multitexture GL_EXT_a", "GL_ARB_multitexture", 1},     // the first word
        {"GL_EXT_a GL_ARB_multitexture ", "GL_ARB_multitexture", 1},    // a trailing blank
        {"GL_ARB_multitexture_extra", "GL_ARB_multitexture", 0},        // the start of a longer word
        {"XGL_ARB_multitexture", "GL_ARB_multitexture", 0},             // the end of a longer word
        {"GL_ARB_multitexture_x GL_ARB_multitexture", "GL_ARB_multitexture", 1},  // a later occurrence
        {"aaa aa", "aa", 1},
        {"GL_EXT_a GL_EXT_b", "GL_EXT_a GL_EXT_b", 0},                  // a name with a blank
        {"GL_EXT_a", "", 0},
        {"", "GL_EXT_a", 0},
        {nullptr, "GL_EXT_a", 0},
    };
    for (const search_case& c : cases) {
        // The list can be null, which must not reach the trace as a C string.
        SCOPED_TRACE(c.extensions ? c.extensions : "(none)");
        EXPECT_EQ(has_gl_extension(c.extensions, c.name), c.present) << c.name;
    }
}

TEST(GlExtensions, DriverTextsVersionAndFlags) {
    // Cleared first, since a version text without a minor number leaves the old minor standing.
    gl_major_version = gl_minor_version = 0;
    record_gl_driver_texts("Mesa", "llvmpipe", "4.5 (Compatibility Profile) Mesa 22.3.6",
                           "GL_ARB_multitexture GL_ARB_vertex_shader GL_ARB_fragment_shader GL_EXT_framebuffer_object "
                           "GL_SGIS_generate_mipmap");
    EXPECT_STREQ(gl_vendor, "Mesa");
    EXPECT_STREQ(gl_renderer, "llvmpipe");
    EXPECT_EQ(gl_major_version, 4);
    EXPECT_EQ(gl_minor_version, 5);
    EXPECT_EQ(has_multitexture + has_vertex_shader + has_fragment_shader + has_framebuffer_object + has_generate_mipmap, 5);

    gl_major_version = gl_minor_version = 0;
    // The name continues after "multitexture", so the flag must drop from the 1 set above to 0.
    record_gl_driver_texts("Vendor", "Renderer", "1.2.1 Vendor 7", "GL_ARB_multitexture_plus");
    EXPECT_EQ(gl_major_version, 1);
    EXPECT_EQ(gl_minor_version, 2);
    EXPECT_EQ(has_multitexture, 0);
    EXPECT_EQ(has_vertex_shader, 0);
}

TEST(GlExtensions, MissingTextsReadNull) {
    gl_major_version = gl_minor_version = 0;
    record_gl_driver_texts(nullptr, nullptr, nullptr, nullptr);
    EXPECT_STREQ(gl_vendor, "NULL");
    EXPECT_STREQ(gl_renderer, "NULL");
    EXPECT_STREQ(gl_version, "NULL");
    EXPECT_STREQ(gl_extensions, "NULL");
    EXPECT_EQ(gl_major_version, 0);
    EXPECT_EQ(gl_minor_version, 0);
    EXPECT_EQ(has_multitexture + has_vertex_shader + has_fragment_shader + has_framebuffer_object + has_generate_mipmap, 0);
    // Without any driver texts the unit count still reads one, not zero.
    EXPECT_EQ(texture_units, 1);

    // A major number alone leaves the minor as it was.
    gl_minor_version = 7;
    // The 7 is a value the text "3" cannot supply, so finding it afterwards shows the minor was
    // not written.
    record_gl_driver_texts("v", "r", "3", "");
    EXPECT_EQ(gl_major_version, 3);
    EXPECT_EQ(gl_minor_version, 7);
}

}  // namespace
