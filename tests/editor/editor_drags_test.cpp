// The object drags without a display: a gradient's start and end, flat and
// shaped, its profile points with and without Granularity, a timing gate's
// centre and direction handle, billboard copies laid along a path, a statue
// moved and turned, the tile stroke's rate, and the current decal moved and
// turned through the decal grid.
#include "editor/gradients.h"
#include "editor_session.h"
#include "track/billboards.h"
#include "track/decals.h"
#include "track/statues.h"
#include "track/terrain.h"
#include "track/timing_gates.h"
#include "track/track_folder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

struct Drags : ::testing::Test {
    editor_session e;

    gradient& add_gradient(float x0, float z0, float x1, float z1, std::initializer_list<profile_point> profile) {
        gradient g = {x0, z0, x1, z1, {}, {}};
        for (const profile_point& p : profile) {
            g.points.append(p);
            g.segment_types.append(segment_line);
        }
        editor_gradients.append(g);
        editor_selected_gradient = editor_gradients.count - 1;
        return editor_gradients[editor_selected_gradient];
    }
    // The left button held on the map with the pick state given, count
    // ticks at (x, z); the press tools are not involved.
    void hold(int state, float x, float z, int count = 1) {
        editor_buttons = editor_button_map;
        editor_pick_state = state;
        e.point_at(x, z);
        e.ticks(count);
        editor_buttons = 0;
    }
};

void expect_ends(const gradient& g, float x0, float z0, float x1, float z1) {
    EXPECT_NEAR(g.x0, x0, 1e-4f);
    EXPECT_NEAR(g.z0, z0, 1e-4f);
    EXPECT_NEAR(g.x1, x1, 1e-4f);
    EXPECT_NEAR(g.z1, z1, 1e-4f);
}

TEST_F(Drags, AFlatGradientStretchesAShapedOneMovesWhole) {
    select_editor_mode(mode_gradient_placement);
    add_gradient(20, 20, 60, 20, {{0, 0}, {40, 0}});
    EXPECT_EQ(e.drag(20, 20, 30, 50), 1);
    expect_ends(editor_gradients[0], 30, 50, 60, 20);
    // The release stretched the flat profile to the new length.
    EXPECT_FLOAT_EQ(editor_gradients[0].points[1].distance, std::hypot(30.0f, 30.0f));
    EXPECT_EQ(e.drag(60, 20, 90, 50), 2);
    expect_ends(editor_gradients[0], 30, 50, 90, 50);
    EXPECT_FLOAT_EQ(editor_gradients[0].points[1].distance, 60);

    add_gradient(20, 20, 60, 20, {{0, 0}, {20, 4}, {40, 0}});
    e.ground().modified_flags = 0;
    EXPECT_EQ(e.drag(20, 20, 27, 35), 1);
    expect_ends(editor_gradients[1], 27, 35, 67, 35);
    EXPECT_EQ(e.ground().modified_flags, 7);
    // The end turns about the start and keeps the last profile distance.
    EXPECT_EQ(e.drag(67, 35, 37, 135), 2);
    const float k = 40 / std::hypot(10.0f, 100.0f);
    expect_ends(editor_gradients[1], 27, 35, 27 + 10 * k, 35 + 100 * k);
    // Onto the start itself: the end stays where it was.
    hold(2, 27, 35);
    expect_ends(editor_gradients[1], 27, 35, 27 + 10 * k, 35 + 100 * k);
    EXPECT_EQ(editor_gradients[1].points.count, 3);
    // Nothing grabbed: nothing moves.
    hold(0, 80, 80);
    expect_ends(editor_gradients[1], 27, 35, 27 + 10 * k, 35 + 100 * k);
}

