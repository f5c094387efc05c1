// The lighting file on a real driver: the sky faces it names or the default
// sky data files in their place, and the fog state it leaves.
#include "core/data_files.h"
#include "core/textures.h"
#include "support/gl_window.h"
#include "support/support.h"
#include "track/lighting.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <string>

namespace {

struct lighting_on_driver : ::testing::Test {
    static inline scratch_search_folders folders;
    static inline std::string track;
    kevo_window* window = nullptr;

    static void SetUpTestSuite() {
        folders = use_scratch_search_folders("lighting-sky");
        const std::string ppm = std::string("P6\n2 2\n255\n") + std::string(12, '\x40');
        for (const char* face : {"n", "e", "s", "w", "u", "env"})
            write_whole_file(folders.data + "sky-" + face + ".ppm", ppm);
        write_whole_file(folders.data + "mysky.ppm", ppm);
        release_file_index();
        track = make_scratch_dir("lighting-sky-track");
    }
    void SetUp() override {
        window = open_test_gl_window(64, 64);
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override { close_test_gl_window(window); }

    static void read_text(const std::string& name, const std::string& text) {
        write_whole_file(track + "/" + name, text);
        read_lighting((track + "/" + name).c_str());
    }
};

std::string name_of(unsigned int id) {
    const char* name = get_texture_name(id);
    return name ? name : "<none>";
}

TEST_F(lighting_on_driver, FacesNotGivenOrNotLoadedGetTheDefaultSky) {
    read_text("one-face", "sky_n @mysky.ppm\nsky_w @missing.ppm\n");
    EXPECT_EQ(name_of(sky_textures[0]), "@mysky.ppm");
    EXPECT_EQ(name_of(sky_textures[1]), "@sky-e.ppm");
    EXPECT_EQ(name_of(sky_textures[2]), "@sky-s.ppm");
    EXPECT_EQ(name_of(sky_textures[3]), "@sky-w.ppm");
    EXPECT_EQ(name_of(sky_textures[4]), "@sky-u.ppm");
    EXPECT_EQ(name_of(sky_env_texture), "@sky-env.ppm");
}

// A sky name without "@" is a data name too, never a path from the
// working folder; one that leads outside is refused for the default.
TEST_F(lighting_on_driver, SkyNamesAreDataNames) {
    write_whole_file(track + "/outside.ppm", std::string("P6\n2 2\n255\n") + std::string(12, '\x40'));
    read_text("plain-names", "sky_n mysky.ppm\nsky_e " + track + "/outside.ppm\n");
    EXPECT_EQ(name_of(sky_textures[0]), "@mysky.ppm");
    EXPECT_EQ(name_of(sky_textures[1]), "@sky-e.ppm");
}

TEST_F(lighting_on_driver, TheFogStateFollowsTheFile) {
    read_text("fog", "fog [ 0.25 0.5 0.75 ] 0.125\n");
    GLint mode = 0;
    glGetIntegerv(GL_FOG_MODE, &mode);
    EXPECT_EQ(mode, GL_EXP);
    GLfloat density = 0, color[4] = {};
    glGetFloatv(GL_FOG_DENSITY, &density);
    glGetFloatv(GL_FOG_COLOR, color);
    EXPECT_FLOAT_EQ(density, 0.125f);
    EXPECT_FLOAT_EQ(color[0], 0.25f);
    EXPECT_FLOAT_EQ(color[2], 0.75f);
    EXPECT_FLOAT_EQ(color[3], 1.0f);

    // A missing file loads no sky and leaves the driver's fog alone.
    read_lighting((track + "/none").c_str());
    glGetFloatv(GL_FOG_DENSITY, &density);
    EXPECT_FLOAT_EQ(density, 0.125f);
    EXPECT_EQ(sky_textures[0], 0u);
    EXPECT_EQ(sky_env_texture, 0u);
}

}  // namespace
