// The statue tools of the editor's Statues mode.
#include "editor/statue_tools.h"

#include "core/memory.h"
#include "core/model.h"
#include "core/textures.h"
#include "editor/editor_state.h"
#include "sim/collision_shapes.h"
#include "track/statues.h"
#include "track/terrain.h"
#include "track/track_folder.h"

#include <cmath>

namespace {

float squared_distance(const float m[2], float x, float z) {
    const float dx = m[0] - x;
    const float dz = m[1] - z;
    return dx * dx + dz * dz;
}

// Four handle sizes from the centre, against the heading.
void rotation_handle(const statue& s, float scale, float out[2]) {
    // At angle 0 the handle lies 4 * scale towards lower z from the centre.
    out[0] = s.position[0] - 4 * scale * std::sin(s.angle);
    out[1] = s.position[2] - 4 * scale * std::cos(s.angle);
}

// Also false without a terrain, so callers may use editor_terrain once this has passed.
bool editing_allowed() { return editor_terrain && !editor_terrain->edit_lock; }

}  // namespace

// Pick state 1 means the body was hit, 2 the rotation handle. All bodies are tested before the
// first handle, which is why there are two loops; a miss clears the selection.
void pick_statue() {
    float m[2];
    pointer_map_position(m);
    const float r = pick_radius();
    const float r2 = r * r;
    for (int i = 0; i < statues.count; ++i) {
        if (squared_distance(m, statues[i].position[0], statues[i].position[2]) < r2) {
            editor_selected_statue = i;
            editor_pick_state = 1;
            return;
        }
    }
    const float s = handle_scale();
    for (int i = 0; i < statues.count; ++i) {
        float handle[2];
        rotation_handle(statues[i], s, handle);
        if (squared_distance(m, handle[0], handle[1]) < r2) {
            editor_selected_statue = i;
            editor_pick_state = 2;
            return;
        }
    }
    editor_selected_statue = -1;
    editor_pick_state = 0;
}

void delete_statue_under_mouse() {
    if (!editing_allowed()) return;
    float m[2];
    pointer_map_position(m);
    const float r = pick_radius();
    for (int i = first_saved_statue; i < statues.count; ++i) {
        if (squared_distance(m, statues[i].position[0], statues[i].position[2]) < r * r) {
            // The shape goes first, while the entry still holds its pointer. The removal shifts
            // the later entries, so the function returns after one hit.
            free_memory(statues[i].shape);
            statues.remove_at(i);
            rebuild_statue_grid();
            editor_terrain->modified_flags = 7;
            return;
        }
    }
}

void duplicate_statue_at_mouse() {
    if (!editing_allowed()) return;
    const int k = editor_selected_statue;
    if (k < 0 || k >= statues.count) return;
    float m[2];
    pointer_map_position(m);
    // Names first: adding may move the list.
    const statue& s = statues[k];
    const char* model_name = s.model ? get_model_name(*s.model) : nullptr;
    const char* texture_name = s.texture ? get_texture_name(s.texture) : nullptr;
    const char* shape_name = s.shape ? get_shape_name(s.shape) : nullptr;
    // Copied out like the names, because s may dangle once add_statue has grown the list. The copy
    // gets the same offset and heading, but the pointer's x and z.
    const float offset = s.height_offset;
    const float angle = s.angle;
    add_statue(m[0], offset, m[1], angle, model_name, texture_name, shape_name);
    rebuild_statue_grid();
    editor_terrain->modified_flags = 7;
}

void interpolate_statues() {
    if (!editing_allowed()) return;
    const int k = editor_selected_statue;
    const int count = statues.count;
    // At least one statue must lie between the selected one and the last; with 5 statues the
    // highest valid index is 2.
    if (k < 0 || k > count - 3) return;
    // The whole range, last statue included, is checked before anything moves, so a mismatch
    // leaves every position as it was.
    for (int j = k + 1; j < count; ++j) {
        if (statues[j].model != statues[k].model || statues[j].texture != statues[k].texture) {
            editor_message = "Bad match for interpolate!";
            return;
        }
    }
    const statue& first = statues[k];
    const statue& last = statues[count - 1];
    const float x0 = first.position[0], z0 = first.position[2];
    const float x1 = last.position[0], z1 = last.position[2];
    for (int j = k + 1; j < count - 1; ++j) {
        // With 5 statues and k = 1, statues 2 and 3 get t = 1/3 and 2/3. The two ends stay in
        // place.
        const float t = static_cast<float>(j - k) / static_cast<float>(count - 1 - k);
        statue& s = statues[j];
        s.position[0] = x0 + (x1 - x0) * t;
        s.position[2] = z0 + (z1 - z0) * t;
        // The old height belonged to the old place, so it is cleared before reseat_statue runs.
        // Headings aren't interpolated here.
        s.position[1] = 0;
        reseat_statue(s);
    }
    editor_terrain->modified_flags = 7;
    // The grid is rebuilt once, after all the positions have changed.
    rebuild_statue_grid();
}
