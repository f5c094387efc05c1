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
void accept_chooser_choice(int index);
void draw_chooser_menu();
void handle_chooser_menu(int event);

// Playback screen: the demo list in pages of 20 rows.
extern menu_choice opt_playback_mode;  // "Playback Only", "Race Against"
extern int playback_page;
extern menu_button playback_rows[20];
extern const item_rect* const* const playback_items;
void fill_playback_rows();
void draw_playback_menu();
void handle_playback_menu(int event);

// Multiplayer screen: the server's address with the last 16 connected to.
extern menu_text_field opt_server_name;
extern char server_name_history[16][128];
extern int server_history_cursor;  // -1: the field holds the player's own text
extern const item_rect* const multiplayer_items[];
void draw_multiplayer_menu();
void handle_multiplayer_menu(int event);
