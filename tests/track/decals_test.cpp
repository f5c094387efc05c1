// The decal grid: bounding rectangles of rotated decals, sorted cell lists,
// decals off the terrain, queries over one and several cells, the editor's
// stamp, move and delete sequences against a rebuilt grid, and the ground
// textures flagged under a decal.
#include "support/small_terrain.h"
#include "track/decals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace {

// Fills a terrain's 8 x 8 grid of decal index lists through the insert, remove, renumber and
// rebuild calls and reads it back as plain vectors. The decal array and the grid are separate:
// add() appends to the array alone, and cells list a decal after an insert or a rebuild. The lists
// hold positions in the array, so an edit has to update both in the right order. Edited grids are
// compared with one built afresh from the same array.
decal make_decal(float x, float z, float angle, float size, float aspect) {
    decal d{};
    set_decal_placement(d, x, z, angle, size, aspect);
    return d;
}

using cell_lists = std::vector<std::vector<int>>;

std::vector<int> listed(const dyn_array<int>& list) { return {list.begin(), list.end()}; }

// Flattens row by row, so the cell at row 2, column 0 becomes entry 2 * 8 + 0 = 16.
cell_lists grid_of(const terrain& g) {
    cell_lists out;
    for (auto& row : g.decal_grid)
        for (auto& cell : row) out.push_back(listed(cell));
    return out;
}

// Order 7 with spacing 1: a 256 x 256 terrain, grid cells 32 wide.
struct decal_grid_case : ::testing::Test {
    small_terrain t{7, 1.0f, [](int, int) { return 0.0f; }};
    terrain& g = t.ground();

    void add(const decal& d) { ASSERT_TRUE(g.decals.append(d)); }
    // A scatter of decals of all sizes and angles, some across cell borders.
    void add_scatter(int count) {
        // Fixed formulas make each run the same. k = 4 gives x 212, z 388 - 256 = 132, size 40 and
        // aspect 0.75: 30 by 40 before turning, longer than a cell.
        for (int k = 0; k < count; ++k)
            add(make_decal(static_cast<float>((k * 53) % 256), static_cast<float>((k * 97) % 256), 0.3f * k,
                           4.0f + static_cast<float>(k % 5) * 9.0f, 0.5f + 0.25f * (k % 3)));
    }
    // Works on a second terrain of the same shape, so g stays untouched, and copies the lists out
    // before that terrain is destroyed.
    cell_lists rebuilt() {
        small_terrain fresh{7, 1.0f, [](int, int) { return 0.0f; }};
        for (const decal& d : g.decals) fresh.ground().decals.append(d);
        rebuild_decal_grid(fresh.ground());
        return grid_of(fresh.ground());
    }
};

TEST(DecalExtents, RotationSwapsAndMixesTheAxes) {
    struct row {
        float angle, size, aspect, ex, ez;
    };
    const float quarter = std::numbers::pi_v<float> / 2;
    // Unturned, the half extents are size * aspect / 2 and size / 2, so size 10 and aspect 2 give
    // 10 and 5. At an eighth turn both sides of a square add up: 5 * 0.7071 + 5 * 0.7071 = 7.071.
    for (row r : {row{0, 10, 2, 10, 5}, row{quarter, 10, 2, 5, 10}, row{-quarter, 10, 2, 5, 10},
                  row{quarter / 2, 10, 1, 7.0710678f, 7.0710678f}, row{std::numbers::pi_v<float>, 4, 0.5f, 1, 2}}) {
        float ex, ez;
        get_decal_half_extents(make_decal(0, 0, r.angle, r.size, r.aspect), ex, ez);
        EXPECT_NEAR(ex, r.ex, 1e-5f) << r.angle;
        EXPECT_NEAR(ez, r.ez, 1e-5f) << r.angle;
    }
}

TEST_F(decal_grid_case, AnIndexGoesAfterSmallerAndEqualOnes) {
    for (int k = 0; k < 10; ++k) add(make_decal(10, 10, 0, 2, 1));
    for (int index : {2, 7, 9}) insert_decal_into_grid(g, index);
    insert_decal_into_grid(g, 5);
    EXPECT_EQ(listed(g.decal_grid[0][0]), (std::vector<int>{2, 5, 7, 9}));
    // Inserting does not reject duplicates: 7 is now listed twice, and the removal below takes out
    // just one.
    insert_decal_into_grid(g, 7);
    insert_decal_into_grid(g, 0);
    EXPECT_EQ(listed(g.decal_grid[0][0]), (std::vector<int>{0, 2, 5, 7, 7, 9}));
    remove_decal_from_grid(g, 7);
    remove_decal_from_grid(g, 3);  // not listed: nothing happens
    EXPECT_EQ(listed(g.decal_grid[0][0]), (std::vector<int>{0, 2, 5, 7, 9}));
}

