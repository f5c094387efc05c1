// Game controllers as input devices, tried on SDL virtual joysticks: the roll
// call and its names, axis values, buttons as time-stamped events, and the
// mouse through the device layer.
#include "kevo/internal.h"
#include "support/joystick.h"
#include "support/support.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// In new processes: options are read once per process, and a child must
// not inherit a parent's reading.
TEST(DeviceOptions, DisabledControllersLeaveNoDevicesAndNoAliases) {
    // The path is made in the parent, since the child writes the log and the parent reads it once
    // the child has ended.
    std::string log = make_scratch_dir("dinput-off") + "/log.txt";
    child_result child = run_in_new_process([&] {
        setenv("KEVO_LOGFILE", log.c_str(), 1);
        setenv("KEVO_OPTIONS", "[dinput:off]", 1);
        kevo_window window;
        // Every check in the child leaves with its own exit code, so the status the parent
        // compares with 0 tells which step failed.
        if (kevo_open_dinput_devices(&window) != 0) std::exit(3);
        if (window.devices) std::exit(4);
        // With no devices the lookup hands the alias back unchanged, where it would otherwise give
        // a key name such as "Joystick1.key[0]".
        if (std::string(kevo_lookup_alias("joystick-a-1")) != "joystick-a-1") std::exit(5);
    });
    ASSERT_EQ(child.exit_status, 0) << child.err;
    // Searched for as a substring, because the log also holds its opening lines and time stamps.
    EXPECT_NE(read_whole_file(log).find("DirectInput disabled\n"), std::string::npos);
}

// Puts a relative motion straight into SDL's queue, with no real mouse needed. The braces zero the
// event first, so the fields not set here are 0.
void push_mouse_motion(int dx, int dy) {
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.xrel = dx;
    event.motion.yrel = dy;
    SDL_PushEvent(&event);
}

TEST(DeviceOptions, TheMouseMovesItsRelativeAxes) {
    child_result child = run_in_new_process([] {
        // With this option off the mouse is opened as a device, which makes the count below 1. The
        // joystick tests leave the option alone and count just the controller.
        setenv("KEVO_OPTIONS", "[dinputsticksonly:off]", 1);
        kevo_window window;
        // The window is built by hand, so the mutex and the name array must be in place before the
        // devices are opened: opening is what fills the array.
        window.event_mutex = kevo_create_mutex();
        kevo_array names;
        kevo_init_array(names, sizeof(const char*));
        window.axis_name_builder = &names;
        if (kevo_open_dinput_devices(&window) != 1) std::exit(3);
        kevo_device* mouse = kevo_find_device(&window, "Mouse");
        if (!mouse || mouse->axis_count != 3) std::exit(4);
        // The mouse has three axes, yet none of them may be offered in the list of axis names.
        for (int i = 0; i < names.count; ++i)
            if (std::string(static_cast<const char**>(names.data)[i]).starts_with("Mouse")) std::exit(5);

        kevo_axis* x = kevo_open_axis(&window, "mouse-x");
        kevo_axis* y = kevo_open_axis(&window, "mouse-y");
        if (!x || !y) std::exit(6);
        // Motions add up between reads: 7 + 2 makes 9 on x, and -3 + 0 makes -3 on y. The y total
        // must also survive the two reads of x that come before its own.
        push_mouse_motion(7, -3);
        push_mouse_motion(2, 0);
        if (kevo_read_axis(x) != 9) std::exit(7);
        if (kevo_read_axis(x) != 0) std::exit(8);  // motion is delivered once
        if (kevo_read_axis(y) != -3) std::exit(9);

        int code = 0, pressed = 0;
        // SDL numbers the right button 3, after the middle one, while the device layer places it
        // second, at code base + 1. The code is therefore not SDL's number less one.
        if (!kevo_find_input_code(&window, code, "mouse-right") || code != mouse->code_base + 1) std::exit(10);
        SDL_Event click{};
        click.type = SDL_MOUSEBUTTONDOWN;
        click.button.button = SDL_BUTTON_RIGHT;
        click.button.state = SDL_PRESSED;
        SDL_PushEvent(&click);
        if (!kevo_get_event(&window, code, pressed) || code != mouse->code_base + 1 || pressed != 1) std::exit(11);
        // The axes are closed while their device still exists; destroying the devices comes last.
        kevo_close_axis(x);
        kevo_close_axis(y);
        kevo_destroy_devices(&window);
    });
    EXPECT_EQ(child.exit_status, 0) << child.err;
}

