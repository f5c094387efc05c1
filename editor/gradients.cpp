// Gradients and height profiles: the profile's pieces, the values the
// gradient brushes aim at, and the presses of the gradient and gate modes.
#include "editor/gradients.h"

#include "editor/editor_state.h"
#include "game/frame_loop.h"
#include "track/terrain.h"
#include "track/timing_gates.h"

#include <cmath>

namespace {

// The chord's slope from point a to point b; 0 across no distance.
float chord_slope(const gradient& g, int a, int b) {
    // The two indexes must be valid, as nothing checks them here. Two points at the same distance
    // give slope 0 instead of a division by zero.
    const profile_point& p = g.points[a];
    const profile_point& q = g.points[b];
    const float run = q.distance - p.distance;
    return run != 0 ? (q.height - p.height) / run : 0.0f;
}

// Entry i of segment_types describes the piece from point i to i + 1. An index outside the list,
// such as the -1 that stands before the first point, counts as a line.
bool is_curve(const gradient& g, int i) { return i >= 0 && i < g.segment_types.count && g.segment_types[i] == segment_curve; }

// Callers compare this with a squared radius, which spares the square root.
float squared_distance(float ax, float az, float bx, float bz) {
    const float dx = ax - bx, dz = az - bz;
    return dx * dx + dz * dz;
}

}  // namespace

gradient* selected_gradient() {
    const int i = editor_selected_gradient;
    return i >= 0 && i < editor_gradients.count ? &editor_gradients[i] : nullptr;
}

bool has_flat_short_profile(const gradient& g) {
    // An empty profile and a single point at height 0 pass as well.
    if (g.points.count > 2) return false;
    for (const profile_point& p : g.points)
        if (p.height != 0) return false;
    return true;
}

// The end points take the slope of their only piece. Between two curves the slope is the mean of
// both chords, so chords of 0.2 and 0.6 give 0.4. Next to a straight piece its slope is taken
// unchanged, so that a curve joins the line without a kink.
float get_profile_slope(int i) {
    const gradient* g = selected_gradient();
    if (!g || g->points.count < 2) return 0;
    const int n = g->points.count;
    if (i < 1) return chord_slope(*g, 0, 1);
    if (i >= n - 1) return chord_slope(*g, n - 2, n - 1);
    const float back = chord_slope(*g, i - 1, i), forward = chord_slope(*g, i, i + 1);
    if (!is_curve(*g, i - 1)) return back;
    if (!is_curve(*g, i)) return forward;
    return (back + forward) / 2;
}

// A cubic Hermite piece, whatever type the segment has; get_profile_value decides when to use it.
// At t = 0 it gives h0 and at t = 1 it gives h1.
float eval_profile_segment(int i, float t) {
    const gradient* g = selected_gradient();
    if (!g || g->points.count == 0 || i < 0) return 0;
    const int n = g->points.count;
    if (i >= n - 1) return g->points[n - 1].height;
    const profile_point& p = g->points[i];
    const profile_point& q = g->points[i + 1];
    const float run = q.distance - p.distance;
    // Slopes are per unit of distance while t runs from 0 to 1, so they are scaled by the length
    // of the piece. With both slopes 0 and heights 0 and 4, t = 0.5 gives 3 - 1 = 2.
    const float m0 = get_profile_slope(i) * run;
    const float m1 = get_profile_slope(i + 1) * run;
    const float h0 = p.height, h1 = q.height;
    return h0 + m0 * t + (3 * (h1 - h0) - 2 * m0 - m1) * t * t + (2 * (h0 - h1) + m0 + m1) * t * t * t;
}

