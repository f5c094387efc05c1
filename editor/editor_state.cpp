// The editor's state and settings panel: the records, their lifecycle at
// track load and unload, and the map coordinates of window pixels.
#include "editor/editor_state.h"

#include "editor/editor_files.h"
#include "editor/gradients.h"
#include "editor/undo_ring.h"
#include "game/frame_loop.h"
#include "track/terrain.h"
#include "track/track_directory.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Allocates the buffers a track needs for editing when it is loaded, gives them back when it is
// unloaded, and turns window pixels into map units for the brushes and for picking.
// install_track_editor puts both ends of that lifecycle into the track_editor hooks. The panel
// records are static and serve as live parameters: Zoom sets the view scale and Radius the brush
// size. The view functions read editor_terrain without testing it, so they may be called only
// between init_editor and free_editor.
const char* const editor_mode_labels[editor_mode_count] = {
    "Raise",
    "Lower",
    "Smooth",
    "Smudge",
    "Snap",
    "Gradient Linear Paint",
    "Gradient Linear Add",
    "Gradient Radial Paint",
    "Gradient Radial Add",
    "Gradient Placement",
    "Gradient Edit",
    "Timing Gate",
    "Billboards",
    "Statues",
    "Tilemap Edit",
    "Decals",
};

terrain* editor_terrain = nullptr;
int current_editor_mode = mode_raise;
float editor_view_centre[2] = {};
int editor_buttons = 0;
int editor_panning = 0;
float editor_pan_anchor[2] = {};
int editor_tick = 0;
// The pointer's map position at the last brush application, where the next stroke piece starts. A
// negative x means there is none, and the brush then covers a disc around the pointer alone.
float editor_lock_point[2] = {-1, -1};
int editor_pick_state = 0;
float editor_smudge_anchor[2] = {};
dyn_array<gradient> editor_gradients;
int editor_selected_gradient = -1;
int editor_selected_point = -1;
int editor_selected_gate = -1;
int editor_selected_billboard = 0;
int editor_placed_billboard = -1;
int editor_selected_statue = 0;
int editor_current_decal = 0;
dyn_array<int> editor_decal_selection;
// The brushes measure from these heights, not from the live ones, so holding the button does not
// pile one application on another.
float* editor_backup_heights = nullptr;
int editor_checkpoint_pending = 0;
editor_undo_slot editor_undo_ring[editor_undo_slot_count] = {};
int editor_undo_next = 0;
int editor_undo_levels = 0;
const char* editor_message = "OK";
char editor_key_text[112] = "";
int editor_row_under_mouse = 0;
int editor_last_mouse[2] = {};

namespace {

constexpr item_rect no_rect = {-1, -1, -1, -1};

const char* const submode_strings[] = {"Assign", "Raise Only", "Lower Only"};
const char* const segment_type_strings[] = {"Line", "Curve"};
const char* const no_yes_strings[] = {"No", "Yes"};
const char* const orientation_strings[] = {"Copy", "Random", "Flow", "Flow2", "Uphill"};
const char* const level_strings[] = {"Top", "Under Current", "Over Current", "Bottom"};

constexpr menu_slider slider(const char* label, double value, double step, double minimum, double maximum) {
    return {label, value, step, minimum, maximum, no_rect, 0, 0};
}

// The string count is deduced from the array, so it cannot drift from the table when a choice is
// added.
template <int n>
constexpr menu_choice choice(const char* label, const char* const (&strings)[n], int current) {
    return {label, strings, n, current, no_rect};
}

}  // namespace