// Gives each test a hand-built window and a freshly attached virtual joystick. SetUp stops short
// of opening the devices, so a test can first add a device of its own or read the count that
// opening returns.
struct joystick_fixture : ::testing::Test {
    kevo_window window;
    // Holds const char* entries, written through window.axis_name_builder while the devices are
    // opened.
    kevo_array names;
    int index = -1;  // the virtual joystick's device index
    // The test's own opening of the joystick, needed because SDL sets virtual axes and buttons
    // through a handle and not through a device index.
    SDL_Joystick* handle = nullptr;
    std::string name;  // the device name the roll call gives it

    static void SetUpTestSuite() { ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError(); }

    void SetUp() override {
        window.event_mutex = kevo_create_mutex();
        ASSERT_TRUE(kevo_init_array(names, sizeof(const char*)));
        window.axis_name_builder = &names;
        // Three axes, twelve buttons and one hat, the numbers the roll call test checks against.
        index = attach_test_joystick("Test Pad", 3, 12, 1);
        ASSERT_GE(index, 0) << SDL_GetError();
        handle = SDL_JoystickOpen(index);
        ASSERT_NE(handle, nullptr);
        // SDL's device indices start at 0 and the names at 1, so index 0 is "Joystick1".
        name = "Joystick" + std::to_string(index + 1);
    }

    // The devices go first, while the joystick, the name array and the mutex still exist, and the
    // handle is closed before the joystick is detached. GoogleTest runs this even after a failed
    // assertion in SetUp, hence the tests on handle and index.
    void TearDown() override {
        kevo_destroy_devices(&window);
        if (handle) SDL_JoystickClose(handle);
        if (index >= 0) SDL_JoystickDetachVirtual(index);
        kevo_free_array(names);
        kevo_destroy_mutex(window.event_mutex);
    }

    // Looks the device up afresh at each call, so it is of use only once the test has opened the
    // devices.
    kevo_device* pad() { return kevo_find_device(&window, name.c_str()); }

    // SDL applies the new state at its next joystick update, not here. A test sees the change
    // after the device layer has polled or after its own SDL_JoystickUpdate.
    void press(int button, bool down) { SDL_JoystickSetVirtualButton(handle, button, down ? SDL_PRESSED : SDL_RELEASED); }

    std::vector<std::string> axis_names() {
        auto* entries = static_cast<const char**>(names.data);
        return {entries, entries + names.count};
    }
};

TEST_F(joystick_fixture, RollCallNamesTheControllerAndOffersItsAxes) {
    ASSERT_EQ(kevo_open_dinput_devices(&window), 1);
    kevo_device* device = pad();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->axis_count, 3);
    EXPECT_EQ(device->button_count, 12);  // the hat is not a button
    EXPECT_NE(device->code_base, 0);
    // A code base uses bits 16 to 30 only. The low 16 bits stay free for the button number, so
    // base + 11 cannot run into another base, and the code is never negative.
    EXPECT_EQ(device->code_base & ~0x7fff0000, 0);
    std::vector<std::string> offered = axis_names();
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(std::find(offered.begin(), offered.end(), name + " axis " + std::to_string(i)), offered.end());
    // The "joystick-a" aliases stand for Joystick1, so they can be checked only when the virtual
    // joystick got index 0. Alias buttons count from 1 and keys from 0: "joystick-a-2" is code
    // base + 1.
    if (index == 0) {
        EXPECT_STREQ(kevo_lookup_alias("joystick-a-1"), "Joystick1.key[0]");
        int code = 0;
        EXPECT_TRUE(kevo_find_input_code(&window, code, "joystick-a-2"));
        EXPECT_EQ(code, device->code_base + 1);
    }
}

