// Lens flares (label gl): a light is seen only where the finished frame is
// bright and nothing nearer stands in the depth buffer, fades at the window
// edges, and its elements are drawn along the line through the centre. The
// default track's terrain hides a light behind it.
#include "core/globals.h"
#include "core/model_draw.h"
#include "core/textures.h"
#include "game/frame_loop.h"
#include "game/options.h"
#include "game/race_setup.h"
#include "game/race_state.h"
#include "game/track_list.h"
#include "kevo/kevo.h"
#include "present/camera_views.h"
#include "present/lens_flares.h"
#include "present/projection.h"
#include "present/scene.h"
#include "sim/globals.h"
#include "support/default_track_race.h"
#include "support/gl_window.h"
#include "support/support.h"
#include "tools/default_data.h"
#include "track/billboards.h"
#include "track/globals.h"
#include "track/lighting.h"
#include "track/statues.h"
#include "track/terrain.h"
#include "track/track_directory.h"
#include "track/track_folder.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace {

constexpr int width = 160, height = 120;  // 4:3 at 90 degrees: half extents 1 and 0.75
const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
const float origin[3] = {0, 0, 0};

scratch_search_folders& folders() {
    static scratch_search_folders f = use_scratch_search_folders("lens-flares-gl");
    return f;
}
[[maybe_unused]] const scratch_search_folders& early = folders();

unsigned int white_texture() {
    unsigned int id = 0;
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    const std::array<unsigned char, 4 * 4 * 4> texels = [] {
        std::array<unsigned char, 64> t{};
        t.fill(255);
        return t;
    }();
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    return id;
}

// One element: half size 0.05, orange, at `along` on the line through the
// window centre.
flare make_flare(float x, float y, float z, int directional, float along, unsigned int texture) {
    flare f{};
    f.source[0] = x;
    f.source[1] = y;
    f.source[2] = z;
    f.directional = directional;
    f.element_count = 1;
    f.element_offset[0][0] = 0;
    f.element_offset[0][1] = along;
    f.element_color[0][0] = 0.5f;
    f.element_color[0][1] = 0.25f;
    f.element_size[0] = 0.05f;
    f.element_texture[0] = texture;
    f.visibility = -1;
    return f;
}

// A window pixel of the view plane point (x, y) at unit distance.
std::array<int, 2> pixel_of(float x, float y) {
    return {int((x + view_half_width) / (2 * view_half_width) * width),
            int((y + view_half_height) / (2 * view_half_height) * height)};
}

std::array<int, 3> read_pixel(int x, int y) {
    unsigned char c[3] = {};
    glReadPixels(x, y, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, c);
    return {c[0], c[1], c[2]};
}

class LensFlaresGl : public ::testing::Test {
protected:
    kevo_window* window = nullptr;
    unsigned int texture = 0;

    void SetUp() override {
        window = open_test_gl_window(width, height);
        ASSERT_NE(window, nullptr);
        window_width = width;
        window_height = height;
        lighting = default_lighting;
        opt_lens_flares.current = 1;
        flares.init();
        texture = white_texture();
    }
    void TearDown() override {
        flares.release();
        glDeleteTextures(1, &texture);
        close_test_gl_window(window);
    }

