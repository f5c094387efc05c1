// The playback screen's handler: the selection passes over empty rows, the
// pages turn within the list, the mode choice and the way back.
#include "game/options.h"
#include "game/track_list.h"
#include "present/menus.h"
#include "support/menu_keys.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Drives the playback menu through key events, with the global demo list, page number and mode
// choice as shared state. SetUp binds the keys, clears that state and opens the menu; a test then
// adds demos, which refills the rows, and sends keys from a chosen selection. TearDown refills the
// rows from the emptied list, so these demos do not show in a later test.
struct playback_screen : ::testing::Test {
    void SetUp() override {
        bind_test_menu_keys();
        demo_list.clear();
        playback_page = 0;
        opt_playback_mode.current = 0;
        open_menu(playback_menu_id);
        menu_changed = 0;
    }
    void TearDown() override {
        demo_list.clear();
        playback_page = 0;
        fill_playback_rows();
    }
    void demos(int n) {
        for (int i = 0; i < n; ++i) demo_list.push_back({"demos/d" + std::to_string(i) + ".bvdemo", "d" + std::to_string(i)});
        fill_playback_rows();
    }
    int after(int from, int key) {
        selected_menu_item = from;
        handle_menu_event(key);
        return selected_menu_item;
    }
};

TEST_F(playback_screen, TheSelectionPassesOverEmptyRows) {
    EXPECT_EQ(after(2, k_down), 23) << "no demos: from Prev Page straight to Next Page";
    EXPECT_EQ(after(23, k_up), 2);
    // A page holds 20 demos, as menu items 3 to 22. Of 23 demos the second page gets d20, d21 and
    // d22, so d22 is in row 2, which is item 5, and row 3 is empty.
    demos(23);
    EXPECT_EQ(after(22, k_down), 23) << "a full page";
    handle_menu_event(k_enter);
    EXPECT_EQ(playback_page, 1);
    EXPECT_STREQ(playback_rows[2].label, "d22");
    EXPECT_EQ(playback_rows[3].label, nullptr);
    EXPECT_EQ(after(5, k_down), 23) << "the last page's three rows";
    EXPECT_EQ(after(23, k_up), 5);
    EXPECT_EQ(after(23, k_down), 23);
    handle_menu_event(k_enter);
    EXPECT_EQ(playback_page, 1) << "no page past the last";
    // The first press goes from page 1 to 0; the second must leave it there.
    after(2, k_enter);
    after(2, k_enter);
    EXPECT_EQ(playback_page, 0) << "nor before the first";
    EXPECT_EQ(after(0, k_up), 0);
}

TEST_F(playback_screen, TheModeChoiceAndTheWayBack) {
    after(1, k_right);
    EXPECT_EQ(opt_playback_mode.current, 1);
    EXPECT_STREQ(opt_playback_mode.strings[opt_playback_mode.current], "Race Against");
    after(0, k_enter);
    EXPECT_EQ(current_menu_id, main_menu_id);
}

}  // namespace
