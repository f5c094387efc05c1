// The course of a default track, from its design to heights and tiles.
#include "tools/track_course.h"

#include "tools/ground_images.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr float shoulder = 22.0f;      // feet over which the course edge meets the ground
constexpr float approach = 40.0f;      // straight run before a feature
constexpr float run_out = 30.0f;       // and after it
constexpr float straight_radius = 180.0f;  // a stretch this straight can take a feature
constexpr float berm_height = 5.0f;    // at the outer edge of the tightest corner

float smoothstep(float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// ---- Rolling ground ----

float ground_height(const course_design& d, double x, double z) {
    double h = d.roll_height * lattice_noise(x / 380.0, z / 380.0, d.seed) +
               0.35 * d.roll_height * lattice_noise(x / 130.0, z / 130.0, d.seed + 1) +
               0.6 * lattice_noise(x / 28.0, z / 28.0, d.seed + 2);
    const double dx = x - d.hill[0], dz = z - d.hill[1], r2 = double(d.hill[2]) * d.hill[2];
    const double q = dx * dx + dz * dz;
    if (q < r2) {
        const double u = 1.0 - q / r2;
        h += d.hill[3] * u * u;
    }
    return float(h + closing_bank_height(d, x, z));
}

// ---- The land that closes the field ----

// The field is closed the way a venue in a quarry or a bowl of hills is: a
// bank rises from a foot well inside the edge, first as a face far too
// steep to ride (a bike that meets it keeps only the part of its speed that
// runs up the face, too little to top it), then as hillside up to a crest,
// and the land stays high from there to the edge, so that whatever way a
// rider leaves the course he stops against the bank. The foot wanders with
// the noise so the rim reads as land, not a wall.
constexpr double bank_foot = 150;     // feet from the field's edge, on average
constexpr double foot_round = 2;      // feet over which the ground turns up into the face
constexpr double face_slope = 3.4;    // rise per foot of the face, where the foot runs straight
constexpr double face_run = 25;       // feet from the foot to the top of the face
constexpr double hill_run = 80;       // and from there to the crest
constexpr double hill_height = 60;    // of the crest above the top of the face
constexpr double corner_round = 160;  // radius of the field's rounded corners
constexpr double bank_face_top = face_slope * (face_run - foot_round / 2);

// How far (x, z) lies beyond the bank's foot, in feet; 0 or less inside.
double into_bank(const course_design& d, double x, double z) {
    const double half = d.spacing * double((2 << d.grid_order)) / 2;
    const double foot = bank_foot + 28 * lattice_noise(x / 170.0, z / 170.0, d.seed + 21) +
                        10 * lattice_noise(x / 55.0, z / 55.0, d.seed + 22);
    const double core = half - foot - corner_round;
    const double qx = std::max(std::fabs(x - half) - core, 0.0), qz = std::max(std::fabs(z - half) - core, 0.0);
    return std::sqrt(qx * qx + qz * qz) - corner_round;
}

}  // namespace

double closing_bank_height(const course_design& d, double x, double z) {
    const double s = into_bank(d, x, z);
    if (s <= 0) return 0;
    if (s < foot_round) return face_slope * s * s / (2 * foot_round);
    const double face = face_slope * (std::min(s, face_run) - foot_round / 2);
    if (s <= face_run) return face;
    const double u = std::min((s - face_run) / hill_run, 1.0);
    return face + hill_height * (1 - (1 - u) * (1 - u)) + 0.1 * std::max(s - face_run - hill_run, 0.0);
}

