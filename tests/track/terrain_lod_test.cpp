// The level-of-detail error pass: values on flat, planar and bumpy fields,
// the bound that keeps neighbouring drawn nodes within one level, and the
// budgeted pass that stops, resumes and matches a single unbounded pass.
#include "support/small_terrain.h"
#include "track/terrain_lod.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cmath>
#include <vector>

namespace {

float node_at(const float* values, int level, int x, int z) {
    return values[lod_level_offset[level] + (z << level) + x];
}

float half_diagonal(const terrain& g, int level) {
    return 0.70710678f * g.size * std::ldexp(1.0f, -level);
}

// Rough, deterministic ground with no two samples alike.
float rough(int column, int row) {
    return static_cast<float>((column * 37 + row * 101 + column * row * 13) % 23) * 0.25f;
}

std::vector<float> all_nodes(const terrain& g) {
    return {g.lod_errors, g.lod_errors + terrain_node_count(g.grid_order)};
}

// The error rules worked out node by node, straight from their statement:
// each sample's deviation from the plane of the triangle it lies in, the
// node's own value, and at coarser levels the largest of that, the reach of
// the bordering finer nodes that lie inside the field, and the children.
std::vector<float> reference_errors(const terrain& g) {
    const int order = g.grid_order, n = g.grid_size;
    std::vector<float> out(static_cast<std::size_t>(terrain_node_count(order)));
    auto h = [&](int column, int row) { return g.heights[row * n + column]; };
    auto at = [&](int level, int x, int z) -> float& { return out[lod_level_offset[level] + (z << level) + x]; };
    for (int level = order; level >= 0; --level) {
        const int nodes = 1 << level, s = (n - 1) >> level;
        for (int z = 0; z < nodes; ++z)
            for (int x = 0; x < nodes; ++x) {
                const int x0 = x * s, z0 = z * s, x1 = x0 + s, z1 = z0 + s;
                const bool even = (x + z) % 2 == 0;
                float deviation = 0.0f;
                for (int row = z0; row <= z1; ++row)
                    for (int column = x0; column <= x1; ++column) {
                        // Right-angle corner of the sample's triangle, and its legs' ends.
                        int cx, cz;
                        if (even) {
                            bool first = (column - x0) + (row - z0) <= s;
                            cx = first ? x0 : x1, cz = first ? z0 : z1;
                        } else {
                            bool first = (column - x0) + (z1 - row) <= s;
                            cx = first ? x0 : x1, cz = first ? z1 : z0;
                        }
                        int ex = cx == x0 ? x1 : x0, ez = cz == z0 ? z1 : z0;
                        float a = static_cast<float>(std::abs(row - cz)), b = static_cast<float>(std::abs(column - cx));
                        float plane = h(cx, cz) + (h(cx, ez) - h(cx, cz)) / static_cast<float>(s) * a +
                                      (h(ex, cz) - h(cx, cz)) / static_cast<float>(s) * b;
                        deviation = std::max(deviation, std::fabs(h(column, row) - plane));
                    }
                float own = deviation / g.detail_scale + 0.7071067811865476f * g.size * std::ldexp(1.0f, -level);
                float value = own * own;
                if (level < order) {
                    const int finer = 2 * nodes;
                    float largest = 0.0f;
                    const int around[8][2] = {{0, -1}, {1, -1}, {2, 0}, {2, 1}, {1, 2}, {0, 2}, {-1, 1}, {-1, 0}};
                    for (const auto& o : around) {
                        int bx = 2 * x + o[0], bz = 2 * z + o[1];
                        if (bx >= 0 && bz >= 0 && bx < finer && bz < finer) largest = std::max(largest, at(level + 1, bx, bz));
                    }
                    float reach = std::sqrt(largest) + std::ldexp(g.size, -(level + 1)) * 3.1622776985168457f * 0.50048828125f;
                    value = std::max(value, reach * reach);
                    for (int c = 0; c < 4; ++c) value = std::max(value, at(level + 1, 2 * x + (c & 1), 2 * z + (c >> 1)));
                }
                at(level, x, z) = value;
            }
    }
    return out;
}

// Bumps along the left and top edges: a pass that took the nodes beyond
// the field for neighbours would carry them to the far edges.
TEST(TerrainLod, AWholePassFollowsTheRulesOnAFieldWithEdgeBumps) {
    for (int order : {2, 4, 5}) {
        SCOPED_TRACE(order);
        small_terrain t(order, 1.5f, [](int column, int row) {
            float left = column < 3 ? 9.0f * std::exp(-0.1f * static_cast<float>((row - 9) * (row - 9))) : 0.0f;
            float top = row == 0 ? 4.0f * static_cast<float>(column % 5) : 0.0f;
            return left + top;
        });
        terrain& g = t.ground();
        g.detail_scale = 0.1f;
        ASSERT_EQ(update_terrain_lod_errors(g, INT_MAX), 1);
        std::vector<float> expected = reference_errors(g), got = all_nodes(g);
        for (std::size_t k = 0; k < expected.size(); ++k) EXPECT_NEAR(got[k], expected[k], 1e-5f * expected[k]) << "node " << k;
    }
}

TEST(TerrainLod, FlatFieldGivesHalfDiagonalsRaisedByTheNeighbourRule) {
    for (int order = 1; order <= 3; ++order) {
        small_terrain t(order, 2.0f, [](int, int) { return 5.0f; });
        terrain& g = t.ground();
        ASSERT_EQ(update_terrain_lod_errors(g, INT_MAX), 1);
        int finest = 1 << order;
        for (int z = 0; z < finest; ++z)
            for (int x = 0; x < finest; ++x) {
                float r = half_diagonal(g, order);
                EXPECT_FLOAT_EQ(node_at(g.lod_errors, order, x, z), r * r);
            }
        for (int level = 0; level < order; ++level) {
            float bound = std::ldexp(g.size, -(level + 1)) * 1.58268f * 0.99999f;
            for (int z = 0; z < (1 << level); ++z)
                for (int x = 0; x < (1 << level); ++x) {
                    float v = node_at(g.lod_errors, level, x, z);
                    EXPECT_GE(v, bound * bound) << "order " << order << " level " << level;
                    EXPECT_GE(v, half_diagonal(g, level) * half_diagonal(g, level));
                }
        }
    }
}

TEST(TerrainLod, PlanarGroundHasNoDeviationWhateverTheDetailScale) {
    for (float detail_scale : {1.0f, 0.25f, 8.0f}) {
        small_terrain t(2, 1.0f, [](int column, int row) { return 0.5f * column - 0.75f * row + 3.0f; });
        terrain& g = t.ground();
        g.detail_scale = detail_scale;
        ASSERT_EQ(update_terrain_lod_errors(g, INT_MAX), 1);
        float r = half_diagonal(g, 2);
        for (int k = 0; k < 16; ++k) EXPECT_FLOAT_EQ(g.lod_errors[lod_level_offset[2] + k], r * r);
    }
}

// n = 1, one bump of height 2 at the centre sample (2, 2): each finest node
// has it as a corner, so a leg's plane misses the samples beside it by 1;
// the root's triangles span the whole field and miss the bump itself by 2.
TEST(TerrainLod, BumpDeviationIsScaledByTheDetailScale) {
    struct row {
        float detail_scale;
        float finest_error;
        float root_error;
    };
    for (row r : {row{1.0f, 1.0f, 2.0f}, row{2.0f, 0.5f, 1.0f}, row{0.5f, 2.0f, 4.0f}}) {
        small_terrain t(1, 1.0f, [](int column, int row) { return column == 2 && row == 2 ? 2.0f : 0.0f; });
        terrain& g = t.ground();
        g.detail_scale = r.detail_scale;
        ASSERT_EQ(update_terrain_lod_errors(g, INT_MAX), 1);
        float fine = r.finest_error + half_diagonal(g, 1);
        for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(g.lod_errors[1 + k], fine * fine);
        float root = r.root_error + half_diagonal(g, 0);
        EXPECT_GE(g.lod_errors[0], root * root);
        EXPECT_GE(g.lod_errors[0], fine * fine);
    }
}

// Whenever the camera is close enough to split a finer node bordering a
// node, it is close enough to split the node itself.
TEST(TerrainLod, ANodeSplitsWheneverAFinerNeighbourDoes) {
    small_terrain t(3, 1.5f, rough);
    terrain& g = t.ground();
    ASSERT_EQ(update_terrain_lod_errors(g, INT_MAX), 1);
    const int around[8][2] = {{0, -1}, {1, -1}, {2, 0}, {2, 1}, {1, 2}, {0, 2}, {-1, 1}, {-1, 0}};
    for (int level = 0; level < 3; ++level) {
        float width = g.size * std::ldexp(1.0f, -level);
        for (int z = 0; z < (1 << level); ++z)
            for (int x = 0; x < (1 << level); ++x) {
                float cx = (x + 0.5f) * width, cz = (z + 0.5f) * width;
                float v = node_at(g.lod_errors, level, x, z);
                for (auto& o : around) {
                    int nx = 2 * x + o[0], nz = 2 * z + o[1];
                    if (nx < 0 || nz < 0 || nx >= 2 << level || nz >= 2 << level) continue;
                    float dx = (nx + 0.5f) * width / 2 - cx, dz = (nz + 0.5f) * width / 2 - cz;
                    float reach = std::sqrt(node_at(g.lod_errors, level + 1, nx, nz)) + std::sqrt(dx * dx + dz * dz);
                    EXPECT_GT(v, reach * reach) << level << " " << x << " " << z;
                }
            }
    }
}

TEST(TerrainLod, ACompletedPassReturnsAtOnceUntilTheHeightsChange) {
    small_terrain t(2, 1.0f, rough);
    terrain& g = t.ground();
    ASSERT_EQ(update_terrain_lod_errors(g, INT_MAX), 1);
    EXPECT_EQ(g.lod_generation, 1);
    std::vector<float> first = all_nodes(g);
    g.lod_budget = 12345;
    EXPECT_EQ(update_terrain_lod_errors(g, 1), 1);
    EXPECT_EQ(g.lod_budget, 12345) << "no work was done";

    t.height(3, 3) += 10.0f;
    g.height_generation = 2;
    ASSERT_EQ(update_terrain_lod_errors(g, INT_MAX), 1);
    EXPECT_EQ(g.lod_generation, 2);
    EXPECT_NE(all_nodes(g), first);
}

TEST(TerrainLod, BudgetOfOneStopsAfterTheFirstScanLine) {
    small_terrain t(2, 1.0f, rough);
    terrain& g = t.ground();
    EXPECT_EQ(update_terrain_lod_errors(g, 1), 0);
    EXPECT_EQ(g.lod_generation, -1);
    EXPECT_EQ(g.lod_level, 2);
    EXPECT_EQ(g.lod_z, 0);
    EXPECT_EQ(g.lod_x, 0);
    EXPECT_EQ(g.lod_phase, 0);
    EXPECT_EQ(g.lod_row, 1);
    EXPECT_LT(g.lod_budget, 0);
}

TEST(TerrainLod, BudgetedSlicesMatchOneUnboundedPass) {
    for (int order = 1; order <= 3; ++order) {
        small_terrain whole(order, 1.0f, rough);
        ASSERT_EQ(update_terrain_lod_errors(whole.ground(), INT_MAX), 1);
        std::vector<float> expected = all_nodes(whole.ground());
        for (int budget : {1, 9, 25, 300}) {
            small_terrain t(order, 1.0f, rough);
            terrain& g = t.ground();
            float* before = g.lod_errors;
            int calls = 1;
            while (update_terrain_lod_errors(g, budget) == 0) {
                // The drawing keeps the old complete array until the pass ends.
                ASSERT_EQ(g.lod_errors, before);
                ASSERT_LT(++calls, 100000);
            }
            EXPECT_EQ(all_nodes(g), expected) << "order " << order << " budget " << budget;
            if (budget < 300) {
                EXPECT_GT(calls, 1);
            }
            EXPECT_EQ(g.lod_generation, 1);
            EXPECT_EQ(g.lod_level, order);
        }
    }
}

TEST(TerrainLod, ARunningPassFinishesWithItsOwnGeneration) {
    small_terrain t(2, 1.0f, rough);
    terrain& g = t.ground();
    ASSERT_EQ(update_terrain_lod_errors(g, 5), 0);
    g.height_generation = 2;
    while (update_terrain_lod_errors(g, 5) == 0) {
        ASSERT_EQ(g.lod_generation, -1);
    }
    EXPECT_EQ(g.lod_generation, 1);
    EXPECT_EQ(update_terrain_lod_errors(g, 5), 0) << "the next call starts the pass for the new heights";
    EXPECT_EQ(g.lod_generation, -2);
}

}  // namespace
