// The decal tools of the editor's Decals mode.
#include "editor/decal_tools.h"

#include "editor/editor_state.h"
#include "track/decals.h"
#include "track/terrain.h"

#include <cmath>
#include <cstdlib>
#include <numbers>

namespace {

constexpr float two_pi = 2 * std::numbers::pi_v<float>;
constexpr float pi = std::numbers::pi_v<float>;

// Null without a terrain or while its decal array has no storage; the tools then return without
// doing anything.
dyn_array<decal>* decal_list() {
    if (!editor_terrain || !editor_terrain->decals.data) return nullptr;
    return &editor_terrain->decals;
}

// Only the picture counts here; size, place and heading may differ.
bool alike(const decal& a, const decal& b) { return a.pixels == b.pixels && a.texture == b.texture; }

// The sine and cosine are stored beside the angle and read directly by the handle and stamp code,
// so a heading must be changed through here to keep the three in step.
void set_heading(decal& d, float angle) {
    d.angle = angle;
    d.sin_angle = std::sin(angle);
    d.cos_angle = std::cos(angle);
}

float random_heading() { return static_cast<float>(std::rand()) * (1.0f / 32767) * two_pi - pi; }

float squared_distance(const float m[2], float x, float z) {
    const float dx = m[0] - x;
    const float dz = m[1] - z;
    return dx * dx + dz * dz;
}

// The handle sits 4 * scale behind the decal, against its heading: at heading 0 that is (x, z - 4
// * scale).
float squared_handle_distance(const decal& d, const float m[2], float scale) {
    return squared_distance(m, d.x - d.sin_angle * 4 * scale, d.z - d.cos_angle * 4 * scale);
}

// What the press, the group toggling and the delete may see: with Hide
// different set, only pictures alike the current decal (none without one).
struct decal_filter {
    bool hide = false;
    bool have = false;
    decal reference{};

    bool passes(const decal& d) const { return !hide || (have && alike(d, reference)); }
};

// The reference is a copy, so the filter keeps working after the current decal has moved in the
// list or been deleted.
decal_filter current_filter(const dyn_array<decal>& list) {
    decal_filter f;
    f.hide = panel_hide_different.current == 1;
    if (editor_current_decal >= 0 && editor_current_decal < list.count) {
        f.have = true;
        f.reference = list[editor_current_decal];
    }
    return f;
}

void remove_first_from_selection(int index) {
    for (int k = 0; k < editor_decal_selection.count; ++k) {
        if (editor_decal_selection[k] == index) {
            editor_decal_selection.remove_at(k);
            return;
        }
    }
}

bool in_selection(int index) {
    for (int k : editor_decal_selection)
        if (k == index) return true;
    return false;
}

// Stores the copy at h; the current decal, the group and the grid follow the
// indices that moved up even when the array could not grow.
void insert_decal_copy(terrain& ground, int h, const decal& copy) {
    // The copy must not refer to an element of this same array, because the insertion can move the
    // elements; callers pass a local decal.
    ground.decals.insert_at(h, copy);
    if (editor_current_decal >= h) editor_current_decal += 1;
    for (int& k : editor_decal_selection)
        if (k >= h) k += 1;
    // The old indices in the grid move up first; the new decal is entered afterwards, so that its
    // own index h is not shifted with them.
    renumber_decal_grid(ground, h, +1);
    insert_decal_into_grid(ground, h);
}

}  // namespace

// Where a copy of decal n goes in the list: at the start, after or before the run of like pictures
// around n, or at the end. For pictures A B B B C and n = 2, case 2 gives 4 and case 1 gives 1. A
// terrain must be loaded, and n must be a valid index for cases 1 and 2.
int get_decal_insert_index(int n) {
    const dyn_array<decal>& list = editor_terrain->decals;
    switch (panel_level.current) {
    case 3: return 0;
    case 2: {
        int j = n + 1;
        while (j < list.count && alike(list[j], list[n])) ++j;
        return j;
    }
    case 1: {
        int j = n;
        while (j > 0 && alike(list[j - 1], list[n])) --j;
        return j;
    }
    default: return list.count;
    }
}

