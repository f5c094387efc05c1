// The menu dispatcher and its screens' handlers: routing by id, the frame's
// screen-change guard, the quit screen, the main menu's targets, the
// selection rule, the pointer hover, the new race screen's items and the
// list chooser's pages.
#include "game/controls.h"
#include "game/frame_loop.h"
#include "present/menus.h"
#include "support/menu_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Sends events straight to the menu dispatcher and checks the globals it changes: the current
// screen, the selected item, the frame guard and the quit request. SetUp puts these back to the
// main menu, but the options, button rectangles and console line are shared as well, so tests that
// change options or the console line put them back themselves. No frame loop runs here: successive
// presses count as one frame until a test clears menu_changed.
class menus : public ::testing::Test {
protected:
    void SetUp() override {
        bind_test_menu_keys();
        current_menu_id = main_menu_id;
        selected_menu_item = 0;
        menu_changed = 0;
        quit_requested = 0;
        // A pointer at (-5, -5) lies outside the items, so a click hits nothing unless a test
        // moves the pointer.
        mouse_x = mouse_y = -5;
    }
    void press(int event) {
        handle_menu_event(event);
    }
};

TEST_F(menus, main_menu_buttons_open_their_screens) {
    // Screen ids in the order of the buttons; the last, 18, is the quit screen.
    const int targets[9] = {1, 3, 4, 6, 13, 7, 11, 10, 18};
    for (int item = 0; item < 9; ++item) {
        for (int activate : {int(k_enter), int(k_kp_enter), int(' ')}) {
            current_menu_id = main_menu_id;
            selected_menu_item = item;
            // Needed for item 8: opening the quit screen sets the guard, and without this reset
            // the next activation key would be ignored.
            menu_changed = 0;
            press(activate);
            EXPECT_EQ(current_menu_id, targets[item]) << "item " << item;
            EXPECT_EQ(selected_menu_item, 0);
        }
    }
    current_menu_id = main_menu_id;
    selected_menu_item = 4;
    menu_changed = 0;
    press(k_click);
    EXPECT_EQ(current_menu_id, main_menu_id) << "a click outside the button does nothing";
}

TEST_F(menus, selection_is_clamped_without_wrapping) {
    press(k_up);
    EXPECT_EQ(selected_menu_item, 0);
    // Twelve presses are more than the eight steps to the last of the nine items, so the extra
    // ones show that the selection stops there.
    for (int i = 0; i < 12; ++i) press(k_down);
    EXPECT_EQ(selected_menu_item, 8);
    press(k_up);
    EXPECT_EQ(selected_menu_item, 7);
}

TEST_F(menus, a_screen_opened_in_the_frame_takes_no_more_of_its_events) {
    selected_menu_item = 8;
    press(k_enter);
    EXPECT_EQ(current_menu_id, quit_menu_id);
    EXPECT_EQ(menu_changed, 1) << "opening the quit screen guards the rest of the frame";
    press(k_enter);
    EXPECT_EQ(quit_requested, 0) << "the second press of the frame is ignored";
    menu_changed = 0;  // the next frame
    press(k_other);
    EXPECT_EQ(quit_requested, 1) << "any event on the quit screen quits";

    quit_requested = 0;
    current_menu_id = quit_menu_id;
    menu_changed = 0;
    press(k_click);
    EXPECT_EQ(quit_requested, 1) << "so does a click";

    current_menu_id = main_menu_id;
    menu_changed = 1;
    selected_menu_item = 0;
    press(k_down);
    EXPECT_EQ(selected_menu_item, 0) << "while the guard is set nothing acts";
}

TEST_F(menus, unknown_and_unbuilt_screens_ignore_events) {
    // These ids include two outside the range of real screens, 42 and -1.
    for (int id : {9, 14, 15, 17, 42, -1}) {
        current_menu_id = id;
        selected_menu_item = 0;
        press(k_down);
        press(k_enter);
        EXPECT_EQ(current_menu_id, id);
        EXPECT_EQ(quit_requested, 0);
        draw_current_menu();  // draws nothing, reads no list
    }
}

