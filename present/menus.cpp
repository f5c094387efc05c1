// The menu dispatcher: the open screen's id and selection, drawing and
// event routing by id, the pointer hover and the selection rule the
// screens share.
#include "present/menus.h"

#include "game/console.h"
#include "game/controls.h"
#include "game/frame_loop.h"

// An id indexes menu_item_lists and selects a case in screen_of, so a new screen needs an entry in
// both. With no menu open the value is -1, which falls to the default case there and is turned
// away by the range check in the hover code.
int current_menu_id = -1;
int selected_menu_item = 0;
int menu_changed = 0;
int pointer_seen = 0;

const item_rect* const* menu_item_lists[menu_id_count] = {
    main_menu_items, new_race_items, chooser_items, playback_items, series_list_items, series_event_items,
    time_trial_items, bike_setup_items, suspension_items, stability_items, controls_menu_items, graphics_sound_items,
    advanced_graphics_items, multiplayer_items, nullptr, nullptr, message_log_items, nullptr, nullptr,
};

const char* const no_yes_strings[2] = {"No", "Yes"};

namespace {

// The pointer position of the previous hover call.
int hover_x = 0, hover_y = 0;

using drawer = void (*)();
using handler = void (*)(int);

// Either pointer may be null, and the callers test it before calling.
struct screen {
    drawer draw;
    handler handle;
};

// Screens whose Parts have not landed yet have no entry: they draw nothing
// and ignore events.
screen screen_of(int id) {
    // Ids without a case, -1 among them, yield two null pointers. The quit screen has no handler
    // because handle_menu_event deals with it before the lookup.
    switch (id) {
    case main_menu_id: return {draw_main_menu, handle_main_menu};
    case new_race_menu_id: return {draw_new_race_menu, handle_new_race_menu};
    case chooser_menu_id: return {draw_chooser_menu, handle_chooser_menu};
    case playback_menu_id: return {draw_playback_menu, handle_playback_menu};
    case series_list_menu_id: return {draw_series_list_menu, handle_series_list_menu};
    case series_event_menu_id: return {draw_series_event_menu, handle_series_event_menu};
    case time_trial_menu_id: return {draw_time_trial_menu, handle_time_trial_menu};
    case bike_setup_menu_id: return {draw_bike_setup_menu, handle_bike_setup_menu};
    case suspension_menu_id: return {draw_suspension_menu, handle_suspension_menu};
    case stability_menu_id: return {draw_stability_menu, handle_stability_menu};
    case controls_menu_id: return {draw_controls_menu, handle_controls_menu};
    case graphics_sound_menu_id: return {draw_graphics_sound_menu, handle_graphics_sound_menu};
    case advanced_graphics_menu_id: return {draw_advanced_graphics_menu, handle_advanced_graphics_menu};
    case multiplayer_menu_id: return {draw_multiplayer_menu, handle_multiplayer_menu};
    case message_log_menu_id: return {draw_message_log, handle_console_key};
    case quit_menu_id: return {draw_quit_screen, nullptr};
    default: return {nullptr, nullptr};
    }
}

}  // namespace

void draw_current_menu() {
    const screen s = screen_of(current_menu_id);
    if (s.draw) s.draw();
}

void handle_menu_event(int event) {
    if (menu_changed) return;
    // On the quit screen an event of whatever kind ends the game, not just an activating key.
    if (current_menu_id == quit_menu_id) {
        quit_requested = 1;
        return;
    }
    const screen s = screen_of(current_menu_id);
    if (s.handle) s.handle(event);
}

void select_hovered_menu_item() {
    // Returning before the position is stored means that a move made during the capture still
    // counts on the first call after it.
    if (axis_binding_target) return;  // a capture holds the selection
    // A resting pointer must not select, or it would undo each keyboard move on the next call.
    if (mouse_x == hover_x && mouse_y == hover_y) return;
    hover_x = mouse_x;
    hover_y = mouse_y;
    if (current_menu_id < 0 || current_menu_id >= menu_id_count) return;
    const int i = find_item_under_mouse(menu_item_lists[current_menu_id]);
    if (i >= 0) selected_menu_item = i;
}

void move_menu_selection(int event, int item_count) {
    int s = selected_menu_item;
    if (event == ui_keys[ui_down]) s += 1;
    if (event == ui_keys[ui_up]) s -= 1;
    // The upper clamp comes first, so an item_count of 0 gives -1 and then 0. With 4 items, "down"
    // on item 3 gives 4 and is clamped back to 3.
    if (s > item_count - 1) s = item_count - 1;
    if (s < 0) s = 0;
    selected_menu_item = s;
}

int move_past_empty_rows(int event, int first_row, int filled_rows, int item_count) {
    const bool up = event == ui_keys[ui_up];
    int s = selected_menu_item + (event == ui_keys[ui_down] ? 1 : 0) - (up ? 1 : 0);
    // With first_row 2, 5 filled rows and 23 items, items 7 to 21 are empty: "down" from 6 walks
    // on to 22, and "up" from 22 walks back to 6. The caller has to store the result.
    if (filled_rows < 20)
        while (s >= first_row + filled_rows && s < first_row + 20) s += up ? -1 : 1;
    if (s > item_count - 1) s = item_count - 1;
    if (s < 0) s = 0;
    return s;
}

void open_menu(int id) {
    current_menu_id = id;
    // The old index belongs to the previous screen's list and could lie past the end of the new
    // one.
    selected_menu_item = 0;
}
