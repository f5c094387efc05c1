// The new race screen (track, demo recording, robot skill, race length and
// the 40-gate line-up, then the start) and the list chooser, a page of 20
// rows for picking one string of a long choice.
#include "present/menus.h"

#include "core/globals.h"
#include "game/command_line.h"
#include "game/controls.h"
#include "game/net_client.h"
#include "game/race_setup.h"
#include "game/race_state.h"
#include "kevo/kevo.h"

#include <array>

namespace {

// Runs two menu screens, each made of an item array, a draw function and a key handler. On both,
// selected_menu_item indexes the item array, and the draw and key code repeat that numbering by
// hand, so the three must change together. The race screen edits option objects, which
// start_new_race turns into a lineup, a tick count and a lap count for reset_race. open_chooser
// borrows one menu_choice, shows its strings 20 at a time and hands the picked index to a callback
// once the earlier menu is open again.
const char* const skill_strings[] = {"Novice", "Amateur", "Expert"};
// The index of a string is the lineup code itself, since start_new_race copies current straight
// into current_lineup. The order must therefore agree with the lineup_ constants.
const char* const lineup_strings[] = {"Empty", "Human", "Robot", "Robot (2 stroke)", "Robot (4 stroke)"};

// "Gate 1" .. "Gate 40".
struct gate_label_table {
    // "Gate 40" is seven characters and its end mark, so 8 is an exact fit. The end mark comes
    // from the zero fill in the constructor.
    char text[lineup_gate_count][8];
    constexpr gate_label_table() : text{} {
        for (int g = 0; g < lineup_gate_count; ++g) {
            const char head[] = "Gate ";
            int k = 0;
            for (; head[k]; ++k) text[g][k] = head[k];
            const int n = g + 1;
            // The tens digit is written only from gate 10 on: g = 39 gives n = 40, '4' at index 5
            // and '0' at index 6. Three digits would need another step and a wider row.
            if (n >= 10) text[g][k++] = char('0' + n / 10);
            text[g][k] = char('0' + n % 10);
        }
    }
};
constexpr gate_label_table gate_labels;

constexpr std::array<menu_choice, lineup_gate_count> default_lineup() {
    std::array<menu_choice, lineup_gate_count> gates{};
    for (int g = 0; g < lineup_gate_count; ++g) gates[g] = {gate_labels.text[g], lineup_strings, 5, lineup_empty, {}};
    // Indices count from 0, so the human stands at Gate 20 and the robots at Gates 18, 19, 21, 22
    // and 23.
    gates[19].current = lineup_human;
    for (int g : {17, 18, 20, 21, 22}) gates[g].current = lineup_robot;
    return gates;
}

menu_button new_race_title = {"New Race", {}};
menu_button back_to_main = {"Back to Main Menu", {}};
menu_button start_button = {"Start", {}};

menu_button chooser_cancel = {"Cancel", {}};
menu_button chooser_previous = {"Prev Page", {}};
menu_button chooser_next = {"Next Page", {}};

// Items 0 to 6 are the two buttons and five options; gate g is item 7 + g.
constexpr int new_race_item_count = 7 + lineup_gate_count;
// Cancel is item 0, Prev Page 1, the rows 2 to 21 and Next Page 22.
constexpr int chooser_item_count = 23;

}  // namespace

// The track list fills the strings at start-up.
menu_choice opt_track = {"Track", nullptr, 0, 0, {}};
menu_choice opt_record = {"Record Demo", no_yes_strings, 2, 0, {}};
menu_choice opt_skill = {"Robot Skill", skill_strings, 3, 0, {}};
menu_slider opt_minutes = {"Minutes", 0, 1, 0, 60, {}, 0, 0};
menu_slider opt_laps = {"Laps", 5, 1, 0, 50, {}, 0, 0};
menu_choice lineup_options[lineup_gate_count];
namespace {
// Fills lineup_options while static objects are being constructed. It has to stay below that array
// in this file, and static constructors in other files can't count on the defaults being there
// yet.
struct lineup_defaults {
    lineup_defaults() {
        const auto gates = default_lineup();
        for (int g = 0; g < lineup_gate_count; ++g) lineup_options[g] = gates[g];
    }
} const set_lineup_defaults;
}  // namespace

