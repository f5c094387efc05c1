// Ground queries: heights and face normals on both triangles of cells of
// either parity, at the border and outside the field; the terrain-aligned
// orientation; the single-sample setter and its dirty bits.
#include "game/globals.h"
#include "track/terrain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

namespace {

// Fills the run's terrain record with an N x N field of the given heights
// (column, row) and empties it again afterwards.
struct test_field {
    // The fixture fills the shared record and not one of its own because
    // build_terrain_aligned_matrix takes no terrain argument. Two fixtures alive at once would
    // overwrite each other.
    terrain& ground = *current_terrain;
    std::vector<float> heights;
    std::vector<unsigned char> shading_bits;
    std::vector<unsigned char> normal_bits;

    // Resets first, so nothing from an earlier test leaks in, then lends the record pointers into
    // this object's vectors. Those vectors must not be resized while the fixture lives. The height
    // extremes keep their reset values, so a test that checks them sets them itself.
    test_field(int order, float spacing, const std::function<float(int, int)>& height) {
        reset_terrain_record(ground);
        // Order 2 gives 8 cells and 9 samples per side, order 1 gives 4 and 5. The extra sample
        // closes the last cell.
        int n = (2 << order) + 1;
        heights.resize(static_cast<size_t>(n) * n);
        for (int row = 0; row < n; ++row)
            for (int column = 0; column < n; ++column) heights[row * n + column] = height(column, row);
        shading_bits.assign(bitmap_bytes(heights.size()), 0);
        normal_bits.assign(bitmap_bytes(heights.size()), 0);
        ground.grid_order = order;
        ground.grid_size = n;
        ground.spacing = spacing;
        ground.double_spacing = 2 * spacing;
        // The extent counts cells, not samples: order 2 with spacing 2 is 16 across, although
        // there are 9 samples.
        ground.size = spacing * static_cast<float>(2 << order);
        ground.heights = heights.data();
        ground.shading_dirty_bits = shading_bits.data();
        ground.normal_dirty_bits = normal_bits.data();
    }
    // The destructor body runs before the vectors are freed, so the shared record never keeps
    // pointers to dead memory.
    ~test_field() { reset_terrain_record(ground); }

