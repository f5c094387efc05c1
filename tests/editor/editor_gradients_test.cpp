// Gradients without a display: the profile's Hermite pieces and straight
// pieces, the linear and radial brush values, a gradient made, shaped and
// painted from the panel and the pointer, the presses of the gradient and
// gate modes, Set From Terrain over flat, sloped and kinked ground, Copy
// Gradient, and Snap to Gradient onto the axis and onto a profile distance.
#include "editor/gradient_actions.h"
#include "editor/gradients.h"
#include "editor_session.h"
#include "track/statues.h"
#include "track/terrain.h"
#include "track/timing_gates.h"
#include "track/track_folder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <vector>

namespace {

struct shape_point {
    float distance, height;
    unsigned char type;
};

// A gradient from (x0, z0) to (x1, z1) with the given profile, selected.
int add_gradient(float x0, float z0, float x1, float z1, std::initializer_list<shape_point> profile) {
    gradient g = {x0, z0, x1, z1, {}, {}};
    for (const shape_point& p : profile) {
        g.points.append({p.distance, p.height});
        g.segment_types.append(p.type);
    }
    editor_gradients.append(g);
    editor_selected_gradient = editor_gradients.count - 1;
    return editor_selected_gradient;
}

std::vector<shape_point> profile_of(const gradient& g) {
    std::vector<shape_point> out;
    for (int i = 0; i < g.points.count; ++i) out.push_back({g.points[i].distance, g.points[i].height, g.segment_types[i]});
    return out;
}

void expect_profile(const gradient& g, const std::vector<shape_point>& want) {
    const std::vector<shape_point> got = profile_of(g);
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_NEAR(got[i].distance, want[i].distance, 1e-4f) << i;
        EXPECT_NEAR(got[i].height, want[i].height, 1e-4f) << i;
        EXPECT_EQ(got[i].type, want[i].type) << i;
    }
}

struct distance_value {
    float distance, value;
};

TEST(Profiles, PiecesFollowTheirHermiteAndStraightFormulas) {
    editor_session e;
    // Straight: (0, 0) to (10, 5).
    add_gradient(0, 0, 10, 0, {{0, 0, segment_line}, {10, 5, segment_line}});
    for (distance_value c : {distance_value{5, 2.5f}, {-3, 0}, {0, 0}, {10, 5}, {25, 5}})
        EXPECT_FLOAT_EQ(get_profile_value(c.distance), c.value) << c.distance;

    // Two curves and a line: slopes 1, 0 (mean of 1 and -1), 0 (the line's), 0.
    // Piece 0: 10t + 10t^2 - 10t^3; piece 1: 10 - 30t^2 + 20t^3.
    add_gradient(0, 0, 30, 0,
                 {{0, 0, segment_curve}, {10, 10, segment_curve}, {20, 0, segment_line}, {30, 0, segment_line}});
    EXPECT_FLOAT_EQ(get_profile_slope(0), 1);
    EXPECT_FLOAT_EQ(get_profile_slope(1), 0);
    EXPECT_FLOAT_EQ(get_profile_slope(2), 0);
    EXPECT_FLOAT_EQ(get_profile_slope(3), 0);
    for (distance_value c : {distance_value{-5, 0}, {0, 0}, {2.5f, 2.96875f}, {5, 6.25f}, {7.5f, 8.90625f}, {10, 10},
                             {12.5f, 8.4375f}, {15, 5}, {20, 0}, {25, 0}, {35, 0}})
        EXPECT_NEAR(get_profile_value(c.distance), c.value, 1e-5f) << c.distance;
    EXPECT_GT(get_profile_value(5), 5);  // above the chord
    EXPECT_FLOAT_EQ(eval_profile_segment(3, 0.5f), 0);

    // The first piece a line: the curve leaves the middle with its slope 1,
    // 10 + 10t - 40t^2 + 20t^3.
    add_gradient(0, 0, 20, 0, {{0, 0, segment_line}, {10, 10, segment_curve}, {20, 0, segment_line}});
    EXPECT_FLOAT_EQ(get_profile_slope(1), 1);
    EXPECT_FLOAT_EQ(get_profile_value(15), 7.5f);
    EXPECT_FLOAT_EQ(get_profile_value(5), 5);
}

