// The loading screen (label gl): each message drawn over the title image,
// the image filling windows of every shape, the progress dots at most every
// 0.125 s, the texts as stored and the input kept quiet during a load.
#include "present/loading_screen.h"

#include "core/fonts.h"
#include "core/globals.h"
#include "core/image.h"
#include "core/textures.h"
#include "game/controls.h"
#include "kevo/kevo.h"
#include "present/projection.h"
#include "support/gl_window.h"
#include "support/support.h"
#include "support/texture_fixtures.h"
#include "tools/default_data.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Frames are read back from this window, so every size a test passes to draw has to fit inside 320
// x 200; the sizes used are 320 x 160, 320 x 100 and 200 x 200.
constexpr int width = 320, height = 200;

// The folders are set up on the first call and the same object is returned afterwards.
scratch_search_folders& folders() {
    static scratch_search_folders f = use_scratch_search_folders("loading-screen-gl");
    return f;
}
// Initialising this reference calls folders() during static initialisation, so the scratch search
// folders are in place before a test runs. Nothing reads the reference itself.
[[maybe_unused]] const scratch_search_folders& early = folders();

// Quadrants: red top left, green top right, blue bottom left, yellow bottom right.
texel_bytes quadrant_image(int w, int h) {
    texel_bytes t(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Four bytes per texel, with row 0 at the top of the image.
            unsigned char* p = &t[(size_t(y) * w + x) * 4];
            const bool right = x >= w / 2, bottom = y >= h / 2;
            // Red is set in two quadrants because yellow is red plus green: in a 64 x 32 image the
            // texel (40, 20) is right and bottom and becomes 255, 255, 0.
            p[0] = (!bottom && !right) || (bottom && right) ? 255 : 0;
            p[1] = right ? 255 : 0;
            p[2] = bottom && !right ? 255 : 0;
            p[3] = 255;
        }
    return t;
}

// The suite writes the default data and the test image once; each test then opens its own window
// and resets the loading globals, so no dots or times carry over from the test before.
struct LoadingScreenGl : ::testing::Test {
    static void SetUpTestSuite() {
        ASSERT_TRUE(write_default_data(folders().data));
        write_png_file(folders().data + "quadrants.png", quadrant_image(64, 32), 64, 32, 4);
    }
    kevo_window* window = nullptr;
    void SetUp() override {
        // The window comes first because OpenGL objects can only be made in a current context.
        window = open_test_gl_window(width, height);
        ASSERT_NE(window, nullptr);
        game_window = window;
        load_fonts();
        splash_texture = load_texture("!@quadrants.png");
        ASSERT_NE(splash_texture, 0u);
        install_loading_screen();
        program_version_text = "9.9";
        // A last time of 0 lies far enough back that the first progress call of a test draws at
        // once instead of being held off by the 0.125 s limit.
        last_progress_time = 0;
        loading_dots = 0;
    }
    void TearDown() override {
        // The hook goes first, then the fonts and textures, and the window last, since its context
        // must still exist while OpenGL objects are released.
        set_loading_screen_view(nullptr);
        free_fonts();
        purge_textures(1);
        splash_texture = 0;
        game_window = nullptr;
        close_test_gl_window(window);
    }
    std::vector<unsigned char> draw(const char* text, int w = width, int h = height, float below = 0.5f) {
        // The value picks the colour under the screen: 1 gives magenta (1, 0, 1), 0 gives green
        // (0, 1, 0), which differ in every channel.
        glClearColor(below, 1 - below, below, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        set_projection(float(w), float(h), 90);
        draw_loading_screen(text);
        std::vector<unsigned char> rgb(size_t(w) * h * 3);
        // Row 0 of the result is the bottom row. OpenGL pads rows to 4 bytes by default; 320 and
        // 200 pixels make 960 and 600 bytes and need no padding, but a width of 322 would make
        // 966, padded to 968, and overrun the buffer.
        glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
        // With this variable set each frame is also saved as a picture. The name holds only the
        // size, so a later frame of the same size replaces the earlier one.
        if (const char* dir = std::getenv("BV_SCENE_SHOTS"))
            write_png_rgb((std::string(dir) + "/loading-" + std::to_string(w) + "x" + std::to_string(h) + ".png").c_str(),
                          rgb.data(), w, h);
        return rgb;
    }
};

// Pixels of rows y0..y1 that differ between two frames.
int changed_pixels(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b, int w, int y0, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = 0; x < w; ++x) {
            const size_t i = (size_t(y) * w + x) * 3;
            // A pixel counts once, however many of its channels differ.
            n += a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2] ? 1 : 0;
        }
    return n;
}

TEST_F(LoadingScreenGl, EachMessageIsWrittenOnTheTopLine) {
    const int line = height / 25;  // 25 lines fill the window
    // The frame without a message holds the same image and version text, so comparing against it
    // leaves just the message.
    const auto plain = draw("");
    std::vector<unsigned char> previous;
    for (const char* message : {"Loading terrain", "Loading statues", "Loading bikes...done"}) {
        const auto shot = draw(message);
        EXPECT_GT(changed_pixels(shot, plain, width, height - line, height), 40) << message;
        // Rows count from the bottom: with a line of 8 pixels the message is looked for in rows
        // 192 to 199, rows 0 to 183 must match, and the line between is left unchecked.
        EXPECT_EQ(changed_pixels(shot, plain, width, 0, height - 2 * line), 0) << message << ": only the top line changes";
        EXPECT_NE(shot, previous) << message;
        previous = shot;
    }
}