    int n() const { return ground.grid_size; }
};

// Indices come out in ascending order, so the result can be compared directly with a sorted list
// of expected samples.
std::vector<int> set_bits(const std::vector<unsigned char>& bitmap, int bits) {
    std::vector<int> out;
    for (int k = 0; k < bits; ++k)
        if (test_bitmap_bit(bitmap.data(), static_cast<size_t>(k))) out.push_back(k);
    return out;
}

struct vec3 {
    float x, y, z;
};

// The normal is returned at the length the query gives it. For a cell of spacing s that is (-s x
// rise along x, s x s, -s x rise along z), with the rises taken per sample.
vec3 normal_at(const terrain& ground, float x, float z) {
    float n[3];
    get_terrain_face_normal(ground, x, z, n);
    return {n[0], n[1], n[2]};
}

// The argument is evaluated once, into a local copy. The do-while wrapper makes the three checks
// one statement, so the macro can stand as the body of an if without braces.
#define EXPECT_VEC3_NEAR(actual, ex, ey, ez, tolerance) \
    do {                                                \
        vec3 a_ = (actual);                             \
        EXPECT_NEAR(a_.x, (ex), (tolerance));           \
        EXPECT_NEAR(a_.y, (ey), (tolerance));           \
        EXPECT_NEAR(a_.z, (ez), (tolerance));           \
    } while (0)

// Points given in sample units (column, row), each a spot the triangle rule
// treats differently.
struct spot {
    const char* what;
    // The tests multiply these by the field's spacing, so one table serves fields of any spacing.
    float fx, fz;
};

// A cell is even or odd by the sum of its column and row. The border entries assume an order-2
// field, whose last sample is 8 and whose last cell is (7, 7).
constexpr spot spots_everywhere[] = {
    {"sample point", 2.0f, 3.0f},
    {"even cell centre", 1.5f, 1.5f},
    {"odd cell centre", 2.5f, 1.5f},
    {"even cell, lower triangle", 0.75f, 0.25f},
    {"even cell, upper triangle", 0.25f, 0.75f},
    {"odd cell, lower triangle", 1.25f, 0.25f},
    {"odd cell, upper triangle", 1.75f, 0.75f},
    {"last cell", 7.9f, 7.6f},
    {"far border corner", 8.0f, 8.0f},
    {"just outside, negative", -0.5f, -0.25f},
    {"far outside", -1.0e6f, 3.0e7f},
};

TEST(TerrainHeight, FlatFieldIsFlatEverywhere) {
    const float spacing = 2.5f;
    test_field field(2, spacing, [](int, int) { return 3.75f; });
    for (const spot& s : spots_everywhere) {
        SCOPED_TRACE(s.what);
        float x = s.fx * spacing, z = s.fz * spacing;
        // Exact comparison is meant: equal corner heights differ by exactly 0, so interpolation
        // has nothing to round, and 3.75 and 2.5 x 2.5 = 6.25 are exact floats.
        EXPECT_EQ(get_terrain_height(field.ground, x, z), 3.75f);
        vec3 n = normal_at(field.ground, x, z);
        EXPECT_EQ(n.x, 0.0f);
        EXPECT_EQ(n.y, spacing * spacing);
        EXPECT_EQ(n.z, 0.0f);
    }
}

TEST(TerrainHeight, PlaneIsReproducedOnEitherDiagonal) {
    // 0.5 per sample along x, -0.25 per sample along z: every triangle lies
    // in the same plane, so both splits of a cell give its height.
    const float spacing = 2.0f;
    test_field field(2, spacing, [](int c, int r) { return 0.5f * c - 0.25f * r; });
    for (const spot& s : spots_everywhere) {
        // Outside the field the border height continues instead of the plane, so the formula below
        // holds only from 0 to 8.
        if (s.fx < 0 || s.fz < 0 || s.fx > 8 || s.fz > 8) continue;
        SCOPED_TRACE(s.what);
        float x = s.fx * spacing, z = s.fz * spacing;
        EXPECT_NEAR(get_terrain_height(field.ground, x, z), 0.5f * s.fx - 0.25f * s.fz, 1e-5f);
        // The last sample row and column start cells outside the field.
        if (s.fx < 8 && s.fz < 8)
            EXPECT_VEC3_NEAR(normal_at(field.ground, x, z), -0.5f * spacing, spacing * spacing, 0.25f * spacing, 1e-5f);
    }
}

// The points lie in cell (0, 0), which is even, and cell (1, 0), which is odd. Height depends on x
// alone, so both splits must return the column position, 0.5 and 1.5.
TEST(TerrainHeight, RisingOnePerSampleGivesHalfAtTheQuarterPoint) {
    const float spacing = 3.0f;
    test_field field(1, spacing, [](int c, int) { return static_cast<float>(c); });
    EXPECT_FLOAT_EQ(get_terrain_height(field.ground, 0.5f * spacing, 0.25f * spacing), 0.5f);
    EXPECT_FLOAT_EQ(get_terrain_height(field.ground, 1.5f * spacing, 0.25f * spacing), 1.5f);
}

TEST(TerrainHeight, DiagonalAlternatesWithTheParityOfColumnPlusRow) {
    // Heights column x row: a saddle, so the two ways of splitting a cell
    // give different heights and different face normals.
    const float s = 2.0f;
    // Cell (0, 0) has corner heights 0, 0, 0 and 1. At (0.75, 0.25) the split through (1, 1) gives
    // 0.25, while the other split would lie on the three zero corners and give 0.
    test_field field(2, s, [](int c, int r) { return static_cast<float>(c * r); });
    struct expected {
        const char* what;
        float fx, fz;
        float height;     // the other split would give the value in brackets
        // Unnormalised. In the second triangle of cell (1, 0) the ground rises 1 per sample along
        // x and 2 along z, so with s = 2 the normal is (-2, 4, -4).
        vec3 normal;
    };
    const expected cases[] = {
        // Cell (0, 0) is even: split from (0, 0) to (1, 1).
        {"even, below the diagonal [0]", 0.75f, 0.25f, 0.25f, {0, s * s, -s}},
        {"even, above the diagonal [0]", 0.25f, 0.75f, 0.25f, {-s, s * s, 0}},
        {"even, on the diagonal: first triangle", 0.5f, 0.5f, 0.5f, {0, s * s, -s}},
        // Cell (1, 0) is odd: split from (2, 0) to (1, 1).
        {"odd, first triangle [0.25]", 1.25f, 0.25f, 0.25f, {0, s * s, -s}},
        {"odd, second triangle [1.5]", 1.75f, 0.75f, 1.25f, {-s, s * s, -2 * s}},
        {"odd, on the diagonal: first triangle", 1.5f, 0.5f, 0.5f, {0, s * s, -s}},
    };
    for (const expected& e : cases) {
        SCOPED_TRACE(e.what);
        EXPECT_FLOAT_EQ(get_terrain_height(field.ground, e.fx * s, e.fz * s), e.height);
        // For points on a diagonal both triangles give the same height, so only the normal shows
        // that the tie goes to the first triangle.
        EXPECT_VEC3_NEAR(normal_at(field.ground, e.fx * s, e.fz * s), e.normal.x, e.normal.y, e.normal.z, 1e-5f);
    }
}

// Each axis is clamped on its own, so a point off one side still interpolates along the other:
// column 2.25 beyond the last row gives 2.25 + 80 = 82.25. The huge and infinite inputs do not fit
// an int, and converting such a float is undefined in C++, so the position has to be bounded
// before it becomes a cell index.
TEST(TerrainHeight, OutsideTheFieldTheBorderContinues) {
    const float s = 2.0f;
    test_field field(2, s, [](int c, int r) { return static_cast<float>(c + 10 * r); });
    struct expected {
        const char* what;
        float x, z;
        float height;
    };
    const expected cases[] = {
        // Truncating instead of flooring would give 19.5 here.
        {"half a cell left of the field", -0.5f * s, 2.0f * s, 20.0f},
        {"far left, between two rows", -1.0e6f, 3.5f * s, 35.0f},
        {"far right, far before the first row", 1.0e30f, -1.0e30f, 8.0f},
        {"far beyond the last row", 2.25f * s, 1.0e9f, 82.25f},
        {"beyond both far edges", 1.0e7f, 1.0e7f, 88.0f},
        {"infinitely far", -INFINITY, INFINITY, 80.0f},
    };
    for (const expected& e : cases) {
        SCOPED_TRACE(e.what);
        EXPECT_FLOAT_EQ(get_terrain_height(field.ground, e.x, e.z), e.height);
    }
    // Left of the field the ground only rises along z, 10 per sample.
    EXPECT_VEC3_NEAR(normal_at(field.ground, -1.0e6f, 3.5f * s), 0.0f, s * s, -10.0f * s, 1e-4f);
    // Beyond the first corner both axes are clamped, so the ground is level there and the normal
    // points straight up.
    EXPECT_VEC3_NEAR(normal_at(field.ground, -1.0e30f, -1.0e30f), 0.0f, s * s, 0.0f, 1e-4f);
}

// The matrix is stored row by row. Its first column is the level forward direction (cos, 0, -sin),
// and heading 0 gives the identity.
void expect_rotation_by(const float (&m)[9], float heading) {
    const float c = std::cos(heading), s = std::sin(heading);
    const float expected[9] = {c, 0, s, 0, 1, 0, -s, 0, c};
    for (int k = 0; k < 9; ++k) EXPECT_NEAR(m[k], expected[k], 1e-6f) << "element " << k;
}

TEST(TerrainAlignedMatrix, LevelGroundGivesTheRotationByTheHeading) {
    // The field is never passed on; creating it installs the ground that the matrix builder reads.
    test_field field(2, 2.0f, [](int, int) { return 7.0f; });
    // 3.2 is already above pi but still follows the heading, whereas 3.25 in the next test does
    // not, so the cut-off lies between the two.
    for (float heading : {0.0f, 0.7f, -2.5f, 3.2f}) {
        SCOPED_TRACE(heading);
        float m[9];
        build_terrain_aligned_matrix(m, 5.0f, 6.0f, heading);
        expect_rotation_by(m, heading);
    }
}

TEST(TerrainAlignedMatrix, HeadingsThatSkipTheGround) {
    // Rising half a foot per foot along x.
    test_field field(2, 2.0f, [](int c, int) { return static_cast<float>(c); });
    float m[9];
    build_terrain_aligned_matrix(m, 5.0f, 6.0f, 3.25f);
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    // Compared exactly, because this heading must give the plain identity: neither the slope nor a
    // rotation may show. A real rotation by 3.25 would start with a cosine near -0.99.
    for (int k = 0; k < 9; ++k) EXPECT_EQ(m[k], identity[k]);

    // At minus two pi the heading is kept but the slope is ignored, so the result is the level
    // rotation. The next test uses -6.28, just short of this, and there the slope does count.
    const float level = -2.0f * std::numbers::pi_v<float>;
    build_terrain_aligned_matrix(m, 5.0f, 6.0f, level);
    expect_rotation_by(m, level);
}

TEST(TerrainAlignedMatrix, SlopeTiltsTheUpAxis) {
    test_field field(2, 2.0f, [](int c, int) { return static_cast<float>(c); });
    // Heights rise 1 per sample at spacing 2, so 0.5 per foot. The normal (-0.5, 1, 0) has length
    // sqrt(1.25), which makes the up axis about (-0.447, 0.894, 0).
    const float inv = 1.0f / std::sqrt(1.25f);
    for (float heading : {0.0f, 1.1f, -6.28f}) {
        SCOPED_TRACE(heading);
        float m[9];
        build_terrain_aligned_matrix(m, 5.0f, 6.0f, heading);
        vec3 col[3];
        // Gathers the axes from the columns: elements k, 3 + k and 6 + k form axis k, and axis 1
        // is up.
        for (int k = 0; k < 3; ++k) col[k] = {m[k], m[3 + k], m[6 + k]};
        EXPECT_VEC3_NEAR(col[1], -0.5f * inv, inv, 0.0f, 1e-6f);
        // Orthonormal and right-handed.
        auto dot = [](vec3 a, vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; };
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b) EXPECT_NEAR(dot(col[a], col[b]), a == b ? 1.0f : 0.0f, 1e-6f);
        // First axis cross second axis must equal the third. A mirrored matrix would pass the dot
        // products above but give the opposite sign here.
        vec3 c01 = {col[0].y * col[1].z - col[0].z * col[1].y, col[0].z * col[1].x - col[0].x * col[1].z,
                    col[0].x * col[1].y - col[0].y * col[1].x};
        EXPECT_VEC3_NEAR(c01, col[2].x, col[2].y, col[2].z, 1e-6f);
        // The third column stands square to the level forward direction.
        EXPECT_NEAR(dot(col[2], vec3{std::cos(heading), 0.0f, -std::sin(heading)}), 0.0f, 1e-6f);
    }
}

