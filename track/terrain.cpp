// Ground queries over the terrain's height field and the single-sample
// setter with its dirty bookkeeping.
#include "track/terrain.h"

#include "track/globals.h"

#include <cmath>
#include <new>
#include <numbers>

namespace {

// Turns a world position into a triangle of the height field and derives heights, face normals and
// ground-aligned orientations from it. find_cell_triangle picks the corners and weights, and
// field_sample reads them with clamped indices, so positions outside the field see its border
// samples repeated. Interpolation works on any field laid out like the heights. set_terrain_height
// is the one writer of samples here, and marks what must be refreshed around an edit.
int clamp_index(int index, int size) {
    return index < 0 ? 0 : index >= size ? size - 1 : index;
}

// May lie outside the field; field_sample clamps it on reading.
struct sample_ref {
    int column;
    int row;
};

// The triangle of the cell under (x, z): V1 lies in V0's row, V2 in V0's
// column; the point is V0 + p (V1 - V0) + q (V2 - V0). The diagonal
// alternates with the parity of column + row, and a point on it takes the
// first triangle.
struct cell_triangle {
    sample_ref v0, v1, v2;
    float p, q;
};

cell_triangle find_cell_triangle(const terrain& ground, float x, float z) {
    float inverse = 1.0f / ground.spacing;
    float fx = x * inverse;
    float fz = z * inverse;
    float floor_x = std::floor(fx);
    float floor_z = std::floor(fz);
    int i = saturated_floor(floor_x);
    int j = saturated_floor(floor_z);
    float u = fx - floor_x;
    float v = fz - floor_z;
    // Infinite coordinates: the border sample itself.
    if (std::isnan(u)) u = 0.0f;
    if (std::isnan(v)) v = 0.0f;
    // Odd cells split along u + v = 1. With u = 0.75 and v = 0.5 the sum is 1.25, so V0 is the far
    // corner, p = 0.25 and q = 0.5.
    if ((i + j) & 1) {
        if (u + v <= 1.0f) return {{i, j}, {i + 1, j}, {i, j + 1}, u, v};
        return {{i + 1, j + 1}, {i, j + 1}, {i + 1, j}, 1.0f - u, 1.0f - v};
    }
    // Even cells split along u = v, and the first triangle holds the points with v <= u.
    if ((1.0f - u) + v <= 1.0f) return {{i + 1, j}, {i, j}, {i + 1, j + 1}, 1.0f - u, v};
    return {{i, j + 1}, {i + 1, j + 1}, {i, j}, u, 1.0f - v};
}

float field_sample(const terrain& ground, const float* field, sample_ref s) {
    int n = ground.grid_size;
    return field[clamp_index(s.row, n) * n + clamp_index(s.column, n)];
}

// The vector must not have zero length, since the length is divided by unchecked.
void normalise(float (&v)[3]) {
    float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    v[0] /= length;
    v[1] /= length;
    v[2] /= length;
}

void cross(const float (&a)[3], const float (&b)[3], float (&out)[3]) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

}  // namespace

int saturated_floor(float value) {
    // Keeps index sums within int: two saturated indices add up to 2,000,000,000, below
    // 2,147,483,647.
    constexpr float limit = 1.0e9f;
    if (value >= limit) return 1000000000;
    // The negated test also sends NaN to the lower limit, so the cast sees only values in range.
    if (!(value > -limit)) return -1000000000;
    return static_cast<int>(std::floor(value));
}

// No destructor runs and nothing is freed, so storage the record still points to must be released
// beforehand.
void reset_terrain_record(terrain& ground) {
    // Default-initialising in place restores every member initializer and
    // leaves the uninitialised scratch pixels alone.
    ::new (static_cast<void*>(&ground)) terrain;
}

float interpolate_terrain_field(const terrain& ground, const float* field, float x, float z) {
    cell_triangle t = find_cell_triangle(ground, x, z);
    float h0 = field_sample(ground, field, t.v0);
    float h1 = field_sample(ground, field, t.v1);
    float h2 = field_sample(ground, field, t.v2);
    return h0 + t.p * (h1 - h0) + t.q * (h2 - h0);
}

