// Camera helpers.
#include "present/cameras.h"

#include "track/billboards.h"
#include "track/terrain.h"

#include <algorithm>
#include <cmath>

// Defines the free camera and averages the terrain heights around a point, weighted by distance,
// so that the result shifts gradually as the point moves.
trackside_camera free_camera = {{0, 0, 0}, 0, 0, 0, 0, 90, 0};

void aim_trackside_camera(trackside_camera&, const float*, const float*, const float*, int) {}

float average_terrain_height_near(const terrain& ground, float x, float z, float r) {
    const float s = ground.spacing;
    const int n = ground.grid_size;
    if (!ground.heights || n <= 0 || !(s > 0)) return 0.0f;
    auto sample = [&](int column, int row) {
        // A position off the grid reads the nearest edge sample, so the border heights carry on
        // outwards.
        return ground.heights[std::clamp(row, 0, n - 1) * n + std::clamp(column, 0, n - 1)];
    };
    const int c0 = int(std::floor((x - r) / s)), c1 = int(std::ceil((x + r) / s));
    const int r0 = int(std::floor((z - r) / s)), r1 = int(std::ceil((z + r) / s));
    float total = 0, weights = 0;
    for (int row = r0; row <= r1; ++row)
        for (int column = c0; column <= c1; ++column) {
            float dx = float(column) * s - x, dz = float(row) * s - z;
            float d2 = dx * dx + dz * dz;
            float w = 0;
            // Full weight inside r, then a linear fade over one spacing: with s = 2 and r = 4, a
            // sample 5 away weighs 0.5.
            if (d2 < r * r)
                w = 1;
            else if (d2 < (r + s) * (r + s))
                w = (r + s - std::sqrt(d2)) / s;
            if (w > 0) {
                total += w * sample(column, row);
                weights += w;
            }
        }
    // With no weight at all, a single corner sample avoids dividing by zero.
    return weights > 0 ? total / weights : sample(c0, r0);
}