TEST_F(menus, hover_selects_only_when_the_pointer_moves) {
    // The rectangles are set by hand because nothing is drawn: item i covers y from 10 + 20 i to
    // 30 + 20 i, so item 2 lies between 50 and 70.
    for (int i = 0; i < 9; ++i) main_menu_buttons[i].rect = {10, 10 + 20 * i, 200, 30 + 20 * i};
    mouse_x = 50;
    mouse_y = 55;  // inside item 2
    select_hovered_menu_item();
    EXPECT_EQ(selected_menu_item, 2);
    press(k_down);
    press(k_down);
    select_hovered_menu_item();
    EXPECT_EQ(selected_menu_item, 4) << "a still pointer leaves the keys in charge";
    mouse_y = 56;
    select_hovered_menu_item();
    EXPECT_EQ(selected_menu_item, 2) << "moved by one pixel, it selects again";
    // The last item ends at y 190, so 500 is below the whole list.
    mouse_y = 500;
    select_hovered_menu_item();
    EXPECT_EQ(selected_menu_item, 2) << "off every item the selection stays";
    current_menu_id = quit_menu_id;
    // On the main menu y 35 would fall on item 1, so an unchanged 2 shows that its rectangles are
    // not used for the quit screen.
    mouse_y = 35;
    select_hovered_menu_item();
    EXPECT_EQ(selected_menu_item, 2) << "the quit screen has no list";
}

TEST_F(menus, new_race_items_take_their_events) {
    current_menu_id = new_race_menu_id;
    selected_menu_item = 0;
    press(k_enter);
    EXPECT_EQ(current_menu_id, main_menu_id) << "Back to Main Menu";

    current_menu_id = new_race_menu_id;
    selected_menu_item = 5;
    opt_laps.value = 5;
    press(k_down);
    EXPECT_EQ(selected_menu_item, 6);
    EXPECT_EQ(opt_laps.value, 5) << "an arrow does nothing more to the item it lands on";
    press(k_left);
    EXPECT_EQ(opt_laps.value, 4);
    // Gate n is item 6 + n and its value is lineup_options[n - 1], so Gate 1 is item 7 and Gate 40
    // is item 46 with index 39.
    press(k_down);  // Gate 1
    const int before = lineup_options[0].current;
    press(k_right);
    // A line-up option has five strings, so a step right from 4 comes back to 0 and, below, a step
    // left from 0 goes to 4.
    EXPECT_EQ(lineup_options[0].current, (before + 1) % 5);
    for (int i = 0; i < 60; ++i) press(k_down);
    EXPECT_EQ(selected_menu_item, 46) << "Gate 40 is the last item";
    press(k_left);
    EXPECT_EQ(lineup_options[39].current, 4);
    // The options are globals shared with other tests, so the changed ones are put back.
    lineup_options[39].current = 0;
    lineup_options[0].current = before;
    opt_laps.value = 5;
}

// A menu_choice holds only pointers, so the strings and the pointer list live here to outlast
// long_choice. The next call clears them, and choices made earlier must not be used after it.
std::vector<std::string> names;
std::vector<const char*> name_pointers;

menu_choice long_choice(int count) {
    names.clear();
    name_pointers.clear();
    for (int i = 0; i < count; ++i) names.push_back("Track " + std::to_string(i));
    // The pointers are taken only when all names are in: a growing vector moves its strings, which
    // would leave earlier c_str() pointers dangling.
    for (const std::string& n : names) name_pointers.push_back(n.c_str());
    return {"Track", name_pointers.data(), count, 7, {}};
}