TEST(SetTerrainHeight, RefusedWritesChangeNothing) {
    test_field field(2, 2.0f, [](int, int) { return 1.0f; });
    // Both extremes match the flat ground, so an accepted write of 50 would show up in max_height
    // as well as in the heights.
    field.ground.max_height = 1.0f;
    field.ground.min_height = 1.0f;
    struct refused {
        const char* what;
        int column, row, lock;
    };
    const int n = field.n();
    // Column N at row 2 would be index 2 x 9 + 9 = 27, which is inside the array but is the first
    // sample of row 3. A check on the flat index alone would miss it, so column and row need
    // separate bounds.
    const refused cases[] = {
        {"row -1", 2, -1, 0},
        {"column N", n, 2, 0},
        {"edit lock", 2, 2, 1},
    };
    const std::vector<float> before = field.heights;
    for (const refused& r : cases) {
        SCOPED_TRACE(r.what);
        // One field serves all the cases, so the lock is set afresh each time and any write that
        // slipped through would also fail the later cases.
        field.ground.edit_lock = r.lock;
        set_terrain_height(field.ground, r.column, r.row, 50.0f);
        EXPECT_EQ(field.heights, before);
        EXPECT_EQ(field.ground.modified_flags, 0);
        EXPECT_EQ(field.ground.max_height, 1.0f);
        EXPECT_TRUE(set_bits(field.shading_bits, n * n).empty());
        EXPECT_TRUE(set_bits(field.normal_bits, n * n).empty());
    }
}