const char* chooser_title = "";
menu_choice* chooser_target = nullptr;
void (*chooser_callback)(int index) = accept_chooser_choice;
int chooser_page = 0;
int chooser_return_menu = main_menu_id;
menu_button chooser_rows[20] = {};

namespace {

// Only addresses are stored, so the table can be built at compile time although the gates are
// filled at start-up. The extra last entry is the null that ends the list.
constexpr std::array<const item_rect*, new_race_item_count + 1> new_race_list() {
    std::array<const item_rect*, new_race_item_count + 1> a{};
    const item_rect* head[7] = {&back_to_main.rect, &start_button.rect, &opt_track.rect, &opt_record.rect,
                                &opt_skill.rect,    &opt_minutes.rect,  &opt_laps.rect};
    for (int i = 0; i < 7; ++i) a[i] = head[i];
    for (int g = 0; g < lineup_gate_count; ++g) a[7 + g] = &lineup_options[g].rect;
    a[new_race_item_count] = nullptr;
    return a;
}

constexpr std::array<const item_rect*, chooser_item_count + 1> chooser_list() {
    std::array<const item_rect*, chooser_item_count + 1> a{};
    a[0] = &chooser_cancel.rect;
    a[1] = &chooser_previous.rect;
    for (int k = 0; k < 20; ++k) a[2 + k] = &chooser_rows[k].rect;
    a[22] = &chooser_next.rect;
    a[23] = nullptr;
    return a;
}

constexpr auto new_race_array = new_race_list();
constexpr auto chooser_array = chooser_list();

}  // namespace

const item_rect* const* const new_race_items = new_race_array.data();
const item_rect* const* const chooser_items = chooser_array.data();

namespace {

// A missing target or string table counts as an empty list, which keeps fill_chooser_rows from
// touching either pointer.
int chooser_count() { return chooser_target && chooser_target->strings ? chooser_target->count : 0; }

// Rounds up: 41 choices give 60 / 20 = 3 pages, and no choices give 0.
int chooser_page_count() { return (chooser_count() + 19) / 20; }

// Rows borrow the target's string pointers. A null label marks a row past the end, and drawing and
// key handling both test for it.
void fill_chooser_rows() {
    const int count = chooser_count();
    for (int k = 0; k < 20; ++k) {
        const int i = chooser_page * 20 + k;
        chooser_rows[k].label = i < count ? chooser_target->strings[i] : nullptr;
    }
}

void turn_chooser_page(int step) {
    const int last = chooser_page_count() - 1;
    int p = chooser_page + step;
    // The upper limit must come first. With an empty list last is -1, and the second test then
    // lifts the page back to 0; in the other order the page would stay at -1 and give negative
    // indices.
    if (p > last) p = last;
    if (p < 0) p = 0;
    chooser_page = p;
    fill_chooser_rows();
}

bool opens_chooser(int event) {
    return event == ui_keys[ui_enter] || event == ui_keys[ui_keypad_enter] || event == ui_keys[ui_cursor_left];
}

}  // namespace

