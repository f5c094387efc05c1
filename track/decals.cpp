// The decal grid and the dirty marking of the ground under decals.
#include "track/decals.h"

#include "track/ground_textures.h"
#include "track/terrain.h"

#include <cmath>

namespace {

// Keeps an ascending list of decal indices for each grid cell and marks the ground textures under
// a decal whenever it enters or leaves the grid. The cells are worked out from the decal's current
// placement each time, so moving a decal means removing it, changing its placement and inserting
// it again. Queries merge the lists of the cells they touch, which relies on every list staying
// sorted.
constexpr int grid_last = terrain_decal_grid_side - 1;

// trunc toward zero, saturated: decal positions come from track files, so
// absurd ones must still give a sane sample index.
int truncate_to_sample(float value) {
    // Converting a float beyond the range of int is undefined in C++, so large values are replaced
    // before the cast.
    constexpr float limit = 1.0e9f;
    if (std::isnan(value)) return 0;
    if (value >= limit) return 1000000000;
    if (value <= -limit) return -1000000000;
    return static_cast<int>(value);
}

struct cell_range {
    int x0, z0, x1, z1;
};

// The cells of the bounding rectangle's corners, both ends included, so callers loop with <=.
cell_range decal_cells(const terrain& ground, const decal& d) {
    float ex, ez;
    get_decal_half_extents(d, ex, ez);
    return {decal_grid_cell(ground, d.x - ex), decal_grid_cell(ground, d.z - ez), decal_grid_cell(ground, d.x + ex),
            decal_grid_cell(ground, d.z + ez)};
}

// Sorted merge of two ascending lists into out, an index found in both
// kept once; what out cannot hold is dropped.
void merge_sorted(const dyn_array<int>& a, const dyn_array<int>& b, dyn_array<int>& out) {
    out.count = 0;
    int i = 0, j = 0;
    while (i < a.count || j < b.count) {
        int next;
        // Merging {1, 4} with {2, 4, 7} gives {1, 2, 4, 7}: the equal pair reaches the last
        // branch, which steps past both.
        if (j >= b.count || (i < a.count && a.data[i] < b.data[j])) {
            next = a.data[i++];
        } else if (i >= a.count || b.data[j] < a.data[i]) {
            next = b.data[j++];
        } else {
            next = a.data[i++];
            ++j;
        }
        out.append(next);
    }
}

void empty_buffer(dyn_array<int>& buffer) {
    if (!buffer.data) buffer.init();
    buffer.count = 0;
}

}  // namespace

void set_decal_placement(decal& d, float x, float z, float angle, float size, float aspect) {
    d.x = x;
    d.z = z;
    d.angle = angle;
    d.size = size;
    d.aspect = aspect;
    d.sin_angle = std::sin(angle);
    d.cos_angle = std::cos(angle);
}

void get_decal_half_extents(const decal& d, float& ex, float& ez) {
    float width = d.aspect * d.size;
    float length = d.size;
    // Size 2 and aspect 2 make a 4 by 2 rectangle: at angle 0 ex is 2 and ez is 1, after a quarter
    // turn they swap. The absolute values make it hold for any angle.
    ex = std::fabs(width * d.cos_angle / 2) + std::fabs(length * d.sin_angle / 2);
    ez = std::fabs(width * d.sin_angle / 2) + std::fabs(length * d.cos_angle / 2);
}

int decal_grid_cell(const terrain& ground, float coordinate) {
    // On a terrain 800 wide with 8 cells a side, coordinate 250 gives 2.5 and so cell 2.
    float cell = std::floor(static_cast<float>(terrain_decal_grid_side) * coordinate / ground.size);
    // Written so that NaN lands in cell 0.
    if (!(cell > 0.0f)) return 0;
    if (cell >= static_cast<float>(grid_last)) return grid_last;
    return static_cast<int>(cell);
}

void mark_decal_dirty(terrain& ground, int index) {
    const decal& d = ground.decals[index];
    float ex, ez;
    get_decal_half_extents(d, ex, ez);
    float s = ground.spacing;
    stamp_ground_textures(ground, truncate_to_sample((d.x - ex) / s), truncate_to_sample((d.z - ez) / s),
                          truncate_to_sample((d.x + ex) / s), truncate_to_sample((d.z + ez) / s));
}

void insert_decal_into_grid(terrain& ground, int index) {
    mark_decal_dirty(ground, index);
    cell_range r = decal_cells(ground, ground.decals[index]);
    for (int cz = r.z0; cz <= r.z1; ++cz)
        for (int cx = r.x0; cx <= r.x1; ++cx) {
            dyn_array<int>& cell = ground.decal_grid[cz][cx];
            // Goes behind the last entry not above index, which keeps the cell in ascending order.
            int at = 0;
            while (at < cell.count && cell.data[at] <= index) ++at;
            cell.insert_at(at, index);  // a cell that cannot grow is skipped
        }
}

void remove_decal_from_grid(terrain& ground, int index) {
    mark_decal_dirty(ground, index);
    cell_range r = decal_cells(ground, ground.decals[index]);
    for (int cz = r.z0; cz <= r.z1; ++cz)
        for (int cx = r.x0; cx <= r.x1; ++cx) {
            dyn_array<int>& cell = ground.decal_grid[cz][cx];
            for (int at = 0; at < cell.count; ++at)
                if (cell.data[at] == index) {
                    cell.remove_at(at);
                    break;
                }
        }
}

// To erase decal 5, take it out of the grid while it is still in the decals, then renumber from 6
// by -1. To insert at 5, renumber from 5 by 1 before listing the new decal, or its own entry would
// be shifted too.
void renumber_decal_grid(terrain& ground, int first, int delta) {
    for (auto& row : ground.decal_grid)
        for (dyn_array<int>& cell : row)
            for (int& entry : cell)
                if (entry >= first) entry += delta;
}

void rebuild_decal_grid(terrain& ground) {
    for (auto& row : ground.decal_grid)
        for (dyn_array<int>& cell : row) cell.count = 0;
    // Also stamps the ground under every decal, because the insertion does.
    for (int index = 0; index < ground.decals.count; ++index) insert_decal_into_grid(ground, index);
}

const dyn_array<int>* query_decal_grid(terrain& ground, float x0, float z0, float x1, float z1) {
    int cx0 = decal_grid_cell(ground, x0), cx1 = decal_grid_cell(ground, x1);
    int cz0 = decal_grid_cell(ground, z0), cz1 = decal_grid_cell(ground, z1);
    // Within one cell the cell's own list is returned without copying, so callers must not keep it
    // across grid changes.
    if (cx0 == cx1 && cz0 == cz1) return &ground.decal_grid[cz0][cx0];
    empty_buffer(ground.decal_query_a);
    empty_buffer(ground.decal_query_b);
    dyn_array<int>* current = &ground.decal_query_a;
    dyn_array<int>* other = &ground.decal_query_b;
    for (int cz = cz0; cz <= cz1; ++cz)
        for (int cx = cx0; cx <= cx1; ++cx) {
            // merge_sorted empties its output first, so the result so far and the output must be
            // different buffers; they trade places after each cell.
            merge_sorted(*current, ground.decal_grid[cz][cx], *other);
            dyn_array<int>* swap = current;
            current = other;
            other = swap;
        }
    return current;
}