void press_decal_tool() {
    editor_pick_state = 0;
    dyn_array<decal>* list = decal_list();
    if (!list) return;
    float m[2];
    pointer_map_position(m);
    const float r = pick_radius();
    const float s = handle_scale();
    const decal_filter filter = current_filter(*list);
    // The first pass tests centres and the second handles, so a centre within reach wins over any
    // handle. Within a pass the lowest index wins, and the pass number becomes the pick state.
    for (int pass = 1; pass <= 2; ++pass) {
        for (int i = 0; i < list->count; ++i) {
            const decal& d = (*list)[i];
            if (!filter.passes(d)) continue;
            const float d2 = pass == 1 ? squared_distance(m, d.x, d.z) : squared_handle_distance(d, m, s);
            if (d2 < r * r) {
                // Pressing the current decal again keeps the group, so that both can be handled
                // together; pressing another one drops it.
                if (i != editor_current_decal) editor_decal_selection.count = 0;
                editor_pick_state = pass;
                editor_current_decal = i;
                return;
            }
        }
    }
    editor_pick_state = 0;
    stamp_decal(0);
}

// Copies the current decal and its group. The copy goes to the pointer, or, when spaced is not 0,
// one step from the current decal towards the pointer. The copies become the current decal and the
// group, while the originals stay where they are.
void stamp_decal(int spaced) {
    dyn_array<decal>* list = decal_list();
    if (!list) return;
    const int c = editor_current_decal;
    if (c < 0 || c >= list->count) return;
    terrain& ground = *editor_terrain;
    float m[2];
    pointer_map_position(m);
    // Held by value: the list changes below, and the old placement is still needed as the pivot
    // for the group.
    const decal before = (*list)[c];
    decal next = before;
    if (spaced) {
        const float dx = m[0] - before.x, dz = m[1] - before.z;
        const float length = std::sqrt(dx * dx + dz * dz);
        const float step = panel_decal_spacing.value * before.size;
        // With the pointer exactly on the decal there is no direction to step in, and the copy
        // keeps its place.
        if (length > 0) {
            next.x = before.x + dx / length * step;
            next.z = before.z + dz / length * step;
        }
    } else {
        next.x = m[0];
        next.z = m[1];
    }
    switch (panel_orientation.current) {
    case 1: set_heading(next, random_heading()); break;
    // The heading points from the pointer back to the old decal, so the copy's handle side faces
    // the pointer.
    case 2: set_heading(next, std::atan2(before.x - m[0], before.z - m[1])); break;
    case 3: {
        const float length = before.size * panel_decal_spacing.value;
        // (bx, bz) is the rear end of the old decal, half a length behind its centre. For a decal
        // at (0, 0) with heading 0 and length 10 it is (0, -5). With the pointer at (0, -20), a
        // spaced copy is centred at (0, -10), its front on that end; otherwise the centre is (0,
        // -15), its rear on the pointer.
        const float bx = before.x - before.sin_angle * length / 2;
        const float bz = before.z - before.cos_angle * length / 2;
        set_heading(next, std::atan2(bx - m[0], bz - m[1]));
        if (spaced) {
            next.x = bx - next.sin_angle * length / 2;
            next.z = bz - next.cos_angle * length / 2;
        } else {
            next.x = m[0] + next.sin_angle * length / 2;
            next.z = m[1] + next.cos_angle * length / 2;
        }
        break;
    }
    case 4: {
        float normal[3];
        get_terrain_face_normal(ground, next.x, next.z, normal);
        const float length = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
        const float nx = length > 0 ? normal[0] / length : 0;
        const float nz = length > 0 ? normal[2] / length : 0;
        // The limit is 1/32 squared: a unit normal leaning less than that sideways has no usable
        // direction, so the heading is random. A normal of zero length ends up here too.
        set_heading(next, nx * nx + nz * nz >= 0.0009765625f ? std::atan2(nx, nz) : random_heading());
        break;
    }
    default: break;
    }
    const int h = get_decal_insert_index(c);
    insert_decal_copy(ground, h, next);
    // The insertion may have pushed the old current index up, so the new decal is made current
    // only now.
    editor_current_decal = h;
    for (int k = 0; k < editor_decal_selection.count; ++k) {
        const int source = editor_decal_selection[k];
        if (source < 0 || source >= list->count) continue;
        // Copied out before the insertion shifts the list. The insertion also adjusts the other
        // group entries, after which entry k is pointed at the copy instead of its source.
        const decal copy = (*list)[source];
        const int at = get_decal_insert_index(source);
        insert_decal_copy(ground, at, copy);
        editor_decal_selection[k] = at;
    }
    // Called for an empty group as well, since this is where the stamp sets modified_flags.
    transform_decal_selection(before, next, 1.0f);
}

