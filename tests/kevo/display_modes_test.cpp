// The display-mode list (desktop mode first, unlisted depths and repeats
// left out) and the choice of the mode for a requested size.
#include "kevo/internal.h"
#include "support/support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Exercises the two pure steps behind a mode change, building the list and choosing from it, on
// made-up modes that need no display. The build helper turns the library's output into comparable
// values, end entry included. The choice test hands over lists that finish with the same kind of
// zero entry.
struct size {
    int width, height, bits;
    bool operator==(const size&) const = default;
};

std::vector<size> build(const kevo_raw_display_mode* desktop, const std::vector<kevo_raw_display_mode>& modes) {
    // Room for the modes, the desktop and the end entry. The -1 filling makes a missing end entry
    // visible, since it would not compare equal to zeros.
    std::vector<kevo_display_mode> list(modes.size() + 2, kevo_display_mode{-1, -1, -1});
    int count = kevo_build_display_modes(desktop, modes, list.data());
    std::vector<size> out;
    // Runs through count itself, to copy the end entry as well.
    for (int i = 0; i <= count; ++i) out.push_back({list[i].width, list[i].height, list[i].bits_per_pixel});
    return out;
}

// In a new process: the log is opened once per process, and the child must
// not inherit the parent's.
TEST(DisplayModeList, DesktopOfAnotherDepthIsLeftOutAndLogged) {
    std::string log = make_scratch_dir("display-modes") + "/log.txt";
    child_result child = run_in_new_process([&] {
        setenv("KEVO_LOGFILE", log.c_str(), 1);
        kevo_raw_display_mode desktop{1600, 1200, 30, 60};
        // 30 bits is not a listed depth, so both the desktop and its twin among the modes drop out
        // and 800 x 600 moves to the front.
        std::vector<kevo_raw_display_mode> modes = {{1600, 1200, 30, 60}, {800, 600, 8, 72}};
        if (build(&desktop, modes) != std::vector<size>{{800, 600, 8}, {0, 0, 0}}) std::exit(3);
        // No desktop and no modes must still give a properly ended list.
        if (build(nullptr, {}) != std::vector<size>{{0, 0, 0}}) std::exit(4);
    });
    ASSERT_EQ(child.exit_status, 0) << child.err;
    std::string text = read_whole_file(log);
    for (const char* line : {"Registry mode is 1600x1200x30@60hz (ignored)\n", "Found mode 1600x1200x30@60hz (ignored)\n",
                             "Found mode 800x600x8@72hz\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
}

TEST(DisplayModeList, DesktopFirstEachSizeAndDepthOnce) {
    kevo_raw_display_mode desktop{1920, 1080, 32, 60};
    // The refresh rate does not tell modes apart: 640x480x16 at 75 Hz repeats the one at 60, and
    // 1920x1080x32 at 50 Hz repeats the desktop. A different depth does, so 640x480x32 stays,
    // while the 4-bit mode is left out.
    std::vector<kevo_raw_display_mode> modes = {
        {640, 480, 16, 60}, {640, 480, 16, 75}, {1920, 1080, 32, 60}, {800, 600, 4, 60},
        {640, 480, 32, 60}, {1024, 768, 24, 60}, {1920, 1080, 32, 50},
    };
    EXPECT_EQ(build(&desktop, modes),
              (std::vector<size>{{1920, 1080, 32}, {640, 480, 16}, {640, 480, 32}, {1024, 768, 24}, {0, 0, 0}}));
}

TEST(DisplayModeChoice, SmallestModeThatHoldsTheSize) {
    struct choice_case {
        std::vector<kevo_display_mode> modes;
        int width, height;
        int chosen_width, chosen_height;  // 0 x 0: none
    };
    // For 800 x 600, 1024 x 768 has 786432 pixels and beats 1280 x 720 with 921600, though it is
    // taller. The fourth case shows that depth has no say: the 16-bit mode wins because it is
    // smaller.
    const choice_case cases[] = {
        {{{1024, 768, 32}, {800, 600, 32}}, 800, 600, 800, 600},
        {{{1024, 768, 32}, {1280, 720, 32}}, 800, 600, 1024, 768},
        {{{1024, 768, 32}, {768, 1024, 32}}, 700, 700, 1024, 768},  // a tie keeps the earlier mode
        {{{1280, 1024, 32}, {1024, 768, 16}}, 1024, 600, 1024, 768},
        {{{1920, 1080, 32}}, 3000, 2000, 0, 0},
    };
    for (const choice_case& c : cases) {
        std::vector<kevo_display_mode> list = c.modes;
        list.push_back({});
        int width = 0, height = 0;
        // The sizes start at 0, so the case without a fitting mode also checks that no size is
        // reported.
        EXPECT_EQ(kevo_choose_display_mode(list.data(), c.width, c.height, width, height), c.chosen_width != 0);
        EXPECT_EQ(width, c.chosen_width);
        EXPECT_EQ(height, c.chosen_height);
    }
}

}  // namespace
