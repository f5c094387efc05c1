// The video-mode list: the two fixed choices, then the sizes of the
// desktop's colour depth in the platform's order.
#include "game/options.h"
#include "kevo/kevo.h"
#include "present/video_modes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Builds the video-mode option from hand-made mode arrays and checks both the texts shown and the
// sizes read back by index. The helper copies the option's strings, which is needed because the
// list is rebuilt and freed during the tests.
std::vector<std::string> choices() {
    std::vector<std::string> texts;
    for (int i = 0; i < opt_video_mode.count; ++i) texts.push_back(opt_video_mode.strings[i]);
    return texts;
}

TEST(VideoModes, OnlyTheDesktopDepthIsListed) {
    // The entry of zeros ends the array. Both 16-bit modes drop out, while the largest int size
    // must print in full.
    const kevo_display_mode modes[] = {
        {1920, 1080, 32}, {1280, 720, 16}, {1280, 720, 32}, {2147483647, 2147483647, 32}, {640, 480, 16}, {0, 0, 0}};
    build_video_mode_list_from(modes);
    EXPECT_EQ(choices(), (std::vector<std::string>{"Default Fullscreen", "Windowed", "1920x1080", "1280x720",
                                                   "2147483647x2147483647"}));
    int w = -1, h = -1;
    // The two fixed choices come first and have no size, so index 3 is the second kept mode,
    // 1280x720.
    get_video_mode_size(1, w, h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    get_video_mode_size(3, w, h);
    EXPECT_EQ(w, 1280);
    EXPECT_EQ(h, 720);
    // The list holds five entries, 0 to 4, so index 5 is the first one outside.
    get_video_mode_size(5, w, h);
    EXPECT_EQ(w, 0) << "past the list";
    free_video_mode_list();
    EXPECT_EQ(opt_video_mode.count, 0);
}

TEST(VideoModes, WithoutModesOnlyTheFixedChoices) {
    const kevo_display_mode none[] = {{0, 0, 0}};
    // An empty array and a null pointer must behave alike. The second build also runs without
    // freeing the first.
    for (const kevo_display_mode* modes : {none, static_cast<const kevo_display_mode*>(nullptr)}) {
        build_video_mode_list_from(modes);
        EXPECT_EQ(choices(), (std::vector<std::string>{"Default Fullscreen", "Windowed"}));
    }
    free_video_mode_list();
}

}  // namespace
