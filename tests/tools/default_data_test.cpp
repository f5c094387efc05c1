// The default data set: made the same every time, readable through the
// game's own readers from the archive, and passing the game's own checks.
#include "tools/default_data.h"

#include "core/fonts.h"
#include "core/memory.h"
#include "core/search_folders.h"
#include "sim/collision_shapes.h"
#include "support/support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(DefaultData, IsTheSameOnEveryRun) {
    std::vector<data_member> first = default_data_members();
    std::vector<data_member> second = default_data_members();
    ASSERT_FALSE(first.empty());
    ASSERT_EQ(first.size(), second.size());
    // Members are compared by position, so a changed order fails too. The size check above keeps
    // the index inside both lists.
    for (size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(first[i].name, second[i].name);
        EXPECT_EQ(first[i].bytes, second[i].bytes) << first[i].name;
    }
    // The archives are compared as whole files, so anything in them that depended on the folder or
    // the time of writing would show, even with equal members.
    std::string a = make_scratch_dir("data-run-a"), b = make_scratch_dir("data-run-b");
    ASSERT_TRUE(write_default_data(a));
    ASSERT_TRUE(write_default_data(b));
    EXPECT_EQ(read_whole_file(a + "/zzzz.wqa"), read_whole_file(b + "/zzzz.wqa"));
}

TEST(DefaultData, EveryMemberReadsBackThroughTheArchive) {
    std::vector<data_member> members = default_data_members();
    // The child's work comes back as text, so the lambda collects its findings in a string and the
    // one EXPECT_EQ outside judges them.
    std::string result = text_from_child([&] {
        scratch_search_folders folders = use_scratch_search_folders("data-readback");
        if (!write_default_data(folders.data)) return std::string("not written");
        std::string out;
        // Members are stored under plain names and read with a leading @. The loop goes on after a
        // mismatch, so the result lists all that differ.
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
    // The first 1 is the result of finding the game data, the second is fixed_shapes_ok after the
    // shape check.
    EXPECT_EQ(result, "1 1");
}

// The font loader finds one cell per character in each generated image:
// distinct boxes in reading order, proportional advances for the main font.
TEST(DefaultData, FontLoaderFindsEveryGlyph) {
    std::string result = text_from_child([] {
        scratch_search_folders folders = use_scratch_search_folders("data-fonts");
        if (!write_default_data(folders.data)) return std::string("not written");
        std::string out;
        struct {
            bitmap_font* font;
            const char* name;
            const char* characters;
        } fonts[] = {{&main_font, "@font.png", "!\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~"},
                     {&numbers_font, "@numbers.png", "0123456789"},
                     {&condensed_numbers_font, "@numbers-condensed.png", "0123456789"}};
        for (auto& f : fonts) {
            load_font(*f.font, f.name, f.characters);
            if (!f.font->pixels) {
                out += std::string(f.name) + " not loaded; ";
                continue;
            }
            // Stops one short of the end because each cell is compared with its successor: ten
            // digits give nine comparisons.
            for (const char* c = f.characters; c[1]; ++c) {
                // The cast keeps the index from going negative where char is signed.
                const float* box = f.font->glyph_boxes[static_cast<unsigned char>(*c)];
                const float* next = f.font->glyph_boxes[static_cast<unsigned char>(c[1])];
                // A box holds left, top, right, bottom. The next cell must start lower down, or on
                // the same top at or beyond this one's right edge, so cells in a row may touch but
                // not overlap.
                bool ordered = next[1] > box[1] || (next[1] == box[1] && next[0] >= box[2]);
                if (box[2] <= box[0] || box[3] <= box[1] || !ordered) out += std::string(f.name) + " cell of " + *c + "; ";
            }
        }
        const float* a = main_font.advances;
        if (!(a['i'] < a['m'] && a['l'] < a['W'] && a[' '] == a['-'])) out += "main font advances; ";
        // A three-digit number is too wide for a plate in the normal digits
        // and fits in the condensed ones.
        float wide = 0, narrow = 0;
        for (char c : std::string("100")) {
            const float* box = numbers_font.glyph_boxes[static_cast<unsigned char>(c)];
            const float* cbox = condensed_numbers_font.glyph_boxes[static_cast<unsigned char>(c)];
            // Box edges are fractions of the image width; multiplying by it gives pixels, which
            // makes the two fonts comparable though their images may differ in width.
            wide += (box[2] - box[0]) * numbers_font.width;
            narrow += (cbox[2] - cbox[0]) * condensed_numbers_font.width;
        }
        // 128 * 9 / 8 is 144 pixels. The normal digits of 100 must come to more than that, the
        // condensed ones to 144 or less, an average of 48 a digit.
        if (!(wide > 128 * 9 / 8 && narrow <= 128 * 9 / 8)) out += "plate widths; ";
        // Comes last because the checks above still read the fonts' boxes and advances.
        free_fonts();
        return out.empty() ? std::string("ok") : out;
    });
    EXPECT_EQ(result, "ok");
}

}  // namespace
