// Terrain brushes and the per-frame terrain upkeep.
#include "track/terrain_brushes.h"

#include "track/ground_lowdetail.h"
#include "track/ground_textures.h"
#include "track/terrain.h"
#include "track/terrain_lod.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

constexpr int frame_lod_budget = 8000;

// The square of 2R x 2R samples around a brush centre and the smooth
// weight of each of its samples.
struct brush_footprint {
    float r;   // radius in samples
    float cx;  // centre in samples
    float cz;
    int first_column;
    int first_row;
    int side;

    brush_footprint(const terrain& ground, float x, float z, float radius) {
        float inverse = 1.0f / ground.spacing;
        r = radius * inverse;
        cx = x * inverse;
        cz = z * inverse;
        // A reach of the whole field already covers every sample from any
        // centre on it; a larger (or non-number) radius must not make the
        // footprint endless.
        float ceiling = std::ceil(r);
        int reach = !(ceiling > 0.0f) ? 0 : ceiling >= static_cast<float>(ground.grid_size) ? ground.grid_size
                                                                                             : static_cast<int>(ceiling);
        first_column = saturated_floor(cx) - reach + 1;
        first_row = saturated_floor(cz) - reach + 1;
        side = 2 * reach;
    }

    float weight(int column, int row) const {
        float dz = cz - static_cast<float>(row);
        float dx = cx - static_cast<float>(column);
        float d = std::sqrt(dz * dz + dx * dx);
        if (!(d <= r)) return 0.0f;
        float u = d / r;
        return 2.0f * u * u * u - 3.0f * u * u + 1.0f;
    }
};

int clamp_sample(const terrain& ground, int k) {
    return std::clamp(k, 0, ground.grid_size - 1);
}

// Adds delta(column, row) to every footprint sample, row by row.
template <typename Delta>
void stroke(terrain& ground, const brush_footprint& foot, Delta delta) {
    for (int row = foot.first_row; row < foot.first_row + foot.side; ++row)
        for (int column = foot.first_column; column < foot.first_column + foot.side; ++column) {
            float add = delta(column, row);
            float old = ground.heights[clamp_sample(ground, row) * ground.grid_size + clamp_sample(ground, column)];
            set_terrain_height(ground, column, row, old + add);
        }
}

// Every stroke, locked or not, flags its textures and moves the heights on
// a generation so that the deferred work looks again.
void finish_stroke(terrain& ground, const brush_footprint& foot) {
    int last_column = foot.first_column + foot.side - 1;
    int last_row = foot.first_row + foot.side - 1;
    mark_terrain_dirty_clamped(ground, foot.first_column, foot.first_row, last_column, last_row);
    ground.height_generation += 1;
}

}  // namespace

float raise_terrain(terrain& ground, float x, float z, float radius, float height) {
    if (height == 0.0f) return 0.0f;
    brush_footprint foot(ground, x, z, radius);
    float sum = 0.0f;
    stroke(ground, foot, [&](int column, int row) {
        float delta = height * foot.weight(column, row);
        sum += delta;
        return delta;
    });
    finish_stroke(ground, foot);
    return sum;
}

void add_terrain_volume(terrain& ground, float x, float z, float radius, float amount) {
    if (amount == 0.0f) return;
    brush_footprint foot(ground, x, z, radius);
    float total = 0.0f;
    for (int row = foot.first_row; row < foot.first_row + foot.side; ++row)
        for (int column = foot.first_column; column < foot.first_column + foot.side; ++column)
            total += foot.weight(column, row);
    if (total < 1.0f) total = 1.0f;
    float scale = amount / total;
    stroke(ground, foot, [&](int column, int row) { return scale * foot.weight(column, row); });
    finish_stroke(ground, foot);
}

void update_terrain(terrain& ground) {
    update_terrain_lod_errors(ground, frame_lod_budget);
    update_low_detail_textures(ground, 1);
}

void update_terrain_full(terrain& ground) {
    update_terrain_lod_errors(ground, INT_MAX);
    update_low_detail_textures(ground, 1);
    ground.camera_cell_x = terrain_no_camera_cell;
}
