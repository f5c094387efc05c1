// The incremental level-of-detail error pass. Every node of every level,
// finest first, is measured against the plane of its two triangles; coarser
// nodes also take the errors of their children and of the eight finer nodes
// across their edges, so a split never leaves neighbours two levels apart.
#include "track/terrain_lod.h"

#include "track/terrain.h"

#include <cmath>
#include <utility>

namespace {

constexpr float level_factor[16] = {
    1.0f, 0.5f, 0.25f, 0.125f, 0.0625f, 0.03125f, 0.015625f, 0.0078125f,
    0.00390625f, 0.001953125f, 0.0009765625f, 0.00048828125f,
    0.000244140625f, 0.0001220703125f, 0.00006103515625f, 0.000030517578125f,
};

struct node_offset {
    int dx, dz;
};
// Relative to the first child (2x, 2z).
constexpr node_offset bordering_nodes[8] = {{0, -1}, {1, -1}, {2, 0}, {2, 1}, {1, 2}, {0, 2}, {-1, 1}, {-1, 0}};
constexpr node_offset child_nodes[4] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};

// A right triangle of a node: corner c, legs of s samples along x (direction
// step_x) and along z (direction step_z).
struct node_triangle {
    int cx, cz;
    int step_x, step_z;
};

// The node's triangle of the given phase; the diagonal alternates with the
// parity of x + z.
node_triangle triangle_of(int x, int z, int f, int phase) {
    int x0 = 2 * x * f, x1 = 2 * (x + 1) * f;
    int z0 = 2 * z * f, z1 = 2 * (z + 1) * f;
    if (((x + z) & 1) == 0) {
        if (phase == 0) return {x0, z0, 1, 1};
        return {x1, z1, -1, -1};
    }
    if (phase == 0) return {x0, z1, 1, -1};
    return {x1, z0, -1, 1};
}

float node_value(const float* values, int level, int x, int z) {
    return values[lod_level_offset[level] + (z << level) + x];
}

// What the node stores once both triangles are scanned with largest
// deviation max_error.
float finished_node_value(const terrain& ground, int level, int x, int z, float max_error) {
    float radius = 0.7071067811865476f * ground.size;
    radius *= level_factor[level];
    float own = max_error / ground.detail_scale + radius;
    float value = own * own;
    if (level == ground.grid_order) return value;
    int finer = level + 1;
    int side = 1 << finer;
    const float* next = ground.lod_errors_next;
    float bordering = 0.0f;
    for (const node_offset& o : bordering_nodes) {
        int bx = 2 * x + o.dx, bz = 2 * z + o.dz;
        if (bx < 0 || bz < 0 || bx >= side || bz >= side) continue;
        float v = node_value(next, finer, bx, bz);
        if (v > bordering) bordering = v;
    }
    float width = level_factor[finer] * ground.size;
    float reach = std::sqrt(bordering) + width * 3.1622776985168457f * 0.50048828125f;
    float reach_squared = reach * reach;
    if (reach_squared > value) value = reach_squared;
    for (const node_offset& o : child_nodes) {
        float v = node_value(next, finer, 2 * x + o.dx, 2 * z + o.dz);
        if (v > value) value = v;
    }
    return value;
}

}  // namespace

int update_terrain_lod_errors(terrain& ground, int budget) {
    if (ground.lod_generation >= 0) {
        if (ground.lod_generation == ground.height_generation) return 1;
        ground.lod_generation = -ground.height_generation;
    }
    ground.lod_budget = budget;
    const int order = ground.grid_order;
    const int n = ground.grid_size;
    const float* heights = ground.heights;
    int z = ground.lod_z;
    int x = ground.lod_x;
    for (int level = ground.lod_level; level >= 0; --level) {
        const int nodes = 1 << level;
        const int f = (n - 1) >> (level + 1);
        const int s = 2 * f;
        for (; z < nodes; ++z, x = 0) {
            for (; x < nodes; ++x) {
                float max_error = ground.lod_pass_max_error;
                for (int phase = ground.lod_phase; phase < 2; ++phase) {
                    node_triangle t = triangle_of(x, z, f, phase);
                    float h0 = heights[t.cz * n + t.cx];
                    float hx = heights[t.cz * n + t.cx + t.step_x * s];
                    float hz = heights[(t.cz + t.step_z * s) * n + t.cx];
                    float along_z = (hz - h0) / static_cast<float>(s);
                    float along_x = (hx - h0) / static_cast<float>(s);
                    ground.lod_budget -= 10;
                    for (int a = ground.lod_row; a <= s; ++a) {
                        const float* line = heights + (t.cz + t.step_z * a) * n + t.cx;
                        float base = h0 + along_z * static_cast<float>(a);
                        for (int b = 0; b <= s - a; ++b) {
                            float deviation = std::fabs(line[t.step_x * b] - (base + along_x * static_cast<float>(b)));
                            if (deviation > max_error) max_error = deviation;
                        }
                        ground.lod_budget -= s - a - 1;
                        if (ground.lod_budget < 0) {
                            ground.lod_level = level;
                            ground.lod_z = z;
                            ground.lod_x = x;
                            ground.lod_phase = phase;
                            ground.lod_row = a + 1;
                            ground.lod_pass_max_error = max_error;
                            return 0;
                        }
                    }
                    ground.lod_row = 0;
                }
                ground.lod_errors_next[lod_level_offset[level] + (z << level) + x] =
                    finished_node_value(ground, level, x, z, max_error);
                ground.lod_pass_max_error = 0.0f;
                ground.lod_phase = 0;
                ground.lod_row = 0;
            }
        }
        z = 0;
        x = 0;
    }
    ground.lod_generation = -ground.lod_generation;
    ground.lod_level = order;
    ground.lod_x = 0;
    ground.lod_z = 0;
    std::swap(ground.lod_errors, ground.lod_errors_next);
    return 1;
}