TEST_F(menus, chooser_pages_and_rows) {
    // 45 strings fill pages of 20, 20 and 5. On the chooser item 0 is Cancel, 1 is Prev Page, 2 to
    // 21 are the rows and 22 is Next Page.
    menu_choice tracks = long_choice(45);
    current_menu_id = new_race_menu_id;
    open_chooser("Choose Track", tracks, accept_chooser_choice);
    EXPECT_EQ(current_menu_id, chooser_menu_id);
    EXPECT_EQ(selected_menu_item, 0) << "opens on Cancel";
    EXPECT_STREQ(chooser_rows[0].label, "Track 0");
    EXPECT_STREQ(chooser_rows[19].label, "Track 19");

    selected_menu_item = 22;
    press(k_enter);
    EXPECT_EQ(chooser_page, 1);
    press(k_enter);
    EXPECT_EQ(chooser_page, 2);
    // Page 2 starts at string 40, so its fifth row is string 44 and the rows after it are empty.
    EXPECT_STREQ(chooser_rows[4].label, "Track 44");
    EXPECT_EQ(chooser_rows[5].label, nullptr);
    press(k_enter);
    EXPECT_EQ(chooser_page, 2) << "Next Page on the last page stays";

    selected_menu_item = 6;  // the fifth row
    press(k_down);
    EXPECT_EQ(selected_menu_item, 22) << "empty rows are skipped down to Next Page";
    press(k_up);
    EXPECT_EQ(selected_menu_item, 6) << "and back up to the last filled row";

    selected_menu_item = 1;
    press(k_enter);
    EXPECT_EQ(chooser_page, 1);
    EXPECT_EQ(selected_menu_item, 1) << "Prev Page keeps its selection";
    // The first press goes from page 1 to page 0, the second has nowhere left to go.
    press(k_enter);
    press(k_enter);
    EXPECT_EQ(chooser_page, 0) << "and stops at the first page";

    selected_menu_item = 0;
    press(k_enter);
    EXPECT_EQ(current_menu_id, new_race_menu_id) << "Cancel returns";
    EXPECT_EQ(tracks.current, 7) << "with the target unchanged";

    open_chooser("Choose Track", tracks, accept_chooser_choice);
    selected_menu_item = 22;
    press(k_enter);
    selected_menu_item = 2 + 3;
    press(k_enter);
    EXPECT_EQ(current_menu_id, new_race_menu_id);
    EXPECT_EQ(selected_menu_item, 0);
    // Page 1 starts at string 20, and row 3 makes it 23.
    EXPECT_EQ(tracks.current, 23) << "page 1, row 3";
}

TEST_F(menus, chooser_with_no_strings_stays_sane) {
    menu_choice none = {"Track", nullptr, 0, 0, {}};
    current_menu_id = new_race_menu_id;
    open_chooser("Choose Track", none, accept_chooser_choice);
    // With every row empty, two steps down go from Cancel to Prev Page and on to Next Page, and
    // one step up returns to Prev Page. Both page buttons are tried and must stay on page 0.
    for (int e : {int(k_down), int(k_down), int(k_enter), int(k_up), int(k_enter)}) press(e);
    EXPECT_EQ(chooser_page, 0);
    EXPECT_EQ(none.current, 0);
    for (const menu_button& row : chooser_rows) EXPECT_EQ(row.label, nullptr);
}

TEST_F(menus, track_item_opens_the_chooser_on_a_click_anywhere) {
    // The real option is kept aside because the test points opt_track at the local name list,
    // which the next long_choice call clears.
    menu_choice saved = opt_track;
    menu_choice tracks = long_choice(3);
    opt_track = tracks;
    opt_track.current = 1;
    current_menu_id = new_race_menu_id;
    selected_menu_item = 2;
    // The pointer is far from every item, so the chooser opens because the track item is selected,
    // not because it was hit.
    mouse_x = mouse_y = -100;
    press(k_click);
    EXPECT_EQ(current_menu_id, chooser_menu_id);
    EXPECT_EQ(chooser_return_menu, new_race_menu_id);
    EXPECT_EQ(chooser_target, &opt_track);
    current_menu_id = new_race_menu_id;
    selected_menu_item = 2;
    // Of the three names only "Track 2" contains a 2, so the search moves from 1 to 2 without
    // opening the chooser.
    press('2');
    EXPECT_EQ(opt_track.current, 2) << "other keys search in place";
    opt_track = saved;
}

TEST_F(menus, message_log_keys_edit_the_console_line) {
    current_menu_id = message_log_menu_id;
    // The console line is shared, so its text and caret are reset before and after the test;
    // typing has to start at position 0.
    set_text_field(console_input, "");
    console_input.caret = 0;
    // The 8 is Backspace: it removes the i from "hi" before the o is typed.
    for (int c : {int('h'), int('i'), 8, int('o')}) press(c);
    EXPECT_STREQ(console_input.text, "ho");
    set_text_field(console_input, "");
    console_input.caret = 0;
}

}  // namespace
