// The statue tools without a display: picking body before handle and the
// first in order, delete sparing the start-gate statues, duplicate, and
// interpolation between the selected statue and the last.
#include "editor/statue_tools.h"
#include "editor_session.h"
#include "track/statues.h"
#include "track/terrain.h"
#include "track/track_folder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

struct StatueTools : ::testing::Test {
    editor_session e;

    void SetUp() override {
        statues.init();
        first_saved_statue = 0;
        editor_selected_statue = -1;
        select_editor_mode(mode_statues);
    }
    void TearDown() override {
        for (statue& s : statues) free_memory(s.shape);
        statues.release();
        for (auto& cell : statue_grid) cell.release();
        first_saved_statue = 0;
    }
    int add(float x, float z, float angle = 0, float offset = 0) {
        return add_statue(x, offset, z, angle, nullptr, nullptr, nullptr);
    }
    void expect_at(int i, float x, float z) {
        EXPECT_NEAR(statues[i].position[0], x, 1e-4f) << "statue " << i;
        EXPECT_NEAR(statues[i].position[2], z, 1e-4f) << "statue " << i;
    }
};

TEST_F(StatueTools, InterpolationSpacesTheStatuesBetweenTheSelectedAndTheLast) {
    add(10, 10, 0.5f);
    add(100, 3, 1.5f);
    add(7, 90, 2.5f);
    add(90, 50, 0.25f);
    editor_selected_statue = 0;
    e.ground().modified_flags = 0;
    interpolate_statues();
    expect_at(0, 10, 10);
    expect_at(1, 10 + 80.0f / 3, 10 + 40.0f / 3);
    expect_at(2, 10 + 160.0f / 3, 10 + 80.0f / 3);
    expect_at(3, 90, 50);
    // Headings stay.
    EXPECT_FLOAT_EQ(statues[1].angle, 1.5f);
    EXPECT_FLOAT_EQ(statues[2].angle, 2.5f);
    EXPECT_EQ(e.ground().modified_flags, 7);
}

TEST_F(StatueTools, InterpolationNeedsTwoStatuesAfterTheSelectedOneAllAlike) {
    add(0, 0);
    add(20, 20);
    add(60, 4);
    add(40, 40);
    // The third-last: only the one between it and the last moves, to the midpoint.
    editor_selected_statue = 1;
    interpolate_statues();
    expect_at(2, 30, 30);
    // The second-last and the last: nothing, and no message.
    for (int k : {2, 3, -1}) {
        editor_message = "OK";
        editor_selected_statue = k;
        statues[2].position[0] = 55;
        interpolate_statues();
        EXPECT_FLOAT_EQ(statues[2].position[0], 55);
        EXPECT_STREQ(editor_message, "OK");
    }
    // One statue after the selected one with another texture.
    statues[3].texture = 77;
    editor_selected_statue = 0;
    interpolate_statues();
    EXPECT_STREQ(editor_message, "Bad match for interpolate!");
    expect_at(1, 20, 20);
    expect_at(2, 55, 30);
}

TEST_F(StatueTools, ThePressPicksTheBodyBeforeAnyHandleAndTheFirstInOrder) {
    add(40, 40);
    add(40, 40);
    // Statue 2's handle, four handle sizes behind it, lies on statue 3's body.
    add(60, 64, 0);
    add(60, 60);
    const float s = handle_scale();
    e.point_at(40, 40);
    pick_statue();
    EXPECT_EQ(editor_selected_statue, 0);
    EXPECT_EQ(editor_pick_state, 1);
    e.point_at(60, 64 - 4 * s);
    ASSERT_FLOAT_EQ(64 - 4 * s, 60);
    pick_statue();
    EXPECT_EQ(editor_selected_statue, 3);
    EXPECT_EQ(editor_pick_state, 1);
    // A handle on its own.
    e.point_at(40 - 4 * s * std::sin(1.0f), 40);
    statues[0].angle = statues[1].angle = 1.0f;
    e.point_at(40 - 4 * s * std::sin(1.0f), 40 - 4 * s * std::cos(1.0f));
    pick_statue();
    EXPECT_EQ(editor_selected_statue, 0);
    EXPECT_EQ(editor_pick_state, 2);
    e.point_at(100, 100);
    pick_statue();
    EXPECT_EQ(editor_selected_statue, -1);
    EXPECT_EQ(editor_pick_state, 0);
}

TEST_F(StatueTools, DeleteTakesOneSavedStatueAndSparesTheStartGate) {
    add(20, 20);  // a start-gate statue
    add(50, 50);
    add(50, 50);
    add(80, 80);
    first_saved_statue = 1;
    statues[2].angle = 2;
    e.point_at(20, 20);
    delete_statue_under_mouse();
    EXPECT_EQ(statues.count, 4);
    e.point_at(50, 50);
    delete_statue_under_mouse();
    ASSERT_EQ(statues.count, 3);
    EXPECT_FLOAT_EQ(statues[1].angle, 2);
    expect_at(2, 80, 80);
    EXPECT_EQ(e.ground().modified_flags, 7);
    // While the edit lock is set nothing is deleted, duplicated or lined up.
    e.ground().edit_lock = 1;
    delete_statue_under_mouse();
    editor_selected_statue = 0;
    duplicate_statue_at_mouse();
    interpolate_statues();
    EXPECT_EQ(statues.count, 3);
    expect_at(1, 50, 50);
    pick_statue();
    EXPECT_EQ(editor_selected_statue, 1);
    e.ground().edit_lock = 0;
}

TEST_F(StatueTools, DuplicateCopiesTheSelectedStatueToThePointer) {
    add(20, 20, 1.25f, 3);
    e.point_at(70, 30);
    duplicate_statue_at_mouse();
    EXPECT_EQ(statues.count, 1);
    editor_selected_statue = 0;
    duplicate_statue_at_mouse();
    ASSERT_EQ(statues.count, 2);
    expect_at(1, 70, 30);
    EXPECT_FLOAT_EQ(statues[1].angle, 1.25f);
    EXPECT_FLOAT_EQ(statues[1].height_offset, 3);
    EXPECT_EQ(editor_selected_statue, 0);
}

}  // namespace