// The order must follow editor_mode: mode rows start at 0, so a button's index is both its row and
// its mode number.
menu_button panel_mode_buttons[editor_mode_count] = {
    {editor_mode_labels[0], no_rect},  {editor_mode_labels[1], no_rect},  {editor_mode_labels[2], no_rect},
    {editor_mode_labels[3], no_rect},  {editor_mode_labels[4], no_rect},  {editor_mode_labels[5], no_rect},
    {editor_mode_labels[6], no_rect},  {editor_mode_labels[7], no_rect},  {editor_mode_labels[8], no_rect},
    {editor_mode_labels[9], no_rect},  {editor_mode_labels[10], no_rect}, {editor_mode_labels[11], no_rect},
    {editor_mode_labels[12], no_rect}, {editor_mode_labels[13], no_rect}, {editor_mode_labels[14], no_rect},
    {editor_mode_labels[15], no_rect},
};
menu_choice panel_submode = choice("SubMode", submode_strings, 0);
menu_button panel_save = {"Save", no_rect};
// The value is an exponent of two: 1 shows half the terrain's size in the window's height, -3
// shows eight times the size, 8 shows 1/256 of it.
menu_slider panel_zoom = slider("Zoom", 1, 0.125, -3, 8);
// Also an exponent of two: the initial 3 gives a factor of 8, and the range runs from 1/32 to 32.
menu_slider panel_strength = slider("Strength", 3, 0.25, -5, 5);
// The fraction of the radius that gets the full brush effect; with Radius 64, 0.5 gives a core of
// 32 pixels before the falloff starts.
menu_slider panel_focus = slider("Focus", 0.5, 0.03125, 0, 1);
// Counted in window pixels, so the brush keeps its size on screen while its size on the map
// changes with Zoom.
menu_slider panel_radius = slider("Radius", 64, 1, 1, 128);
menu_slider panel_billboard_spacing = slider("Spacing", 1, 0.25, 0.25, 1000);
menu_slider panel_height = slider("Height", 0, 0.25, -50, 50);
menu_button panel_new_gradient = {"New Gradient", no_rect};
menu_button panel_copy_gradient = {"Copy Gradient", no_rect};
menu_choice panel_segment_type = choice("Segment Type", segment_type_strings, 0);
menu_slider panel_granularity = slider("Granularity", 0, 0.0625, 0, 1);
menu_button panel_set_from_terrain = {"Set From Terrain", no_rect};
menu_button panel_flatten = {"Flatten", no_rect};
menu_button panel_set_ai_switch_point = {"Set AI Switch Point", no_rect};
menu_button panel_clear_ai_switch_point = {"Clear AI Switch Point", no_rect};
// The maximum here is provisional; init_editor sets it from the loaded terrain's tiles.
menu_slider panel_tile = slider("Tile", 0, 1, 0, 255);
menu_choice panel_show_collidable = choice("Show Collidable", no_yes_strings, 0);
menu_button panel_snap_to_gradient = {"Snap to Gradient", no_rect};
menu_slider panel_decal_spacing = slider("Spacing", 0.75, 0.0625, 0.25, 4);
menu_choice panel_orientation = choice("Orientation", orientation_strings, 2);
menu_choice panel_hide_different = choice("Hide different", no_yes_strings, 0);
menu_choice panel_level = choice("Level", level_strings, 2);
menu_button panel_background = {"dummy", no_rect};

// The position of each pointer must equal its editor_panel_row value, for example panel_radius at
// 21. A new row needs the enum, the count and this table changed together.
item_rect* const editor_panel_rows[editor_panel_row_count + 1] = {
    &panel_mode_buttons[0].rect,  &panel_mode_buttons[1].rect,  &panel_mode_buttons[2].rect,
    &panel_mode_buttons[3].rect,  &panel_mode_buttons[4].rect,  &panel_mode_buttons[5].rect,
    &panel_mode_buttons[6].rect,  &panel_mode_buttons[7].rect,  &panel_mode_buttons[8].rect,
    &panel_mode_buttons[9].rect,  &panel_mode_buttons[10].rect, &panel_mode_buttons[11].rect,
    &panel_mode_buttons[12].rect, &panel_mode_buttons[13].rect, &panel_mode_buttons[14].rect,
    &panel_mode_buttons[15].rect, &panel_submode.rect,          &panel_save.rect,
    &panel_zoom.rect,             &panel_strength.rect,         &panel_focus.rect,
    &panel_radius.rect,           &panel_billboard_spacing.rect, &panel_height.rect,
    &panel_new_gradient.rect,     &panel_copy_gradient.rect,    &panel_segment_type.rect,
    &panel_granularity.rect,      &panel_set_from_terrain.rect, &panel_flatten.rect,
    &panel_set_ai_switch_point.rect, &panel_clear_ai_switch_point.rect, &panel_tile.rect,
    &panel_show_collidable.rect,  &panel_snap_to_gradient.rect, &panel_decal_spacing.rect,
    &panel_orientation.rect,      &panel_hide_different.rect,   &panel_level.rect,
    &panel_background.rect,       nullptr,
};

namespace {

// Leading tile types that are plain ground (both terrain types their own
// index): the tiles the Tile slider can paint.
int count_plain_tiles(const terrain& ground) {
    int k = 0;
    while (k < ground.tile_count) {
        const int code = ground.tile_transitions[k];
        // Bits 8 to 15 and 16 to 23 hold the two terrain types; tile 3 counts only if both bytes
        // are 3. The first mismatch ends the run, so later plain tiles are not counted. A byte
        // cannot match an index above 255, which caps the count at 256.
        if (((code >> 8) & 0xff) != k || ((code >> 16) & 0xff) != k) break;
        k += 1;
    }
    return k;
}

float* allocate_heights(std::size_t samples) {
    return static_cast<float*>(allocate_or_die(samples * sizeof(float)));
}

}  // namespace

