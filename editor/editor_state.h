// The track editor's state: the one module-level set of variables that
// init_editor builds for a freshly loaded terrain and free_editor releases,
// the sixteen editing modes, the settings panel (its static widget records,
// the rows of its pointer hit list and which rows each mode shows), the
// status line, and the conversion from window pixels to map coordinates.
#pragma once

#include "core/memory.h"
#include "present/menu_widgets.h"

struct kevo_window;
struct terrain;

enum editor_mode : int {
    mode_raise = 0,
    mode_lower = 1,
    mode_smooth = 2,
    mode_smudge = 3,
    mode_snap = 4,
    mode_gradient_linear_paint = 5,
    mode_gradient_linear_add = 6,
    mode_gradient_radial_paint = 7,
    mode_gradient_radial_add = 8,
    mode_gradient_placement = 9,
    mode_gradient_edit = 10,
    mode_timing_gate = 11,
    mode_billboards = 12,
    mode_statues = 13,
    mode_tilemap_edit = 14,
    mode_decals = 15,
};
inline constexpr int editor_mode_count = 16;
extern const char* const editor_mode_labels[editor_mode_count];

// One profile point of a gradient: distance from the start, height.
struct profile_point {
    float distance;
    float height;
};
inline constexpr unsigned char segment_line = 0;
inline constexpr unsigned char segment_curve = 1;

// A ramp shape: a ground segment from (x0, z0) to (x1, z1) with a height
// profile along it; segment_types[i] is the piece from point i to i + 1.
struct gradient {
    float x0, z0, x1, z1;
    dyn_array<profile_point> points;
    dyn_array<unsigned char> segment_types;
};

// One snapshot of the undo ring; colour2 is null for a terrain without a
// second colour map.
struct editor_undo_slot {
    unsigned char* colour;
    unsigned char* colour2;
    float* heights;
};
inline constexpr int editor_undo_slot_count = 8;

// Left button held over the map, or over a panel row (this plus the row).
inline constexpr int editor_button_map = 1;
inline constexpr int editor_button_panel = 0x10000;

extern terrain* editor_terrain;
extern int current_editor_mode;
extern float editor_view_centre[2];
extern int editor_buttons;
extern int editor_panning;
extern float editor_pan_anchor[2];
extern int editor_tick;
extern float editor_lock_point[2];  // x < 0: none
extern int editor_pick_state;       // 0 nothing, 1 the object itself, 2 its handle
extern float editor_smudge_anchor[2];
extern dyn_array<gradient> editor_gradients;
extern int editor_selected_gradient;
extern int editor_selected_point;
extern int editor_selected_gate;
extern int editor_selected_billboard;
extern int editor_placed_billboard;
extern int editor_selected_statue;
extern int editor_current_decal;
extern dyn_array<int> editor_decal_selection;
extern float* editor_backup_heights;
extern int editor_checkpoint_pending;
extern editor_undo_slot editor_undo_ring[editor_undo_slot_count];
extern int editor_undo_next;
extern int editor_undo_levels;
extern const char* editor_message;
extern char editor_key_text[112];
extern int editor_row_under_mouse;
extern int editor_last_mouse[2];

// The settings panel. Its records keep their values for the whole run.
extern menu_button panel_mode_buttons[editor_mode_count];
extern menu_choice panel_submode;
extern menu_button panel_save;
extern menu_slider panel_zoom;
extern menu_slider panel_strength;
extern menu_slider panel_focus;
extern menu_slider panel_radius;
extern menu_slider panel_billboard_spacing;
extern menu_slider panel_height;
extern menu_button panel_new_gradient;
extern menu_button panel_copy_gradient;
extern menu_choice panel_segment_type;
extern menu_slider panel_granularity;
extern menu_button panel_set_from_terrain;
extern menu_button panel_flatten;
extern menu_button panel_set_ai_switch_point;
extern menu_button panel_clear_ai_switch_point;
extern menu_slider panel_tile;
extern menu_choice panel_show_collidable;
extern menu_button panel_snap_to_gradient;
extern menu_slider panel_decal_spacing;
extern menu_choice panel_orientation;
extern menu_choice panel_hide_different;
extern menu_choice panel_level;
extern menu_button panel_background;

// Row numbers of the panel's hit list.
enum editor_panel_row : int {
    row_first_mode = 0,
    row_submode = 16,
    row_save = 17,
    row_zoom = 18,
    row_strength = 19,
    row_focus = 20,
    row_radius = 21,
    row_billboard_spacing = 22,
    row_height = 23,
    row_new_gradient = 24,
    row_copy_gradient = 25,
    row_segment_type = 26,
    row_granularity = 27,
    row_set_from_terrain = 28,
    row_flatten = 29,
    row_set_ai_switch_point = 30,
    row_clear_ai_switch_point = 31,
    row_tile = 32,
    row_show_collidable = 33,
    row_snap_to_gradient = 34,
    row_decal_spacing = 35,
    row_orientation = 36,
    row_hide_different = 37,
    row_level = 38,
    row_background = 39,
    editor_panel_row_count = 40,
};
// Pointers to each record's rectangle in row order, ended by null.
extern item_rect* const editor_panel_rows[editor_panel_row_count + 1];

// SubMode choices.
inline constexpr int submode_assign = 0;
inline constexpr int submode_raise_only = 1;
inline constexpr int submode_lower_only = 2;

// Builds the state for a freshly loaded terrain (the window is not used).
void init_editor(kevo_window* window, terrain* ground);
void free_editor();
// Makes the track loader build and free the editor's state.
void install_track_editor();

// Window pixels (y down) to map x, z; out may be in.
void convert_screen_to_map(float out[2], const float in[2]);
// The pointer's map position.
void pointer_map_position(float out[2]);
// size / 2^Zoom: the world extent the window's height shows.
float visible_extent();
// World units per window pixel.
float world_units_per_pixel();
// Size of handles and rings in the view: size x 0.01 / 2^Zoom, at least 1.
float handle_scale();
// A press grabs what lies within this of the pointer.
float pick_radius();
// The brush radius in world units.
float brush_radius();