TEST(Profiles, LinearAndRadialValuesMeasureFromTheStart) {
    editor_session e;
    EXPECT_EQ(get_linear_gradient_value(3, 4), 0);  // nothing selected
    add_gradient(0, 0, 10, 0, {{0, 0, segment_line}, {10, 10, segment_line}});
    for (float z : {-20.0f, 0.0f, 3.0f, 50.0f}) EXPECT_FLOAT_EQ(get_linear_gradient_value(4, z), 4) << z;
    EXPECT_FLOAT_EQ(get_linear_gradient_value(-5, 2), 0);
    EXPECT_FLOAT_EQ(get_linear_gradient_value(15, 2), 10);
    struct row {
        float x, z, value;
    };
    for (row r : {row{0, 7, 7}, {-5, 7, 7}, {-5, 0, 0}, {3, 4, 5}, {-3, -4, 4}})
        EXPECT_FLOAT_EQ(get_radial_gradient_value(r.x, r.z), r.value) << r.x << "," << r.z;
    // Along -z: the axis turns the contours with it.
    add_gradient(50, 50, 50, 40, {{0, 0, segment_line}, {10, 10, segment_line}});
    EXPECT_FLOAT_EQ(get_linear_gradient_value(80, 44), 6);
    EXPECT_FLOAT_EQ(get_radial_gradient_value(53, 54), 3);
}

// The ground under a gradient made with New Gradient, stretched, given a
// raised middle point, turned into curves and painted with the linear brush.
TEST(Profiles, APlacedShapedAndPaintedGradientLeavesItsProfileOnTheGround) {
    editor_session e;  // 17 x 17 samples 8 apart, all at 10
    panel_zoom.value = 0;
    e.point_at(64, 64);
    select_editor_mode(mode_gradient_placement);
    editor_row_under_mouse = row_new_gradient;
    activate_editor_row(k_enter);
    ASSERT_EQ(editor_gradients.count, 1);
    ASSERT_EQ(editor_selected_gradient, 0);
    const gradient& g = editor_gradients[0];
    EXPECT_FLOAT_EQ(g.x0, 64);
    EXPECT_FLOAT_EQ(g.z0, 64);
    EXPECT_FLOAT_EQ(g.x1, 114);
    EXPECT_FLOAT_EQ(g.z1, 64);
    expect_profile(g, {{0, 0, segment_line}, {50, 0, segment_line}});
    editor_row_under_mouse = -1;

    panel_zoom.value = 1;  // pick radius 0.5
    // Grab the start and drag it to (16, 64), then the end to (112, 64).
    EXPECT_EQ(e.drag(64, 64, 16, 64), 1);
    EXPECT_EQ(e.drag(114, 64, 112, 64), 2);
    expect_profile(editor_gradients[0], {{0, 0, segment_line}, {96, 0, segment_line}});

    // Gradient Edit: a press on the line inserts a point, the drag raises it.
    select_editor_mode(mode_gradient_edit);
    EXPECT_EQ(e.drag(64, 64, 64, 40), 1);
    EXPECT_EQ(editor_gradients[0].points.count, 3);
    // Every point a curve, through the Segment Type row.
    for (float x : {16.0f, 64.0f}) {
        e.point_at(x, x == 16 ? 64 : 40);
        e.press();
        e.release();
        panel_segment_type.current = segment_curve;
        editor_row_under_mouse = row_segment_type;
        activate_editor_row(k_other);
        editor_row_under_mouse = -1;
    }
    expect_profile(editor_gradients[0], {{0, 0, segment_curve}, {48, 24, segment_curve}, {96, 0, segment_line}});

    // Paint the whole field at full rate: radius 128 px at Zoom -3 covers it.
    select_editor_mode(mode_gradient_linear_paint);
    panel_zoom.value = -3;
    panel_focus.value = 1;
    panel_radius.value = 128;
    e.point_at(64, 64);
    e.stroke(1);
    // Piece 0 is 24t + 24t^2 - 24t^3, piece 1 24 - 48t^2 + 24t^3 (t over 48).
    const distance_value along[] = {{0, 0},         {8, 4.555556f},  {16, 9.777778f}, {24, 15},        {32, 19.555556f},
                                    {40, 22.777778f}, {48, 24},      {56, 22.777778f}, {64, 19.555556f}, {72, 15},
                                    {80, 9.777778f}, {88, 4.555556f}, {96, 0}};
    for (int row : {0, 5, 16})
        for (const distance_value& c : along) {
            const int column = int(c.distance / 8) + 2;
            EXPECT_NEAR(e.height(column, row), c.value, 1e-4f) << column << "," << row;
        }
    EXPECT_FLOAT_EQ(e.height(0, 3), 0);   // before the start
    EXPECT_FLOAT_EQ(e.height(16, 3), 0);  // beyond the end
}