namespace {

// ---- Centreline ----

struct point2 {
    double x, z;
};

// Centripetal Catmull-Rom through the closed loop of control points, one
// point a foot (the last foot a little longer or shorter, so the loop
// closes).
std::vector<point2> lay_centreline(const std::vector<float>& control, double& length, double& step) {
    const int m = int(control.size() / 2);
    auto p = [&](int i) {
        i = ((i % m) + m) % m;
        return point2{control[2 * i], control[2 * i + 1]};
    };
    auto knot = [](point2 a, point2 b) { return std::sqrt(std::sqrt((b.x - a.x) * (b.x - a.x) + (b.z - a.z) * (b.z - a.z))); };
    auto mix = [](point2 a, point2 b, double ta, double tb, double t) {
        const double wa = (tb - t) / (tb - ta), wb = (t - ta) / (tb - ta);
        return point2{wa * a.x + wb * b.x, wa * a.z + wb * b.z};
    };
    constexpr int dense_per_segment = 256;
    std::vector<point2> dense;
    // The loop starts at the second point: with the first four in a line the
    // start straight leaves it exactly straight.
    for (int i = 1; i <= m; ++i) {
        const point2 p0 = p(i - 1), p1 = p(i), p2 = p(i + 1), p3 = p(i + 2);
        const double t0 = 0, t1 = t0 + knot(p0, p1), t2 = t1 + knot(p1, p2), t3 = t2 + knot(p2, p3);
        for (int k = 0; k < dense_per_segment; ++k) {
            const double t = t1 + (t2 - t1) * k / dense_per_segment;
            const point2 a1 = mix(p0, p1, t0, t1, t), a2 = mix(p1, p2, t1, t2, t), a3 = mix(p2, p3, t2, t3, t);
            const point2 b1 = mix(a1, a2, t0, t2, t), b2 = mix(a2, a3, t1, t3, t);
            dense.push_back(mix(b1, b2, t1, t2, t));
        }
    }
    dense.push_back(dense.front());
    std::vector<double> along(dense.size(), 0.0);
    for (size_t i = 1; i < dense.size(); ++i) {
        const double dx = dense[i].x - dense[i - 1].x, dz = dense[i].z - dense[i - 1].z;
        along[i] = along[i - 1] + std::sqrt(dx * dx + dz * dz);
    }
    length = along.back();
    const int count = int(length + 0.5);
    step = length / count;
    std::vector<point2> line(count);
    size_t j = 0;
    for (int i = 0; i < count; ++i) {
        const double s = i * step;
        while (j + 1 < dense.size() - 1 && along[j + 1] <= s) ++j;
        const double f = (s - along[j]) / (along[j + 1] - along[j]);
        line[i] = {dense[j].x + f * (dense[j + 1].x - dense[j].x), dense[j].z + f * (dense[j + 1].z - dense[j].z)};
    }
    return line;
}

// Circular moving average over 2 r + 1 feet.
std::vector<float> smooth_loop(const std::vector<float>& values, int r) {
    const int n = int(values.size());
    std::vector<float> out(n);
    double sum = 0;
    for (int k = -r; k <= r; ++k) sum += values[loop_index(k, n)];
    for (int i = 0; i < n; ++i) {
        out[i] = float(sum / (2 * r + 1));
        sum += values[(i + r + 1) % n] - values[loop_index(i - r, n)];
    }
    return out;
}

// ---- Features ----

struct face {
    float start, length, from, to;  // a smooth rise (or fall) from one height to another
};

struct bump_run {
    float start, spacing, height;
    int count;
};

// Faces and bumps of one feature starting at s; returns its length.
float shape_feature(const course_feature& f, float s, std::vector<face>& faces, std::vector<bump_run>& bumps) {
    const float h = f.height;
    switch (f.kind) {
        case course_feature_kind::tabletop:
            faces.push_back({s, 3 * h, 0, h});
            faces.push_back({s + 3 * h + 6 * h, 5 * h, h, 0});
            return 14 * h;
        case course_feature_kind::double_jump:
            faces.push_back({s, 3 * h, 0, h});
            faces.push_back({s + 3 * h, 2.5f * h, h, 0});
            faces.push_back({s + 7.5f * h, 2.5f * h, 0, h});
            faces.push_back({s + 10 * h, 5 * h, h, 0});
            return 15 * h;
        case course_feature_kind::step_up:
            faces.push_back({s, 3 * h, 0, h});
            faces.push_back({s + 3 * h + 40, 10 * h, h, 0});
            return 13 * h + 40;
        case course_feature_kind::whoops:
            bumps.push_back({s, 11.0f, h, f.count});
            return 11.0f * f.count;
        case course_feature_kind::rhythm:
            bumps.push_back({s, 16.0f, h, f.count});
            return 16.0f * f.count;
    }
    return 0;
}

// Faces are sorted by start: the last one begun decides the height, and
// between faces its end height holds (a table's top, a step's plateau).
float feature_height(const std::vector<face>& faces, const std::vector<bump_run>& bumps, float s) {
    float h = 0;
    for (const face& f : faces) {
        if (s < f.start) break;
        h = f.from + (f.to - f.from) * smoothstep((s - f.start) / f.length);
    }
    for (const bump_run& b : bumps) {
        const float u = (s - b.start) / b.spacing;
        if (u < 0 || u >= b.count) continue;
        const float t = u - std::floor(u);
        h = std::max(h, b.height * 16 * t * t * (1 - t) * (1 - t));
    }
    return h;
}

// ---- Places near the course ----

void make_grid(course& c) {
    c.grid_cell = 16.0f;
    const float extent = c.design.spacing * float(c.field_size - 1);
    c.grid_cells = int(extent / c.grid_cell) + 1;
    c.grid.assign(size_t(c.grid_cells) * c.grid_cells, {});
    for (int i = 0; i < int(c.line.size()); ++i) {
        const int cx = std::clamp(int(c.line[i].x / c.grid_cell), 0, c.grid_cells - 1);
        const int cz = std::clamp(int(c.line[i].z / c.grid_cell), 0, c.grid_cells - 1);
        c.grid[size_t(cz) * c.grid_cells + cx].push_back(i);
    }
}

// The nearest centreline segment within reach of (x, z), seen from a grid.
course_place locate(const course& c, float x, float z, float reach, int skip_near = -1,
                    int skip_span = 0) {
    course_place best{false, 0, 0, 0};
    float best_d2 = reach * reach;
    const int n = int(c.line.size());
    const float step = c.lap_length / n;
    const int r = int((reach + step) / c.grid_cell) + 1;
    const int cx = int(std::floor(x / c.grid_cell)), cz = int(std::floor(z / c.grid_cell));
    for (int gz = std::max(cz - r, 0); gz <= std::min(cz + r, c.grid_cells - 1); ++gz) {
        for (int gx = std::max(cx - r, 0); gx <= std::min(cx + r, c.grid_cells - 1); ++gx) {
            for (int i : c.grid[size_t(gz) * c.grid_cells + gx]) {
                if (skip_near >= 0) {
                    const int gap = std::abs(i - skip_near);
                    if (std::min(gap, n - gap) <= skip_span) continue;
                }
                const course_point& a = c.line[i];
                const course_point& b = c.line[(i + 1) % n];
                const float sx = b.x - a.x, sz = b.z - a.z;
                const float len2 = sx * sx + sz * sz;
                float t = len2 > 0 ? ((x - a.x) * sx + (z - a.z) * sz) / len2 : 0;
                t = std::clamp(t, 0.0f, 1.0f);
                const float px = a.x + t * sx - x, pz = a.z + t * sz - z;
                const float d2 = px * px + pz * pz;
                if (d2 >= best_d2) continue;
                best_d2 = d2;
                // Left of travel, (dir_z, -dir_x) with y up, is positive.
                const float across = std::sqrt(d2);
                const float side = sx * (z - a.z) - sz * (x - a.x);
                best = {true, i, (i + t) * step, side > 0 ? -across : across};
            }
        }
    }
    return best;
}

}  // namespace

