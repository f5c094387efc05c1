// Reading the backup heights on a coarse level of the grid.
#include "editor/backup_levels.h"

#include "editor/editor_state.h"
#include "track/terrain.h"

#include <algorithm>
#include <cmath>

namespace {

// Levels so coarse that one cell covers the whole field behave as that.
int cell_shift(const terrain& ground, int level) { return std::clamp(ground.grid_order - level, 0, 30); }

// Column and row are clamped, so a cell corner past the last sample reads the border height
// instead of running off the array.
float backup_height(const terrain& ground, int column, int row) {
    const int last = ground.grid_size - 1;
    column = std::clamp(column, 0, last);
    row = std::clamp(row, 0, last);
    return editor_backup_heights[std::size_t(row) * std::size_t(ground.grid_size) + std::size_t(column)];
}

// The cell at origin (cx, cz) of c samples, at offsets u, v from it.
float interpolate_cell(const terrain& ground, int shift, int cx, int cz, float u, float v) {
    const int c = 1 << shift;
    const float fc = float(c);
    // p0 is the right-angled corner of the triangle; p1 lies along x and p2 along z from it, and u
    // and v are measured from p0.
    int p0[2], p1[2], p2[2];
    if (((cx >> shift) & 1) != ((cz >> shift) & 1)) {
        p0[0] = cx, p0[1] = cz;
        p1[0] = cx + c, p1[1] = cz;
        p2[0] = cx, p2[1] = cz + c;
    } else {
        p0[0] = cx + c, p0[1] = cz;
        p1[0] = cx, p1[1] = cz;
        p2[0] = cx + c, p2[1] = cz + c;
        u = fc - u;
    }
    // Beyond the diagonal the other triangle applies, with its right angle opposite p0. All three
    // corners are formed before any is overwritten, as they mix the old coordinates.
    if (u + v > fc) {
        const int q0[2] = {p1[0], p2[1]}, q1[2] = {p0[0], p2[1]}, q2[2] = {p1[0], p0[1]};
        std::copy(q0, q0 + 2, p0);
        std::copy(q1, q1 + 2, p1);
        std::copy(q2, q2 + 2, p2);
        u = fc - u;
        v = fc - v;
    }
    const float h0 = backup_height(ground, p0[0], p0[1]);
    const float h1 = backup_height(ground, p1[0], p1[1]);
    const float h2 = backup_height(ground, p2[0], p2[1]);
    // With c = 4, a cell of equal parity and offsets (3, 2), u has become 1, which gives h0 + (h1
    // - h0) / 4 + (h2 - h0) / 2.
    return h0 + (h1 - h0) * u / fc + (h2 - h0) * v / fc;
}

}  // namespace

float get_level_height_at_cell(const terrain& ground, int level, int column, int row) {
    const int shift = cell_shift(ground, level);
    // Clearing the low bits rounds down to the cell's origin: with shift 2, column 13 gives 12 and
    // an offset of 1.
    const int mask = ~((1 << shift) - 1);
    const int cx = column & mask, cz = row & mask;
    return interpolate_cell(ground, shift, cx, cz, float(column - cx), float(row - cz));
}

float get_level_height_at_point(const terrain& ground, int level, float x, float z) {
    const int shift = cell_shift(ground, level);
    const int mask = ~((1 << shift) - 1);
    // The fraction of a sample is kept, so heights also vary between samples.
    const float fx = x / ground.spacing, fz = z / ground.spacing;
    const int cx = saturated_floor(fx) & mask, cz = saturated_floor(fz) & mask;
    return interpolate_cell(ground, shift, cx, cz, fx - float(cx), fz - float(cz));
}