// Carries the group along as if fixed to a decal that goes from one placement to the other.
// Offsets are turned and multiplied by scale, but the decals' sizes stay. Both placements are read
// throughout the loop, so they must not be list elements that it changes.
void transform_decal_selection(const decal& from, const decal& to, float scale) {
    dyn_array<decal>* list = decal_list();
    if (!list) return;
    terrain& ground = *editor_terrain;
    ground.modified_flags = 7;
    const float turn = to.angle - from.angle;
    const float cs = scale * std::cos(turn);
    const float sn = scale * std::sin(turn);
    for (int index : editor_decal_selection) {
        if (index < 0 || index >= list->count) continue;
        // The decal leaves the grid while it still has its old position and is entered again once
        // the new one is complete.
        remove_decal_from_grid(ground, index);
        decal& d = (*list)[index];
        const float rx = d.x - from.x, rz = d.z - from.z;
        float angle = to.angle + (d.angle - from.angle);
        d.x = to.x + (rx * cs + rz * sn);
        d.z = to.z + (-rx * sn + rz * cs);
        if (angle < -pi || angle > pi) {
            // Brings the angle back into -pi to pi: 1.5 pi gives 1.25 turns, whose fraction 0.25
            // becomes -0.5 pi.
            const float turns = (angle + pi) * (1 / two_pi);
            angle = (turns - std::floor(turns)) * two_pi - pi;
        }
        set_heading(d, angle);
        insert_decal_into_grid(ground, index);
    }
}

void pick_decal(int toggle, float radius) {
    dyn_array<decal>* list = decal_list();
    if (!list) return;
    float m[2];
    pointer_map_position(m);
    // The given radius can only widen the usual reach, so 0 still picks.
    const float reach = std::fmax(pick_radius(), radius);
    const float s = handle_scale();
    const decal_filter filter = current_filter(*list);
    for (int i = 0; i < list->count; ++i) {
        const decal& d = (*list)[i];
        // The current decal is left out because it is the pivot, not a member of the group.
        if (i == editor_current_decal || !filter.passes(d)) continue;
        if (squared_distance(m, d.x, d.z) >= reach * reach && squared_handle_distance(d, m, s) >= reach * reach) continue;
        if (!in_selection(i))
            editor_decal_selection.append(i);
        else if (toggle)
            remove_first_from_selection(i);
    }
}

void delete_decals_at_pointer(float radius) {
    dyn_array<decal>* list = decal_list();
    if (!list) return;
    terrain& ground = *editor_terrain;
    ground.modified_flags = 7;
    float m[2];
    pointer_map_position(m);
    // Unlike in pick_decal, a radius other than 0 is taken as it is, even when smaller than the
    // pick radius.
    const float reach = radius == 0 ? pick_radius() : radius;
    const decal_filter filter = current_filter(*list);
    for (int i = 0; i < list->count;) {
        const decal& d = (*list)[i];
        if (!filter.passes(d) || squared_distance(m, d.x, d.z) >= reach * reach) {
            ++i;
            continue;
        }
        // Index i leaves the group before the higher entries move down: deleting 3 from a group of
        // 3 and 5 leaves 4. The loop does not advance, as the next decal now has index i.
        remove_first_from_selection(i);
        remove_decal_from_grid(ground, i);
        list->remove_at(i);
        for (int& k : editor_decal_selection)
            if (k > i) k -= 1;
        renumber_decal_grid(ground, i, -1);
        if (editor_current_decal == i)
            editor_current_decal = -1;
        else if (editor_current_decal > i)
            editor_current_decal -= 1;
    }
    // With the current decal gone the group has no pivot and is emptied. The loop runs to the end,
    // so the last decal with the same picture becomes current; if none is left, it stays -1.
    if (editor_current_decal == -1) {
        editor_decal_selection.count = 0;
        if (filter.have)
            for (int i = 0; i < list->count; ++i)
                if (alike((*list)[i], filter.reference)) editor_current_decal = i;
    }
}