course_place locate_on_course(const course& c, float x, float z, float reach) {
    return locate(c, x, z, reach);
}

float course_surface_height(const course& c, int index, float across) {
    const course_point& p = c.line[index];
    const float half = c.design.width / 2;
    // The outside of a corner lies away from its centre: to the right when
    // the course turns left.
    const float outward = p.curvature > 0 ? -across : across;
    const float q = std::clamp((outward + half) / (2 * half), 0.0f, 1.0f);
    return p.base + p.feature + p.bank * q * q;
}

bool build_course(const course_design& design, course& out) {
    out = course{};
    out.design = design;
    out.field_size = (2 << design.grid_order) + 1;
    double length = 0, step = 1;
    const std::vector<point2> centre = lay_centreline(design.control_points, length, step);
    const int n = int(centre.size());
    out.lap_length = float(length);
    out.line.resize(n);

    // Directions and curvature.
    std::vector<float> curvature(n), ground(n);
    for (int i = 0; i < n; ++i) {
        const point2 a = centre[(i + n - 1) % n], b = centre[(i + 1) % n];
        const double dx = b.x - a.x, dz = b.z - a.z, l = std::sqrt(dx * dx + dz * dz);
        out.line[i].x = float(centre[i].x);
        out.line[i].z = float(centre[i].z);
        out.line[i].dir_x = float(dx / l);
        out.line[i].dir_z = float(dz / l);
        ground[i] = ground_height(design, centre[i].x, centre[i].z);
    }
    for (int i = 0; i < n; ++i) {
        const course_point& a = out.line[(i + n - 1) % n];
        const course_point& b = out.line[(i + 1) % n];
        // Turning left, toward (dir_z, -dir_x) with y up, is positive.
        curvature[i] = float((double(a.dir_z) * b.dir_x - double(a.dir_x) * b.dir_z) / (2 * step));
    }
    curvature = smooth_loop(curvature, 10);

    // The course follows the ground's broad shape but not its small bumps,
    // and the start straight is level.
    std::vector<float> base = smooth_loop(smooth_loop(ground, 70), 35);
    const int straight = int(design.start_straight / step);
    double level = 0;
    for (int i = 0; i <= straight; ++i) level += base[i];
    level /= straight + 1;
    const int ramp = int(40 / step);
    for (int i = -ramp; i <= straight + ramp; ++i) {
        const float w = i < 0 ? smoothstep(1.0f + float(i) / ramp) : i > straight ? smoothstep(1.0f - float(i - straight) / ramp) : 1.0f;
        float& b = base[loop_index(i, n)];
        b = float(b * (1 - w) + level * w);
    }

    // Straights after the start: runs of gentle curvature.
    std::vector<std::pair<float, float>> runs;  // start, end in feet
    {
        int i = straight + int(20 / step);
        while (i < n) {
            while (i < n && std::fabs(curvature[i]) >= 1.0f / straight_radius) ++i;
            const int first = i;
            while (i < n && std::fabs(curvature[i]) < 1.0f / straight_radius) ++i;
            if (i > first) runs.push_back({float(first * step), float(i * step)});
        }
    }
    std::vector<face> faces;
    std::vector<bump_run> bumps;
    float cursor = 0;
    for (const course_feature& f : design.features) {
        bool placed = false;
        for (const auto& [first, last] : runs) {
            std::vector<face> trial_faces;
            std::vector<bump_run> trial_bumps;
            const float s = std::max(first, cursor) + approach;
            const float len = shape_feature(f, s, trial_faces, trial_bumps);
            if (s + len + run_out > last) continue;
            faces.insert(faces.end(), trial_faces.begin(), trial_faces.end());
            bumps.insert(bumps.end(), trial_bumps.begin(), trial_bumps.end());
            out.placed.push_back({f.kind, s, len});
            cursor = s + len + run_out - approach;
            placed = true;
            break;
        }
        if (!placed) {
            std::fprintf(stderr, "Course: no straight left with room for feature %d of height %.1f\n", int(f.kind),
                         f.height);
            return false;
        }
    }
    std::sort(faces.begin(), faces.end(), [](const face& a, const face& b) { return a.start < b.start; });

    for (int i = 0; i < n; ++i) {
        course_point& p = out.line[i];
        p.curvature = curvature[i];
        p.base = base[i];
        p.feature = feature_height(faces, bumps, float(i * step));
        const float k = std::fabs(curvature[i]);
        p.bank = berm_height * smoothstep((k - 1.0f / 200) / (1.0f / 45 - 1.0f / 200));
    }
    for (int i = 0; i < n; ++i) {
        const float ahead = out.line[(i + 1) % n].feature, behind = out.line[(i + n - 1) % n].feature;
        out.line[i].face_slope = float(std::fabs(ahead - behind) / (2 * step));
    }

    // The lowest corner is muddy.
    {
        float lowest = 1e30f;
        int i = 0;
        while (i < n) {
            while (i < n && std::fabs(curvature[i]) < 1.0f / 90) ++i;
            const int first = i;
            double sum = 0;
            while (i < n && std::fabs(curvature[i]) >= 1.0f / 90) sum += base[i++];
            if (i > first && sum / (i - first) < lowest) {
                lowest = float(sum / (i - first));
                out.mud_start = float(first * step) - 10;
                out.mud_length = float((i - first) * step) + 20;
            }
        }
    }

    // Stretches of the course must stay apart, or one would cut into another.
    make_grid(out);
    const float half = design.width / 2;
    const float apart = 2 * (half + shoulder) + 5;
    for (int i = 0; i < n; i += 4) {
        const course_place near = locate(out, out.line[i].x, out.line[i].z, apart, i, int(3 * apart / step));
        if (near.near) {
            std::fprintf(stderr, "Course: the stretches at %.0f ft and %.0f ft are only %.0f ft apart\n", i * step,
                         near.along, std::fabs(near.across));
            return false;
        }
    }

    // Heights: the racing surface, its shoulders, and the ground beyond.
    const int size = out.field_size;
    out.heights.resize(size_t(size) * size);
    const float reach = half + shoulder;
    for (int z = 0; z < size; ++z) {
        for (int x = 0; x < size; ++x) {
            const float wx = x * design.spacing, wz = z * design.spacing;
            const float natural = ground_height(design, wx, wz);
            const course_place at = locate(out, wx, wz, reach);
            float h = natural;
            if (at.near) {
                const int i = at.index, j = (i + 1) % n;
                const float f = float(at.along / step - i);
                const float a = std::clamp(at.across, -half, half);
                const float edge = course_surface_height(out, i, a) * (1 - f) + course_surface_height(out, j, a) * f;
                const float w = smoothstep((std::fabs(at.across) - half) / shoulder);
                h = edge * (1 - w) + natural * w;
            }
            out.heights[size_t(z) * size + x] = h;
        }
    }

    // Tiles, one per 2 x 2 samples.
    const int tiles = (size - 1) / 2;
    out.tile_map.resize(size_t(tiles) * tiles);
    for (int tz = 0; tz < tiles; ++tz) {
        for (int tx = 0; tx < tiles; ++tx) {
            const float wx = (2 * tx + 1) * design.spacing, wz = (2 * tz + 1) * design.spacing;
            const course_place at = locate(out, wx, wz, reach);
            uint8_t tile = lattice_noise(wx / 70.0, wz / 70.0, design.seed + 7) > 0.7 ? tile_sand : tile_grass;
            // The banks are grown over, or in a quarry bare earth up their faces.
            const double bank = closing_bank_height(design, wx, wz);
            if (bank > 0.5) tile = design.earth_faces && bank < bank_face_top ? tile_loam : tile_grass;
            if (at.near && std::fabs(at.across) <= half + 5) {
                const course_point& p = out.line[at.index];
                const float mud = at.along - out.mud_start;
                if (std::fabs(at.across) > half + 0.5f) tile = tile_loam;
                else if (at.along <= design.start_straight + 20 || p.face_slope > 0.2f) tile = tile_hardpack;
                else if (mud >= 0 && mud <= out.mud_length) tile = tile_mud;
                else tile = tile_loam;
            } else if (at.near && std::fabs(at.across) <= half + 12) {
                tile = tile_grass;
            }
            out.tile_map[size_t(tz) * tiles + tx] = tile;
        }
    }
    return true;
}