TEST_F(Drags, ProfilePointsFollowThePointerInTheGraph) {
    select_editor_mode(mode_gradient_edit);
    add_gradient(20, 60, 60, 60, {{0, 0}, {10, 2}, {20, 0}, {30, 0}});
    // The inner point: distance along +x, height toward -z.
    EXPECT_EQ(e.drag(30, 58, 35, 53), 1);
    EXPECT_EQ(editor_selected_point, 1);
    EXPECT_FLOAT_EQ(editor_gradients[0].points[1].distance, 15);
    EXPECT_FLOAT_EQ(editor_gradients[0].points[1].height, 7);
    // Granularity 0.25 rounds both.
    panel_granularity.value = 0.25;
    EXPECT_EQ(e.drag(35, 53, 33.1f, 56.62f), 1);
    EXPECT_FLOAT_EQ(editor_gradients[0].points[1].distance, 13);
    EXPECT_FLOAT_EQ(editor_gradients[0].points[1].height, 3.5f);
    panel_granularity.value = 0;
    // The first point keeps its distance.
    EXPECT_EQ(e.drag(20, 60, 26, 57), 1);
    EXPECT_FLOAT_EQ(editor_gradients[0].points[0].distance, 0);
    EXPECT_FLOAT_EQ(editor_gradients[0].points[0].height, 3);
    // Past the right neighbour: the point goes and the drag ends.
    EXPECT_EQ(e.drag(33, 56.5f, 45, 60), 1);
    EXPECT_EQ(editor_gradients[0].points.count, 3);
    EXPECT_EQ(editor_gradients[0].segment_types.count, 3);
    EXPECT_EQ(editor_selected_point, -1);
    EXPECT_EQ(editor_pick_state, 0);
    EXPECT_FLOAT_EQ(editor_gradients[0].points[1].distance, 20);
}

TEST_F(Drags, AGateMovesOntoTheGroundAndItsHandleSetsDirectionAndWidth) {
    select_editor_mode(mode_timing_gate);
    timing_gate gates[1] = {{{40, 3, 40}, {0, 0, 2}, 5, 0}};
    timing_gates = gates;
    timing_gate_count = 1;
    EXPECT_EQ(e.drag(40, 40, 52, 31), 1);
    EXPECT_FLOAT_EQ(gates[0].point[0], 52);
    EXPECT_FLOAT_EQ(gates[0].point[1], 0);
    EXPECT_FLOAT_EQ(gates[0].point[2], 31);
    EXPECT_EQ(e.drag(52, 36, 49, 35), 2);
    EXPECT_FLOAT_EQ(gates[0].direction[0], -3);
    EXPECT_FLOAT_EQ(gates[0].direction[1], 0);
    EXPECT_FLOAT_EQ(gates[0].direction[2], 4);
    EXPECT_FLOAT_EQ(gates[0].radius, 5);
    // The handle dropped onto the gate keeps the last direction.
    hold(2, 52, 31);
    EXPECT_FLOAT_EQ(gates[0].direction[0], -3);
    EXPECT_FLOAT_EQ(gates[0].radius, 5);
    e.ground().edit_lock = 1;
    e.ground().modified_flags = 0;
    hold(1, 10, 10);
    EXPECT_FLOAT_EQ(gates[0].point[0], 52);
    EXPECT_EQ(e.ground().modified_flags, 0);
    e.ground().edit_lock = 0;
    timing_gates = nullptr;
    timing_gate_count = 0;
}

struct BillboardDrags : Drags {
    void SetUp() override {
        billboards.init();
        billboard_sort_buffer.init();
        add_billboard(10, 0.5f, 10, 4, 2, nullptr);
        billboards[0].tint[1] = 77;
        add_billboard(60, 0, 41, 1, 1, nullptr);  // in the way
        select_editor_mode(mode_billboards);
        editor_selected_billboard = 0;
    }
    void TearDown() override {
        billboards.release();
        billboard_sort_buffer.release();
    }
};

TEST_F(BillboardDrags, CopiesLieAtLeastOneSpacingFromEveryBillboard) {
    // Sizes 4 and 2 at Spacing 1: 8 units.
    e.point_at(40, 40);
    e.press();
    ASSERT_EQ(billboards.count, 3);
    EXPECT_EQ(editor_placed_billboard, 2);
    for (float x = 40; x <= 84; x += 1) {
        e.point_at(x, 40);
        e.ticks(1);
    }
    e.release();
    std::vector<float> xs;
    for (int i = 2; i < billboards.count; ++i) {
        xs.push_back(billboards[i].position[0]);
        EXPECT_FLOAT_EQ(billboards[i].position[2], 40);
        EXPECT_FLOAT_EQ(billboards[i].height_offset, 0.5f);
        EXPECT_EQ(billboards[i].tint[1], 77);
    }
    EXPECT_EQ(xs, (std::vector<float>{40, 48, 68, 76, 84}));
    EXPECT_EQ(editor_placed_billboard, billboards.count - 1);
    // A press that picked a billboard lays nothing.
    e.point_at(10, 10);
    e.press();
    e.point_at(30, 10);
    e.ticks(4);
    e.release();
    EXPECT_EQ(billboards.count, 7);
}