    // Black frame at the far plane; a white patch around the view plane
    // point (x, y); a white wall at distance wall (none for 0) in front of it.
    void draw_frame(float x, float y, float wall) {
        set_projection(width, height, 90);
        glDisable(GL_BLEND);
        glDisable(GL_TEXTURE_2D);
        glClearColor(0, 0, 0, 1);
        glClearDepth(1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        const std::array<int, 2> p = pixel_of(x, y);
        glEnable(GL_SCISSOR_TEST);
        glScissor(p[0] - 6, p[1] - 6, 13, 13);
        glClearColor(1, 1, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
        if (wall > 0) {
            glEnable(GL_DEPTH_TEST);
            glDepthFunc(GL_LESS);
            glColor3f(1, 1, 1);
            glBegin(GL_QUADS);
            glVertex3f((x - 0.1f) * wall, (y - 0.1f) * wall, -wall);
            glVertex3f((x + 0.1f) * wall, (y - 0.1f) * wall, -wall);
            glVertex3f((x + 0.1f) * wall, (y + 0.1f) * wall, -wall);
            glVertex3f((x - 0.1f) * wall, (y + 0.1f) * wall, -wall);
            glEnd();
        }
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_ALWAYS);
        glLoadIdentity();
    }
    float visibility_of(const flare& f, float x, float y, float wall) {
        flares.count = 0;
        flares.append(f);
        draw_frame(x, y, wall);
        draw_lens_flares(origin, identity);
        return flares[0].visibility;
    }
};

TEST_F(LensFlaresGl, TheLightIsSeenOnlyWhereTheFrameIsBrightAndNothingIsNearer) {
    struct visibility_case {
        const char* what;
        flare light;
        float wall;
        float expected;
    };
    // The light's image is (0.5, 0.3) on the view plane.
    const visibility_case cases[] = {
        {"a point light in the open", make_flare(50, 30, -100, 0, 1, texture), 0, 1},
        {"a point light behind a wall", make_flare(50, 30, -100, 0, 1, texture), 50, 0},
        {"a point light before a wall", make_flare(10, 6, -20, 0, 1, texture), 50, 1},
        {"a point light behind the eye", make_flare(-50, -30, 100, 0, 1, texture), 0, 0},
        {"a point light on the eye", make_flare(0, 0, 0, 0, 1, texture), 0, 0},
        {"the sun in the open sky", make_flare(0.5f, 0.3f, -1, 1, 1, texture), 0, 1},
        {"the sun behind something at 30 % of the depth range", make_flare(0.5f, 0.3f, -1, 1, 1, texture),
         0.25f + 0.3f * 4999.75f, 0},
        {"the sun behind something at 50 % of the depth range", make_flare(0.5f, 0.3f, -1, 1, 1, texture),
         0.25f + 0.5f * 4999.75f, 1},
    };
    for (const visibility_case& c : cases) {
        EXPECT_FLOAT_EQ(visibility_of(c.light, 0.5f, 0.3f, c.wall), c.expected) << c.what;
    }
    // A dark pixel hides the sun whatever the depth: the white patch is elsewhere.
    EXPECT_EQ(visibility_of(make_flare(0.5f, 0.3f, -1, 1, 1, texture), -0.5f, -0.3f, 0), 0) << "a dark pixel";
}

TEST_F(LensFlaresGl, ElementsAreDrawnAlongTheLineThroughTheCentre) {
    // along -1 mirrors the element through the window centre, onto black.
    ASSERT_EQ(visibility_of(make_flare(0.5f, 0.3f, -1, 1, -1, texture), 0.5f, 0.3f, 0), 1);
    EXPECT_FLOAT_EQ(flares[0].screen_position[0], 0.5f);
    EXPECT_FLOAT_EQ(flares[0].screen_position[1], 0.3f);
    const std::array<int, 2> mirrored = pixel_of(-0.5f, -0.3f);
    const std::array<int, 3> c = read_pixel(mirrored[0], mirrored[1]);
    EXPECT_NEAR(c[0], 128, 2);
    EXPECT_NEAR(c[1], 64, 2);
    EXPECT_EQ(c[2], 0);
    const std::array<int, 2> aside = pixel_of(-0.5f, 0.3f);
    EXPECT_EQ(read_pixel(aside[0], aside[1]), (std::array<int, 3>{0, 0, 0}));

    // Switched off: nothing is drawn and the records keep their visibility.
    opt_lens_flares.current = 0;
    flares[0].visibility = 0.25f;
    draw_frame(0.5f, 0.3f, 0);
    draw_lens_flares(origin, identity);
    EXPECT_EQ(flares[0].visibility, 0.25f);
    EXPECT_EQ(read_pixel(mirrored[0], mirrored[1]), (std::array<int, 3>{0, 0, 0}));
}

TEST(LensFlareFade, TheEdgesFadeOverTheirLastThirtySecond) {
    const float w = 1.0f, h = 0.75f, l = 0.75f * 0.03125f;
    EXPECT_EQ(flare_edge_fade(0, 0, w, h), 1);
    EXPECT_FLOAT_EQ(flare_edge_fade(-w + 0.5f * l, 0, w, h), 0.5f) << "half a fade width inside the left edge";
    EXPECT_EQ(flare_edge_fade(-w, 0, w, h), 0) << "exactly on the edge";
    EXPECT_FLOAT_EQ(flare_edge_fade(0, h - 0.25f * l, w, h), 0.25f);
    EXPECT_FLOAT_EQ(flare_edge_fade(w - 0.5f * l, h - 0.25f * l, w, h), 0.25f) << "a corner takes the smaller";
}

// The default track: a light over the terrain is seen, the same light below
// the ground is hidden by it.
class LensFlaresOnTrackGl : public ::testing::Test {
protected:
    kevo_window* window = nullptr;

    static void SetUpTestSuite() { ASSERT_TRUE(write_default_data(folders().data)); }

    void SetUp() override {
        window = open_test_gl_window(width, height);
        ASSERT_NE(window, nullptr);
        game_window = window;
        window_width = width;
        window_height = height;
        shaders_active = 0;
        const int lineup[rider_slot_count] = {};
        ASSERT_EQ(start_default_track_race("hollowmere", lineup), 1);
        opt_lens_flares.current = 1;
    }
    void TearDown() override {
        end_default_track_race();
        game_window = nullptr;
        close_test_gl_window(window);
    }
};

TEST_F(LensFlaresOnTrackGl, TerrainHidesALightBehindIt) {
    const terrain& ground = *current_terrain;
    const float x = ground.size * 0.5f, z = ground.size * 0.5f;
    const float h = get_terrain_height(ground, x, z);
    // The eye 40 ft above the ground, looking 30 degrees down at a point
    // 100 ft ahead: a light 20 ft below that point lies behind the ground;
    // one 65 ft above it, near the top of the view, stands clear of the
    // banks that close the field.
    const float eye[3] = {x, h + 40, z};
    const float target[3] = {x + 100, get_terrain_height(ground, x + 100, z), z};
    float m[9];
    set_matrix_look_at(m, eye, target);
    const unsigned int white = load_texture("@colors/white.png");
    for (int i = 0; i < sky_face_count; ++i) sky_textures[i] = white;  // a bright sky
    struct case_row {
        const char* what;
        float position[3];
        float expected;
    };
    const case_row rows[] = {
        {"a light in the sky above the hill", {target[0], target[1] + 65, target[2]}, 1},
        {"a light behind the ground", {target[0], target[1] - 20, target[2]}, 0},
    };
    for (const case_row& r : rows) {
        flares.count = 0;
        flare f = make_flare(r.position[0], r.position[1], r.position[2], 0, 1, white);
        flares.append(f);
        render_scene(eye, m, 90, -1);
        EXPECT_FLOAT_EQ(flares[0].visibility, r.expected) << r.what << " at " << flares[0].screen_position[0] << ", " << flares[0].screen_position[1];
    }
    flares.count = 0;
}

}  // namespace
