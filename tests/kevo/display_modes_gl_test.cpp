// The display-mode list of a real (virtual) X display.
#include "kevo/internal.h"

#include <SDL.h>
#include <gtest/gtest.h>

namespace {

// Compares the library's mode list and mode change with what SDL itself reports for display 0, so
// no screen size is fixed in the tests. The first test takes the desktop from the head of the list
// and walks on to the all-zero entry that ends it, comparing each mode with those before it. The
// second changes the mode for a hidden window and checks both the size stored in the window and
// the mode SDL holds for it.
TEST(DisplayModes, TheDisplaysModesWithTheDesktopFirst) {
    const kevo_display_mode* modes = kevo_list_display_modes();
    ASSERT_NE(modes, nullptr);
    EXPECT_EQ(kevo_list_display_modes(), modes) << "built once";
    SDL_DisplayMode desktop{};
    ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &desktop), 0) << SDL_GetError();
    EXPECT_EQ(modes[0].width, desktop.w);
    EXPECT_EQ(modes[0].height, desktop.h);
    EXPECT_EQ(modes[0].bits_per_pixel, static_cast<int>(SDL_BITSPERPIXEL(desktop.format)));

    int count = 0;
    for (; modes[count].width || modes[count].height || modes[count].bits_per_pixel; ++count) {
        for (int i = 0; i < count; ++i)
            EXPECT_FALSE(modes[i].width == modes[count].width && modes[i].height == modes[count].height &&
                         modes[i].bits_per_pixel == modes[count].bits_per_pixel);
        int bits = modes[count].bits_per_pixel;
        EXPECT_TRUE(bits == 8 || bits == 15 || bits == 16 || bits == 24 || bits == 32) << bits;
    }
    EXPECT_GE(count, 1);

    int width = 0, height = 0;
    EXPECT_EQ(kevo_get_desktop_size(width, height), 1);
    EXPECT_EQ(width, desktop.w);
    EXPECT_EQ(height, desktop.h);
}

TEST(DisplayModes, SizesBeyondEveryModeAndNoSizeTakeTheDesktop) {
    // SDL is asked for the desktop before any library call here, so the test has to start video
    // itself.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_DisplayMode desktop{};
    ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &desktop), 0) << SDL_GetError();
    kevo_window window;
    window.handle = SDL_CreateWindow("modes", 0, 0, 320, 200, SDL_WINDOW_HIDDEN);
    ASSERT_NE(window.handle, nullptr) << SDL_GetError();
    // A single zero, as in 640 x 0, counts as no size at all, and the last request names the
    // desktop exactly.
    const int requests[][2] = {{0, 0}, {640, 0}, {99999, 99999}, {desktop.w, desktop.h}};
    for (const auto& request : requests) {
        // Resetting to -1 proves that this request wrote the size, not the one before it.
        window.full_screen_width = window.full_screen_height = -1;
        EXPECT_EQ(kevo_change_display_mode(&window, request[0], request[1]), 1);
        EXPECT_EQ(window.full_screen_width, desktop.w);
        EXPECT_EQ(window.full_screen_height, desktop.h);
        SDL_DisplayMode mode{};
        ASSERT_EQ(SDL_GetWindowDisplayMode(window.handle, &mode), 0);
        EXPECT_EQ(mode.w, desktop.w);
        EXPECT_EQ(mode.h, desktop.h);
    }
    SDL_DestroyWindow(window.handle);
}

}  // namespace