void draw_new_race_menu() {
    draw_menu_backdrop();
    menu_cursor cursor;
    menu_scale scale;
    const int s = selected_menu_item;
    begin_menu(32, 0, -1.125f, cursor, scale);
    draw_label_box(new_race_title.label, menu_palette.label_text, menu_palette.label_box, 15, 0);
    advance_menu_layout(cursor, 0, -2);
    draw_menu_button(back_to_main, s == 0, cursor, scale, 15, 0);
    advance_menu_layout(cursor, 0, -1.375f);
    const menu_palette_table& p = menu_palette;
    draw_text_item(start_button, cursor, scale, 15, 0, s == 1 ? p.selected_start_text : p.start_text,
                   s == 1 ? p.selected_start_box : p.start_box);
    // Goes right past the buttons and up again by one row, so the options start level with the
    // back button.
    advance_menu_layout(cursor, 15.5f, 1.375f);
    constexpr float column = 42.6667f - 15 - 4 * 0.125f;
    draw_choice_item(opt_track, s == 2, cursor, scale, column, 0, 0.375f);
    advance_menu_layout(cursor, 0, -1.375f);
    draw_choice_item(opt_record, s == 3, cursor, scale, column, 0, 0.375f);
    advance_menu_layout(cursor, 0, -1.375f);
    draw_choice_item(opt_skill, s == 4, cursor, scale, column, 0, 0.375f);
    advance_menu_layout(cursor, 0, -1.375f);
    draw_slider_item(opt_minutes, s == 5, cursor, scale, column, 0, 0.375f);
    advance_menu_layout(cursor, 0, -1.375f);
    draw_slider_item(opt_laps, s == 6, cursor, scale, column, 0, 0.375f);
    end_menu();

    begin_menu(42, 4.6667f, -13.5f, cursor, scale);
    for (int half = 0; half < 2; ++half) {
        for (int row = 0; row < 20; ++row) {
            // Two columns of 20: row 3 of the second half is index 23, drawn as item 30.
            const int g = half * 20 + row;
            draw_choice_item(lineup_options[g], s == 7 + g, cursor, scale, 18.6667f, 0, 0.33f);
            advance_menu_layout(cursor, 0, -1.375f);
        }
        // Undoes the 20 downward steps of the column before moving right.
        advance_menu_layout(cursor, 28, 20 * 1.375f);
    }
    end_menu();
}

void start_new_race() {
    open_menu(no_menu);
    // Slots beyond the gates have no menu option and are given 0.
    for (int i = 0; i < rider_slot_count; ++i) current_lineup[i] = i < lineup_gate_count ? lineup_options[i].current : 0;
    disconnect_from_server();
    int riders = 0;
    for (int g = 0; g < lineup_gate_count; ++g) riders += current_lineup[g] != lineup_empty;
    const char* track = opt_track.strings && opt_track.current >= 0 && opt_track.current < opt_track.count
                            ? opt_track.strings[opt_track.current]
                            : "";
    kevo_log("New race on %s: %d minutes, %d laps, robot skill %d, %d riders\n", track, int(opt_minutes.value),
             int(opt_laps.value), opt_skill.current, riders);
    // Minutes become ticks by way of seconds: at a tick of 0.01 s, 5 minutes would be 300 / 0.01 =
    // 30000.
    reset_race(current_lineup, 0, opt_record.current, int(opt_minutes.value * 60 / time_step), int(opt_laps.value),
               opt_skill.current);
    // The remainder of a negative number is negative in C++, so the count is added and the
    // remainder taken again. A rotation of -1 with 50 slots would give 49.
    const int r = ((lineup_rotation % rider_slot_count) + rider_slot_count) % rider_slot_count;
    if (r == 0) return;
    int turned[rider_slot_count];
    // Each entry moves r slots on and the last ones wrap to the front. The second array keeps
    // entries from being overwritten before they are read.
    for (int i = 0; i < rider_slot_count; ++i) turned[(i + r) % rider_slot_count] = current_lineup[i];
    for (int i = 0; i < rider_slot_count; ++i) current_lineup[i] = turned[i];
    for (int g = 0; g < lineup_gate_count; ++g) {
        const int code = current_lineup[g];
        // Writes the turned lineup back to the menu after the race is set up, so the next start
        // begins from it. A code outside the option's range becomes empty.
        lineup_options[g].current = code >= 0 && code < lineup_options[g].count ? code : lineup_empty;
    }
}

