// Ground texture dirty marking: block and ring ranges with inclusive
// bounds, stamps that keep the oldest dirtiness, the finest ring level in
// use, and the low-detail regions that the GL methods flag instead.
#include "game/globals.h"
#include "support/small_terrain.h"
#include "track/ground_textures.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <vector>

namespace {

float level_ground(int, int) { return 0.0f; }

// Changes the global for one scope. The member initialiser runs before the constructor body, so
// saved holds the old value, and the destructor restores it even when an assertion leaves the test
// early.
struct ring_level_setting {
    int saved = terrain_first_ring_level;
    explicit ring_level_setting(int level) { terrain_first_ring_level = level; }
    ~ring_level_setting() { terrain_first_ring_level = saved; }
};

// Slots of one ring level whose stamp is not 0, as row * 4 + column.
std::vector<int> stamped_slots(const terrain& g, int level) {
    std::vector<int> out;
    for (int k = 0; k < 4; ++k)
        for (int l = 0; l < 4; ++l)
            if (g.ring_dirty_stamps[level][k][l] != 0) out.push_back(k * 4 + l);
    return out;
}

TEST(GroundTextures, RingWindowFollowsTheCameraWithinTheField) {
    struct row {
        int order, level, camera, origin;
    };
    // The window is four cells wide with the camera near its middle. At level 2 a cell has 8
    // samples: camera 100 rounds to cell boundary 13, and two cells less gives 11. The result is
    // then clamped: camera 256 at order 7 would give 126, but 128 cells allow 124 at most.
    for (row r : {row{7, 0, 64, 30}, row{7, 0, 0, 0}, row{7, 0, terrain_no_camera_cell, 0}, row{7, 0, 256, 124},
                  row{7, 2, 100, 11}, row{7, 5, 130, 0}, row{9, 5, 1000, 12},
                  // Levels with fewer than four cells per side, and cameras at
                  // the ends of the int range.
                  row{6, 5, 100, 0}, row{2, 5, 7, 0}, row{0, 0, 3, 0}, row{9, 0, INT_MAX, 508},
                  row{9, 0, INT_MIN, 0}})
        EXPECT_EQ(ring_window_origin(r.order, r.level, r.camera), r.origin)
            << r.order << " " << r.level << " " << r.camera;
}

TEST(GroundTextures, CameraCellsSaturateAboveTheNoCameraMark) {
    struct row {
        float cells;
        int cell;
    };
    // Converting a float outside the int range is undefined in C++, so large values must be
    // limited first, and NaN needs a defined result as well. Rounding goes down, not towards zero:
    // -0.5 is cell -1.
    for (row r : {row{12.5f, 12}, row{-0.5f, -1}, row{1.0e30f, 999999}, row{-1.0e30f, -999999},
                  row{std::numeric_limits<float>::infinity(), 999999}, row{std::nanf(""), -999999}})
        EXPECT_EQ(camera_cell_of(r.cells), r.cell) << r.cells;
}

TEST(GroundTextures, BlocksInRangeTakeTheStampUnlessAlreadyDirtyOrNeverRendered) {
    // Level 6 is past the coarsest ring level, which leaves only the blocks to stamp.
    ring_level_setting rings(6);
    small_terrain t(7, 1.0f, level_ground);  // 2 x 2 blocks
    terrain& g = t.ground();
    struct row {
        int x0, z0, x1, z1;
        std::vector<int> stamps;
    };
    // Blocks meet at sample 128, so 127..128 on both axes touches all four. Ranges wholly outside
    // the field are clamped and stamp the nearest block.
    const row rows[] = {
        {130, 0, 200, 10, {0, 9, 0, 0}},
        {127, 127, 128, 128, {9, 9, 9, 9}},
        {-500, -500, -1, -1, {9, 0, 0, 0}},
        {300, 300, 9000, 9000, {0, 0, 0, 9}},
    };
    for (const row& r : rows) {
        t.block_stamps = {0, 0, 0, 0};
        g.frame_stamp = 9;
        stamp_ground_textures(g, r.x0, r.z0, r.x1, r.z1);
        EXPECT_EQ(t.block_stamps, r.stamps) << r.x0 << "," << r.z0;
    }
    // A block waiting since frame 4 keeps its older stamp and one never rendered keeps -1; only
    // the two up-to-date blocks take 9.
    t.block_stamps = {0, 4, -1, 0};
    stamp_ground_textures(g, 0, 0, 256, 256);
    EXPECT_EQ(t.block_stamps, (std::vector<int>{9, 4, -1, 9}));
}

TEST(GroundTextures, RingSlotsOverlapWithInclusiveBounds) {
    ring_level_setting rings(0);
    small_terrain t(7, 1.0f, level_ground);
    terrain& g = t.ground();
    // Set directly, as no texture update runs here to work the camera cells out from the eye.
    g.camera_cell_x = 64;  // level 0 window: cells 30..33, samples 60..68
    g.camera_cell_z = 64;
    struct row {
        int x0, z0, x1, z1;
        std::vector<int> level0, level5;
    };
    // Neighbouring cells share their border sample. Sample 62 ends cell 30 and starts cell 31, so
    // it stamps both, and at a corner it stamps four. Unlike blocks, ring slots are not clamped
    // to: samples 69..100 lie past the level-0 window and stamp nothing there, while at level 5
    // they fall into column 1, row 1, which is slot 5.
    const row rows[] = {
        {61, 61, 61, 61, {0}, {0}},
        {62, 61, 62, 61, {0, 1}, {0}},
        {62, 62, 62, 62, {0, 1, 4, 5}, {0}},
        {68, 60, 200, 60, {3}, {1, 2, 3}},
        {0, 0, 59, 59, {}, {0}},
        {69, 69, 100, 100, {}, {5}},
        {64, 0, 64, 0, {}, {0, 1}},
    };
    for (const row& r : rows) {
        // Dirty slots keep their stamps, so each row has to start from a clean set.
        for (auto& level : g.ring_dirty_stamps)
            for (auto& line : level)
                for (int& stamp : line) stamp = 0;
        g.frame_stamp = 3;
        stamp_ground_textures(g, r.x0, r.z0, r.x1, r.z1);
        EXPECT_EQ(stamped_slots(g, 0), r.level0) << r.x0 << "," << r.z0 << " " << r.x1 << "," << r.z1;
        EXPECT_EQ(stamped_slots(g, 5), r.level5) << r.x0 << "," << r.z0 << " " << r.x1 << "," << r.z1;
    }
    g.ring_dirty_stamps[0][0][0] = 1;
    stamp_ground_textures(g, 0, 0, 256, 256);
    EXPECT_EQ(g.ring_dirty_stamps[0][0][0], 1) << "the older dirtiness is kept";
    EXPECT_EQ(g.ring_dirty_stamps[0][3][3], 3);
}

TEST(GroundTextures, RingLevelsFinerThanTheFirstInUseAreNeverStamped) {
    small_terrain t(7, 1.0f, level_ground);
    terrain& g = t.ground();
    g.frame_stamp = 5;
    // With 6 no level is in use; with 3, levels 3 to 5 are. The range covers the whole field, so
    // it reaches all 16 slots of a level wherever its window lies.
    for (int first : {6, 3}) {
        ring_level_setting rings(first);
        for (auto& level : g.ring_dirty_stamps)
            for (auto& line : level)
                for (int& stamp : line) stamp = 0;
        stamp_ground_textures(g, 0, 0, 256, 256);
        for (int level = 0; level < 6; ++level)
            EXPECT_EQ(stamped_slots(g, level).size(), level < first ? 0u : 16u) << first << " " << level;
        EXPECT_EQ(t.block_stamps, (std::vector<int>{5, 5, 5, 5}));
        // The blocks would keep their 5 from the first pass, so without this reset the second pass
        // would prove nothing about them.
        t.block_stamps = {0, 0, 0, 0};
    }
}

// Order 9: 1025 samples per side, 3 x 3 low-detail regions of 384 samples.
struct marking_case : ::testing::Test {
    ring_level_setting rings{0};
    small_terrain t{9, 1.0f, level_ground};
    // Nine regions need nine bits, hence two bytes. The terrain holds a plain pointer to this
    // buffer, so the vector must keep its size; assigning two bytes again does not move it.
    std::vector<unsigned char> region_bits = std::vector<unsigned char>(2, 0);
    marking_case() {
        terrain& g = t.ground();
        // Order 9 has 8 x 8 blocks of 128 samples.
        t.block_stamps.assign(64, 0);
        g.low_detail_per_side = 3;
        g.low_detail_dirty_bits = region_bits.data();
        g.frame_stamp = 7;
    }
    std::vector<int> set_regions() const {
        // Regions are numbered row by row: region 5 is column 2, row 1.
        std::vector<int> out;
        for (int k = 0; k < 9; ++k)
            if (test_bitmap_bit(region_bits.data(), static_cast<std::size_t>(k))) out.push_back(k);
        return out;
    }
    int stamped_blocks() const {
        int count = 0;
        for (int s : t.block_stamps) count += s != 0;
        return count;
    }
};

TEST_F(marking_case, GlMethodsFlagLowDetailRegionsOnly) {
    for (int method : {2, 3}) {
        terrain& g = t.ground();
        g.render_method = method;
        region_bits.assign(2, 0);
        // Samples 400 and 800 divided by 384 give columns 1 and 2, both in row 0.
        mark_terrain_dirty(g, 400, 10, 800, 20);
        EXPECT_EQ(set_regions(), (std::vector<int>{1, 2}));
        // Samples 383 and 384 lie on either side of a region border, giving columns 0 and 1. Rows
        // start at 700 / 384 = 1, and 5000 is limited to the last row, 2. Regions 1 and 2 are
        // still set from the first call, as flags add up.
        mark_terrain_dirty(g, 383, 700, 384, 5000);
        EXPECT_EQ(set_regions(), (std::vector<int>{1, 2, 3, 4, 6, 7}));
        EXPECT_EQ(stamped_blocks(), 0);
        EXPECT_TRUE(stamped_slots(g, 0).empty());
    }
}

TEST_F(marking_case, SoftwareMethodStampsTheTexturesAtOnce) {
    terrain& g = t.ground();
    g.render_method = 1;
    g.camera_cell_x = g.camera_cell_z = 512;
    // The range 400..500 stays inside block 3 (384..512) on both axes, hence the single stamp at 3
    // * 8 + 3.
    mark_terrain_dirty(g, 400, 400, 500, 500);
    EXPECT_TRUE(set_regions().empty());
    EXPECT_EQ(stamped_blocks(), 1);
    EXPECT_EQ(t.block_stamps[3 * 8 + 3], 7);
    // Level 0 keeps samples 508..516 around the camera, level 3 480..544.
    EXPECT_TRUE(stamped_slots(g, 0).empty());
    // Level-3 cells have 16 samples, so the window's first two columns and rows cover 480..512;
    // the range ends at 500 and reaches both.
    EXPECT_EQ(stamped_slots(g, 3), (std::vector<int>{0, 1, 4, 5}));
}

TEST_F(marking_case, ClampedMarkingKeepsToTheField) {
    terrain& g = t.ground();
    g.render_method = 2;
    // The columns shrink to the left edge and the rows to the full height, which leaves the first
    // region of each row.
    mark_terrain_dirty_clamped(g, -5000, -5000, -1, 5000);
    EXPECT_EQ(set_regions(), (std::vector<int>{0, 3, 6}));
    g.render_method = 1;
    // The far edge, sample 1024, counts as part of the last block, column 7, and rows -20..3
    // become 0..3.
    mark_terrain_dirty_clamped(g, 5000, -20, 9000, 3);
    EXPECT_EQ(stamped_blocks(), 1);
    EXPECT_EQ(t.block_stamps[7], 7);
}

}  // namespace
