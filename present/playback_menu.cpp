// The playback screen: the recorded demos in pages of 20, played alone or
// with the player racing the recorded riders.
#include "present/menus.h"

#include "core/messages.h"
#include "game/demos.h"
#include "game/net_client.h"
#include "game/options.h"
#include "game/race_setup.h"
#include "game/race_state.h"
#include "game/track_list.h"

#include <array>
#include <string>

namespace {

// Lists the demos in demo_list by pages and starts the picked one. fill_playback_rows turns
// playback_page into row labels, and it runs on each draw, key event and page turn because the
// labels point into strings owned by the list. handle_playback_menu moves the selection first and
// then acts on it; a filled row leads to play_demo, which builds a lineup and passes it to
// reset_race. The item numbers are shared by the item array, the drawing and the key handling.
constexpr int race_against = 1;
constexpr int playback_item_count = 24;
constexpr int first_row_item = 3;
// Follows the 20 rows: 3 + 20 = 23, the last of the 24 items.
constexpr int next_page_item = 23;

menu_button playback_title = {"Playback Race", {}};
menu_button playback_back = {"Back to Main Menu", {}};
menu_button playback_previous = {"Prev Page", {}};
menu_button playback_next = {"Next Page", {}};

}  // namespace

int playback_page = 0;
menu_button playback_rows[20] = {};

namespace {

constexpr std::array<const item_rect*, playback_item_count + 1> playback_list() {
    std::array<const item_rect*, playback_item_count + 1> a{};
    a[0] = &playback_back.rect;
    a[1] = &opt_playback_mode.rect;
    a[2] = &playback_previous.rect;
    for (int k = 0; k < 20; ++k) a[first_row_item + k] = &playback_rows[k].rect;
    a[next_page_item] = &playback_next.rect;
    a[playback_item_count] = nullptr;
    return a;
}
constexpr auto playback_array = playback_list();

int demo_count() { return int(demo_list.size()); }

void turn_playback_page(int step) {
    // 45 demos give 64 / 20 - 1 = 2 as the last page. No demos give -1, which the later test
    // against 0 corrects, so the order of the two limits matters.
    const int last = (demo_count() + 19) / 20 - 1;
    int p = playback_page + step;
    if (p > last) p = last;
    if (p < 0) p = 0;
    playback_page = p;
    fill_playback_rows();
}

// The player's slot when racing a demo: the first "Human" gate, else 0.
int human_gate() {
    for (int g = 0; g < lineup_gate_count; ++g)
        if (lineup_options[g].current == lineup_human) return g;
    return 0;
}

// j must be a valid index into demo_list; the key handler ensures this by asking for a row with a
// label.
void play_demo(int j) {
    int lineup[rider_slot_count] = {};
    const std::string name = "@" + demo_list[std::size_t(j)].data_name;
    int record = 0;
    // Only racing against the demo puts a human in the lineup and lets the Record Demo option
    // count. Plain playback keeps the zeroed lineup and does not record.
    if (opt_playback_mode.current == race_against) {
        lineup[human_gate()] = lineup_human;
        record = opt_record.current;
        // The "@" is part of name by now, so the compared path needs it as well.
        if (record && name == "@demos/default.bvdemo") {
            record = 0;
            print_message("Can't record and play from same file - recording disabled");
        }
    }
    // Points into the local string, so it is valid only during this call. It is set before
    // reset_race and cleared after it, before name is destroyed.
    playback_demo_path = name.c_str();
    open_menu(no_menu);
    disconnect_from_server();
    // The minutes and laps of the new race screen are not used here: the length is fixed at 0
    // ticks and 10 laps.
    reset_race(lineup, 1, record, 0, 10, opt_skill.current);
    playback_demo_path = nullptr;
}

}  // namespace

const item_rect* const* const playback_items = playback_array.data();

void fill_playback_rows() {
    for (int k = 0; k < 20; ++k) {
        const int i = playback_page * 20 + k;
        // The pointer from c_str holds only while that list entry stays unchanged, so a label must
        // not be kept across a change of the list.
        playback_rows[k].label = i < demo_count() ? demo_list[std::size_t(i)].display_name.c_str() : nullptr;
    }
}

void draw_playback_menu() {
    draw_menu_backdrop();
    menu_cursor cursor;
    menu_scale scale;
    const int s = selected_menu_item;
    constexpr float wide = 41.99667f, mode_x = 21.993334f;
    // The rows follow the list, which start-up may have changed.
    fill_playback_rows();
    begin_menu(32, 0, -1.125f, cursor, scale);
    draw_label_box(playback_title.label, menu_palette.label_text, menu_palette.label_box, 15, 0);
    advance_menu_layout(cursor, 0, -2);
    draw_menu_button(playback_back, s == 0, cursor, scale, 15, 0);
    // The mode option shares the back button's line. Its right edge, 21.993334 + 20.333334, is
    // about 42.3267, the same as that of the rows at 0.33 + 41.99667.
    advance_menu_layout(cursor, mode_x, 0);
    draw_choice_item(opt_playback_mode, s == 1, cursor, scale, 20.333334f, 0, 0.5f);
    advance_menu_layout(cursor, 0.33f - mode_x, -2);
    draw_menu_button(playback_previous, s == 2, cursor, scale, wide, 0);
    advance_menu_layout(cursor, 0, -0.125f);
    for (int k = 0; k < 20; ++k) {
        advance_menu_layout(cursor, 0, -1.25f);
        if (playback_rows[k].label)
            draw_list_row(playback_rows[k], s == first_row_item + k, cursor, scale, wide, 0, k);
        else
            clear_item_rect(playback_rows[k].rect);
    }
    advance_menu_layout(cursor, 0, -1.375f);
    draw_menu_button(playback_next, s == next_page_item, cursor, scale, wide, 0);
    end_menu();
}

void handle_playback_menu(int event) {
    // Refreshes the labels before the tests below rely on them.
    fill_playback_rows();
    selected_menu_item =
        move_past_empty_rows(event, first_row_item, demo_count() - playback_page * 20, playback_item_count);
    const int s = selected_menu_item;
    if (s == 0) {
        if (is_activate_key(playback_back, event)) open_menu(main_menu_id);
    } else if (s == 1) {
        handle_choice_key(opt_playback_mode, event);
    } else if (s == 2) {
        if (is_activate_key(playback_previous, event)) turn_playback_page(-1);
    } else if (s == next_page_item) {
        if (is_activate_key(playback_next, event)) turn_playback_page(+1);
    } else if (is_activate_key(playback_rows[s - first_row_item], event) && playback_rows[s - first_row_item].label) {
        // Item 7 on page 2 is row 4, so demo 2 * 20 + 4 = 44 is played.
        play_demo(playback_page * 20 + (s - first_row_item));
    }
}
