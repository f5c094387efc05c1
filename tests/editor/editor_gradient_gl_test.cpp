// A gradient in the editor's top view (label gl): in Gradient Placement
// the selected gradient's ends carry their rings, and in Gradient Edit the
// profile graph stands over the start with a ring on every point, the
// chosen one white.
#include "editor/editor_input.h"
#include "editor/editor_state.h"
#include "editor/editor_view.h"
#include "editor/gradients.h"
#include "game/frame_loop.h"
#include "present/projection.h"
#include "support/gl_window.h"
#include "support/small_track.h"
#include "support/support.h"
#include "track/billboards.h"
#include "track/statues.h"
#include "track/track_directory.h"
#include "track/track_folder.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

const scratch_search_folders& folders = track_test_folders("editor-gradient-gl");

constexpr int side = 256;

struct rgb {
    int r, g, b;
    bool operator==(const rgb&) const = default;
};

struct GradientView : ::testing::Test {
    kevo_window* window = nullptr;
    std::unique_ptr<current_small_track> track;

    void SetUp() override {
        window = open_test_gl_window(side, side);
        ASSERT_NE(window, nullptr);
        editor_enabled = 1;
        install_track_editor();
        window_width = window_height = side;
        mouse_x = mouse_y = 0;  // over the panel: no brush ring on the map
        track = std::make_unique<current_small_track>(
            small_track_folder(folders.data, 3, 8.0f, 0.0f, 4.0f, [](int column, int) { return column * 3000; }));
        ASSERT_EQ(track->loaded, 1);
        panel_zoom.value = 3;  // 16 pixels a unit
        editor_view_centre[0] = 60;
        editor_view_centre[1] = 60;
        create_gradient();
        gradient& g = editor_gradients[editor_selected_gradient];
        g.x0 = 56;
        g.z0 = 62;
        g.x1 = 64;
        g.z1 = 62;
        g.points.count = g.segment_types.count = 0;
        for (profile_point p : {profile_point{0, 0}, {4, 3}, {8, 0}}) {
            g.points.append(p);
            g.segment_types.append(segment_curve);
        }
    }
    void TearDown() override {
        track.reset();
        editor_enabled = 0;
        track_editor = track_editor_hooks{};
        for (auto& buffer : statue_query_buffers) buffer.release();
        trackside_cameras.release();
        close_test_gl_window(window);
    }
    void draw(int mode) {
        select_editor_mode(mode);
        set_projection(float(side), float(side), 90);
        draw_editor();
    }
    // The colour where the map point (x, z) is drawn, dy pixels lower.
    rgb at(float x, float z, int dy = 0) {
        const float per_unit = float(side) / visible_extent();
        const int px = int(std::floor((x - editor_view_centre[0]) * per_unit)) + side / 2;
        const int py = int(std::floor((z - editor_view_centre[1]) * per_unit)) + side / 2 + dy;
        unsigned char p[4] = {};
        glReadPixels(px, side - 1 - py, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        return {p[0], p[1], p[2]};
    }
};

TEST_F(GradientView, TheEndsAndTheProfileGraphAreDrawnWhereTheyLie) {
    draw(mode_raise);
    const rgb ground_below_peak = at(60, 59, 8), ground_end = at(64, 62, 8), ground_graph = at(58, 60);
    // Placement: the selected gradient's end ring, white inside.
    draw(mode_gradient_placement);
    EXPECT_EQ(at(64, 62, 8), (rgb{255, 255, 255}));
    EXPECT_NE(ground_end, (rgb{255, 255, 255}));
    // Edit: the chosen point's ring is white, the others black inside; the
    // graph's pale sheet lightens the ground over the start.
    editor_selected_point = 1;
    draw(mode_gradient_edit);
    EXPECT_EQ(at(60, 59, 8), (rgb{255, 255, 255}));
    EXPECT_NE(ground_below_peak, (rgb{255, 255, 255}));
    EXPECT_EQ(at(64, 62, 8), (rgb{0, 0, 0}));
    const rgb sheet = at(58, 60);
    EXPECT_GT(sheet.r + sheet.g + sheet.b, ground_graph.r + ground_graph.g + ground_graph.b);
}

}  // namespace
