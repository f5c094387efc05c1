// Editor input: the hover test, the pointer buttons, the map keys, the
// panel rows' actions and saving the track.
#include "editor/editor_input.h"

#include "core/textures.h"
#include "editor/decal_tools.h"
#include "editor/editor_files.h"
#include "editor/editor_state.h"
#include "editor/gradient_actions.h"
#include "editor/gradients.h"
#include "editor/statue_tools.h"
#include "editor/undo_ring.h"
#include "game/controls.h"
#include "game/frame_loop.h"
#include "track/billboards.h"
#include "track/terrain.h"
#include "track/terrain_files.h"
#include "track/statues.h"
#include "track/timing_gates.h"
#include "track/track_folder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Digit keys '1' .. '9' select these modes.
constexpr int digit_modes[9] = {mode_smooth,          mode_snap,        mode_gradient_linear_paint,
                                mode_gradient_linear_add, mode_gradient_radial_paint, mode_gradient_radial_add,
                                mode_gradient_placement,  mode_gradient_edit,         mode_timing_gate};

bool is_ui_key(int code, int key) { return code == ui_keys[key]; }

// Depends on the modes from raise to snap having consecutive values. A release in one of these
// takes an undo checkpoint.
bool is_terrain_tool(int mode) { return mode >= mode_raise && mode <= mode_snap; }

// Modes whose strokes start from the lock point.
bool uses_lock_point(int mode) {
    return (mode >= mode_raise && mode <= mode_smudge) || (mode >= mode_gradient_linear_paint && mode <= mode_gradient_edit) ||
           mode == mode_tilemap_edit;
}

// The selected index may be out of range, for instance when there are no gradients, so callers
// test it before indexing the list.
bool valid_gradient() { return editor_selected_gradient >= 0 && editor_selected_gradient < editor_gradients.count; }

bool valid_billboard(int index) { return index >= 0 && index < billboards.count; }

float distance_between(float ax, float az, float bx, float bz) { return std::hypot(ax - bx, az - bz); }

void grab_gradient_end(const float m[2]) {
    if (!valid_gradient()) return;
    const gradient& g = editor_gradients[editor_selected_gradient];
    const float r = pick_radius();
    // The start is tested first, so it wins when both ends lie within the pick radius. The state
    // set here tells drag_gradient which end to move; 0 means neither, and the press then tries to
    // pick a gradient instead.
    if (distance_between(m[0], m[1], g.x0, g.z0) <= r) {
        editor_pick_state = 1;
    } else if (distance_between(m[0], m[1], g.x1, g.z1) <= r) {
        editor_pick_state = 2;
    } else {
        editor_pick_state = 0;
        pick_gradient();
    }
}

void pick_or_place_billboard(const float m[2]) {
    const int hit = find_billboard_near(m[0], m[1], pick_radius());
    if (hit >= 0) {
        editor_selected_billboard = hit;
        // With no placed copy, drag_billboards does nothing, so pressing on an existing billboard
        // selects it without laying a trail.
        editor_placed_billboard = -1;
        // The slider takes over the billboard's own offset, because any key on the height row
        // writes the slider's value back to the selected billboard.
        panel_height.value = billboards[hit].height_offset;
        return;
    }
    if (!valid_billboard(editor_selected_billboard)) return;
    // This copy is the first of the trail; the drag measures its spacing from it.
    editor_placed_billboard = place_billboard_copy(m[0], m[1]);
}

void delete_billboard_under_pointer(const float m[2]) {
    const int hit = find_billboard_near(m[0], m[1], pick_radius());
    // Billboards below first_saved_billboard cannot be deleted with the key.
    if (hit >= first_saved_billboard && hit >= 0) billboards.remove_at(hit);
}

void press_on_map() {
    float m[2];
    pointer_map_position(m);
    switch (current_editor_mode) {
    case mode_smudge:
        // The smudge anchor has to be the place where the stroke began, so it is set here before
        // the case joins the other terrain tools.
        editor_smudge_anchor[0] = m[0];
        editor_smudge_anchor[1] = m[1];
        [[fallthrough]];
    case mode_raise:
    case mode_lower:
    case mode_smooth:
    case mode_snap:
        editor_message = "OK";
        // Records the terrain before the stroke; release_on_map takes the matching checkpoint
        // after it.
        take_undo_checkpoint();
        break;
    case mode_gradient_placement: grab_gradient_end(m); break;
    case mode_gradient_edit: edit_profile_point(); break;
    case mode_timing_gate: pick_timing_gate(); break;
    case mode_billboards: pick_or_place_billboard(m); break;
    case mode_statues: pick_statue(); break;
    case mode_decals: press_decal_tool(); break;
    default: break;
    }
}

