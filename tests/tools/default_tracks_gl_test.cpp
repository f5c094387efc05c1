// The default tracks' ground loads through the game's terrain loader with
// every render method and no complaint, and reads back the heights and tiles
// the generator laid out.
#include "tools/default_tracks.h"

#include "core/messages.h"
#include "support/gl_window.h"
#include "support/support.h"
#include "tools/default_tileinfo.h"
#include "tools/ground_images.h"
#include "tools/track_course.h"
#include "track/terrain.h"
#include "track/globals.h"
#include "track/ground_schedule.h"
#include "track/terrain_files.h"
#include "track/statues.h"
#include "track/terrain_mesh.h"
#include "track/track_directory.h"
#include "track/track_folder.h"

#include "core/image.h"

#include <GL/gl.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// Empty until the environment's SetUp assigns it, so nothing that runs during static
// initialisation may use it.
scratch_search_folders folders;

// The tracks' files (and the ground textures they name) as loose files of
// the data folder.
class DefaultTrackFiles : public ::testing::Environment {
    void SetUp() override {
        folders = use_scratch_search_folders("default-tracks-gl");
        std::vector<data_member> members;
        ASSERT_TRUE(add_default_tracks(members));
        for (const data_member& m : members) {
            // No separator is added, so folders.data has to end in one.
            const std::string path = folders.data + m.name;
            // A member's name can contain folders of its own, which must exist before the file is
            // written. Folders already there are no error.
            std::filesystem::create_directories(std::filesystem::path(path).parent_path());
            write_whole_file(path, m.bytes);
        }
    }
};
// googletest takes ownership of the environment and deletes it. The variable exists to make the
// registration run before main.
[[maybe_unused]] ::testing::Environment* const files = ::testing::AddGlobalTestEnvironment(new DefaultTrackFiles);

