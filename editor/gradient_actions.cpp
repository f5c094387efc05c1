// The panel's gradient actions.
#include "editor/gradient_actions.h"

#include "editor/backup_levels.h"
#include "editor/editor_state.h"
#include "editor/gradients.h"
#include "track/statues.h"
#include "track/terrain.h"
#include "track/track_folder.h"

#include <cmath>
#include <numbers>

namespace {

// Runs the panel's actions on the selected gradient: rebuilding its profile from the terrain,
// copying it, and moving the selected statue onto it. A rebuild samples heights at the terrain's
// spacing, merges straight stretches into Line segments and then thins out the curve points.
// Points and segment types are parallel lists, and edits must keep them in step. A statue whose
// heading is at or above this first constant is never turned.
constexpr float camera_facing_heading = 3.25f;
constexpr double level_heading = -6.283185307179586;  // -2 pi: at or below, a level statue

void remove_profile_point(gradient& g, int i) {
    g.points.remove_at(i);
    if (i < g.segment_types.count) g.segment_types.remove_at(i);
}

// Adds both entries or neither: if the type cannot be stored, the point is taken back.
void append_profile_point(gradient& g, float distance, float height) {
    if (!g.points.append({distance, height})) return;
    if (!g.segment_types.append(segment_line)) g.points.remove_last();
}

float profile_slope(const gradient& g, int a, int b) {
    return (g.points[b].height - g.points[a].height) / (g.points[b].distance - g.points[a].distance);
}

// Straight runs longer than thr become single Line segments.
void merge_straight_runs(gradient& g, float spacing) {
    const double thr = double(spacing) * 2.828427124746190;
    int e = g.points.count - 1;
    while (e > 1) {
        // Extends the run backward from e while the next slope matches. When it stops, the run
        // starts at s + 1: with e = 5 and s = 1 it is points 2 to 5, with 3 and 4 inside.
        int s = e - 2;
        while (s >= 0 && std::fabs(profile_slope(g, s, s + 1) - profile_slope(g, s + 1, e)) < 0.0001220703125f) s -= 1;
        const int inner = e - s - 2;
        if (inner > 0 && double(g.points[e].distance) - g.points[s + 1].distance >= thr) {
            // Removing from the top down keeps the lower indices valid. The run's start then
            // becomes the next end, so e always falls.
            for (int k = e - 1; k >= s + 2; --k) remove_profile_point(g, k);
            g.segment_types[s + 1] = segment_line;
            e = s + 1;
        } else {
            e -= 1;
        }
    }
}

// Curve points closer than the growing tolerance to their neighbours' chord go.
void drop_flat_curve_points(gradient& g) {
    float tolerance = 0.0078125f;
    // Six sweeps double the tolerance from 0.0078125 to 0.25, so the flattest points go first. The
    // end points and those touching a Line segment stay.
    for (int sweep = 0; sweep < 6; ++sweep, tolerance *= 2)
        for (int k = g.points.count - 2; k >= 1; --k) {
            if (g.segment_types[k - 1] == segment_line || g.segment_types[k] == segment_line) continue;
            const profile_point& a = g.points[k - 1];
            const profile_point& p = g.points[k];
            const profile_point& b = g.points[k + 1];
            const float line = a.height + (p.distance - a.distance) / (b.distance - a.distance) * (b.height - a.height);
            if (std::fabs(p.height - line) < tolerance) remove_profile_point(g, k);
        }
}

}  // namespace

bool turn_statue_to(statue& s, float theta) {
    if (s.angle >= camera_facing_heading) return false;
    // Wraps theta into -pi to pi: 4 becomes about -2.283. A level statue then gets 4 pi
    // subtracted, which keeps it below level_heading and so still level.
    const float u = (theta + std::numbers::pi_v<float>) * float(0.5 * std::numbers::inv_pi);
    const float a = (u - std::floor(u)) * 6.2831855f - 3.1415927f;
    s.angle = double(s.angle) <= level_heading ? float(double(a) - 12.566370614359172) : a;
    reseat_statue(s);
    return true;
}

