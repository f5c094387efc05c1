// Capabilities of the driver the tests run on (Mesa's software renderer).
#include "core/gl_extensions.h"
#include "kevo/kevo.h"
#include "support/gl_window.h"
#include "support/support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Opens a test GL window in a child process and prints the driver texts, version and capability
// values as one line separated by "|". The parent parses that line, requires the shader path's
// extensions and entry points, and checks that the log names the same number of texture units. The
// print format and the scan format must keep the same field order.
TEST(GlCapabilities, DriverOffersWhatTheShaderPathNeeds) {
    std::string dir = make_scratch_dir("gl-capabilities");
    child_result child = run_in_new_process([&] {
        // Set before the window opens, because the parent later looks for the texture unit line in
        // this file.
        setenv("KEVO_LOGFILE", (dir + "/log.txt").c_str(), 1);
        kevo_window* window = open_test_gl_window();
        if (!window) _exit(2);
        std::printf("%s|%s|%d|%d|%d|%d|%d|%d|%d\n", gl_vendor, gl_version, gl_major_version, has_multitexture,
                    has_vertex_shader, has_fragment_shader, has_framebuffer_object, texture_units,
                    gl_ext_functions.glActiveTextureARB && gl_ext_functions.glUseProgramObjectARB &&
                        gl_ext_functions.glUniformMatrix3fvARB && gl_ext_functions.glGenerateMipmapEXT &&
                        gl_ext_functions.glMultiTexCoord4ivARB);
        close_test_gl_window(window);
        kevo_log(nullptr);
    });
    ASSERT_EQ(child.exit_status, 0) << child.err;
    char vendor[128] = {}, version[128] = {};
    int major = 0, multitexture = 0, vertex = 0, fragment = 0, framebuffer = 0, units = 0, entry_points = 0;
    // A "%[" field fails on empty text, so an empty vendor or version also yields fewer than nine
    // fields.
    ASSERT_EQ(std::sscanf(child.out.c_str(), "%127[^|]|%127[^|]|%d|%d|%d|%d|%d|%d|%d", vendor, version, &major,
                          &multitexture, &vertex, &fragment, &framebuffer, &units, &entry_points),
              9)
        << child.out;
    EXPECT_STRNE(vendor, "NULL");
    EXPECT_GE(major, 2) << version;
    EXPECT_EQ(multitexture, 1);
    EXPECT_EQ(vertex, 1);
    EXPECT_EQ(fragment, 1);
    EXPECT_EQ(framebuffer, 1);
    EXPECT_GT(units, 3);
    EXPECT_EQ(entry_points, 1);
    std::string log = read_whole_file(dir + "/log.txt");
    EXPECT_NE(log.find("] " + std::to_string(units) + " texture units\n"), std::string::npos) << log;
}

}  // namespace