TEST_F(decal_grid_case, DecalsOffTheTerrainLandInTheBorderCells) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct row {
        decal d;
        std::vector<int> cells;  // row * 8 + column
    };
    // Each axis is clamped by itself. (-2, 63) with half size 2 spans x -4 to 0 and z 61 to 65:
    // column 0, rows 1 and 2. Aspect 150 gives a half width of 300, so x 0 to 600 covers all of
    // row 0. A NaN coordinate lands in cell 0 of its axis, and a NaN size in cell 0 even though
    // (40, 40) lies in cell 9.
    const row rows[] = {
        {make_decal(-40, 70, 0, 4, 1), {16}},
        {make_decal(-2, 63, 0, 4, 1), {8, 16}},
        {make_decal(1000, 1000, 0, 4, 1), {63}},
        {make_decal(300, -5, 0, 4, 150), {0, 1, 2, 3, 4, 5, 6, 7}},
        {make_decal(inf, -inf, 0, 4, 1), {7}},
        {make_decal(nan, 1e30f, 0, 4, 1), {56}},
        {make_decal(40, 40, 0, nan, 1), {0}},
    };
    for (const row& r : rows) {
        for (auto& line : g.decal_grid)
            for (auto& cell : line) cell.count = 0;
        g.decals.count = 0;
        add(r.d);
        insert_decal_into_grid(g, 0);
        std::vector<int> cells;
        cell_lists lists = grid_of(g);
        for (int c = 0; c < 64; ++c)
            if (!lists[c].empty()) cells.push_back(c);
        EXPECT_EQ(cells, r.cells) << r.d.x << "," << r.d.z;
    }
}

