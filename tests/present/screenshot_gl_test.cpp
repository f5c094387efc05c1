// Screenshots (label gl): the written PNG holds the pixels of the frame
// that was shown, and numbering continues after the screenshots already
// there without ever overwriting one.
#include "core/data_files.h"
#include "core/globals.h"
#include "core/image.h"
#include "core/memory.h"
#include "core/messages.h"
#include "game/frame_loop.h"
#include "kevo/kevo.h"
#include "present/screenshots.h"
#include "support/gl_window.h"
#include "support/support.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// Draws known blocks in a real GL window, saves the shown frame with save_screenshot and compares
// the PNG and the reported file names with what was expected. The fixture points the game's window
// globals at its own window and empties the home folder after a test, so numbering starts afresh.
// Tests note message_ring_next before saving and afterwards pick out the "Saved" lines added since
// then.
constexpr int width = 72, height = 40;

scratch_search_folders& folders() {
    static scratch_search_folders f = use_scratch_search_folders("screenshots");
    return f;
}
// Binding this reference at namespace scope runs folders() during static initialisation, so the
// search folders are redirected before a test body can open a file.
[[maybe_unused]] const scratch_search_folders& early = folders();

class ScreenshotGl : public ::testing::Test {
protected:
    kevo_window* window = nullptr;

    void SetUp() override {
        window = open_test_gl_window(width, height);
        ASSERT_NE(window, nullptr);
        game_window = window;
        window_width = width;
        window_height = height;
        // The number is a global that outlives a test. From zero, the first save takes its number
        // from the files present: 1 in an empty folder, 13 when 12 is the highest.
        screenshot_number = 0;
    }
    void TearDown() override {
        game_window = nullptr;
        close_test_gl_window(window);
        // Only home is emptied here. A test that writes into the data folder has to remove its own
        // files.
        std::filesystem::remove_all(folders().home);
        std::filesystem::create_directories(folders().home);
        release_file_index();
    }

    // Draws a frame of coloured blocks, returns its read-back (rows bottom
    // up) and shows it.
    std::vector<unsigned char> show_pattern_frame() {
        EXPECT_NE(kevo_begin_frame(window), nullptr);
        glDisable(GL_DEPTH_TEST);
        glEnable(GL_SCISSOR_TEST);
        // 72 by 40 pixels in blocks of 12 by 8 gives 6 columns and 5 rows. Red follows x and green
        // follows y, so a flipped, mirrored or shifted picture does not match.
        for (int y = 0; y < height; y += 8)
            for (int x = 0; x < width; x += 12) {
                glScissor(x, y, 12, 8);
                glClearColor(float(x) / width, float(y) / height, float((x + y) % 3) / 2, 1);
                glClear(GL_COLOR_BUFFER_BIT);
            }
        glDisable(GL_SCISSOR_TEST);
        // Rows are read without padding, to fit the vector of width * height * 3 bytes whatever
        // the width.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        std::vector<unsigned char> frame(size_t(width) * height * 3);
        // The pixels are read before the frame is ended, because a back buffer need not keep its
        // contents once it has been shown.
        glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, frame.data());
        EXPECT_EQ(kevo_end_frame(window), 1);
        return frame;
    }

    static std::vector<std::string> saved_lines(int mark) {
        std::vector<std::string> saved;
        // rfind with position 0 can match only at the start, so this is a prefix test.
        for (const std::string& line : messages_since(mark))
            if (line.rfind("Saved", 0) == 0) saved.push_back(line);
        return saved;
    }
};

TEST_F(ScreenshotGl, TheFileHoldsTheShownFrame) {
    const std::vector<unsigned char> frame = show_pattern_frame();
    const int mark = message_ring_next;
    save_screenshot();
    EXPECT_EQ(saved_lines(mark), std::vector<std::string>{"Saved \"screenshot001.png\""});
    unsigned char* pixels = nullptr;
    char* info = nullptr;
    int w = 0, h = 0, channels = 0;
    ASSERT_EQ(read_png_texture((folders().home + "screenshot001.png").c_str(), pixels, w, h, channels, info), 1);
    ASSERT_EQ(w, width);
    ASSERT_EQ(h, height);
    ASSERT_EQ(channels, 3);
    // Differences are counted, so a wrong picture gives one failure instead of up to 8640.
    int differing = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width * 3; ++x)
            if (pixels[size_t(height - 1 - y) * width * 3 + size_t(x)] != frame[size_t(y) * width * 3 + size_t(x)]) ++differing;
    EXPECT_EQ(differing, 0) << "the PNG's top row is the frame's top row";
    free_memory(pixels);
    free_memory(info);
}

TEST_F(ScreenshotGl, NumbersFollowTheHighestScreenshotThere) {
    write_whole_file(folders().data + "screenshot007.png", "old");
    write_whole_file(folders().home + "screenshot012.ppm", "old");
    write_whole_file(folders().home + "screenshots.txt", "not one");
    // Drops the file index so that the files just written are seen by the next lookup.
    release_file_index();
    show_pattern_frame();
    const int mark = message_ring_next;
    // The highest number counts across both folders and across .png and .ppm: 7 in data and 12 in
    // home give 13. "screenshots.txt" has no number and is ignored.
    save_screenshot();
    // One that appears after the folder was looked at is stepped over.
    write_whole_file(folders().home + "screenshot014.png", "made meanwhile");
    save_screenshot();
    EXPECT_EQ(saved_lines(mark), (std::vector<std::string>{"Saved \"screenshot013.png\"", "Saved \"screenshot015.png\""}));
    EXPECT_EQ(read_whole_file(folders().home + "screenshot014.png"), "made meanwhile");
    // The global holds the next number to try, one past the 15 just written.
    EXPECT_EQ(screenshot_number, 16);
    // Numbers are padded to three digits but not cut to them, so 1000 gives a four-digit name.
    screenshot_number = 1000;
    save_screenshot();
    EXPECT_TRUE(std::filesystem::exists(folders().home + "screenshot1000.png"));
    std::filesystem::remove(folders().data + "screenshot007.png");
}

}  // namespace
