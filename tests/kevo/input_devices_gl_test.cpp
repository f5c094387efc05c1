// The window's input devices on a virtual X display: the controllers and
// the cursor that the window opens with, the axis-name list, the cursor's
// axes in client-area pixels and its button aliases.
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

// In a new process: the log is opened once per process, and a child must
// not share its parent's display connection.
TEST(InputDevices, ClosingTheWindowClosesItsDevices) {
    std::string log = make_scratch_dir("input-devices") + "/log.txt";
    child_result child = run_in_new_process([&] {
        setenv("KEVO_LOGFILE", log.c_str(), 1);
        kevo_window* window = kevo_open_window("devices", 320, 200, 0x100);
        if (!window || !window->devices) std::exit(3);
        kevo_close_window(window);
    });
    ASSERT_EQ(child.exit_status, 0) << child.err;
    std::string text = read_whole_file(log);
    size_t closing = text.find("Closing input devices\n");
    EXPECT_NE(closing, std::string::npos);
    EXPECT_NE(text.find("Destroying window\n", closing), std::string::npos);
}

// With the message thread the devices start on it, before it pumps, and
// the controller's buttons still reach the game thread's queue.
TEST(InputDevices, AThreadedWindowHasItsControllers) {
    child_result child = run_in_new_process([] {
        setenv("KEVO_OPTIONS", "[messagebox:off][threaded:on]", 1);
        if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) _exit(2);
        int index = attach_test_joystick("Test Stick", 2, 4, 0);
        if (index < 0) _exit(3);
        kevo_window* window = kevo_open_window("devices", 320, 200, 0x100);
        if (!window || !window->threaded) _exit(4);
        std::string stick = "Joystick" + std::to_string(index + 1);
        kevo_device* device = kevo_find_device(window, stick.c_str());
        if (!device || !kevo_get_axis_names(window)) _exit(5);
        int code = 0, pressed = 0;
        if (!kevo_find_input_code(window, code, (stick + ".key[3]").c_str())) _exit(6);
        SDL_Joystick* handle = SDL_JoystickOpen(index);
        SDL_JoystickSetVirtualButton(handle, 3, SDL_PRESSED);
        bool got = false;
        for (int i = 0; i < 2000 && !got; ++i) {
            while (kevo_get_event(window, code, pressed)) got = got || (code == device->code_base + 3 && pressed == 1);
            SDL_Delay(1);
        }
        if (!got) _exit(7);
        SDL_JoystickClose(handle);
        kevo_close_window(window);
    });
    EXPECT_EQ(child.exit_status, 0) << child.err;
}

struct window_fixture : ::testing::Test {
    int index = -1;  // the virtual joystick's device index
    kevo_window* window = nullptr;
    void SetUp() override {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
        index = attach_test_joystick("Test Stick", 2, 4, 0);
        ASSERT_GE(index, 0) << SDL_GetError();
        window = kevo_open_window("devices", 320, 200, 0x100);
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override {
        kevo_close_window(window);
        if (index >= 0) SDL_JoystickDetachVirtual(index);
    }
};

TEST_F(window_fixture, TheWindowOpensWithControllersAndTheCursor) {
    ASSERT_NE(window->devices, nullptr);
    EXPECT_STREQ(window->devices->name, "cursor");  // added last, listed first
    EXPECT_EQ(window->devices->code_base, 0x5B44 << 16);
    std::string stick = "Joystick" + std::to_string(index + 1);
    ASSERT_NE(kevo_find_device(window, stick.c_str()), nullptr);

    std::vector<std::string> names;
    for (const char* const* p = kevo_get_axis_names(window); *p; ++p) names.push_back(*p);
    EXPECT_EQ(std::count(names.begin(), names.end(), stick + " axis 0"), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), stick + " axis 1"), 1);
    EXPECT_EQ(std::count_if(names.begin(), names.end(), [](const std::string& n) { return n.starts_with("cursor"); }),
              0);

    int code = 0;
    EXPECT_TRUE(kevo_find_input_code(window, code, "cursor-right"));
    EXPECT_EQ(code, 0x2002);
}

TEST_F(window_fixture, CursorAxesGiveClientCoordinates) {
    kevo_axis* x = kevo_open_axis(window, "cursor-x");
    kevo_axis* y = kevo_open_axis(window, "cursor-y");
    ASSERT_NE(x, nullptr);
    ASSERT_NE(y, nullptr);
    EXPECT_EQ(kevo_open_axis(window, "cursor.axis[2]"), nullptr);

    SDL_WarpMouseInWindow(window->handle, 0, 0);
    EXPECT_EQ(kevo_read_axis(x), 0);
    EXPECT_EQ(kevo_read_axis(y), 0);
    SDL_WarpMouseInWindow(window->handle, 37, 21);
    EXPECT_EQ(kevo_read_axis(x), 37);
    EXPECT_EQ(kevo_read_axis(y), 21);
    kevo_close_axis(x);
    kevo_close_axis(y);
}

// The window's own motion events place the pointer, wherever the server's
// global pointer state stays: a hovering pointer reaches the menus.
TEST_F(window_fixture, TheCursorFollowsTheWindowsMotionEvents) {
    kevo_axis* x = kevo_open_axis(window, "cursor-x");
    kevo_axis* y = kevo_open_axis(window, "cursor-y");
    ASSERT_NE(x, nullptr);
    ASSERT_NE(y, nullptr);
    // What the server reports of the new window first.
    int code = 0, pressed = 0;
    for (int i = 0; i < 50; ++i, SDL_Delay(2))
        while (kevo_get_event(window, code, pressed)) {
        }
    const struct {
        int x, y;
    } moves[] = {{150, 90}, {3, 180}};
    for (const auto& m : moves) {
        SDL_Event motion{};
        motion.type = SDL_MOUSEMOTION;
        motion.motion.windowID = SDL_GetWindowID(window->handle);
        motion.motion.x = m.x;
        motion.motion.y = m.y;
        ASSERT_EQ(SDL_PushEvent(&motion), 1) << SDL_GetError();
        while (kevo_get_event(window, code, pressed)) {
        }
        EXPECT_EQ(kevo_read_axis(x), m.x);
        EXPECT_EQ(kevo_read_axis(y), m.y);
    }
    kevo_close_axis(x);
    kevo_close_axis(y);
}

TEST_F(window_fixture, ControllerButtonsArriveThroughTheWindowsEvents) {
    std::string stick = "Joystick" + std::to_string(index + 1);
    int base = kevo_find_device(window, stick.c_str())->code_base;
    int code = 0, pressed = 0;
    ASSERT_TRUE(kevo_find_input_code(window, code, (stick + ".key[2]").c_str()));
    SDL_Joystick* handle = SDL_JoystickOpen(index);
    ASSERT_NE(handle, nullptr);
    SDL_JoystickSetVirtualButton(handle, 2, SDL_PRESSED);
    ASSERT_EQ(kevo_get_event(window, code, pressed), 1);
    EXPECT_EQ(code, base + 2);
    EXPECT_EQ(pressed, 1);
    // Taken by the device, not left in SDL's queue to fill it.
    SDL_Event left{};
    EXPECT_EQ(SDL_PeepEvents(&left, 1, SDL_PEEKEVENT, SDL_JOYAXISMOTION, SDL_CONTROLLERAXISMOTION - 1), 0);
    SDL_JoystickClose(handle);
}

}  // namespace