// Outside the profile the nearest end's height holds. With points (0, 0) and (50, 10) on a line, x
// = 20 gives t = 0.4 and height 4.
float get_profile_value(float x) {
    const gradient* g = selected_gradient();
    if (!g || g->points.count == 0) return 0;
    const int n = g->points.count;
    if (x < g->points[0].distance) return g->points[0].height;
    for (int i = 0; i + 1 < n; ++i) {
        const profile_point& p = g->points[i];
        const profile_point& q = g->points[i + 1];
        // Pieces are half open, so a shared point belongs to the later piece. A piece whose points
        // have the same distance is skipped, which keeps the division below from meeting zero.
        if (!(p.distance <= x && x < q.distance)) continue;
        const double t = (double(x) - p.distance) / (double(q.distance) - p.distance);
        if (is_curve(*g, i)) return eval_profile_segment(i, float(t));
        return float(p.height + t * (double(q.height) - p.height));
    }
    return g->points[n - 1].height;
}

float get_linear_gradient_value(float x, float z) {
    const gradient* g = selected_gradient();
    if (!g || g->points.count == 0) return 0;
    const float ax = g->x1 - g->x0, az = g->z1 - g->z0;
    const float length = std::hypot(ax, az);
    // A gradient without length has no axis: every point sits at its start.
    if (length == 0) return get_profile_value(0);
    // Projects the ground point onto the unit axis; its offset across the axis has no effect. For
    // an axis from (0, 0) to (30, 40), the point (30, 0) lies at distance 30 * 0.6 = 18.
    return get_profile_value((x - g->x0) * (ax / length) + (z - g->z0) * (az / length));
}

// Ahead of the start the distance is measured from the start point, behind it from the axis line.
// With the axis along +x from the origin, (3, 4) gives 5 and (-3, 4) gives 4. Both rules agree
// where they meet, so the ground gets no step there.
float get_radial_gradient_value(float x, float z) {
    const gradient* g = selected_gradient();
    if (!g || g->points.count == 0) return 0;
    const float px = x - g->x0, pz = z - g->z0;
    const float ax = g->x1 - g->x0, az = g->z1 - g->z0;
    float distance;
    if (px * ax + pz * az >= 0) {
        distance = std::hypot(px, pz);
    } else {
        // The length can't be 0 here: without an axis the product above is 0 and takes the other
        // branch.
        const float length = std::hypot(ax, az);
        const float ux = ax / length, uz = az / length;
        const float along = px * ux + pz * uz;
        distance = std::hypot(px - ux * along, pz - uz * along);
    }
    return get_profile_value(distance);
}

// Either end of a gradient can be hit. The loop doesn't stop at a hit, so the last match in the
// list wins; a press on nothing keeps the selection.
void pick_gradient() {
    float m[2];
    pointer_map_position(m);
    const float r = pick_radius();
    for (int i = 0; i < editor_gradients.count; ++i) {
        const gradient& g = editor_gradients[i];
        if (std::hypot(m[0] - g.x0, m[1] - g.z0) <= r || std::hypot(m[0] - g.x1, m[1] - g.z1) <= r) {
            editor_selected_gradient = i;
            // The point index referred to the profile of the gradient selected before.
            editor_selected_point = -1;
        }
    }
}

void reset_gradient_profile() {
    if (editor_terrain) editor_terrain->modified_flags = 7;
    gradient* g = selected_gradient();
    if (!g) return;
    g->points.count = 0;
    g->segment_types.count = 0;
    const float length = std::hypot(g->x1 - g->x0, g->z1 - g->z0);
    g->points.append({0, 0});
    // There is one type per point, so the last point has one too although no piece follows it.
    // edit_profile_point keeps the two lists in step.
    g->segment_types.append(segment_line);
    g->points.append({length, 0});
    g->segment_types.append(segment_line);
    editor_selected_point = -1;
}

// The new gradient starts at the map position of the window's centre and runs 50 units along +x.
void create_gradient() {
    const float centre[2] = {float(window_width / 2), float(window_height / 2)};
    float c[2];
    convert_screen_to_map(c, centre);
    gradient g = {c[0], c[1], c[0] + 50, c[1], {}, {}};
    g.points.init();
    g.segment_types.init();
    if (!editor_gradients.append(g)) {
        // When the list doesn't take the record, its arrays have to be released here.
        g.points.release();
        g.segment_types.release();
        return;
    }
    editor_selected_gradient = editor_gradients.count - 1;
    // Works on the selected gradient, so the selection must be set first. It fills in the flat
    // profile from 0 to 50.
    reset_gradient_profile();
}