void release_on_map() {
    const int mode = current_editor_mode;
    // A lock point serves one stroke. A negative x is what the other code reads as "none".
    if (uses_lock_point(mode)) editor_lock_point[0] = editor_lock_point[1] = -1;
    if (is_terrain_tool(mode)) {
        editor_message = "OK";
        take_undo_checkpoint();
    }
    // While an end of a flat profile is dragged, the ends move independently of the profile
    // points. The profile is therefore reset once the drag is over, and only if an end was
    // actually grabbed.
    if (mode == mode_gradient_placement && editor_pick_state != 0 && valid_gradient() &&
        has_flat_short_profile(editor_gradients[editor_selected_gradient]))
        reset_gradient_profile();
}

// The race's gate sequence entries of the selected gate: `from` becomes `to`.
void retag_gate_entries(int from, int to) {
    // A gate appears in the sequence either as its plain index or as that index plus
    // plain_gate_offset. Setting the switch point removes the offset and clearing adds it. Entries
    // already in the wanted form do not match from, so repeating the action changes nothing.
    editor_terrain->modified_flags = 7;
    const int entries = first_lap_gate_count + lap_gate_count;
    if (!race_gate_sequence) return;
    for (int k = 0; k < entries; ++k)
        if (race_gate_sequence[k] == from) race_gate_sequence[k] = to;
}

void set_billboard_height_from_slider() {
    if (!valid_billboard(editor_selected_billboard)) return;
    billboard& b = billboards[editor_selected_billboard];
    // The offset is stored before it is used for the height: over ground at 12, an offset of 3
    // puts the billboard at 15.
    b.height_offset = float(panel_height.value);
    b.position[1] = get_terrain_height(*editor_terrain, b.position[0], b.position[2]) + b.height_offset;
    editor_terrain->modified_flags = 7;
}

void set_point_segment_type() {
    if (!valid_gradient()) return;
    gradient& g = editor_gradients[editor_selected_gradient];
    // The bound is the number of segment types, not of points, so a point without a type of its
    // own is left alone.
    if (editor_selected_point < 0 || editor_selected_point >= g.segment_types.count) return;
    g.segment_types[editor_selected_point] = static_cast<unsigned char>(panel_segment_type.current);
    editor_terrain->modified_flags = 7;
}

void zoom_by(float step) {
    const double zoom = panel_zoom.value + step;
    // Only a step down is held at the slider's minimum: with minimum 1, going from 1.25 by -0.5
    // gives 1, not 0.75. A step up is not limited here.
    panel_zoom.value = step < 0 ? std::max(zoom, panel_zoom.minimum) : zoom;
}

void strength_by(double sign) {
    panel_strength.value =
        std::clamp(panel_strength.value + sign * panel_strength.step, panel_strength.minimum, panel_strength.maximum);
}

// The keys of the map view; 1 when consumed.
int handle_map_key(int code, int pressed) {
    const int mode = current_editor_mode;
    if (is_ui_key(code, ui_left) || is_ui_key(code, ui_right) || is_ui_key(code, ui_up) || is_ui_key(code, ui_down)) {
        if (!pressed) return 0;
        // A pan step is a quarter of the visible extent, so it covers the same share of the view
        // at any zoom: an extent of 400 moves the centre by 100.
        const float step = visible_extent() * 0.25f;
        if (is_ui_key(code, ui_left)) editor_view_centre[0] -= step;
        if (is_ui_key(code, ui_right)) editor_view_centre[0] += step;
        if (is_ui_key(code, ui_up)) editor_view_centre[1] -= step;
        if (is_ui_key(code, ui_down)) editor_view_centre[1] += step;
        return 1;
    }
    // Past the arrows, only presses of codes 0 to 255 count, and releases are reported as not
    // consumed.
    if (!pressed || code < 0 || code > 255) return 0;
    float m[2];
    pointer_map_position(m);
    switch (code) {
    case '=': zoom_by(0.5f); return 1;
    case '-': zoom_by(-0.5f); return 1;
    case ']': strength_by(+1); return 1;
    case '[': strength_by(-1); return 1;
    case 'i':
        if (mode == mode_statues) interpolate_statues();
        return 1;
    case 'l':
        if (uses_lock_point(mode)) {
            // The key toggles: the first press locks the pointer's position, and the next one
            // clears it.
            if (editor_lock_point[0] < 0) {
                editor_lock_point[0] = m[0];
                editor_lock_point[1] = m[1];
            } else {
                editor_lock_point[0] = editor_lock_point[1] = -1;
            }
        }
        return 1;
    case 's': save_editor_track(); return 1;
    case 'p':
        export_track_pov();
        editor_message = "Pov!";
        return 1;
    case 'u':
        editor_message = "OK";
        take_undo_checkpoint();
        return 1;
    case 8: undo_editor(); return 1;
    case 'f': reset_gradient_profile(); return 1;
    case 127:
    case 'x':
        // In modes with nothing to delete the key is reported as not consumed, unlike 'i' or 'l',
        // which are consumed in every mode.
        if (mode == mode_billboards) delete_billboard_under_pointer(m);
        else if (mode == mode_statues) delete_statue_under_mouse();
        else if (mode == mode_decals) delete_decals_at_pointer(0);
        else return 0;
        return 1;
    case 'X':
        if (mode != mode_decals) return 0;
        delete_decals_at_pointer(brush_radius());
        return 1;
    case 'd':
        if (mode == mode_statues) duplicate_statue_at_mouse();
        else if (mode == mode_decals) stamp_decal(1);
        else return 0;
        return 1;
    case 'm':
    case 'M':
        if (mode != mode_decals) return 0;
        // The small letter toggles decals at the pointer, while the capital adds those within the
        // brush radius and takes none out.
        if (code == 'm') pick_decal(1, 0);
        else pick_decal(0, brush_radius());
        return 1;
    case '{':
    case '}':
        if (mode != mode_decals) return 0;
        editor_terrain->modified_flags = 7;
        if (editor_terrain->decals.data && editor_current_decal >= 0 && editor_current_decal < editor_terrain->decals.count) {
            // The same pose is passed twice, so nothing moves or turns as a whole and only the
            // scale acts. The factors are 15/16 and 16/15, so one key undoes the other up to
            // rounding. The decal is copied because the transform may change the entry it came
            // from.
            const decal d = editor_terrain->decals[editor_current_decal];
            transform_decal_selection(d, d, code == '{' ? 0.9375f : 1.0666667f);
        }
        return 1;
    default: break;
    }
    if (code >= '1' && code <= '9') {
        // Key '1' takes entry 0 of the table and '9' takes entry 8.
        select_editor_mode(digit_modes[code - '1']);
        return 1;
    }
    return 0;
}

}  // namespace