struct default_tracks_gl : ::testing::TestWithParam<int> {
    kevo_window* window = nullptr;
    std::unique_ptr<terrain> ground = std::make_unique<terrain>();
    void SetUp() override {
        window = open_test_gl_window(64, 64);
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override {
        // The ground goes before the window, since OpenGL objects can be deleted only while their
        // context is there. After a test that passed, the ground has already been freed once, so
        // free_terrain must accept a second call.
        free_terrain(*ground);
        close_test_gl_window(window);
    }
};

TEST_P(default_tracks_gl, EachTrackLoadsWithoutAMessage) {
    for (const default_track& track : default_tracks) {
        // Taken anew for each track, so a message is reported against the track that caused it.
        const int mark = message_ring_next;
        ASSERT_EQ(load_terrain(*ground, ("@" + std::string(track.folder)).c_str(), GetParam()), 1) << track.folder;
        // Searching from position 0 makes this a prefix test: the line telling the render method
        // is allowed, any other message fails.
        for (const std::string& line : messages_since(mark))
            EXPECT_NE(line.rfind("Terrain texture rendering with", 0), std::string::npos) << track.folder << ": " << line;

        // The course is built again from the same design and serves as the reference for what the
        // loader read back.
        course c;
        ASSERT_TRUE(build_course(track.design(), c));
        ASSERT_EQ(ground->grid_size, c.field_size);
        ASSERT_EQ(ground->tile_count, int(std::size(ground_texture_names) + ground_blends().size()));
        // Heights come back within the 16-bit quantisation of their range.
        const float step = (ground->max_height - ground->min_height) / 65535;
        // One step of the stored range is the tolerance: heights spanning 65.535 ft may differ by
        // 0.001 ft. The stride of 997 samples the field instead of comparing all of it.
        for (size_t i = 0; i < c.heights.size(); i += 997) ASSERT_NEAR(ground->heights[i], c.heights[i], step);
        // The loaded map holds the blended tiles, so the course's own map must be blended the same
        // way before comparing. A field of 1025 points a side has 1024 steps, giving 512 here.
        const std::vector<uint8_t> laid = lay_blended_tiles(c.tile_map, (c.field_size - 1) / 2);
        for (size_t i = 0; i < laid.size(); i += 101) ASSERT_EQ(ground->tile_map[i], laid[i]);
        free_terrain(*ground);
    }
}

// The eye at eye looking along dir (unit after scaling), y up.
void look_at(const std::array<float, 3>& eye, const float* dir) {
    const float len = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
    const float f[3] = {dir[0] / len, dir[1] / len, dir[2] / len};
    float side[3] = {-f[2], 0, f[0]};  // f x up, with up = (0, 1, 0)
    // This is zero for a view straight up or down, and the division below would then fail, so dir
    // must have a horizontal part.
    const float sl = std::sqrt(side[0] * side[0] + side[2] * side[2]);
    side[0] /= sl, side[2] /= sl;
    const float up[3] = {side[1] * f[2] - side[2] * f[1], side[2] * f[0] - side[0] * f[2], side[0] * f[1] - side[1] * f[0]};
    // OpenGL reads the matrix by columns, so side, up and -f end up as its rows and the camera
    // looks along its own negative z.
    const float m[16] = {side[0], up[0], -f[0], 0, side[1], up[1], -f[1], 0, side[2], up[2], -f[2], 0, 0, 0, 0, 1};
    glLoadMatrixf(m);
    // Multiplied in after the rotation, the translation acts on a vertex first: the world moves to
    // the eye, then turns.
    glTranslatef(-eye[0], -eye[1], -eye[2]);
}

// Pictures of each track from three cameras, kept as test artefacts in
// artefacts/ beside the test programs: the start straight, the whole course
// from above, and the run-up to the first jump.
TEST(DefaultTrackViews, EachTrackDrawsFromThreeCameras) {
    constexpr int width = 640, height = 400;
    kevo_window* window = open_test_gl_window(width, height);
    ASSERT_NE(window, nullptr);
    std::filesystem::create_directories("artefacts");
    for (const default_track& track : default_tracks) {
        std::string dir = track.folder;
        // Points into dir's own buffer, so dir has to outlive the loaded track. free_track runs
        // before the string goes out of scope.
        track_dir = dir.data();
        opt_render_texture = 1;  // ground textures drawn by OpenGL
        ASSERT_EQ(load_track(), 1);
        terrain& ground = *current_terrain;
        course c;
        ASSERT_TRUE(build_course(track.design(), c));
        const int n = int(c.line.size());
        // Gives a point beside the course line at a height above the ground there. The index wraps
        // round the lap, so -25 lies 25 points before the start; a positive across is to the left
        // of the direction of travel, so -4 stands to the right.
        auto at = [&](int i, float across, float up) {
            const course_point& p = c.line[loop_index(i, n)];
            const float x = p.x + p.dir_z * across, z = p.z - p.dir_x * across;
            return std::array<float, 3>{x, get_terrain_height(ground, x, z) + up, z};
        };
        const int jump = int(c.placed.front().start);
        // Each pair is an eye and the point it looks at. The middle camera hangs 700 up, just
        // outside the field, and faces its centre. With a jump starting at point 300, the last one
        // looks from point 255 to point 310.
        const std::array<float, 3> eyes[3][2] = {
            {at(-25, 0, 7), at(60, 0, 2)},
            {{ground.size * 0.5f, 700.0f, ground.size * 1.05f}, {ground.size * 0.5f, 0.0f, ground.size * 0.5f}},
            {at(jump - 45, -4, 5), at(jump + 10, 0, 4)},
        };
        for (int k = 0; k < 3; ++k) {
            const auto& [eye, target] = eyes[k];
            float dir[3] = {target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]};
            const float len = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
            for (int i = 0; i < 3; ++i) {
                ground.eye[i] = eye[i];
                ground.view_direction[i] = dir[i] / len;
            }
            // The eye and direction must be in place first, as the update reads them from ground.
            // Repeating it with a still camera lets work left over from one call be done before
            // the picture is taken.
            for (int i = 0; i < 64; ++i) update_terrain_textures(ground);
            glViewport(0, 0, width, height);
            glClearColor(0.55f, 0.7f, 0.88f, 1);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            glEnable(GL_DEPTH_TEST);
            glMatrixMode(GL_PROJECTION);
            glLoadIdentity();
            // atan(0.52) is about 27.5 degrees, and the view spans twice that from bottom to top.
            const double near_plane = 1.0, half_height = near_plane * 0.52;  // a 55 degree view
            glFrustum(-half_height * width / height, half_height * width / height, -half_height, half_height, near_plane,
                      5000.0);
            glMatrixMode(GL_MODELVIEW);
            look_at(eye, dir);
            draw_terrain(ground);
            const float sun[4] = {0.5f, 0.75f, 0.433f, 0.0f};
            // OpenGL transforms a light position by the modelview matrix of the moment, so this
            // must follow look_at. The zero w makes it a direction, the same for all statues.
            glLightfv(GL_LIGHT0, GL_POSITION, sun);
            draw_statues(eye.data());
            // Rows bottom up, as the screenshot writer takes them.
            std::vector<unsigned char> rgb(size_t(width) * height * 3);
            // Packs rows without padding, as the buffer of width * 3 bytes a row expects.
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
            EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
            // Ground fills the lower part of every view.
            int sky = 0;
            for (int x = 0; x < width; x += 8) {
                const unsigned char* p = &rgb[(size_t(height / 4) * width + x) * 3];
                // Sky is known by the clear colour in bytes: 0.55, 0.7 and 0.88 times 255 round to
                // 140, 179 and 224. A change to glClearColor has to be made here too, or no sky
                // would be counted.
                sky += p[0] == 140 && p[1] == 179 && p[2] == 224;
            }
            // The row a quarter of the way up gives 80 samples, of which three may be sky.
            EXPECT_LT(sky, 4) << track.folder << " view " << k;
            const std::string name = "artefacts/" + std::string(track.folder) + "-" + std::to_string(k) + ".png";
            EXPECT_EQ(write_png_rgb(name.c_str(), rgb.data(), width, height), 1);
        }
        free_track();
    }
    // The last folder string is gone by now, so the global must not keep pointing at it.
    track_dir = nullptr;
    close_test_gl_window(window);
}

INSTANTIATE_TEST_SUITE_P(RenderMethods, default_tracks_gl, ::testing::Values(1, 2, 3),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == 1 ? "Software" : info.param == 2 ? "Copy" : "Direct");
                         });

}  // namespace