TEST(GradientPresses, PicksInsertsAndTheirMisses) {
    editor_session e;
    add_gradient(20, 20, 60, 20, {{0, 0, segment_line}, {40, 0, segment_line}});
    add_gradient(60, 20, 60, 80, {{0, 0, segment_line}, {60, 0, segment_line}});
    add_gradient(90, 90, 100, 90, {{0, 0, segment_line}, {10, 0, segment_line}});
    editor_selected_point = 1;
    // Two ends under the pointer: the later gradient wins.
    e.point_at(60.3f, 20);
    pick_gradient();
    EXPECT_EQ(editor_selected_gradient, 1);
    EXPECT_EQ(editor_selected_point, -1);
    e.point_at(20, 20.4f);
    pick_gradient();
    EXPECT_EQ(editor_selected_gradient, 0);
    e.point_at(40, 40);
    pick_gradient();
    EXPECT_EQ(editor_selected_gradient, 0);  // no match keeps it

    // On a point's distance but far from its graph position: no insertion.
    editor_pick_state = 5;
    e.point_at(60, 30);
    edit_profile_point();
    EXPECT_EQ(editor_gradients[0].points.count, 2);
    EXPECT_EQ(editor_pick_state, 0);
    // Beside every piece: nothing.
    e.point_at(70, 30);
    edit_profile_point();
    EXPECT_EQ(editor_gradients[0].points.count, 2);
    // Inside a Curve piece: the new point takes the piece's type.
    editor_gradients[0].segment_types[0] = segment_curve;
    e.point_at(30, 17);
    edit_profile_point();
    expect_profile(editor_gradients[0], {{0, 0, segment_curve}, {10, 3, segment_curve}, {40, 0, segment_line}});
    EXPECT_EQ(panel_segment_type.current, segment_curve);
    // The press on the end point's graph position grabs it.
    e.point_at(60.2f, 20.2f);
    edit_profile_point();
    EXPECT_EQ(editor_selected_point, 2);
    EXPECT_EQ(editor_pick_state, 1);
    EXPECT_EQ(panel_segment_type.current, segment_line);
}

TEST(GradientPresses, TheGatePressGrabsTheGateItsHandleOrSelectsIt) {
    editor_session e;
    timing_gate gates[2] = {{{40, 0, 40}, {0, 0, 3}, 6, 0}, {{80, 0, 80}, {1, 0, 0}, 4, 0}};
    timing_gates = gates;
    timing_gate_count = 2;
    struct row {
        float x, z;
        int gate, state;
    };
    for (row r : {row{40.2f, 40, 0, 1}, {40, 46.3f, 0, 2}, {84, 80.1f, 1, 2}, {40, 43, 0, 0}, {40, 37, -1, 0},
                  {83, 80, 1, 0}, {120, 120, -1, 0}}) {
        editor_selected_gate = 7;
        editor_pick_state = 9;
        e.point_at(r.x, r.z);
        pick_timing_gate();
        EXPECT_EQ(editor_selected_gate, r.gate) << r.x << "," << r.z;
        EXPECT_EQ(editor_pick_state, r.state) << r.x << "," << r.z;
    }
    timing_gates = nullptr;
    timing_gate_count = 0;
}

