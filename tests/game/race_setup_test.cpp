// Race set-up's pure parts: the grid, the robot roster, the track and demo
// names of the start-up lists.
#include "game/race_setup.h"
#include "game/track_list.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>

namespace {

// Compares the results of a few functions and one constant table with worked values, with nothing
// to set up first. The grid test lays out 20 start places 4 apart under one heading, so a rider's
// offset from its place can be measured directly. The tests share no state, so their order doesn't
// matter.
TEST(Grid, RowsFormBehindTheirStartPlaces) {
    float positions[20][3] = {};
    float headings[20] = {};
    for (int i = 0; i < 20; ++i) {
        positions[i][0] = 100.0f + 4 * i;
        positions[i][2] = 200.0f;
        headings[i] = 0.5f;
    }
    grid_place first = offline_grid_place(5, 20, positions, headings, 1024);
    // Rider 25 wraps to place 25 - 20 = 5, one row back: 10.625 from it against 0.625 in the first
    // row, so rows lie 10 apart.
    grid_place second = offline_grid_place(25, 20, positions, headings, 1024);
    EXPECT_NEAR(std::hypot(first.x - positions[5][0], first.z - positions[5][2]), 0.625f, 1e-4);
    EXPECT_NEAR(std::hypot(second.x - positions[5][0], second.z - positions[5][2]), 10.625f, 1e-4);
    EXPECT_NEAR(second.x - positions[5][0], 10.625 * std::sin(0.5), 1e-4) << "along (sin heading, cos heading)";
    EXPECT_EQ(second.heading, 0.5f);
    grid_place none = offline_grid_place(3, 0, positions, headings, 1024);
    EXPECT_EQ(none.x, 512 + 15);
    EXPECT_EQ(none.z, 512);
    EXPECT_EQ(none.heading, 0);
}

TEST(Roster, EightyRidersNumberedTwentyToNinetyNine) {
    std::set<std::string> numbers;
    for (const robot_rider& r : robot_riders) numbers.insert(r.number);
    // The set drops duplicates, so 80 entries also prove that no two riders share a number.
    EXPECT_EQ(numbers.size(), 80u);
    EXPECT_STREQ(robot_riders[0].number, "20");
    EXPECT_STREQ(robot_riders[79].number, "99");
    EXPECT_STREQ(robot_riders[19].bike, "sp125");
    EXPECT_EQ(robot_riders[19].riding_gear, nullptr);
    EXPECT_STREQ(robot_riders[80 - 1].wheel_graphics, "wheels-alt1");
}

TEST(TrackList, LongNamesSortWithoutCaseAndPrefixesFirst) {
    EXPECT_EQ(compare_track_names("Redcut", "redcut"), 0);
    EXPECT_LT(compare_track_names("Red", "redcut"), 0);
    EXPECT_LT(compare_track_names("Alpha", "beta"), 0);
    // 0xe9 is -23 as a signed byte, below 'z' (122); unsigned it would be 233 and sort after it.
    EXPECT_LT(compare_track_names("\xe9t\xe9", "zed"), 0) << "bytes compare signed";
}

TEST(DemoList, DisplayNamesEndAtTheLastDot) {
    EXPECT_EQ(demo_display_name("demos/race.one.bvdemo"), "race.one");
    EXPECT_EQ(demo_display_name("demos/sub/lap.bvdemo"), "lap");
    EXPECT_EQ(demo_display_name("demos/plain"), "plain");
}

}  // namespace