// A write flags the 3 x 3 block around the sample, cut off at the border: 4 samples at a corner, 6
// on an edge, 9 inside. Column 3, row 2 is index 21, so the block covers 11 to 13, 20 to 22 and 29
// to 31. Without the clipping, the left edge would flag samples at the end of the rows before.
TEST(SetTerrainHeight, FlagsTheNeighbourhoodThatExists) {
    struct written {
        const char* what;
        int column, row;
        std::vector<int> flagged;  // sample indices, N = 9
    };
    const written cases[] = {
        {"first corner", 0, 0, {0, 1, 9, 10}},
        {"last corner", 8, 8, {70, 71, 79, 80}},
        {"left edge", 0, 4, {27, 28, 36, 37, 45, 46}},
        {"inside", 3, 2, {11, 12, 13, 20, 21, 22, 29, 30, 31}},
    };
    for (const written& w : cases) {
        SCOPED_TRACE(w.what);
        // Each case gets a new field, because dirty bits accumulate and are not cleared by further
        // writes.
        test_field field(2, 2.0f, [](int, int) { return 0.0f; });
        set_terrain_height(field.ground, w.column, w.row, 0.5f);
        EXPECT_EQ(field.heights[w.row * 9 + w.column], 0.5f);
        EXPECT_EQ(field.ground.modified_flags, 7);
        EXPECT_EQ(set_bits(field.shading_bits, 81), w.flagged);
        EXPECT_EQ(set_bits(field.normal_bits, 81), w.flagged);
    }
}