float get_terrain_height(const terrain& ground, float x, float z) {
    return interpolate_terrain_field(ground, ground.heights, x, z);
}

// The normal is not of unit length: its y is the spacing squared.
void get_terrain_face_normal(const terrain& ground, float x, float z, std::span<float, 3> normal) {
    cell_triangle t = find_cell_triangle(ground, x, z);
    // The edges from V0, with the horizontal parts taken from the index
    // steps: exact however far outside the field the cell lies.
    float s = ground.spacing;
    float h0 = field_sample(ground, ground.heights, t.v0);
    auto edge = [&](sample_ref r, float (&out)[3]) {
        out[0] = static_cast<float>(r.column - t.v0.column) * s;
        out[1] = field_sample(ground, ground.heights, r) - h0;
        out[2] = static_cast<float>(r.row - t.v0.row) * s;
    };
    float e1[3], e2[3];
    edge(t.v1, e1);
    edge(t.v2, e2);
    float n[3];
    cross(e1, e2, n);
    // The corner order makes the cross product point down in odd cells and up in even ones; the
    // sign turns it upwards.
    float sign = n[1] < 0.0f ? -1.0f : 1.0f;
    for (int k = 0; k < 3; ++k) normal[k] = sign * n[k];
}

void build_terrain_aligned_matrix(std::span<float, 9> matrix, float x, float z, float heading) {
    if (heading >= 3.25f) {
        for (int k = 0; k < 9; ++k) matrix[k] = (k % 4 == 0) ? 1.0f : 0.0f;
        return;
    }
    double h = heading;
    float forward[3] = {static_cast<float>(std::cos(h)), 0.0f, static_cast<float>(-std::sin(h))};
    float up[3] = {0.0f, 1.0f, 0.0f};
    // A heading of -2 pi or less skips the heights and keeps the statue upright.
    if (heading > -2.0f * std::numbers::pi_v<float>) {
        const terrain& ground = *current_terrain;
        float h00 = get_terrain_height(ground, x, z);
        float h10 = get_terrain_height(ground, x + 1.0f, z);
        float h01 = get_terrain_height(ground, x, z + 1.0f);
        // The step after float rounding, which can differ from 1 at large coordinates.
        float dx = (x + 1.0f) - x;
        float dz = (z + 1.0f) - z;
        // The cross product of the two ground edges. A rise of 1 along x gives (-1, 1, 0) before
        // scaling.
        up[0] = -(h10 - h00) * dz;
        up[1] = dx * dz;
        up[2] = -(h01 - h00) * dx;
        normalise(up);
    }
    float side[3];
    // The level forward is not square to a tilted up, so side is found first and forward rebuilt
    // from up and side. On that slope heading 0 ends with forward (0.71, 0.71, 0), climbing with
    // the ground.
    cross(forward, up, side);
    normalise(side);
    cross(up, side, forward);
    normalise(up);
    for (int row = 0; row < 3; ++row) {
        matrix[row * 3 + 0] = forward[row];
        matrix[row * 3 + 1] = up[row];
        matrix[row * 3 + 2] = side[row];
    }
}

void set_terrain_height(terrain& ground, int column, int row, float value) {
    int n = ground.grid_size;
    // Edits outside the field or under edit_lock are dropped silently.
    if (column < 0 || column >= n || row < 0 || row >= n || ground.edit_lock) return;
    ground.modified_flags = 7;
    // The range only widens; lowering the highest sample leaves max_height as it was.
    if (value > ground.max_height) ground.max_height = value;
    if (value < ground.min_height) ground.min_height = value;
    ground.heights[row * n + column] = value;
    // Marks the sample and its neighbours, up to nine bits and four at a corner, numbered like the
    // heights.
    for (int w = row - 1; w <= row + 1; ++w) {
        if (w < 0 || w >= n) continue;
        for (int c = column - 1; c <= column + 1; ++c) {
            if (c < 0 || c >= n) continue;
            std::size_t k = static_cast<std::size_t>(w) * static_cast<std::size_t>(n) + static_cast<std::size_t>(c);
            set_bitmap_bit(ground.shading_dirty_bits, k);
            if (ground.normal_dirty_bits) set_bitmap_bit(ground.normal_dirty_bits, k);
        }
    }
}
