// The decal tools without a display: a stamp turned and deleted leaves the
// decals and their grid as before, the layer a copy goes to, a group stamped
// with the current decal, and deleting the current decal.
#include "editor/decal_tools.h"
#include "editor_session.h"
#include "track/decals.h"
#include "track/terrain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

using grid_lists = std::vector<std::vector<int>>;

struct DecalTools : ::testing::Test {
    editor_session e;

    void SetUp() override {
        panel_level.current = 0;
        panel_orientation.current = 0;
        panel_hide_different.current = 0;
        panel_decal_spacing.value = 1;
        select_editor_mode(mode_decals);
    }
    // A decal of picture `picture` (its texture) at (x, z).
    void add(float x, float z, unsigned int picture = 1, float angle = 0) {
        decal d{};
        d.texture = picture;
        set_decal_placement(d, x, z, angle, 6, 1);
        e.ground().decals.append(d);
        rebuild_decal_grid(e.ground());
    }
    grid_lists grid() {
        grid_lists lists;
        for (auto& row : e.ground().decal_grid)
            for (auto& cell : row) lists.emplace_back(cell.begin(), cell.end());
        return lists;
    }
    std::vector<float> places() {
        std::vector<float> out;
        for (const decal& d : e.ground().decals) out.insert(out.end(), {d.x, d.z, d.angle, float(d.texture)});
        return out;
    }
};

TEST_F(DecalTools, AStampTurnedAndDeletedLeavesTheDecalsAndGridAsBefore) {
    add(20, 40, 1);
    add(50, 40, 2, 0.5f);
    add(80, 90, 1);
    editor_current_decal = 1;
    const grid_lists grid_before = grid();
    const std::vector<float> before = places();
    e.point_at(100, 20);
    press_decal_tool();
    ASSERT_EQ(e.ground().decals.count, 4);
    EXPECT_EQ(editor_current_decal, 3);
    EXPECT_FLOAT_EQ(e.ground().decals[3].x, 100);
    EXPECT_FLOAT_EQ(e.ground().decals[3].angle, 0.5f);
    // Turn it with the group transform and the handle drag's pose.
    editor_decal_selection.append(3);
    decal from = e.ground().decals[3], to = from;
    to.angle = 2;
    transform_decal_selection(from, to, 1);
    EXPECT_FLOAT_EQ(e.ground().decals[3].angle, 2);
    EXPECT_FLOAT_EQ(e.ground().decals[3].sin_angle, std::sin(2.0f));
    delete_decals_at_pointer(0);
    EXPECT_EQ(places(), before);
    EXPECT_EQ(grid(), grid_before);
    // The last decal of the same picture is current again, the group empty.
    EXPECT_EQ(editor_current_decal, 1);
    EXPECT_EQ(editor_decal_selection.count, 0);
    // Deleting the only decal of its picture leaves none current.
    e.point_at(50, 40);
    delete_decals_at_pointer(0);
    EXPECT_EQ(editor_current_decal, -1);
    EXPECT_EQ(e.ground().decals.count, 2);
}

TEST_F(DecalTools, TheLevelSetsWhereACopyGoes) {
    // Pictures 1 2 3 3 3 4 5: the run of alike decals at 2..4.
    for (unsigned int picture : {1u, 2u, 3u, 3u, 3u, 4u, 5u}) add(10.0f * float(picture), 10, picture);
    struct row {
        int level, current, index;
    } rows[] = {
        {0, 2, 7}, {3, 2, 0}, {2, 2, 5}, {2, 4, 5}, {1, 4, 2}, {1, 2, 2}, {2, 6, 7}, {1, 0, 0}, {1, 1, 1},
    };
    for (const row& r : rows) {
        panel_level.current = r.level;
        EXPECT_EQ(get_decal_insert_index(r.current), r.index) << "level " << r.level << " current " << r.current;
    }
    // Bottom: the new decal goes first, then the group's copy below it.
    panel_level.current = 3;
    editor_current_decal = 4;
    editor_decal_selection.append(6);
    e.point_at(100, 100);
    stamp_decal(0);
    EXPECT_EQ(editor_current_decal, 1);
    ASSERT_EQ(editor_decal_selection.count, 1);
    EXPECT_EQ(editor_decal_selection[0], 0);
    EXPECT_EQ(e.ground().decals.count, 9);
    EXPECT_EQ(e.ground().decals[0].texture, 5u);
    EXPECT_EQ(e.ground().decals[1].texture, 3u);
}

TEST_F(DecalTools, AGroupIsStampedInItsPlaceAboutTheNewDecal) {
    add(40, 40, 1);
    add(50, 40, 2);
    add(40, 50, 3);
    editor_current_decal = 0;
    editor_decal_selection.append(1);
    editor_decal_selection.append(2);
    e.point_at(80, 80);
    stamp_decal(0);
    const dyn_array<decal>& d = e.ground().decals;
    ASSERT_EQ(d.count, 6);
    ASSERT_EQ(editor_decal_selection.count, 2);
    const decal& a = d[editor_decal_selection[0]];
    const decal& b = d[editor_decal_selection[1]];
    EXPECT_NEAR(a.x, 90, 1e-4f);
    EXPECT_NEAR(a.z, 80, 1e-4f);
    EXPECT_EQ(a.texture, 2u);
    EXPECT_NEAR(b.x, 80, 1e-4f);
    EXPECT_NEAR(b.z, 90, 1e-4f);
    // A quarter turn of the reference turns the group about it; '}' spreads it.
    decal from = d[editor_current_decal], to = from;
    to.angle = std::numbers::pi_v<float> / 2;
    transform_decal_selection(from, to, 1);
    EXPECT_NEAR(a.x, 80, 1e-4f);
    EXPECT_NEAR(a.z, 70, 1e-4f);
    EXPECT_NEAR(a.angle, std::numbers::pi_v<float> / 2, 1e-6f);
    transform_decal_selection(to, to, 16.0f / 15);
    EXPECT_NEAR(a.z, 80 - 10 * 16.0f / 15, 1e-4f);
    EXPECT_FLOAT_EQ(a.size, 6);
    // Hide different with no current decal: neither press nor delete sees any.
    panel_hide_different.current = 1;
    editor_current_decal = -1;
    e.point_at(40, 40);
    press_decal_tool();
    EXPECT_EQ(editor_current_decal, -1);
    delete_decals_at_pointer(0);
    EXPECT_EQ(d.count, 6);
}

TEST_F(DecalTools, Flow2ChainsSpacedStampsEndToEnd) {
    add(50, 20, 1);
    editor_current_decal = 0;
    panel_orientation.current = 3;
    e.point_at(50, 100);
    for (int k = 0; k < 3; ++k) stamp_decal(1);
    const dyn_array<decal>& d = e.ground().decals;
    ASSERT_EQ(d.count, 4);
    for (int k = 1; k < 3; ++k) {
        // Each front end meets the previous decal's rear end.
        const float front_x = d[k + 1].x + d[k + 1].sin_angle * 3, front_z = d[k + 1].z + d[k + 1].cos_angle * 3;
        const float rear_x = d[k].x - d[k].sin_angle * 3, rear_z = d[k].z - d[k].cos_angle * 3;
        EXPECT_NEAR(front_x, rear_x, 1e-3f);
        EXPECT_NEAR(front_z, rear_z, 1e-3f);
    }
}

}  // namespace
