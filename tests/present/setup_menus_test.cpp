// The settings screens' handlers: the presets and their name, the two
// graphics settings that act at once, and the bike setup screens' bike,
// number, stability and riding aids, with the local bike untouched while
// no local human is viewed.
#include "core/globals.h"
#include "game/graphics_presets.h"
#include "game/options.h"
#include "game/race_state.h"
#include "game/rider_setup.h"
#include "present/menus.h"
#include "sim/globals.h"
#include "support/menu_keys.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Drives the settings screens as a player would: at() opens a menu and selects an item, then
// handle_menu_event gets a key. The checks then read the stored options, the running game's copies
// of them and the current menu. Options are globals shared by the tests, so TearDown restores the
// compatibility preset and closes the menu, and a test that depends on other options sets them
// itself. With viewed_slot at -1 there is no local bike, so changes end in the stored options.
struct setup_screens : ::testing::Test {
    void SetUp() override {
        bind_test_menu_keys();
        menu_changed = 0;
        viewed_slot = -1;  // no local bike: settings are stored only
    }
    void TearDown() override {
        apply_graphics_preset(preset_compatibility);
        open_menu(no_menu);
    }
    void at(int menu, int item) {
        open_menu(menu);
        selected_menu_item = item;
    }
};

TEST_F(setup_screens, APresetButtonSetsTheSettingsButNotTheRunningGame) {
    apply_graphics_preset(preset_compatibility);
    // The running game's values are set by hand so that a preset leaking into them would show.
    roost_frequency = 1000;
    reflections_enabled = 1;
    at(graphics_sound_menu_id, 3);  // "Use High FPS Settings"
    handle_menu_event(k_enter);
    EXPECT_EQ(matching_graphics_preset(), preset_high_fps);
    EXPECT_EQ(opt_roost_density.value, 0);
    EXPECT_EQ(roost_frequency, 1000) << "the running game waits for the next start";
    EXPECT_EQ(reflections_enabled, 1);
    at(graphics_sound_menu_id, 5);
    handle_menu_event(k_enter);
    EXPECT_EQ(matching_graphics_preset(), preset_high_detail);
    at(graphics_sound_menu_id, 1);
    handle_menu_event(k_enter);
    EXPECT_EQ(current_menu_id, advanced_graphics_menu_id);
}

TEST_F(setup_screens, RoostAndReflectionsChangeAtOnceOnTheAdvancedScreen) {
    apply_graphics_preset(preset_compatibility);
    roost_frequency = 1000;
    reflections_enabled = 1;
    // One press of left moves the density by 10, from 1000 to 990, and this setting also writes
    // roost_frequency at once.
    at(advanced_graphics_menu_id, 10);  // "Roost Density"
    handle_menu_event(k_left);
    EXPECT_EQ(opt_roost_density.value, 990);
    EXPECT_EQ(roost_frequency, 990);
    // -1 means that no preset matches: one changed setting is enough to lose the name.
    EXPECT_EQ(matching_graphics_preset(), -1);
    handle_menu_event(k_right);
    EXPECT_EQ(matching_graphics_preset(), preset_compatibility) << "back to the preset's value";
    // The menu stays open from here on, so moving the selection is enough and at() is not needed.
    selected_menu_item = 12;  // "Enable Reflections"
    handle_menu_event(k_left);
    EXPECT_EQ(reflections_enabled, 0);
    selected_menu_item = 1;  // "Ground Geometric Detail" waits for the next start
    const float before = terrain_detail_scale;
    handle_menu_event(k_left);
    EXPECT_EQ(terrain_detail_scale, before);
    selected_menu_item = 0;
    handle_menu_event(k_enter);
    EXPECT_EQ(current_menu_id, graphics_sound_menu_id);
}

TEST_F(setup_screens, TheBikeChangesWithTheArrowsAndTheChooserOfTheSameBikeChangesNothing) {
    set_choice_by_name(opt_bike, "vr250f(2017)");
    // The bike is looked up by name and then compared relative to its index, so the test does not
    // depend on where it stands in the list, provided another bike follows it.
    const int start = opt_bike.current;
    // A graphics choice other than the first makes the reset on a bike change visible.
    opt_bike_graphics.current = 1;
    at(bike_setup_menu_id, 3);
    handle_menu_event(k_right);
    EXPECT_EQ(opt_bike.current, start + 1);
    EXPECT_EQ(opt_bike_graphics.current, 0) << "the new bike's first graphics";
    opt_bike_graphics.current = 1;
    // Listing graphics for the bike already listed must keep the choice. Otherwise opening the
    // chooser would lose the player's selection.
    list_bike_graphics(opt_bike.current);
    EXPECT_EQ(opt_bike_graphics.current, 1) << "the same bike again: nothing changes";
    handle_menu_event(k_enter);
    EXPECT_EQ(current_menu_id, chooser_menu_id);
    set_choice_by_name(opt_bike, "vr250f(2017)");
}