struct terrain_case {
    const char* what;
    std::function<float(int, int)> ground;
    float x0, z0, x1, z1;
    std::vector<shape_point> want;
};

TEST(GradientActions, SetFromTerrainKeepsTheShapeOfTheGroundInFewPoints) {
    const terrain_case cases[] = {
        {"flat, 14 spacings long", [](int, int) { return 10.0f; }, 8, 64, 120, 64,
         {{0, 10, segment_line}, {112, 10, segment_curve}}},
        {"shorter than a spacing", [](int column, int) { return 2.0f * float(column); }, 20, 30, 25, 30,
         {{0, 5, segment_curve}, {5, 6.25f, segment_curve}}},
        {"a short straight stretch goes in the second pass", [](int column, int) { return 2.0f * float(column); }, 0,
         40, 20, 40, {{0, 0, segment_curve}, {20, 5, segment_curve}}},
        {"a ramp onto a plateau", [](int column, int) { return 4.0f * float(std::min(column, 8)); }, 0, 64, 128, 64,
         {{0, 0, segment_line}, {64, 32, segment_line}, {128, 32, segment_curve}}},
        {"along z, a ramp down", [](int, int row) { return 40.0f - 2.0f * float(row); }, 64, 0, 64, 128,
         {{0, 40, segment_line}, {128, 8, segment_curve}}},
    };
    for (const terrain_case& c : cases) {
        SCOPED_TRACE(c.what);
        editor_session e(3, c.ground);
        add_gradient(c.x0, c.z0, c.x1, c.z1, {{0, 0, segment_line}, {9, 3, segment_line}, {50, 0, segment_line}});
        editor_selected_point = 1;
        select_editor_mode(mode_gradient_edit);
        editor_row_under_mouse = row_set_from_terrain;
        activate_editor_row(k_enter);
        expect_profile(editor_gradients[0], c.want);
        EXPECT_EQ(editor_selected_point, -1);
        EXPECT_EQ(e.ground().modified_flags, 7);
    }
}

TEST(GradientActions, SetFromTerrainDropsOnlyDetailBelowAQuarter) {
    // A single bump: its top stays, the flat run after it becomes a line.
    editor_session e(3, [](int column, int) { return column == 4 ? 6.0f : 0.0f; });
    add_gradient(0, 64, 128, 64, {{0, 0, segment_line}, {50, 0, segment_line}});
    set_gradient_from_terrain();
    const gradient& g = editor_gradients[0];
    ASSERT_GE(g.points.count, 3);
    bool top = false;
    for (const profile_point& p : g.points) top = top || (p.distance == 32 && p.height == 6);
    EXPECT_TRUE(top);
    for (int i = 1; i < g.points.count; ++i) EXPECT_LT(g.points[i - 1].distance, g.points[i].distance);
    EXPECT_FLOAT_EQ(g.points[g.points.count - 1].distance, 128);
    for (float d = 0; d <= 128; d += 4) EXPECT_NEAR(get_profile_value(d), float(get_linear_gradient_value(d, 64)), 1e-6f);
    // Without a selection only the flags change.
    editor_selected_gradient = -1;
    e.ground().modified_flags = 0;
    set_gradient_from_terrain();
    EXPECT_EQ(e.ground().modified_flags, 7);
}

