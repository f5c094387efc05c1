// The menu screens: which one is open, its selected item, the routing of
// the frame's drawing and of key events to the open screen, the pointer
// hover, and each screen's own records, drawing and handler.
#pragma once

#include "present/menu_widgets.h"

enum menu_id_value : int {
    no_menu = -1,
    main_menu_id = 0,
    new_race_menu_id = 1,
    chooser_menu_id = 2,
    playback_menu_id = 3,
    series_list_menu_id = 4,
    series_event_menu_id = 5,
    time_trial_menu_id = 6,
    bike_setup_menu_id = 7,
    suspension_menu_id = 8,
    stability_menu_id = 9,
    controls_menu_id = 10,
    graphics_sound_menu_id = 11,
    advanced_graphics_menu_id = 12,
    multiplayer_menu_id = 13,
    message_log_menu_id = 16,
    quit_menu_id = 18,
    menu_id_count = 19,
};

extern int current_menu_id;     // -1 when no menu is open
extern int selected_menu_item;
extern int menu_changed;        // the open screen changed during this frame's events
extern int pointer_seen;        // the left pointer button is held

// Per screen id, its items' rectangles in selection order, ended by null;
// null for a screen without a list.
extern const item_rect* const* menu_item_lists[menu_id_count];

// The screens' lists, by their screen.
extern const item_rect* const main_menu_items[];
extern const item_rect* const message_log_items[];
extern const item_rect* const* const new_race_items;
extern const item_rect* const* const chooser_items;
extern const item_rect* const* const series_list_items;
extern const item_rect* const* const series_event_items;
extern const item_rect* const* const time_trial_items;

void draw_current_menu();
void handle_menu_event(int event);
void select_hovered_menu_item();

// The rule every screen shares: "down" and "up" move the selection along
// item_count items, clamped, without wrapping.
void move_menu_selection(int event, int item_count);
// Switches to another screen with its first item selected (-1 closes).
void open_menu(int id);
// The selection after "down" or "up" on a screen with a page of 20 rows
// from item first_row, of which only the first filled_rows hold a name:
// the empty rows are passed over, the result kept within item_count items.
int move_past_empty_rows(int event, int first_row, int filled_rows, int item_count);

// The "No"/"Yes" strings the yes-or-no choices share.
extern const char* const no_yes_strings[2];

// Main menu, quit screen and message log.
extern menu_button main_menu_buttons[9];
extern const char* const disclaimer_lines[2];
extern int console_scroll;
extern menu_text_field console_input;
void draw_menu_backdrop();
void draw_main_menu();
void handle_main_menu(int event);
void draw_quit_screen();
void draw_message_log();

// New race screen: the race settings and the line-up of 40 gates.
inline constexpr int lineup_gate_count = 40;
extern menu_choice opt_track;
extern menu_choice opt_record;
extern menu_choice opt_skill;
extern menu_slider opt_minutes;
extern menu_slider opt_laps;
extern menu_choice lineup_options[lineup_gate_count];
void draw_new_race_menu();
void handle_new_race_menu(int event);
// Starts the offline race the screen's settings describe.
void start_new_race();

// The list chooser: one page of 20 rows of a long choice's strings.
extern const char* chooser_title;
extern menu_choice* chooser_target;
extern void (*chooser_callback)(int index);
extern int chooser_page;
extern int chooser_return_menu;
extern menu_button chooser_rows[20];
void open_chooser(const char* title, menu_choice& target, void (*callback)(int index));
// The "Track" item of the race screens: "enter", "keypad enter" and the
// left click open the chooser, other keys go to the choice.
void handle_track_item(int event);
// The head of the race screens, after begin_menu: the title box, the way
// back (item 0) and the start item (item 1) in the start colours.
void draw_menu_head(const char* title, menu_button& back, menu_button& start, menu_cursor& cursor,
                    const menu_scale& scale);
void accept_chooser_choice(int index);
void draw_chooser_menu();
void handle_chooser_menu(int event);
// A screen of a title, a button back, "Prev Page", 20 rows (a row without a
// label is not drawn) and "Next Page": items 0, 1, 2 .. 21 and 22.
void draw_list_page(const char* title, menu_button& back, menu_button& previous, menu_button (&rows)[20],
                    menu_button& next, bool previous_shown, bool next_shown);

// Points series screens: the list in pages of 20 and a series' events with
// its standings.
extern int series_page;
extern menu_button series_list_rows[20];
void draw_series_list_menu();
void handle_series_list_menu(int event);
void draw_series_event_menu();
void handle_series_event_menu(int event);
// Starts the selected series' next event: 0 when every event is done.
int start_series_race();

// Time trial screen: the track, the ghost's fade (present/scene.h) and
// whether backing up aborts an attempt (game/options.h).
void draw_time_trial_menu();
void handle_time_trial_menu(int event);

// The start of a settings screen: the veil, the menu area of 32 lines, the
// title and below it the back button (item 0).
void begin_titled_screen(const char* title, menu_button& back, menu_cursor& cursor, menu_scale& scale);

// Bike setup, suspension and gearing, and advanced stability screens.
extern const item_rect* const bike_setup_items[];
extern const item_rect* const suspension_items[];
extern const item_rect* const stability_items[];
void draw_bike_setup_menu();
void handle_bike_setup_menu(int event);
void draw_suspension_menu();
void handle_suspension_menu(int event);
void draw_stability_menu();
void handle_stability_menu(int event);
// The chooser's callback of "Bike": a new bike brings its graphics sets.
void list_bike_graphics(int index);

// The controls screen and the capture of a key or an axis for a binding.
struct control_binding;
extern const item_rect* const controls_menu_items[];
extern control_binding* axis_binding_target;  // the binding being captured, or null
void draw_controls_menu();
void handle_controls_menu(int event);
void draw_binding_row(control_binding& binding, int selected, const menu_cursor& cursor, const menu_scale& scale,
                      float width, float align, float label_fraction);
// The row's value text: the key, the axis with its side, "None", or the
// capture prompt.
void format_binding_value(const control_binding& binding, char* out, int size);
void start_watching_pots(control_binding& binding);
// While a capture runs every key event is its: 1 then ("esc" cancels, a
// press with an input name is the key to bind unless one was pressed).
int capture_binding_key(int code, int pressed);
// Once a tick while a capture runs: binds a held axis or the pressed key.
void capture_axis_binding();

// Graphics and sound, and advanced graphics screens.
extern const item_rect* const graphics_sound_items[];
extern const item_rect* const advanced_graphics_items[];
void draw_graphics_sound_menu();
void handle_graphics_sound_menu(int event);
void draw_advanced_graphics_menu();
void handle_advanced_graphics_menu(int event);

// Multiplayer screen: the server's address with the last 16 connected to
// (game/options.h).
extern const item_rect* const multiplayer_items[];
void draw_multiplayer_menu();
void handle_multiplayer_menu(int event);

// Playback screen: the demo list in pages of 20 rows; its mode is in
// game/options.h.
extern int playback_page;
extern menu_button playback_rows[20];
extern const item_rect* const* const playback_items;
void fill_playback_rows();
void draw_playback_menu();
void handle_playback_menu(int event);