void set_gradient_from_terrain() {
    const terrain& ground = *editor_terrain;
    editor_terrain->modified_flags = 7;
    gradient* g = selected_gradient();
    if (!g) return;
    const float dx = g->x1 - g->x0, dz = g->z1 - g->z0;
    const float length = std::hypot(dx, dz);
    // Without length there is nothing to sample along; the profile stays.
    if (length == 0) return;
    g->points.count = 0;
    g->segment_types.count = 0;
    const int level = ground.grid_order;
    auto height_at = [&](float t) {
        return get_level_height_at_point(ground, level, g->x0 + dx * t / length, g->z0 + dz * t / length);
    };
    // The end is left out here and added exactly afterwards: length 10 with spacing 4 samples 0,
    // 4, 8 and 10.
    for (float t = 0; t < length; t += ground.spacing) append_profile_point(*g, t, height_at(t));
    append_profile_point(*g, length, get_level_height_at_point(ground, level, g->x1, g->z1));
    for (unsigned char& type : g->segment_types) type = segment_curve;
    // Merging has to come first, because the thinning uses the Line marks to leave straight
    // stretches alone.
    merge_straight_runs(*g, ground.spacing);
    drop_flat_curve_points(*g);
    // The old index referred to the replaced points.
    editor_selected_point = -1;
}

void copy_gradient() {
    if (!selected_gradient()) {
        editor_message = "No gradient selected";
        return;
    }
    // create_gradient moves the selection to the new gradient, so the source index is saved first;
    // an unchanged selection below means none was made.
    const int from = editor_selected_gradient;
    create_gradient();
    // The list may have moved while growing: reach both through it.
    gradient* copy = selected_gradient();
    if (editor_selected_gradient == from || !copy) return;
    const gradient& a = editor_gradients[from];
    const float dx = a.x1 - a.x0, dz = a.z1 - a.z0;
    const float length = std::hypot(dx, dz);
    // A gradient without length has no side: its copy goes as one along +x would.
    const float ox = length > 0 ? dz * 10 / length : 0, oz = length > 0 ? -dx * 10 / length : -10;
    copy->x0 = a.x0 + ox;
    copy->z0 = a.z0 + oz;
    copy->x1 = a.x1 + ox;
    copy->z1 = a.z1 + oz;
    copy->points.count = 0;
    copy->segment_types.count = 0;
    for (int i = 0; i < a.points.count; ++i) {
        if (!copy->points.append(a.points[i])) break;
        const unsigned char type = i < a.segment_types.count ? a.segment_types[i] : segment_line;
        if (!copy->segment_types.append(type)) {
            copy->points.remove_last();
            break;
        }
    }
}

// The statue goes to the nearer of two targets: the line through the axis, unbounded at both ends,
// or the circle of the closest profile distance. For axis (10, 0), statue offset (6, 2) and a
// point at 8, the line is 2 away and the circle 1.68, so it moves to (7.59, 2.53).
void snap_statue_to_gradient() {
    if (editor_terrain->edit_lock) return;
    const gradient* g = selected_gradient();
    if (!g || editor_selected_statue < 0 || editor_selected_statue >= statues.count) return;
    statue& s = statues[editor_selected_statue];
    const float dx = s.position[0] - g->x0, dz = s.position[2] - g->z0;
    const float dist = std::hypot(dx, dz);
    // The start, at distance 0, is the first candidate.
    float best = 0, diff = -dist;
    for (const profile_point& p : g->points)
        if (std::fabs(p.distance - dist) < std::fabs(diff)) {
            best = p.distance;
            diff = p.distance - dist;
        }
    const float ax = g->x1 - g->x0, az = g->z1 - g->z0;
    const float aa = ax * ax + az * az;
    // A gradient without length has no axis to snap onto.
    const float t = aa > 0 ? (dx * ax + dz * az) / aa : 0;
    const float qx = ax * t, qz = az * t;
    const float perp = aa > 0 ? std::hypot(qx - dx, qz - dz) : INFINITY;
    float x, z, vx, vz;
    if (perp < std::fabs(diff)) {
        x = g->x0 + qx;
        z = g->z0 + qz;
        vx = -qx;
        vz = -qz;
    } else {
        // On the start itself there is no line to slide along: stay.
        if (dist == 0) return;
        x = g->x0 + dx * best / dist;
        z = g->z0 + dz * best / dist;
        vx = -dz;
        vz = dx;
    }
    turn_statue_to(s, std::atan2(vx, vz));
    s.position[0] = x;
    s.position[1] = 0;
    s.position[2] = z;
    // Needed again: turn_statue_to used the old position, or did nothing for a statue it refuses
    // to turn.
    reseat_statue(s);
    editor_terrain->modified_flags = 7;
}
