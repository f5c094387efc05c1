// Capturing a binding on the controls screen with a virtual joystick and
// real key codes: an axis binds a quarter second after it stops moving
// further, with the first and last sixteenths of its travel cut off; a key
// binds unless an axis keeps moving; "esc" keeps the old binding.
#include "core/globals.h"
#include "game/controls.h"
#include "kevo/kevo.h"
#include "present/menus.h"
#include "support/joystick.h"
#include "support/menu_keys.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>

namespace {

// Drives the throttle binding's capture against a two-axis virtual joystick and a real window,
// with the clock moved by hand. A test begins a capture with start_watching_pots or through the
// menu, feeds it axis positions or key events, then advances time with tick until
// axis_binding_target becomes null. The binding, window and clock are globals shared with the rest
// of the program, so TearDown puts the binding back and clears the other two.
struct capture_fixture : ::testing::Test {
    int index = -1;
    SDL_Joystick* stick = nullptr;
    // Copied while the fixture is constructed, before SetUp or a test can change the binding.
    control_binding saved = control_bindings[bind_throttle];
    void SetUp() override {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
        index = attach_test_joystick("Test Pedals", 2, 2, 0);
        ASSERT_GE(index, 0) << SDL_GetError();
        stick = SDL_JoystickOpen(index);
        ASSERT_NE(stick, nullptr);
        SDL_JoystickSetVirtualAxis(stick, 0, 0);
        SDL_JoystickSetVirtualAxis(stick, 1, -32768);  // a pedal at rest at one end
        game_window = kevo_open_window("controls", 320, 200, 0x100);
        ASSERT_NE(game_window, nullptr);
        int code = 0;
        ASSERT_TRUE(kevo_find_input_code(game_window, code, "esc"));
        ui_keys[ui_esc] = code;
        wall_clock = 100;
    }
    void TearDown() override {
        control_binding& b = control_bindings[bind_throttle];
        // An axis bound by the test must be closed before the saved copy overwrites the only
        // pointer to it here.
        if (b.axis) kevo_close_axis(b.axis);
        b = saved;
        kevo_close_window(game_window);
        game_window = nullptr;
        if (stick) SDL_JoystickClose(stick);
        // TearDown also runs after a failed assertion in SetUp, hence the checks; 0 is a valid
        // device index, so -1 marks no device.
        if (index >= 0) SDL_JoystickDetachVirtual(index);
        wall_clock = 0;
    }
    // One tick of the capture, 1/128 s later.
    void tick(int n = 1) {
        for (int i = 0; i < n; ++i) {
            // The clock moves before the capture looks at it. 1/128 is exact in binary, so 32
            // ticks add up to exactly a quarter second.
            wall_clock += 1.0 / 128;
            capture_axis_binding();
        }
    }
    std::string shown(const control_binding& b) {
        char text[1100];
        format_binding_value(b, text, sizeof text);
        return text;
    }
    int key(const char* name) {
        int code = 0;
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(kevo_find_input_code(game_window, code, name)) << name;
        return code;
    }
};

TEST_F(capture_fixture, APedalPushedToTheOtherEndBindsItsAxisAfterAQuarterSecond) {
    control_binding& b = control_bindings[bind_throttle];
    start_watching_pots(b);
    EXPECT_EQ(axis_binding_target, &b);
    EXPECT_EQ(shown(b), "<<PRESS A KEY>>");
    // A slow push keeps postponing the binding while the reading grows.
    for (int v = -32768; v <= 32767; v += 2048) {
        SDL_JoystickSetVirtualAxis(stick, 1, Sint16(v));
        // Four ticks are 1/32 s, well under the quarter second, so each further step arrives in
        // time to restart the wait.
        tick(4);
        ASSERT_EQ(axis_binding_target, &b) << v;
    }
    SDL_JoystickSetVirtualAxis(stick, 1, 32767);
    // 30 ticks fall just short of the 32 in a quarter second; the 6 after them pass it.
    tick(30);
    EXPECT_EQ(axis_binding_target, &b) << "not yet a quarter second since the last movement";
    tick(6);
    ASSERT_EQ(axis_binding_target, nullptr);
    ASSERT_NE(b.axis_name, nullptr);
    EXPECT_EQ(std::string(b.axis_name).find("axis 1") != std::string::npos || std::string(b.axis_name).find("[1]") != std::string::npos,
              true) << b.axis_name;
    EXPECT_EQ(b.key_name, nullptr);
    EXPECT_EQ(b.key_code, 0);
    ASSERT_NE(b.axis, nullptr) << "the binding keeps the watched axis open";
    const float rest = -32767.0f / 32768, extreme = 32767.0f / 32768;
    // The travel is nearly 2 long, so a sixteenth is about 0.125 and the range runs from about
    // -0.875 to 0.875. Full travel lies beyond it and reads 1, the centre reads 0.5.
    EXPECT_NEAR(b.axis_low, rest + (extreme - rest) / 16, 1e-4);
    EXPECT_NEAR(b.axis_high, rest + (extreme - rest) * 15 / 16, 1e-4);
    EXPECT_NEAR(b.axis_low, -0.875f, 1e-3);
    EXPECT_EQ(shown(b), std::string(b.axis_name) + " (Positive)");
    EXPECT_EQ(axis_value(kevo_read_axis(b.axis), b.axis_low, b.axis_high), 1.0f);
    SDL_JoystickSetVirtualAxis(stick, 1, 0);
    EXPECT_NEAR(axis_value(kevo_read_axis(b.axis), b.axis_low, b.axis_high), 0.5f, 1e-3);
}

TEST_F(capture_fixture, AStickHeldToTheLeftShowsNegativeAndASmallWobbleNeverBinds) {
    control_binding& b = control_bindings[bind_throttle];
    start_watching_pots(b);
    SDL_JoystickSetVirtualAxis(stick, 0, 12000);  // about 0.37 of the way
    // Twice the quarter second, so it is the short distance and not the time that holds the
    // binding back.
    tick(64);
    EXPECT_EQ(axis_binding_target, &b) << "a wobble of less than half the range";
    SDL_JoystickSetVirtualAxis(stick, 0, -32768);
    tick(40);
    ASSERT_EQ(axis_binding_target, nullptr);
    EXPECT_LT(b.axis_high, 0);
    EXPECT_NE(shown(b).find("(Negative)"), std::string::npos);
}

TEST_F(capture_fixture, AKeyBindsAQuarterSecondLaterAndTheFirstKeyWins) {
    control_binding& b = control_bindings[bind_throttle];
    parse_axis_range(b, "(k)x");
    start_watching_pots(b);
    EXPECT_EQ(capture_binding_key(key("q"), 1), 1);
    tick(10);
    EXPECT_EQ(capture_binding_key(key("w"), 1), 1) << "a second key within the quarter second";
    EXPECT_EQ(capture_binding_key(key("w"), 0), 1);
    // 40 ticks after "q" but only 30 after "w": had the second key restarted the wait, the capture
    // would still be running.
    tick(30);
    EXPECT_EQ(axis_binding_target, nullptr);
    ASSERT_NE(b.key_name, nullptr);
    EXPECT_EQ(b.key_code, key("q"));
    EXPECT_EQ(shown(b), b.key_name);
    EXPECT_EQ(capture_binding_key(key("w"), 1), 0) << "no capture: the event goes on";
}

TEST_F(capture_fixture, EscapeKeepsTheOldBindingAndAKeyReplacesAnAxis) {
    control_binding& b = control_bindings[bind_throttle];
    parse_axis_range(b, "(k)x");
    start_watching_pots(b);
    capture_binding_key(ui_keys[ui_esc], 1);
    EXPECT_EQ(axis_binding_target, nullptr);
    EXPECT_STREQ(b.key_name, "x");
    // Escape ended the capture without a tick; these show that no delayed binding follows.
    tick(40);
    EXPECT_STREQ(b.key_name, "x");

    start_watching_pots(b);
    SDL_JoystickSetVirtualAxis(stick, 0, 32767);
    tick(40);
    ASSERT_NE(b.axis, nullptr);
    // Centred before the next capture starts, so that the return is not taken for a movement of
    // the axis.
    SDL_JoystickSetVirtualAxis(stick, 0, 0);
    start_watching_pots(b);
    tick(2);
    capture_binding_key(key("z"), 1);
    tick(40);
    EXPECT_EQ(axis_binding_target, nullptr);
    EXPECT_EQ(b.axis, nullptr) << "the axis closes when a key takes its place";
    EXPECT_EQ(b.axis_name, nullptr);
    EXPECT_EQ(b.key_code, key("z"));
}

TEST_F(capture_fixture, TheRowsStartACaptureOnEnterButNotOnTheBlank) {
    bind_test_menu_keys();
    open_menu(controls_menu_id);
    handle_controls_menu(k_down);
    EXPECT_EQ(selected_menu_item, 1);
    handle_controls_menu(' ');
    EXPECT_EQ(axis_binding_target, nullptr);
    handle_controls_menu(k_enter);
    EXPECT_EQ(axis_binding_target, &control_bindings[bind_throttle]);
    capture_binding_key(ui_keys[ui_esc], 1);
    EXPECT_EQ(axis_binding_target, nullptr);
    EXPECT_EQ(current_menu_id, controls_menu_id) << "esc during a capture leaves the screen open";
    // TearDown leaves menus alone, so the test closes its own.
    open_menu(no_menu);
}

}  // namespace