TEST(SetTerrainHeight, ExtremesFollowAtOnceAndNormalBitsAreOptional) {
    test_field field(2, 2.0f, [](int, int) { return 0.0f; });
    // Detaches the normal bitmap while the vector stays in the fixture, so the setter has to cope
    // with null and the final check can show that the vector was left alone.
    field.ground.normal_dirty_bits = nullptr;
    field.ground.max_height = 2.0f;
    field.ground.min_height = -1.0f;
    // Only the maximum may move here, and only the minimum at the second write; each is widened
    // from the new height without touching the other.
    set_terrain_height(field.ground, 4, 4, 6.5f);
    EXPECT_EQ(field.ground.max_height, 6.5f);
    EXPECT_EQ(field.ground.min_height, -1.0f);
    set_terrain_height(field.ground, 5, 4, -3.0f);
    EXPECT_EQ(field.ground.max_height, 6.5f);
    EXPECT_EQ(field.ground.min_height, -3.0f);
    // The two writes are one column apart: 9 + 9 flagged samples with 6 shared leave 12.
    EXPECT_EQ(set_bits(field.shading_bits, 81).size(), 12u);
    EXPECT_TRUE(set_bits(field.normal_bits, 81).empty());
}

TEST(TerrainRecord, ResetGivesTheEmptyState) {
    terrain& ground = *current_terrain;
    // The record points at this local array only until the reset, which drops the pointer before
    // the array goes out of scope.
    float samples[25] = {};
    ground.heights = samples;
    ground.camera_cell_x = 12;
    ground.texture_size = 256;
    ground.render_method = 3;
    ground.modified_flags = 7;
    ground.edit_lock = 1;
    ground.frame_stamp = 99;
    ground.tile_textures[200] = 5;
    ground.tile_roost[3][1].kind = 2;
    // Every field changed above now differs from its empty value, so a field the reset forgot
    // would be caught below.
    reset_terrain_record(ground);
    EXPECT_EQ(ground.heights, nullptr);
    // Reset is more than zeroing: the camera cells, the texture size and the element size of the
    // decal grid lists all have non-zero starting values.
    EXPECT_EQ(ground.camera_cell_x, -1000000);
    EXPECT_EQ(ground.camera_cell_z, -1000000);
    EXPECT_EQ(ground.texture_size, 128);
    EXPECT_EQ(ground.render_method, 0);
    EXPECT_EQ(ground.modified_flags, 0);
    EXPECT_EQ(ground.edit_lock, 0);
    EXPECT_EQ(ground.frame_stamp, 0);
    EXPECT_EQ(ground.tile_textures[200], 0u);
    EXPECT_EQ(ground.tile_roost[3][1].kind, 0);
    EXPECT_EQ(ground.decals.data, nullptr);
    EXPECT_EQ(ground.decal_grid[7][7].element_size, static_cast<int>(sizeof(int)));
}

// Level d holds 4^d nodes, so it starts at (4^d - 1) / 3; level 3 starts at 1 + 4 + 16 = 21.
TEST(TerrainRecord, QuadtreeLevelsStartWhereTheCoarserOnesEnd) {
    const int listed[] = {0, 1, 5, 21, 85, 341, 1365};
    for (int d = 0; d < 7; ++d) EXPECT_EQ(lod_level_offset[d], listed[d]);
    // A tree of order n has levels 0 to n, so its node count equals the start of level n + 1. With
    // n up to 14 this reads entry 15, so the table must reach one level past the deepest tree.
    for (int n = 0; n <= 14; ++n) EXPECT_EQ(terrain_node_count(n), lod_level_offset[n + 1]);
}

}  // namespace