int find_billboard_near(float x, float z, float radius) {
    const int count = billboards.count;
    if (count <= 0) return -1;
    // The search starts after the selected billboard and reaches the selected one last, so
    // repeated presses step through overlapping billboards. With 5 billboards and 3 selected, the
    // order is 4, 0, 1, 2, 3. The clamp lets an invalid selection still give a valid start.
    int k = (std::clamp(editor_selected_billboard, 0, count - 1) + 1) % count;
    for (int visited = 0; visited < count; ++visited, k = (k + 1) % count) {
        const billboard& b = billboards[k];
        const float dx = b.position[0] - x, dz = b.position[2] - z;
        // Squared distances are compared, and the test is strict, so a radius of 0 finds nothing.
        if (dx * dx + dz * dz < radius * radius) return k;
    }
    return -1;
}

int place_billboard_copy(float x, float z) {
    if (!valid_billboard(editor_selected_billboard)) return -1;
    // The source is copied by value, so its fields remain usable after the list has grown.
    const billboard s = billboards[editor_selected_billboard];
    editor_terrain->modified_flags = 7;
    // The second argument is the offset above the ground, not an absolute height. A source without
    // a texture passes a null name.
    const int index = add_billboard(x, s.height_offset, z, s.size, s.size2, s.texture ? get_texture_name(s.texture) : nullptr);
    // The tint is not an argument of add_billboard, so it is carried over afterwards, and only
    // when the returned index is valid.
    if (valid_billboard(index))
        for (int c = 0; c < 3; ++c) billboards[index].tint[c] = s.tint[c];
    return index;
}

void select_editor_mode(int mode) {
    // Choosing the mode that is already active takes no checkpoint.
    if (mode != current_editor_mode) {
        editor_message = "OK";
        take_undo_checkpoint();
    }
    current_editor_mode = mode;
}

void save_editor_track() {
    // A failure keeps the track marked unsaved and says so.
    if (!save_track_files()) {
        editor_message = "Save failed!";
        return;
    }
    // Only the bit of value 2 marks unsaved work here; flags of 7 become 5, and the other bits
    // stay set.
    editor_terrain->modified_flags &= ~2;
    editor_message = "Saved!";
}

void update_editor_hover() {
    // The row is searched for again only when the pointer has moved; until then the last result
    // stands.
    if (mouse_x == editor_last_mouse[0] && mouse_y == editor_last_mouse[1]) return;
    editor_last_mouse[0] = mouse_x;
    editor_last_mouse[1] = mouse_y;
    editor_row_under_mouse = find_item_under_mouse(editor_panel_rows);
}

