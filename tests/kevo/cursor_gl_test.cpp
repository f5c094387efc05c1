// The cursor device: its code base and its two axes in client-area pixels,
// on a window of a virtual X display.
#include "kevo/internal.h"

#include <SDL.h>
#include <gtest/gtest.h>

namespace {

// SDL keeps a session bus connection until it is shut down.
struct sdl_environment : ::testing::Environment {
    void TearDown() override { SDL_Quit(); }
};
const auto* environment = ::testing::AddGlobalTestEnvironment(new sdl_environment);

struct cursor_fixture : ::testing::Test {
    kevo_window window;
    void SetUp() override {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        window.sdl_window = SDL_CreateWindow("cursor", 100, 80, 320, 200, 0);
        ASSERT_NE(window.sdl_window, nullptr) << SDL_GetError();
        SDL_PumpEvents();
        ASSERT_EQ(kevo_add_cursor_device(&window), 1);
    }
    void TearDown() override {
        kevo_destroy_devices(&window);
        SDL_DestroyWindow(window.sdl_window);
    }
};

TEST_F(cursor_fixture, AxesGiveClientCoordinates) {
    kevo_device* cursor = kevo_find_device(&window, "cursor");
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(cursor->code_base, 0x5B44 << 16);
    EXPECT_EQ(cursor->button_count, 0);

    kevo_axis* x = kevo_open_axis(&window, "cursor-x");
    kevo_axis* y = kevo_open_axis(&window, "cursor-y");
    ASSERT_NE(x, nullptr);
    ASSERT_NE(y, nullptr);
    EXPECT_EQ(kevo_open_axis(&window, "cursor.axis[2]"), nullptr);

    SDL_WarpMouseInWindow(window.sdl_window, 0, 0);
    EXPECT_EQ(kevo_read_axis(x), 0);
    EXPECT_EQ(kevo_read_axis(y), 0);
    SDL_WarpMouseInWindow(window.sdl_window, 37, 21);
    EXPECT_EQ(kevo_read_axis(x), 37);
    EXPECT_EQ(kevo_read_axis(y), 21);
    kevo_close_axis(x);
    kevo_close_axis(y);
    EXPECT_EQ(cursor->axis_open_count, 0);
}

}  // namespace