TEST_F(setup_screens, NumberOverwritesAndStabilityRecomputesOnlyWhenItsWholeValueMoves) {
    set_text_field(opt_number, "999");
    // With the caret at the start, typed digits replace the ones under it: 999 becomes 199, then
    // 129.
    opt_number.caret = 0;
    at(bike_setup_menu_id, 5);
    handle_menu_event('1');
    handle_menu_event('2');
    EXPECT_STREQ(opt_number.text, "129");
    set_text_field(opt_number, "999");

    opt_stability.value = 100;
    apply_stability_level(100);
    // 33 is a marker: it survives until the stability level is recomputed, which overwrites the
    // separate settings.
    stability_options[stab_roll_damping].value = 33;  // tuned by hand
    at(bike_setup_menu_id, 10);
    // This key opens the detailed stability screen at its first item and leaves the level itself
    // at 100.
    handle_menu_event('*');
    EXPECT_EQ(current_menu_id, stability_menu_id);
    EXPECT_EQ(selected_menu_item, 0);
    EXPECT_EQ(opt_stability.value, 100);
    at(bike_setup_menu_id, 10);
    // The level is already at its upper end, so right does not move it and the hand-tuned value
    // stays.
    handle_menu_event(k_right);
    EXPECT_EQ(stability_options[stab_roll_damping].value, 33) << "right at 100 recomputes nothing";
    // Going from 100 to 99 changes the whole value, so the separate settings are recomputed and 33
    // gives way to 79.75.
    handle_menu_event(k_left);
    EXPECT_EQ(opt_stability.value, 99);
    EXPECT_NEAR(stability_options[stab_roll_damping].value, 79.75, 1e-5);
    handle_menu_event(k_right);
    EXPECT_EQ(stability_options[stab_restricted_lock_angle].value, 1);

    // Item 0 of this screen leads back, so the setting with index n is item n + 1.
    at(stability_menu_id, 1 + stab_roll_limit_angle);
    handle_menu_event(k_left);
    EXPECT_EQ(stability_options[stab_roll_limit_angle].value, 44);
    // Undoes the single step just made, since these options outlive the test.
    apply_stability_level(100);
    at(stability_menu_id, 0);
    handle_menu_event(k_enter);
    EXPECT_EQ(current_menu_id, bike_setup_menu_id);
}

TEST_F(setup_screens, RidingAidsAndSuspensionAreStoredWithoutALocalBike) {
    // The riding aids start at item 15 of the bike setup screen, in the order of their aid
    // indices.
    at(bike_setup_menu_id, 15 + aid_stop_wheelies);
    handle_menu_event(k_right);
    EXPECT_STREQ(choice_text(*bike_setup_choices[aid_stop_wheelies]), "Front Only");
    // Steps back so that the stored choice is left as it was found.
    handle_menu_event(k_left);
    // Item 0 leads back here too, which puts setting 13 at item 14.
    at(suspension_menu_id, 1 + 13);  // "Countershaft Sprocket"
    handle_menu_event(k_left);
    EXPECT_EQ(bike_setup_options[setup_countershaft_sprocket].value, -1);
    handle_menu_event(k_right);
    EXPECT_EQ(bike_setup_options[setup_countershaft_sprocket].value, 0);
    at(suspension_menu_id, 0);
    handle_menu_event(k_enter);
    EXPECT_EQ(current_menu_id, bike_setup_menu_id);
    // The first three items are plain links to other screens. The menu is reopened for each,
    // because enter has just left it.
    for (int item = 0; item < 3; ++item) {
        at(bike_setup_menu_id, item);
        handle_menu_event(k_enter);
        const int targets[3] = {main_menu_id, suspension_menu_id, stability_menu_id};
        EXPECT_EQ(current_menu_id, targets[item]);
    }
}

}  // namespace