void activate_editor_row(int code) {
    const int row = editor_row_under_mouse;
    // The mode rows are consecutive. The button is looked up by the row itself, while the mode
    // number is the row minus row_first_mode.
    if (row >= row_first_mode && row < row_first_mode + editor_mode_count) {
        if (is_activate_key(panel_mode_buttons[row], code)) select_editor_mode(row - row_first_mode);
        return;
    }
    switch (row) {
    case row_submode: handle_choice_key(panel_submode, code); break;
    case row_save:
        if (is_activate_key(panel_save, code)) save_editor_track();
        break;
    case row_zoom: handle_slider_key(panel_zoom, code); break;
    case row_strength: handle_slider_key(panel_strength, code); break;
    case row_focus: handle_slider_key(panel_focus, code); break;
    case row_radius: handle_slider_key(panel_radius, code); break;
    case row_billboard_spacing: handle_slider_key(panel_billboard_spacing, code); break;
    case row_height:
        // The slider handles the key first, so the value written to the billboard is the new one.
        handle_slider_key(panel_height, code);
        set_billboard_height_from_slider();
        break;
    case row_new_gradient:
        if (is_activate_key(panel_new_gradient, code)) create_gradient();
        break;
    case row_copy_gradient:
        if (is_activate_key(panel_copy_gradient, code)) copy_gradient();
        break;
    case row_segment_type:
        handle_choice_key(panel_segment_type, code);
        set_point_segment_type();
        break;
    case row_granularity: handle_slider_key(panel_granularity, code); break;
    case row_set_from_terrain:
        if (is_activate_key(panel_set_from_terrain, code)) set_gradient_from_terrain();
        break;
    case row_flatten:
        if (is_activate_key(panel_flatten, code)) reset_gradient_profile();
        break;
    case row_set_ai_switch_point:
        if (is_activate_key(panel_set_ai_switch_point, code))
            retag_gate_entries(editor_selected_gate + plain_gate_offset, editor_selected_gate);
        break;
    case row_clear_ai_switch_point:
        if (is_activate_key(panel_clear_ai_switch_point, code))
            retag_gate_entries(editor_selected_gate, editor_selected_gate + plain_gate_offset);
        break;
    case row_tile: handle_slider_key(panel_tile, code); break;
    case row_show_collidable: handle_choice_key(panel_show_collidable, code); break;
    case row_snap_to_gradient:
        // Snapping moves a statue, so the edit lock blocks it here just as it blocks dragging one.
        if (is_activate_key(panel_snap_to_gradient, code) && !editor_terrain->edit_lock) snap_statue_to_gradient();
        break;
    case row_decal_spacing: handle_slider_key(panel_decal_spacing, code); break;
    case row_orientation: handle_choice_key(panel_orientation, code); break;
    case row_hide_different: handle_choice_key(panel_hide_different, code); break;
    case row_level: handle_choice_key(panel_level, code); break;
    default: break;
    }
}

int handle_editor_key(int code, int pressed) {
    // Tab is left to the caller, and without a terrain no key is handled, which lets the functions
    // below use the terrain pointer unchecked.
    if (code == 9 || !editor_terrain) return 0;
    // The key text is set before any action runs, so an action that has a message of its own
    // replaces it. Codes outside 32 to 126 are shown without a character.
    if (pressed && code >= 0 && code < 256) {
        if (code >= 32 && code <= 126)
            std::snprintf(editor_key_text, sizeof editor_key_text, "Pressed 0x%02x ('%c')", code, code);
        else
            std::snprintf(editor_key_text, sizeof editor_key_text, "Pressed 0x%02x", code);
        editor_message = editor_key_text;
    }
    // The hover is refreshed before the key is routed, so a press acts on the row now under the
    // pointer.
    update_editor_hover();
    if (is_ui_key(code, ui_cursor_left)) {
        if (pressed) {
            // Starting from 0 makes the first drag tick of a tile stroke paint at once.
            editor_tick = 0;
            if (editor_row_under_mouse >= 0) {
                // Remembers which row the press began on, as opposed to the map. A press on the
                // panel returns 0, one on the map returns 1.
                editor_buttons = editor_button_panel + editor_row_under_mouse;
                activate_editor_row(code);
                return 0;
            }
            editor_buttons = editor_button_map;
            press_on_map();
            return 1;
        }
        // What counts is where the press began, not where the pointer is now: a stroke that ends
        // over the panel is still finished, and a panel press does not finish one.
        if (editor_buttons == editor_button_map) release_on_map();
        editor_buttons = 0;
        return 1;
    }
    if (is_ui_key(code, ui_cursor_right)) {
        // The anchor is taken only on the press, so the pan is measured from where the button went
        // down.
        editor_panning = pressed ? 1 : 0;
        if (pressed) {
            editor_pan_anchor[0] = float(mouse_x);
            editor_pan_anchor[1] = float(mouse_y);
        }
        return 1;
    }
    // A row under the pointer takes the key, releases included, so map keys work only while the
    // pointer is off the panel rows.
    if (editor_row_under_mouse >= 0) {
        if (pressed) activate_editor_row(code);
        return 1;
    }
    return handle_map_key(code, pressed);
}