struct StatueDrags : Drags {
    void SetUp() override {
        statues.init();
        statue s{};
        s.position[0] = 50;
        s.position[2] = 50;
        s.height_offset = 1.5f;
        statues.append(s);
        editor_selected_statue = 0;
        select_editor_mode(mode_statues);
    }
    void TearDown() override {
        statues.release();
        for (auto& cell : statue_grid) cell.release();
    }
};

TEST_F(StatueDrags, TheCentreMovesItAndTheHandleTurnsIt) {
    statue& s = statues[0];
    hold(1, 61, 42, 3);
    EXPECT_FLOAT_EQ(s.position[0], 61);
    EXPECT_FLOAT_EQ(s.position[2], 42);
    EXPECT_FLOAT_EQ(s.position[1], 1.5f);
    EXPECT_EQ(e.ground().modified_flags, 7);
    // From the pointer toward the statue.
    hold(2, 61, 30);
    EXPECT_NEAR(s.angle, 0, 1e-6f);
    hold(2, 71, 42);
    EXPECT_NEAR(s.angle, -1.5707964f, 1e-6f);
    s.angle = -7;  // a level statue stays level
    hold(2, 49, 54);
    EXPECT_NEAR(s.angle, 2.3561945f - 12.566371f, 1e-5f);
    s.angle = 4;  // a camera-facing one does not turn
    e.ground().modified_flags = 0;
    hold(2, 51, 42);
    EXPECT_FLOAT_EQ(s.angle, 4);
    EXPECT_EQ(e.ground().modified_flags, 0);
    e.ground().edit_lock = 1;
    hold(1, 10, 10);
    EXPECT_FLOAT_EQ(s.position[0], 61);
    e.ground().edit_lock = 0;
}

TEST_F(Drags, TilesArePaintedEvery32TicksFromThePreviousPaintPoint) {
    select_editor_mode(mode_tilemap_edit);
    e.point_at(30, 30);
    e.press();
    e.ticks(1);
    EXPECT_FLOAT_EQ(editor_lock_point[0], 30);
    e.point_at(50, 36);
    e.ticks(31);
    EXPECT_FLOAT_EQ(editor_lock_point[0], 30);
    e.ticks(1);
    EXPECT_FLOAT_EQ(editor_lock_point[0], 50);
    EXPECT_FLOAT_EQ(editor_lock_point[1], 36);
    e.release();
    EXPECT_LT(editor_lock_point[0], 0);
}

struct DecalDrags : Drags {
    void SetUp() override {
        terrain& g = e.ground();
        for (int k = 0; k < 3; ++k) {
            decal d{};
            set_decal_placement(d, 20 + 30 * float(k), 40, 0.25f * float(k), 6, 1);
            g.decals.append(d);
        }
        rebuild_decal_grid(g);
        editor_current_decal = 1;
        select_editor_mode(mode_decals);
    }
    // The grid as a fresh rebuild over the decals as they are now.
    void expect_grid_rebuilt() {
        terrain& g = e.ground();
        std::vector<std::vector<int>> now, fresh;
        for (auto& row : g.decal_grid)
            for (auto& cell : row) now.emplace_back(cell.begin(), cell.end());
        rebuild_decal_grid(g);
        for (auto& row : g.decal_grid)
            for (auto& cell : row) fresh.emplace_back(cell.begin(), cell.end());
        EXPECT_EQ(now, fresh);
    }
};

TEST_F(DecalDrags, TheCurrentDecalMovesAndTurnsThroughTheGrid) {
    const decal& d = e.ground().decals[1];
    hold(1, 100, 110, 2);
    EXPECT_FLOAT_EQ(d.x, 100);
    EXPECT_FLOAT_EQ(d.z, 110);
    EXPECT_FLOAT_EQ(d.angle, 0.25f);
    expect_grid_rebuilt();
    hold(2, 96, 107);
    EXPECT_FLOAT_EQ(d.angle, std::atan2(4.0f, 3.0f));
    EXPECT_FLOAT_EQ(d.sin_angle, std::sin(d.angle));
    EXPECT_FLOAT_EQ(d.cos_angle, std::cos(d.angle));
    EXPECT_FLOAT_EQ(d.x, 100);
    expect_grid_rebuilt();
    // Within one spacing of the current decal a stamping drag places nothing.
    hold(0, 102, 110, 4);
    EXPECT_EQ(e.ground().decals.count, 3);
    EXPECT_FLOAT_EQ(e.ground().decals[0].x, 20);
    EXPECT_FLOAT_EQ(e.ground().decals[2].x, 80);
}

}  // namespace
