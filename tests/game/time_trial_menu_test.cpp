// The time trial screen's items: the fade slider's ends, the abort choice,
// and the track chooser that comes back to this screen.
#include "game/options.h"
#include "present/menus.h"
#include "present/scene.h"
#include "support/menu_keys.h"

#include <gtest/gtest.h>

namespace {

// Drives the time trial menu through its key handler, then checks the option globals and which
// menu is open. The fixture fills the track option with two names and opens the screen, and the
// tests step down from the top item. The options outlive a test, so the teardown puts them back.
const char* const track_names[] = {"Hollowmere", "Redcut Quarry"};

struct TimeTrialScreen : ::testing::Test {
    void SetUp() override {
        bind_test_menu_keys();
        opt_track.strings = track_names;
        opt_track.count = 2;
        opt_track.current = 0;
        open_menu(time_trial_menu_id);
    }
    void TearDown() override {
        opt_track = {"Track", nullptr, 0, 0, {}};
        // These match the starting values that the range test expects, 10 and 1.
        opt_ghost_fade_distance.value = 10;
        opt_time_trial_abort.current = 1;
        open_menu(no_menu);
    }
    static void press(int key) { handle_time_trial_menu(key); }
};

TEST_F(TimeTrialScreen, TheSettingsKeepToTheirRanges) {
    EXPECT_EQ(opt_ghost_fade_distance.value, 10);
    EXPECT_EQ(opt_time_trial_abort.current, 1) << "backing up aborts by default";
    for (int k = 0; k < 3; ++k) press(k_down);
    EXPECT_EQ(selected_menu_item, 3);
    // Even at one step a press, 45 presses overrun both the 30 steps from 10 to 40 and the 40
    // steps back to 0.
    for (int k = 0; k < 45; ++k) press(k_right);
    EXPECT_EQ(opt_ghost_fade_distance.value, 40) << "right at 40 stays at 40";
    for (int k = 0; k < 45; ++k) press(k_left);
    EXPECT_EQ(opt_ghost_fade_distance.value, 0) << "0 is allowed";
    press(k_down);
    press(k_left);
    EXPECT_EQ(opt_time_trial_abort.current, 0);
    press(k_down);
    EXPECT_EQ(selected_menu_item, 4) << "the last item";
}

TEST_F(TimeTrialScreen, TheChosenTrackComesBackToThisScreen) {
    // Two downs reach item 2, the track, where enter opens the chooser.
    press(k_down);
    press(k_down);
    press(k_enter);
    ASSERT_EQ(current_menu_id, chooser_menu_id);
    // The chooser's second row.
    handle_chooser_menu(k_down);
    handle_chooser_menu(k_down);
    handle_chooser_menu(k_down);
    handle_chooser_menu(k_enter);
    EXPECT_EQ(current_menu_id, time_trial_menu_id);
    EXPECT_EQ(selected_menu_item, 0) << "item 0, not Start";
    EXPECT_EQ(opt_track.current, 1);
    press(k_enter);
    EXPECT_EQ(current_menu_id, main_menu_id) << "back to the main menu";
}

}  // namespace