const course_design& hollowmere_design() {
    static const course_design design = [] {
        course_design d;
        d.grid_order = 9;
        d.spacing = 1.25f;
        const float raw[] = {300, 200, 410, 200, 520, 200, 700, 200, 900, 230, 1040, 330, 1060, 480, 960, 560,
                             780, 520, 620, 470, 520, 540, 560, 680, 720, 720, 900, 700, 1060, 760, 1110, 900,
                             1020, 1040, 820, 1080, 620, 1060, 440, 1000, 330, 860, 380, 700, 260, 560, 150, 420,
                             170, 270};
        for (size_t i = 0; i < std::size(raw); i += 2) {
            d.control_points.push_back(640 + 0.8f * (raw[i] - 640));
            d.control_points.push_back(640 + 0.8f * (raw[i + 1] - 640));
        }
        d.width = 25;
        d.start_straight = 175;
        d.features = {
            {course_feature_kind::tabletop, 5.0f, 1},   {course_feature_kind::whoops, 1.6f, 9},
            {course_feature_kind::double_jump, 4.5f, 1}, {course_feature_kind::rhythm, 3.0f, 6},
            {course_feature_kind::step_up, 4.0f, 1},     {course_feature_kind::tabletop, 4.0f, 1},
        };
        d.seed = 20261219;
        d.roll_height = 12;
        d.hill[0] = 900, d.hill[1] = 900, d.hill[2] = 260, d.hill[3] = 22;
        return d;
    }();
    return design;
}