TEST(GradientActions, CopyGradientPutsTheCopyTenUnitsToTheSide) {
    editor_session e;
    select_editor_mode(mode_gradient_placement);
    editor_row_under_mouse = row_copy_gradient;
    activate_editor_row(k_enter);
    EXPECT_STREQ(editor_message, "No gradient selected");
    EXPECT_EQ(editor_gradients.count, 0);

    struct row {
        float x0, z0, x1, z1, ox, oz;
    };
    for (row r : {row{10, 50, 40, 50, 0, -10}, {10, 10, 40, 50, 8, -6}, {30, 30, 30, 30, 0, -10}}) {
        const int from = add_gradient(r.x0, r.z0, r.x1, r.z1,
                                      {{-2, 1, segment_curve}, {7, 4, segment_line}, {12, 0, segment_curve}});
        e.ground().modified_flags = 0;
        activate_editor_row(k_enter);
        ASSERT_EQ(editor_gradients.count, from + 2);
        EXPECT_EQ(editor_selected_gradient, from + 1);
        const gradient& copy = editor_gradients[from + 1];
        EXPECT_FLOAT_EQ(copy.x0, r.x0 + r.ox);
        EXPECT_FLOAT_EQ(copy.z0, r.z0 + r.oz);
        EXPECT_FLOAT_EQ(copy.x1, r.x1 + r.ox);
        EXPECT_FLOAT_EQ(copy.z1, r.z1 + r.oz);
        expect_profile(copy, {{-2, 1, segment_curve}, {7, 4, segment_line}, {12, 0, segment_curve}});
        EXPECT_EQ(e.ground().modified_flags, 7);  // the new gradient's flat profile marks it
    }
}

struct SnapToGradient : ::testing::Test {
    editor_session e;
    void SetUp() override {
        statues.init();
        add_gradient(20, 20, 100, 20, {{0, 0, segment_line}, {30, 5, segment_curve}, {80, 0, segment_line}});
        select_editor_mode(mode_statues);
    }
    void TearDown() override {
        statues.release();
        for (auto& cell : statue_grid) cell.release();
    }
    statue& place(float x, float z, float angle, float offset = 0.5f) {
        statue s{};
        s.position[0] = x;
        s.position[2] = z;
        s.angle = angle;
        s.height_offset = offset;
        statues.append(s);
        editor_selected_statue = statues.count - 1;
        return statues[editor_selected_statue];
    }
    void snap() {
        editor_row_under_mouse = row_snap_to_gradient;
        activate_editor_row(k_enter);
    }
};

TEST_F(SnapToGradient, NearTheAxisItLandsOnItFacingTheStart) {
    statue& s = place(60, 21, 1);
    snap();
    EXPECT_FLOAT_EQ(s.position[0], 60);
    EXPECT_FLOAT_EQ(s.position[2], 20);
    EXPECT_FLOAT_EQ(s.position[1], 0.5f);  // reseated on the ground plus its offset
    EXPECT_NEAR(s.angle, -1.5707964f, 1e-6f);
    EXPECT_EQ(e.ground().modified_flags, 7);
}

TEST_F(SnapToGradient, AwayFromTheAxisItSlidesToTheNearestProfileDistance) {
    statue& s = place(52, 26, 0);
    snap();
    const float dist = std::hypot(32.0f, 6.0f);
    EXPECT_NEAR(s.position[0], 20 + 32 * 30 / dist, 1e-4f);
    EXPECT_NEAR(s.position[2], 20 + 6 * 30 / dist, 1e-4f);
    EXPECT_NEAR(s.angle, std::atan2(-6.0f, 32.0f), 1e-6f);
}

TEST_F(SnapToGradient, EachKindOfStatueKeepsItsOrientation) {
    statue& facing = place(60, 21, 4);
    snap();
    EXPECT_FLOAT_EQ(facing.angle, 4);
    EXPECT_FLOAT_EQ(facing.position[2], 20);
    statue& level = place(61, 19, -7);
    snap();
    EXPECT_NEAR(level.angle, -1.5707964f - 12.566371f, 1e-5f);
    EXPECT_FLOAT_EQ(level.position[0], 61);
}

TEST_F(SnapToGradient, TheEditLockAndTheStartItselfChangeNothing) {
    statue& s = place(60, 21, 1);
    e.ground().modified_flags = 0;
    e.ground().edit_lock = 1;
    snap_statue_to_gradient();
    snap();
    EXPECT_FLOAT_EQ(s.position[2], 21);
    EXPECT_EQ(e.ground().modified_flags, 0);
    e.ground().edit_lock = 0;
    statue& on_start = place(20, 20, 1);
    snap();
    EXPECT_FLOAT_EQ(on_start.position[0], 20);
    EXPECT_FLOAT_EQ(on_start.angle, 1);
}

}  // namespace