TEST_F(joystick_fixture, AxesReadTheControllerClampedToTheRange) {
    ASSERT_EQ(kevo_open_dinput_devices(&window), 1);
    kevo_axis* axes[3];
    for (int i = 0; i < 3; ++i) {
        axes[i] = kevo_open_axis(&window, (name + ".axis[" + std::to_string(i) + "]").c_str());
        ASSERT_NE(axes[i], nullptr);
    }
    SDL_JoystickSetVirtualAxis(handle, 0, -32768);
    SDL_JoystickSetVirtualAxis(handle, 1, 12345);
    SDL_JoystickSetVirtualAxis(handle, 2, 32767);
    // The lowest SDL value, -32768, is raised to -32767 so that the range is the same on both
    // sides; the other two values pass unchanged.
    EXPECT_EQ(kevo_read_axis(axes[0]), -0x7fff);
    EXPECT_EQ(kevo_read_axis(axes[1]), 12345);
    EXPECT_EQ(kevo_read_axis(axes[2]), 0x7fff);
    // A controller axis reports its present position, so the second read gives -200 and not a sum,
    // unlike the mouse axes.
    SDL_JoystickSetVirtualAxis(handle, 1, -200);
    EXPECT_EQ(kevo_read_axis(axes[1]), -200);
    for (kevo_axis* axis : axes) kevo_close_axis(axis);
}

TEST_F(joystick_fixture, ButtonsBecomeEventsAtTheCodeBase) {
    ASSERT_EQ(kevo_open_dinput_devices(&window), 1);
    int base = pad()->code_base;
    int code = 0, pressed = 0;

    // Until a binding names one of its buttons the device is not polled.
    press(2, true);
    EXPECT_EQ(kevo_get_event(&window, code, pressed), 0);
    // Button 2 is up again before the binding below, so it is not held down when polling starts.
    press(2, false);

    // Finding the code is what binds the button: the lookup also switches on polling for the
    // device.
    ASSERT_TRUE(kevo_find_input_code(&window, code, (name + ".key[3]").c_str()));
    EXPECT_EQ(code, base + 3);
    EXPECT_EQ(pad()->needs_poll, 1);
    press(3, true);
    ASSERT_EQ(kevo_get_event(&window, code, pressed), 1);
    EXPECT_EQ(code, base + 3);
    EXPECT_EQ(pressed, 1);
    // Two changes are made before the next read. They must come out in this order, one per call,
    // and button 11 is reported although only button 3 was looked up: binding one button enables
    // the whole device.
    press(3, false);
    press(11, true);
    ASSERT_EQ(kevo_get_event(&window, code, pressed), 1);
    EXPECT_EQ(code, base + 3);
    EXPECT_EQ(pressed, 0);
    ASSERT_EQ(kevo_get_event(&window, code, pressed), 1);
    EXPECT_EQ(code, base + 11);
    EXPECT_EQ(pressed, 1);
    EXPECT_EQ(kevo_get_event(&window, code, pressed), 0);
    EXPECT_STREQ(kevo_get_input_name(&window, base + 11), (name + " button 11").c_str());

    // A report of the state the button is already in is no event.
    SDL_Event again{};
    again.type = SDL_JOYBUTTONDOWN;
    // SDL's button events carry the instance id, which is not the same number as the device index.
    again.jbutton.which = SDL_JoystickInstanceID(handle);
    again.jbutton.button = 11;
    again.jbutton.state = SDL_PRESSED;
    SDL_PushEvent(&again);
    SDL_PushEvent(&again);
    EXPECT_EQ(kevo_get_event(&window, code, pressed), 0);
}

TEST_F(joystick_fixture, ButtonEventsKeepTheMomentSdlSawThem) {
    ASSERT_EQ(kevo_open_dinput_devices(&window), 1);
    int code = 0;
    ASSERT_TRUE(kevo_find_input_code(&window, code, (name + " button 0").c_str()));
    uint32_t before = kevo_timer_ms();
    press(0, true);
    SDL_JoystickUpdate();  // as the window's event pump does
    uint32_t seen = kevo_timer_ms();
    // Puts 20 ms between the press and the poll. An event stamped with the time of the poll would
    // then fall after "seen" and fail the second comparison.
    kevo_sleep(0, 20000);
    kevo_poll_devices(window.devices);
    int pressed = 0, seconds = 0, microseconds = 0;
    // Popped straight from the queue, because this call also hands out the time of the event.
    ASSERT_EQ(kevo_pop_event(window.events, code, pressed, seconds, microseconds), 1);
    int before_seconds = 0, before_microseconds = 0, seen_seconds = 0, seen_microseconds = 0;
    kevo_split_ms(before, before_seconds, before_microseconds);
    kevo_split_ms(seen, seen_seconds, seen_microseconds);
    EXPECT_TRUE(kevo_time_not_later(before_seconds, before_microseconds, seconds, microseconds));
    EXPECT_TRUE(kevo_time_not_later(seconds, microseconds, seen_seconds, seen_microseconds));
}