const course_design& quarry_design() {
    static const course_design design = [] {
        course_design d;
        d.grid_order = 9;
        d.spacing = 1.25f;
        const float raw[] = {200, 200, 200, 320, 200, 440, 200, 640, 250, 830, 340, 980, 520, 1080, 700, 1020,
                             760, 860, 660, 720, 520, 640, 470, 480, 560, 380, 760, 400, 900, 520, 1000, 700,
                             1060, 900, 1130, 1090, 1210, 920, 1220, 700, 1150, 420, 980, 240, 760, 160,
                             500, 150, 330, 160};
        for (size_t i = 0; i < std::size(raw); i += 2) {
            d.control_points.push_back(640 + 0.7f * (raw[i] - 640));
            d.control_points.push_back(640 + 0.7f * (raw[i + 1] - 640));
        }
        d.width = 24;
        d.start_straight = 190;
        d.features = {
            {course_feature_kind::double_jump, 4.0f, 1}, {course_feature_kind::rhythm, 2.8f, 7},
            {course_feature_kind::tabletop, 5.5f, 1},    {course_feature_kind::whoops, 1.5f, 10},
            {course_feature_kind::step_up, 4.5f, 1},
        };
        d.seed = 19800;
        d.roll_height = 9;
        d.hill[0] = 620, d.hill[1] = 560, d.hill[2] = 300, d.hill[3] = -28;
        d.earth_faces = true;
        return d;
    }();
    return design;
}