TEST_F(LoadingScreenGl, TheTitleImageFillsWindowsOfEveryShape) {
    // (w, h): twice as wide as high (exact fit), wider (cut at the top and
    // bottom) and narrower (cut at the sides): the corners show the image's
    // corner colours either way, the right way up.
    for (auto [w, h] : {std::pair{320, 160}, std::pair{320, 100}, std::pair{200, 200}}) {
        const auto shot = draw("", w, h);
        // y counts upwards from the bottom of the window, so h - 2 is near the top.
        auto at = [&](int x, int y) { return &shot[(size_t(y) * w + x) * 3]; };
        const unsigned char* top_left = at(1, h - 2);
        const unsigned char* top_right = at(w - 2, h - 2);
        // Above the version text in the bottom-right corner.
        const unsigned char* bottom_left = at(1, 1);
        const unsigned char* bottom_right = at(w - 2, h / 10);
        EXPECT_TRUE(top_left[0] > 200 && top_left[1] < 50) << w << "x" << h << " red top left";
        EXPECT_TRUE(top_right[1] > 200 && top_right[0] < 50) << w << "x" << h << " green top right";
        EXPECT_TRUE(bottom_left[2] > 200 && bottom_left[0] < 50) << w << "x" << h << " blue bottom left";
        EXPECT_TRUE(bottom_right[0] > 200 && bottom_right[1] > 200) << w << "x" << h << " yellow bottom right";
    }
}

TEST_F(LoadingScreenGl, NothingBelowTheScreenShowsThrough) {
    // Half-transparent texels too: the image replaces what lay below.
    texel_bytes faint = quadrant_image(64, 32);
    // Stepping 8 bytes clears the alpha of every second texel, which in rows of 64 makes the even
    // columns transparent.
    for (size_t i = 3; i < faint.size(); i += 8) faint[i] = 0;
    write_png_file(folders().data + "faint.png", faint, 64, 32, 4);
    for (const char* image : {"!@quadrants.png", "!@faint.png", ""}) {
        splash_texture = *image ? load_texture(image) : 0;
        for (auto [w, h] : {std::pair{320, 160}, std::pair{320, 100}, std::pair{200, 200}}) {
            const auto over_magenta = draw("Loading", w, h, 1.0f);
            const auto over_green = draw("Loading", w, h, 0.0f);
            // Equal frames over opposite colours mean that no pixel let the background through,
            // not even partly.
            EXPECT_EQ(over_magenta, over_green) << image << " " << w << "x" << h;
            if (!*image) {
                EXPECT_EQ(over_magenta[0] + over_magenta[1] + over_magenta[2], 0) << "black without an image";
            }
        }
    }
}

TEST_F(LoadingScreenGl, StepsProgressAndDoneStoreTheirTexts) {
    const std::string long_text(200, 'x');
    show_loading_step(long_text.c_str());
    EXPECT_EQ(std::strlen(loading_step_text), 79u);
    max_loading_delay = 0;  // the first step measured the time since the clock's start
    show_loading_progress(long_text.c_str());
    // The text is written with the dots counted so far and the count moves on afterwards, so the
    // first call shows none and leaves 1.
    EXPECT_EQ(std::string(loading_step_text), std::string(64, 'x')) << "64 characters and no dot yet";
    EXPECT_EQ(loading_dots, 1);
    // Quick calls within 0.125 s draw nothing.
    for (int i = 0; i < 3; ++i) show_loading_progress("Loading statues");
    EXPECT_EQ(loading_dots, 1);
    EXPECT_EQ(std::string(loading_step_text), std::string(64, 'x'));
    // Spread out, the dots cycle 1, 2, 3, 0.
    const char* want[] = {"Loading bikes.", "Loading bikes..", "Loading bikes...", "Loading bikes"};
    for (const char* text : want) {
        // 130000 microseconds are 0.13 s, just over the 0.125 s limit, so each of these calls
        // draws.
        kevo_sleep(0, 130000);
        show_loading_progress("Loading bikes");
        EXPECT_STREQ(loading_step_text, text);
    }
    show_loading_done("Loading terrain");
    EXPECT_STREQ(loading_step_text, "Loading terrain...done");
    EXPECT_GT(max_loading_delay, 0.1) << "a step that stayed on screen for a sleep";
    // The delay belongs to the text that was on screen during the sleep: the row of x for the
    // first one, "Loading bikes" with some dots for the others. Comparing 13 characters leaves the
    // dots out.
    EXPECT_TRUE(slowest_loading_step[0] == 'x' || std::strncmp(slowest_loading_step, "Loading bikes", 13) == 0)
        << slowest_loading_step;
}

TEST_F(LoadingScreenGl, ALoadDropsKeysAndReleasesHeldControls) {
    // One key press waits in the queue and one control is held down; the loading step has to clear
    // both.
    kevo_post_event_now(window, 0x1000 + 0x39, 1);
    control_map[0].value = 1;
    show_loading_step("Loading terrain");
    int code = 0, pressed = 0;
    // A result of 0 means that no event was left to fetch.
    EXPECT_EQ(kevo_get_event(window, code, pressed), 0);
    EXPECT_EQ(control_map[0].value, 0);
}

}  // namespace