TEST_F(decal_grid_case, QueriesMergeTheCellsInDrawingOrder) {
    add(make_decal(30, 30, 0, 8, 1));   // 0: cells (0,0) (0,1) (1,0) (1,1)
    add(make_decal(10, 10, 0, 2, 1));   // 1: (0,0)
    add(make_decal(40, 10, 0, 2, 1));   // 2: (0,1)
    add(make_decal(10, 40, 0, 2, 1));   // 3: (1,0)
    add(make_decal(40, 40, 0, 2, 1));   // 4: (1,1)
    add(make_decal(200, 200, 0, 2, 1)); // 5: far away
    add(make_decal(33, 5, 0.2f, 6, 1)); // 6: (0,0) (0,1)
    rebuild_decal_grid(g);

    const dyn_array<int>* one = query_decal_grid(g, 5, 5, 20, 20);
    EXPECT_EQ(one, &g.decal_grid[0][0]) << "a query inside one cell returns the cell itself";
    // Cells decide, not rectangles: decal 0 starts at x 26, beyond the query's 20, but is listed
    // in the same cell.
    EXPECT_EQ(listed(*one), (std::vector<int>{0, 1, 6}));

    EXPECT_EQ(listed(*query_decal_grid(g, 5, 5, 50, 50)), (std::vector<int>{0, 1, 2, 3, 4, 6}));
    EXPECT_EQ(listed(*query_decal_grid(g, 40, 0, 70, 50)), (std::vector<int>{0, 2, 4, 6}));
    EXPECT_EQ(listed(*query_decal_grid(g, -100, -100, 1000, 1000)), (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
    EXPECT_TRUE(listed(*query_decal_grid(g, 100, 0, 150, 20)).empty());
}

// A strip one cell wide or one cell tall is not one cell: every cell it
// covers is merged.
TEST_F(decal_grid_case, StripsOneCellWideOrTallMergeEveryCell) {
    for (int cell = 0; cell < 64; ++cell)  // decal k alone in cell k, at its centre
        add(make_decal(32.0f * static_cast<float>(cell % 8) + 16, 32.0f * static_cast<float>(cell / 8) + 16, 0, 2, 1));
    rebuild_decal_grid(g);
    struct strip {
        float x0, z0, x1, z1;
        std::vector<int> decals;
    };
    // The first strip stays in column 2 and crosses rows 1 to 4. The last has no width: x 64
    // already belongs to column 2, and z 95 still to row 2.
    for (const strip& q : {strip{70, 40, 80, 150, {10, 18, 26, 34}}, strip{0, 170, 255, 180, {40, 41, 42, 43, 44, 45, 46, 47}},
                           strip{100, -50, 101, 40, {3, 11}}, strip{-50, 250, 40, 300, {56, 57}},
                           strip{64, 64, 64, 95, {18}}})
        EXPECT_EQ(listed(*query_decal_grid(g, q.x0, q.z0, q.x1, q.z1)), q.decals) << q.x0 << "," << q.z0;
}

TEST_F(decal_grid_case, DeletingAndRenumberingMatchesARebuild) {
    add_scatter(10);
    rebuild_decal_grid(g);
    // The grid goes first, because the removal finds the placement through the index; after
    // remove_at, index 3 would be the next decal.
    remove_decal_from_grid(g, 3);
    g.decals.remove_at(3);
    renumber_decal_grid(g, 4, -1);
    cell_lists lists = grid_of(g);
    for (const auto& cell : lists)
        for (int index : cell) {
            EXPECT_GE(index, 0);
            EXPECT_LE(index, 8);
        }
    EXPECT_EQ(lists, rebuilt());
}

TEST_F(decal_grid_case, StampingAndMovingMatchARebuild) {
    add_scatter(12);
    rebuild_decal_grid(g);
    // Stamp a new decal at index 4.
    ASSERT_TRUE(g.decals.insert_at(4, make_decal(100, 120, 1.0f, 30, 2)));
    // Old indices 4 to 11 become 5 to 12 before the new one goes in; in the other order the new 4
    // would be shifted to 5 too.
    renumber_decal_grid(g, 4, 1);
    insert_decal_into_grid(g, 4);
    EXPECT_EQ(grid_of(g), rebuilt());
    // Move and turn decal 7 across the terrain.
    remove_decal_from_grid(g, 7);
    // The old placement must stay until the removal is done, as it tells which cells to clear.
    g.decals[7] = make_decal(250, 5, -0.7f, 12, 1);
    insert_decal_into_grid(g, 7);
    EXPECT_EQ(grid_of(g), rebuilt());
}

TEST_F(decal_grid_case, CellsGrowPastTheirFirstCapacity) {
    for (int k = 0; k < 40; ++k) add(make_decal(5, 5, 0, 1, 1));
    // Counting down puts each index in front of all those already listed.
    for (int k = 39; k >= 0; --k) insert_decal_into_grid(g, k);
    std::vector<int> expected;
    for (int k = 0; k < 40; ++k) expected.push_back(k);
    EXPECT_EQ(listed(g.decal_grid[0][0]), expected);
    EXPECT_EQ(listed(*query_decal_grid(g, 0, 0, 40, 0)), expected);
}

TEST_F(decal_grid_case, ChangingADecalStampsTheBlocksUnderIt) {
    // 2 x 2 blocks of 128 samples; the decal's rectangle in samples is
    // truncated toward zero.
    struct row {
        decal d;
        std::vector<int> stamps;
    };
    // Stamps run by block row, then column. The first decal spans x 128 to 132, the right block
    // alone; the second spans 127 to 128 and touches both. Far outside, the nearest block is
    // stamped.
    const row rows[] = {
        {make_decal(130, 10, 0, 4, 1), {0, 6, 0, 0}},
        {make_decal(127.5f, 10, 0, 1, 1), {6, 6, 0, 0}},
        {make_decal(-0.5f, 200, 0, 0.8f, 1), {0, 0, 6, 0}},
        {make_decal(-500, -500, 0, 4, 1), {6, 0, 0, 0}},
        {make_decal(128, 128, std::numbers::pi_v<float> / 4, 10, 1), {6, 6, 6, 6}},
    };
    g.frame_stamp = 6;
    for (const row& r : rows) {
        g.decals.count = 0;
        add(r.d);
        t.block_stamps = {0, 0, 0, 0};
        insert_decal_into_grid(g, 0);
        EXPECT_EQ(t.block_stamps, r.stamps) << r.d.x << "," << r.d.z;
        // Cleared so that the removal has to stamp by itself. It also leaves the grid empty for
        // the next row.
        t.block_stamps = {0, 0, 0, 0};
        remove_decal_from_grid(g, 0);
        EXPECT_EQ(t.block_stamps, r.stamps) << r.d.x << "," << r.d.z;
    }
}

}  // namespace