void handle_new_race_menu(int event) {
    // The selection moves first, so the switch below sees the item the key led to.
    move_menu_selection(event, new_race_item_count);
    const int item = selected_menu_item;
    switch (item) {
    case 0:
        if (is_activate_key(back_to_main, event)) open_menu(main_menu_id);
        break;
    case 1:
        if (is_activate_key(start_button, event)) start_new_race();
        break;
    case 2:
        // These keys are caught before handle_choice_key, which gets the others for the track.
        if (opens_chooser(event))
            open_chooser("Choose Track", opt_track, accept_chooser_choice);
        else
            handle_choice_key(opt_track, event);
        break;
    case 3: handle_choice_key(opt_record, event); break;
    case 4: handle_choice_key(opt_skill, event); break;
    case 5: handle_slider_key(opt_minutes, event); break;
    case 6: handle_slider_key(opt_laps, event); break;
    default: handle_choice_key(lineup_options[item - 7], event); break;
    }
}

// Keeps the address of target and the title pointer, so both must outlive the chooser. The menu to
// return to is noted before open_menu switches screens.
void open_chooser(const char* title, menu_choice& target, void (*callback)(int index)) {
    chooser_title = title;
    chooser_target = &target;
    chooser_callback = callback;
    chooser_return_menu = current_menu_id;
    chooser_page = 0;
    fill_chooser_rows();
    open_menu(chooser_menu_id);
}

void accept_chooser_choice(int index) {
    if (chooser_target && index >= 0 && index < chooser_target->count) chooser_target->current = index;
}

void draw_chooser_menu() {
    draw_menu_backdrop();
    menu_cursor cursor;
    menu_scale scale;
    const int s = selected_menu_item;
    constexpr float wide = 41.99667f;
    begin_menu(32, 0, -1.125f, cursor, scale);
    draw_label_box(chooser_title ? chooser_title : "", menu_palette.label_text, menu_palette.label_box, 15, 0);
    advance_menu_layout(cursor, 0, -2);
    draw_menu_button(chooser_cancel, s == 0, cursor, scale, 15, 0);
    advance_menu_layout(cursor, 0.33f, -2);
    draw_menu_button(chooser_previous, s == 1, cursor, scale, wide, 0);
    advance_menu_layout(cursor, 0, -0.125f);
    for (int k = 0; k < 20; ++k) {
        advance_menu_layout(cursor, 0, -1.25f);
        // The cursor steps down for empty rows too, which keeps Next Page in place on a short
        // page. Clearing the rectangle stops an empty row from keeping the one of a fuller page.
        if (chooser_rows[k].label)
            draw_list_row(chooser_rows[k], s == 2 + k, cursor, scale, wide, 0, k);
        else
            clear_item_rect(chooser_rows[k].rect);
    }
    advance_menu_layout(cursor, 0, -1.375f);
    draw_menu_button(chooser_next, s == 22, cursor, scale, wide, 0);
    end_menu();
}

void handle_chooser_menu(int event) {
    // The third argument is the number of choices from this page on: 45 choices on page 2 leave 5,
    // while page 0 passes 45, more than the rows hold.
    const int s = selected_menu_item = move_past_empty_rows(event, 2, chooser_count() - chooser_page * 20, 23);
    if (s == 0) {
        if (is_activate_key(chooser_cancel, event)) open_menu(chooser_return_menu);
    } else if (s == 1) {
        if (is_activate_key(chooser_previous, event)) turn_chooser_page(-1);
    } else if (s == 22) {
        if (is_activate_key(chooser_next, event)) turn_chooser_page(+1);
    } else if (is_activate_key(chooser_rows[s - 2], event) && chooser_rows[s - 2].label) {
        const int index = chooser_page * 20 + (s - 2);
        // The earlier menu is opened before the callback runs, so a callback that opens a menu of
        // its own has the last word.
        open_menu(chooser_return_menu);
        if (chooser_callback) chooser_callback(index);
    }
}
