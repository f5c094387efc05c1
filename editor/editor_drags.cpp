// The object drags, one branch per mode; M is the pointer's map position.
#include "editor/editor_drags.h"

#include "editor/decal_tools.h"
#include "editor/editor_input.h"
#include "editor/editor_state.h"
#include "editor/gradient_actions.h"
#include "editor/gradients.h"
#include "editor/tile_painting.h"
#include "track/billboards.h"
#include "track/decals.h"
#include "track/statues.h"
#include "track/terrain.h"
#include "track/timing_gates.h"
#include "track/track_folder.h"

#include <cmath>

namespace {

// Runs once per tick while the button is held: it reads the pointer's map position and passes it
// to the branch of the current mode, which changes the object named by the shared editor
// selection. The press leaves editor_pick_state behind, and most branches obey it: 1 moves the
// grabbed thing, 2 turns it or moves its far end, and for decals 0 stamps copies along the path.
// Branches that work on a selected object check that selection before they touch a list, so a drag
// with nothing valid selected does nothing.
constexpr int orientation_flow2 = 3;

// Sets the three lowest flag bits. A successful save clears only the bit of value 2.
void mark_modified() { editor_terrain->modified_flags = 7; }

void drag_gradient(const float m[2]) {
    gradient* g = selected_gradient();
    if (!g || (editor_pick_state != 1 && editor_pick_state != 2)) return;
    const bool flat = has_flat_short_profile(*g);
    if (editor_pick_state == 1) {
        if (flat) {
            g->x0 = m[0];
            g->z0 = m[1];
        } else {
            // Both ends shift by the same offset, taken before x0 and z0 change, so length and
            // direction stay as the profile points expect. With start (10,10), end (30,10) and
            // pointer (15,12), the end becomes (35,12).
            const float dx = m[0] - g->x0, dz = m[1] - g->z0;
            g->x0 += dx;
            g->z0 += dz;
            g->x1 += dx;
            g->z1 += dz;
        }
    } else if (flat) {
        g->x1 = m[0];
        g->z1 = m[1];
    } else {
        // A shaped profile keeps its length; on the start itself the end stays.
        const float dx = m[0] - g->x0, dz = m[1] - g->z0;
        const float l = std::hypot(dx, dz);
        if (l > 0 && g->points.count > 0) {
            // The last point's distance is the gradient's length. From start (0,0) with pointer
            // (3,4) and length 20, l is 5 and the end lands on (12,16).
            const float length = g->points[g->points.count - 1].distance;
            g->x1 = g->x0 + dx / l * length;
            g->z1 = g->z0 + dz / l * length;
        }
    }
    mark_modified();
}

void drag_profile_point(const float m[2]) {
    gradient* g = selected_gradient();
    const int p = editor_selected_point;
    if (!g || editor_pick_state != 1 || p < 0 || p >= g->points.count) return;
    mark_modified();
    // The pointer is read as if the profile were drawn from the start: x gives distance, and
    // smaller z gives more height. With z0 50, a pointer at z 40 means height 10.
    float d = m[0] - g->x0, h = g->z0 - m[1];
    const float step = float(panel_granularity.value);
    if (step != 0) {
        // Adding one half before floor rounds to the nearest multiple: step 2 and d 6.9 give 6. A
        // step of 0 means no snapping and must not reach the division.
        d = std::floor(d / step + 0.5f) * step;
        h = std::floor(h / step + 0.5f) * step;
    }
    const int last = g->points.count - 1;
    // The two end points change height only, which keeps the gradient's length fixed. It also
    // guarantees that the branches below have a neighbour on both sides.
    if (p == 0 || p == last) {
        g->points[p].height = h;
    } else if (g->points[p - 1].distance < d && d < g->points[p + 1].distance) {
        g->points[p] = {d, h};
    } else {
        // Dragging a point onto or past a neighbour deletes it. The pick state and selection are
        // cleared too, or the next tick would drag the point that moved into its index.
        g->points.remove_at(p);
        if (p < g->segment_types.count) g->segment_types.remove_at(p);
        editor_pick_state = 0;
        editor_selected_point = -1;
    }
}

void drag_timing_gate(const float m[2]) {
    if (editor_terrain->edit_lock || editor_selected_gate < 0 || editor_selected_gate >= timing_gate_count) return;
    timing_gate& gate = timing_gates[editor_selected_gate];
    if (editor_pick_state == 1) {
        gate.point[0] = m[0];
        gate.point[1] = 0;
        gate.point[2] = m[1];
    } else if (editor_pick_state == 2) {
        // One vector sets both values: a pointer 6 and 8 units away gives direction (6,0,8), not
        // normalised, and radius 10.
        const float dx = m[0] - gate.point[0], dz = m[1] - gate.point[2];
        const float width = std::hypot(dx, dz);
        // On the gate itself there is no direction: the gate keeps its own.
        if (width > 0) {
            gate.direction[0] = dx;
            gate.direction[1] = 0;
            gate.direction[2] = dz;
            gate.radius = width;
        }
    } else {
        return;
    }
    mark_modified();
}

void drag_billboards(const float m[2]) {
    const int s = editor_selected_billboard, p = editor_placed_billboard;
    // A press on an existing billboard leaves the placed index at -1, so copies are laid only
    // after a press that placed one.
    if (s < 0 || s >= billboards.count || p < 0 || p >= billboards.count) return;
    const billboard& placed = billboards[p];
    const float spacing = placed.size * placed.size2 * float(panel_billboard_spacing.value);
    const float dx = m[0] - placed.position[0], dz = m[1] - placed.position[2];
    if (dx * dx + dz * dz < spacing * spacing) return;
    if (find_billboard_near(m[0], m[1], spacing) >= 0) return;
    // The new copy becomes the reference for the next distance test, which spaces the trail
    // evenly.
    editor_placed_billboard = place_billboard_copy(m[0], m[1]);
}

void drag_statue(const float m[2]) {
    if (editor_terrain->edit_lock || editor_selected_statue < 0 || editor_selected_statue >= statues.count) return;
    statue& s = statues[editor_selected_statue];
    if (editor_pick_state == 1) {
        s.position[0] = m[0];
        s.position[1] = 0;
        s.position[2] = m[1];
        reseat_statue(s);
        mark_modified();
        rebuild_statue_grid();
    } else if (editor_pick_state == 2) {
        if (turn_statue_to(s, std::atan2(s.position[0] - m[0], s.position[2] - m[1]))) mark_modified();
    }
}

void drag_tiles(const float m[2]) {
    // The press resets the tick to 0, so the first tick paints at once and then every 32nd does.
    const int c = editor_tick;
    editor_tick = c + 1;
    if (c % 32 != 0) return;
    float from[2] = {m[0], m[1]};
    // A negative x means no lock point. Otherwise the stroke starts at the previous dab, or at the
    // point locked before the press.
    if (editor_lock_point[0] >= 0) from[0] = editor_lock_point[0], from[1] = editor_lock_point[1];
    editor_lock_point[0] = m[0];
    editor_lock_point[1] = m[1];
    paint_tiles(from[0], from[1], m[0], m[1], brush_radius());
}

// Moves or turns the current decal through the grid, the selection following.
template <typename Change>
void change_current_decal(terrain& ground, int c, Change change) {
    // The decal leaves the grid while it still has its old pose and returns with the new one. Both
    // poses are copied so the selection can follow the same change.
    remove_decal_from_grid(ground, c);
    const decal from = ground.decals[c];
    change(ground.decals[c]);
    const decal to = ground.decals[c];
    insert_decal_into_grid(ground, c);
    transform_decal_selection(from, to, 1.0f);
}

void drag_decals(const float m[2]) {
    terrain& ground = *editor_terrain;
    const int c = editor_current_decal;
    if (!ground.decals.data || c < 0 || c >= ground.decals.count) return;
    const decal& d = ground.decals[c];
    if (editor_pick_state == 1) {
        if (std::fabs(d.x - m[0]) < 0.001f && std::fabs(d.z - m[1]) < 0.001f) return;
        change_current_decal(ground, c, [&](decal& moved) {
            moved.x = m[0];
            moved.z = m[1];
        });
    } else if (editor_pick_state == 2) {
        const float a = std::atan2(d.x - m[0], d.z - m[1]);
        if (std::fabs(a - d.angle) < 0.001f) return;
        change_current_decal(ground, c, [&](decal& turned) {
            turned.angle = a;
            // The stored sine and cosine must change together with the angle, as the spacing test
            // below uses them.
            turned.sin_angle = std::sin(a);
            turned.cos_angle = std::cos(a);
        });
    } else if (editor_pick_state == 0) {
        const float spacing = float(panel_decal_spacing.value);
        float distance = std::hypot(m[0] - d.x, m[1] - d.z);
        if (panel_orientation.current == orientation_flow2) {
            // This orientation also measures from a point half a spacing step behind the decal,
            // and the shorter distance counts. Size 4 and spacing 1 put that point 2 units back.
            const float back = d.size * spacing * 0.5f;
            distance = std::fmin(distance, std::hypot(m[0] - (d.x - d.sin_angle * back), m[1] - (d.z - d.cos_angle * back)));
        }
        if (distance > spacing * d.size) stamp_decal(0);
    }
}

}  // namespace

void drag_editor_object() {
    float m[2];
    pointer_map_position(m);
    switch (current_editor_mode) {
    case mode_gradient_placement: drag_gradient(m); break;
    case mode_gradient_edit: drag_profile_point(m); break;
    case mode_timing_gate: drag_timing_gate(m); break;
    case mode_billboards: drag_billboards(m); break;
    case mode_statues: drag_statue(m); break;
    case mode_tilemap_edit: drag_tiles(m); break;
    case mode_decals: drag_decals(m); break;
    default: break;
    }
}
