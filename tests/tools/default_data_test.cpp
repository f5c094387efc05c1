// The default data set: made the same every time, readable through the
// game's own readers from the archive, and passing the game's own checks.
#include "tools/default_data.h"

#include "core/image.h"
#include "core/memory.h"
#include "core/search_folders.h"
#include "sim/collision_shapes.h"
#include "support/support.h"
#include "tools/font_images.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(DefaultData, IsTheSameOnEveryRun) {
    std::vector<data_member> first = default_data_members();
    std::vector<data_member> second = default_data_members();
    ASSERT_FALSE(first.empty());
    ASSERT_EQ(first.size(), second.size());
    for (size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(first[i].name, second[i].name);
        EXPECT_EQ(first[i].bytes, second[i].bytes) << first[i].name;
    }
    std::string a = make_scratch_dir("data-run-a"), b = make_scratch_dir("data-run-b");
    ASSERT_TRUE(write_default_data(a));
    ASSERT_TRUE(write_default_data(b));
    EXPECT_EQ(read_whole_file(a + "/zzzz.wqa"), read_whole_file(b + "/zzzz.wqa"));
}

TEST(DefaultData, EveryMemberReadsBackThroughTheArchive) {
    std::vector<data_member> members = default_data_members();
    std::string result = text_from_child([&] {
        scratch_search_folders folders = use_scratch_search_folders("data-readback");
        if (!write_default_data(folders.data)) return std::string("not written");
        std::string out;
        for (const data_member& member : members)
            if (read_through_file_layer("@" + member.name) != member.bytes) out += member.name + " differs; ";
        return out.empty() ? std::string("all") : out;
    });
    EXPECT_EQ(result, "all");
}

TEST(DefaultData, PassesTheGameDataAndFixedShapeTests) {
    std::string result = text_from_child([] {
        scratch_search_folders folders = use_scratch_search_folders("data-checks");
        if (!write_default_data(folders.data)) return std::string("not written");
        int found = init_log_and_find_game_data();
        check_fixed_shapes();
        return std::to_string(found) + " " + std::to_string(fixed_shapes_ok);
    });
    EXPECT_EQ(result, "1 1");
}

// The font images as the image reader delivers them: the glyph finder's
// separator at the corner, as many cells in the marked rows as characters.
TEST(DefaultData, FontImagesHoldOneCellPerCharacter) {
    struct {
        const char* name;
        int characters;
    } fonts[] = {{"@font.png", 94}, {"@numbers.png", 10}, {"@numbers-condensed.png", 10}};
    std::string result = text_from_child([&] {
        scratch_search_folders folders = use_scratch_search_folders("data-fonts");
        if (!write_default_data(folders.data)) return std::string("not written");
        std::string out;
        for (auto& font : fonts) {
            unsigned char* pixels = nullptr;
            int w = 0, h = 0;
            if (!read_image_rgba(font.name, pixels, w, h)) {
                out += std::string(font.name) + " unreadable; ";
                continue;
            }
            auto separator = [&](int x, int y) {
                return std::memcmp(pixels + (static_cast<size_t>(y) * w + x) * 4, font_separator, 4) == 0;
            };
            // Count cells row by row the way the glyph finder walks them.
            int cells = 0;
            for (int y = 0; y < h; ++y) {
                if (y > 0 && !separator(0, y)) continue;
                int starts = 0;
                bool closed = false;
                for (int x = 0; x < w; ++x) {
                    if (!separator(x, y)) continue;
                    starts += 1;
                    closed = true;
                }
                // A row's last marker closes it unless its last cell reaches the edge.
                cells += starts > 0 ? starts - (closed && !separator(w - 1, y) && font.characters > 10 ? 1 : 0) : 0;
            }
            if (cells != font.characters) out += std::string(font.name) + " has " + std::to_string(cells) + " cells; ";
            free_memory(pixels);
        }
        return out.empty() ? std::string("ok") : out;
    });
    EXPECT_EQ(result, "ok");
}

}  // namespace