TEST_F(joystick_fixture, ReadingAnAxisDeliversButtonsToo) {
    // An axis capture reads every axis; a button pressed meanwhile must reach
    // the queue although no binding has asked for the buttons yet.
    ASSERT_EQ(kevo_open_dinput_devices(&window), 1);
    kevo_axis* axis = kevo_open_axis(&window, (name + " axis 0").c_str());
    ASSERT_NE(axis, nullptr);
    press(7, true);
    kevo_read_axis(axis);
    int code = 0, pressed = 0;
    ASSERT_EQ(kevo_get_event(&window, code, pressed), 1);
    EXPECT_EQ(code, pad()->code_base + 7);
    kevo_close_axis(axis);
}

TEST_F(joystick_fixture, ChangesBeforeTheButtonsAreBoundAreNotKept) {
    // Thirty changes while nothing binds the buttons, more than a device
    // buffers between polls, ending with the button up.
    ASSERT_EQ(kevo_open_dinput_devices(&window), 1);
    // Even rounds press and odd rounds release, so round 29 leaves the button up. The update in
    // each round makes SDL see every change; without it only the last state would count.
    for (int i = 0; i < 30; ++i) {
        press(4, i % 2 == 0);
        SDL_JoystickUpdate();
    }
    int code = 0, pressed = 0;
    ASSERT_TRUE(kevo_find_input_code(&window, code, (name + ".key[4]").c_str()));
    EXPECT_EQ(kevo_get_event(&window, code, pressed), 0) << "a change from before the binding";
    // The button is up, and its next press and release are events.
    for (int down : {1, 0}) {
        press(4, down);
        ASSERT_EQ(kevo_get_event(&window, code, pressed), 1) << down;
        EXPECT_EQ(code, pad()->code_base + 4);
        EXPECT_EQ(pressed, down);
    }
    // Closing the last axis keeps bound buttons coming.
    kevo_axis* axis = kevo_open_axis(&window, (name + " axis 0").c_str());
    ASSERT_NE(axis, nullptr);
    kevo_close_axis(axis);
    press(4, true);
    EXPECT_EQ(kevo_get_event(&window, code, pressed), 1);
}

// A device already holding the name: the controller becomes "<name>#2".
int no_buttons(kevo_device*) {
    // Does nothing, which is enough because the test looks up no button of this device.
    return 0;
}

TEST_F(joystick_fixture, ARepeatedNameGetsANumber) {
    kevo_device first;
    first.name = name.c_str();
    first.code_base = kevo_assign_code_base(&window, first.name);
    first.enable_buttons = no_buttons;
    // Frees nothing, as the device is a local variable of the test.
    first.destroy = [](kevo_device*) {};
    kevo_add_device(&window, &first);
    // The result counts the devices opened by this call, so the one added by hand is not in it.
    ASSERT_EQ(kevo_open_dinput_devices(&window), 1);
    kevo_device* second = kevo_find_device(&window, (name + "#2").c_str());
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second->code_base, first.code_base);
    EXPECT_EQ(second->button_count, 12);
    // TearDown destroys the devices too, but it runs after the local variable is gone, so the list
    // must be emptied here.
    kevo_destroy_devices(&window);  // before the stack device goes
}

TEST(StampAdjustment, StampsAheadOfTheClockMoveBack) {
    // The adjustment is carried from call to call. A stamp of 1040 at clock 1000 is 40 ahead, so
    // 40 is stored and the result is 1000. Later stamps lose the same 40: 1100 becomes 1060 and
    // 1060 becomes 1020, even though 1060 was not ahead of its clock of 1070.
    int adjustment = 0;
    EXPECT_EQ(kevo_stamp_device_event(1000, 1000, adjustment), 1000u);
    EXPECT_EQ(adjustment, 0);
    EXPECT_EQ(kevo_stamp_device_event(1040, 1000, adjustment), 1000u);
    EXPECT_EQ(adjustment, 40);
    EXPECT_EQ(kevo_stamp_device_event(1100, 1070, adjustment), 1060u);
    EXPECT_EQ(kevo_stamp_device_event(1060, 1070, adjustment), 1020u);
    EXPECT_EQ(adjustment, 40);
}

}  // namespace