// Overwrites the buffer pointers without freeing them, so each call must be paired with
// free_editor before the next. The undo slots and the backup buffer are allocated before
// take_undo_checkpoint is called.
void init_editor(kevo_window*, terrain* ground) {
    editor_terrain = ground;
    const float size = ground->size;
    current_editor_mode = mode_raise;
    editor_view_centre[0] = editor_view_centre[1] = size / 2;
    editor_buttons = 0;
    editor_panning = 0;
    editor_tick = 0;
    editor_lock_point[0] = editor_lock_point[1] = -1;
    editor_gradients.init();
    editor_selected_gradient = -1;
    editor_selected_point = -1;
    editor_selected_gate = -1;
    editor_selected_billboard = 0;
    editor_placed_billboard = -1;
    editor_selected_statue = 0;
    editor_current_decal = 0;
    editor_decal_selection.init();

    // Both factors are widened before the product, so a large grid does not overflow int. A grid
    // of 1025 gives 1,050,625 samples, or 4,202,500 bytes for each height buffer.
    const std::size_t samples = std::size_t(ground->grid_size) * std::size_t(ground->grid_size);
    for (editor_undo_slot& slot : editor_undo_ring) {
        slot.colour = static_cast<unsigned char*>(allocate_or_die(samples * 3));
        // Null records that this terrain has no second colour map; free_editor tests for it.
        slot.colour2 = ground->normal_light_map ? static_cast<unsigned char*>(allocate_or_die(samples * 3)) : nullptr;
        slot.heights = allocate_heights(samples);
    }
    editor_undo_next = 0;
    editor_undo_levels = 0;

    editor_backup_heights = allocate_heights(samples);
    editor_checkpoint_pending = 1;
    editor_message = "OK";
    take_undo_checkpoint();

    const int k = count_plain_tiles(*ground);
    // Tile numbers start at 0, so five plain tiles give a maximum of 4. With none the maximum
    // stays 0 instead of falling below the minimum.
    panel_tile.maximum = k > 0 ? k - 1 : 0;

    read_edinfo();
    editor_message = "OK";
    // Cleared last, so that flags raised during the setup do not make the first update_editor
    // report an edit.
    ground->modified_flags = 0;
}

void free_editor() {
    free_memory(editor_backup_heights);
    editor_backup_heights = nullptr;
    for (editor_undo_slot& slot : editor_undo_ring) {
        if (slot.colour2) free_memory(slot.colour2);
        free_memory(slot.colour);
        free_memory(slot.heights);
        slot = {};
    }
    // Each gradient has two arrays of its own, which must be released while the outer array
    // holding them still exists.
    for (gradient& g : editor_gradients) {
        g.points.release();
        g.segment_types.release();
    }
    editor_gradients.release();
    editor_decal_selection.release();
    // The terrain itself is not freed here; the null makes update_editor return at once.
    editor_terrain = nullptr;
}

void install_track_editor() {
    track_editor.init_editor = init_editor;
    track_editor.free_editor = free_editor;
}

float visible_extent() { return editor_terrain->size / std::exp2(float(panel_zoom.value)); }

// The window's height sets the scale for both axes, so pixels stay square and a wider window just
// shows more in x. An extent of 512 in 1024 pixels gives 0.5.
float world_units_per_pixel() { return visible_extent() / float(window_height); }

// For a size of 1024, Zoom 1 gives 5.12, and from Zoom 3.375 on the result stays at the floor of
// 1.
float handle_scale() { return std::max(1.0f, editor_terrain->size * 0.01f / std::exp2(float(panel_zoom.value))); }

float pick_radius() { return handle_scale() * 0.5f; }

float brush_radius() { return float(panel_radius.value) * world_units_per_pixel(); }

void convert_screen_to_map(float out[2], const float in[2]) {
    const float h = float(window_height);
    const float extent = visible_extent();
    // Both inputs are read before out is written, which is what lets the two arrays be the same.
    const float px = in[0], py = in[1];
    out[0] = (px - float(window_width / 2)) / h * extent + editor_view_centre[0];
    // No sign is flipped: down in the window is towards greater z. With a height of 800 and an
    // extent of 512, the top pixel row lies 256 units below the centre's z.
    out[1] = (py - float(window_height / 2)) / h * extent + editor_view_centre[1];
}

void pointer_map_position(float out[2]) {
    const float in[2] = {float(mouse_x), float(mouse_y)};
    convert_screen_to_map(out, in);
}