// The profile is laid out on the map from the gradient's start, with distance along +x and height
// towards lower z, whatever way the gradient itself points. With the start at (100, 200), a point
// at distance 20 and height 5 sits at (120, 195).
void edit_profile_point() {
    gradient* g = selected_gradient();
    if (!g) return;
    float m[2];
    pointer_map_position(m);
    const float r = pick_radius();
    const int n = g->points.count;
    for (int i = 0; i < n; ++i) {
        const profile_point& p = g->points[i];
        if (std::hypot(m[0] - (g->x0 + p.distance), m[1] - (g->z0 - p.height)) <= r) {
            editor_selected_point = i;
            panel_segment_type.current = is_curve(*g, i) ? segment_curve : segment_line;
            editor_pick_state = 1;
            return;
        }
    }
    editor_pick_state = 0;
    for (int i = 1; i < n; ++i) {
        // Strict bounds keep the distances in rising order and add no point outside the profile.
        // Only the pointer's x is tested, so the piece bends to the pointer however far above or
        // below it the press is.
        if (!(g->x0 + g->points[i - 1].distance < m[0] && m[0] < g->x0 + g->points[i].distance)) continue;
        // The new point takes the type of the piece it splits, so both halves keep that type.
        const unsigned char type = i - 1 < g->segment_types.count ? g->segment_types[i - 1] : segment_line;
        if (!g->points.insert_at(i, {m[0] - g->x0, g->z0 - m[1]})) return;
        if (i > g->segment_types.count || !g->segment_types.insert_at(i, type)) {
            // Undoes the point when its type can't be added, so that the lists don't fall out of
            // step.
            g->points.remove_at(i);
            return;
        }
        editor_selected_point = i;
        panel_segment_type.current = type;
        editor_pick_state = 1;
        return;
    }
}

// Pick state 1 stands for the gate's point, 2 for the handle at its radius, and 0 for a selection
// without either. A gate's point and handle are both tested before the next gate, so an earlier
// handle wins over a later point.
void pick_timing_gate() {
    float m[2];
    pointer_map_position(m);
    const float r = pick_radius(), r2 = r * r;
    for (int i = 0; i < timing_gate_count; ++i) {
        const timing_gate& gate = timing_gates[i];
        const float px = gate.point[0], pz = gate.point[2];
        if (squared_distance(m[0], m[1], px, pz) < r2) {
            editor_selected_gate = i;
            editor_pick_state = 1;
            return;
        }
        const float length = std::hypot(gate.direction[0], gate.direction[2]);
        // A gate without a horizontal direction has its handle on its own point.
        const float hx = length > 0 ? px + gate.direction[0] / length * gate.radius : px;
        const float hz = length > 0 ? pz + gate.direction[2] / length * gate.radius : pz;
        if (squared_distance(m[0], m[1], hx, hz) < r2) {
            editor_selected_gate = i;
            editor_pick_state = 2;
            return;
        }
    }
    // Reached only when no point or handle was hit. The half disc on the side the direction points
    // to selects the gate; only the sign of the product counts, so the direction needn't have unit
    // length.
    for (int j = 0; j < timing_gate_count; ++j) {
        const timing_gate& gate = timing_gates[j];
        const float dx = m[0] - gate.point[0], dz = m[1] - gate.point[2];
        if (std::hypot(dx, dz) < gate.radius && dx * gate.direction[0] + dz * gate.direction[2] > 0) {
            editor_selected_gate = j;
            editor_pick_state = 0;
            return;
        }
    }
    editor_selected_gate = -1;
    editor_pick_state = 0;
}
