// Tile types: "tileinfo" statements (good and malformed) against the tables
// they leave, the older "texturelist", transition codes from texture names,
// and the friction and rolling-resistance curves.
#include "core/data_files.h"
#include "core/file_stream.h"
#include "core/messages.h"
#include "core/textures.h"
#include "game/globals.h"
#include "support/support.h"
#include "track/terrain.h"
#include "track/tile_types.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <utility>
#include <string>
#include <vector>

namespace {

// A stored speed of 0 marks the end of a curve, so a first point given at speed 0 is stored with
// this instead. It is a power of two (2 to the -20), exact in a float, so the cases can compare it
// with EXPECT_EQ.
constexpr float tiny_speed = 1.0f / 1048576.0f;

// Stays empty until ScratchFolders::SetUp has run, so it must be read inside tests and not while
// globals are being initialised.
scratch_search_folders folders;

// An environment's SetUp runs once, after main has started and before the first test, so every
// test here finds the scratch folders in place.
class ScratchFolders : public ::testing::Environment {
    void SetUp() override { folders = use_scratch_search_folders("tile-names"); }
};
// The pointer exists only so that the registration runs during static initialisation. googletest
// owns the environment and deletes it, so nothing here may.
[[maybe_unused]] ::testing::Environment* const scratch_folders = ::testing::AddGlobalTestEnvironment(new ScratchFolders);

// The lines print_message stored since the mark was taken.
struct message_capture {
    // The mark is taken when the struct is created, so create it directly before the call whose
    // messages are wanted.
    int start = message_ring_next;
    // Walks the ring from the mark to the next free place, wrapping at message_ring_size. Equal
    // indices mean no message, so the capture has to span fewer than message_ring_size messages:
    // exactly that many would bring the index back to the mark and look like none.
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        for (int i = start; i != message_ring_next; i = (i + 1) % message_ring_size) out.push_back(message_ring[i]);
        return out;
    }
};

using reader = int (*)(terrain&, file_stream*);

// Writes the text as a file, reads it into the run's terrain record and
// returns the messages printed meanwhile.
std::vector<std::string> read_tile_file(reader read, const std::string& text) {
    // Counts on over all calls, so each text gets a file name of its own and no read can meet the
    // contents of an earlier one.
    static int serial = 0;
    std::string dir = make_scratch_dir("tiles");
    std::string path = dir + "/tiles" + std::to_string(serial++);
    write_whole_file(path, text);
    // The two readers are told apart by their address. A third reader passed in here would be
    // filed under "texturelist" unless this choice is extended.
    add_fuzz_seed(read == read_tileinfo ? "tileinfo" : "texturelist", text);
    file_handle stream(open_file(path.c_str(), "rb"));
    EXPECT_NE(stream, nullptr);
    // An ASSERT cannot be used in a function that returns a value, so the failed open is recorded
    // above and the function leaves by hand before the null stream is used.
    if (!stream) return {};
    // Taken after the open, so that only messages of the read itself are returned.
    message_capture capture;
    // Malformed text must also give 1: bad statements show up as messages, not in the return
    // value. The record is not reset here, so a caller that needs a known start resets it first.
    EXPECT_EQ(read(*current_terrain, stream.get()), 1);
    return capture.lines();
}

std::vector<std::string> read_tileinfo_text(const std::string& text) { return read_tile_file(read_tileinfo, text); }

// One run of the reader: the text, the complete list of messages in order, and a check that looks
// at the record afterwards. An empty message list is a demand for silence, not an omission.
struct tileinfo_case {
    const char* what;
    std::string text;
    std::vector<std::string> messages;
    std::function<void(const terrain&)> check;
};

// Copies the whole row, so one EXPECT_EQ compares all the points, including the unused ones behind
// the end mark, and prints them when they differ.
std::vector<float> row_of(const float (&values)[tile_curve_points]) { return {values, values + tile_curve_points}; }

// Picks one of the two values of each rolling-resistance point: k = 0 is the first number of a
// "roll_resist" line, k = 1 the second. The speed is kept in a table of its own.
std::vector<float> column_of(const float (&pairs)[tile_curve_points][2], int k) {
    std::vector<float> out;
    for (const auto& pair : pairs) out.push_back(pair[k]);
    return out;
}

std::string repeat(const std::string& line, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += line;
    return out;
}

// Builds lines with rising values: for k = 3 "friction 0.3 3", or "roll_resist 0.3 3 3" for a
// keyword that takes three numbers. Use it for counts up to 9 only, since k = 10 would give 0.10,
// which is no larger than 0.1 and breaks the rising order the erode limits need.
std::string numbered_points(const char* keyword, int count) {
    std::string out;
    for (int k = 1; k <= count; ++k) {
        std::string v = std::to_string(k);
        out += std::string(keyword) + " 0." + v + (std::string(keyword) == "friction" ? "" : " " + v) + " " + v + "\n";
    }
    return out;
}

// Each text starts from a reset record. Statements collect settings for the tile being described,
// and "addtile" stores them as the next type, so nearly every text ends with one and the checks
// look at type 0.
const tileinfo_case tileinfo_cases[] = {
    {"a tile without curve lines keeps one default point per curve",
     "addtile\n",
     {},
     [](const terrain& g) {
         EXPECT_EQ(g.tile_count, 1);
         EXPECT_EQ(row_of(g.tile_friction[0]), std::vector<float>(8, 1.0f));
         // Only the first point counts: the 0 in the second speed ends the curve. The values
         // behind it are the defaults and have no effect.
         EXPECT_EQ(row_of(g.tile_friction_speed[0]), (std::vector<float>{1, 0, 0, 0, 0, 0, 0, 0}));
         EXPECT_EQ(column_of(g.tile_roll_resist[0], 0), std::vector<float>(8, 5.0f));
         EXPECT_EQ(column_of(g.tile_roll_resist[0], 1), std::vector<float>(8, 15.0f));
         EXPECT_EQ(row_of(g.tile_roll_resist_speed[0]), (std::vector<float>{1, 0, 0, 0, 0, 0, 0, 0}));
         EXPECT_EQ(g.tile_roost[0][0].kind, 0);
     }},
    {"a friction speed of 0 is raised so it does not end the curve",
     "friction 0.8 0\naddtile\n",
     {},
     [](const terrain& g) {
         EXPECT_EQ(g.tile_friction[0][0], 0.8f);
         // Had the 0 been stored as given, the curve would have ended before its first point. The
         // next speed stays 0 and is the real end mark.
         EXPECT_EQ(g.tile_friction_speed[0][0], tiny_speed);
         EXPECT_EQ(g.tile_friction_speed[0][1], 0.0f);
     }},
    {"points given out of order are sorted by speed",
     "friction 1.2 30\nfriction 0.9 5\nfriction -0.5 12\naddtile\n",
     {},
     [](const terrain& g) {
         // The speeds 30, 5, 12 come out as 5, 12, 30 and each coefficient moves with its speed.
         // The -0.5 given for speed 12 is stored as 0, and the unused places keep the default 1.
         EXPECT_EQ(row_of(g.tile_friction[0]), (std::vector<float>{0.9f, 0.0f, 1.2f, 1, 1, 1, 1, 1}));
         EXPECT_EQ(row_of(g.tile_friction_speed[0]), (std::vector<float>{5, 12, 30, 0, 0, 0, 0, 0}));
     }},
    {"friction points of equal speed keep their order, also around a smaller one",
     "friction 0.4 10\nfriction 0.6 10\nfriction 0.9 20\nfriction 0.1 5\nfriction 0.2 20\nfriction 0.3 20\naddtile\n",
     {},
     [](const terrain& g) {
         // A new point goes behind those of equal speed: 0.4 stays before 0.6 at speed 10, and
         // 0.9, 0.2, 0.3 keep that order at 20. The point at 5 arrives fourth and moves to the
         // front without disturbing the others.
         EXPECT_EQ(row_of(g.tile_friction[0]), (std::vector<float>{0.1f, 0.4f, 0.6f, 0.9f, 0.2f, 0.3f, 1, 1}));
         EXPECT_EQ(row_of(g.tile_friction_speed[0]), (std::vector<float>{5, 10, 10, 20, 20, 20, 0, 0}));
     }},
    {"rolling-resistance points of equal speed keep their order",
     "roll_resist 1 2 7\nroll_resist 3 4 7\nroll_resist 5 6 9\nroll_resist 7 8 9\naddtile\n",
     {},
     [](const terrain& g) {
         // Both values have to move together with the speed. From the fifth place on the defaults
         // 5 and 15 remain.
         EXPECT_EQ(column_of(g.tile_roll_resist[0], 0), (std::vector<float>{1, 3, 5, 7, 5, 5, 5, 5}));
         EXPECT_EQ(column_of(g.tile_roll_resist[0], 1), (std::vector<float>{2, 4, 6, 8, 15, 15, 15, 15}));
         EXPECT_EQ(row_of(g.tile_roll_resist_speed[0]), (std::vector<float>{7, 7, 9, 9, 0, 0, 0, 0}));
     }},
    {"a ninth friction point is refused",
     numbered_points("friction", 9) + "addtile\n",
     {"tileinfo warning: too many friction points\n"},
     [](const terrain& g) {
         // All eight speeds are in use, so a full curve has no 0 to end it and readers of the
         // table must also stop at its length.
         EXPECT_EQ(row_of(g.tile_friction_speed[0]), (std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8}));
         EXPECT_EQ(g.tile_friction[0][7], 0.8f);
     }},
    {"friction lines without two numbers store nothing",
     "friction 0.8\nfriction abc 3\nfriction\naddtile\n",
     {"tileinfo warning: bad friction parameters\n", "tileinfo warning: bad friction parameters\n",
      "tileinfo warning: bad friction parameters\n"},
     [](const terrain& g) {
         // A refused line does not use up a place, so the default point is still there: one
         // number, a word for a number and no number at all each cost one warning and nothing
         // else.
         EXPECT_EQ(g.tile_friction[0][0], 1.0f);
         EXPECT_EQ(g.tile_friction_speed[0][0], 1.0f);
     }},
    {"rolling resistance: negative values become 0, points sorted, short lines refused",
     "roll_resist 4 -2 20\nroll_resist 3 9 5\nroll_resist 1 2\naddtile\n",
     {"tileinfo warning: bad roll_resist parameters\n"},
     [](const terrain& g) {
         // The line "4 -2 20" gives 4 and 0 at speed 20 and lands behind "3 9 5". The two-number
         // line is refused, so the third place still holds the defaults.
         EXPECT_EQ(column_of(g.tile_roll_resist[0], 0), (std::vector<float>{3, 4, 5, 5, 5, 5, 5, 5}));
         EXPECT_EQ(column_of(g.tile_roll_resist[0], 1), (std::vector<float>{9, 0, 15, 15, 15, 15, 15, 15}));
         EXPECT_EQ(row_of(g.tile_roll_resist_speed[0]), (std::vector<float>{5, 20, 0, 0, 0, 0, 0, 0}));
     }},
    {"a ninth rolling-resistance point is refused",
     numbered_points("roll_resist", 9) + "addtile\n",
     {"tileinfo warning: too many roll_resist points\n"},
     [](const terrain& g) { EXPECT_EQ(g.tile_roll_resist_speed[0][7], 8.0f); }},
    {"erode scalars: a bad number keeps the field",
     "erode_radius 6\nerode_depth x\nerode_min_slope -1\nerode_downhill_scale\naddtile\n",
     {"tileinfo warning: bad erode_depth\n", "tileinfo warning: bad erode_downhill_scale\n"},
     [](const terrain& g) {
         const tile_erode_params& e = g.tile_erode[0];
         EXPECT_EQ(e.erode_radius, 6.0f);
         // The unreadable number leaves the default 1, and the missing one below leaves 0. Roost
         // numbers behave differently: there a bad number stores 0.
         EXPECT_EQ(e.erode_depth, 1.0f);
         // A negative slope limit is accepted as given, unlike negative friction, which is raised
         // to 0.
         EXPECT_EQ(e.erode_min_slope, -1.0f);
         EXPECT_EQ(e.erode_downhill_scale, 0.0f);
         EXPECT_EQ(e.erode_lower, 50.0f);
         EXPECT_EQ(e.erode_slip_scale, 1.5f);
     }},
    {"an erode limit not deeper than the one before is refused",
     "erode_limit 0 1 1\nerode_limit 0.5 0.8 0.9\nerode_limit 0.5 0.1 0.1\nerode_limit 1 0 0\naddtile\n",
     {"tileinfo warning: erode_limit depth <= prev depth\n"},
     [](const terrain& g) {
         const tile_erode_params& e = g.tile_erode[0];
         // Depths must rise strictly. The third line repeats 0.5 and is dropped, but the fourth is
         // measured against the last stored depth and still gets in, so three of four remain.
         ASSERT_EQ(e.limit_count, 3);
         EXPECT_EQ((std::vector<float>{e.limit_depth[0], e.limit_depth[1], e.limit_depth[2]}),
                   (std::vector<float>{0, 0.5f, 1}));
         EXPECT_EQ(e.limit_outer[1], 0.8f);
         EXPECT_EQ(e.limit_inner[1], 0.9f);
         EXPECT_EQ(e.limit_outer[2], 0.0f);
     }},
    {"malformed and surplus erode limits",
     "erode_limit 1 2\n" + numbered_points("erode_limit", 9) + "addtile\n",
     {"tileinfo warning: bad erode_limit\n", "tileinfo warning: too many erode limits\n"},
     [](const terrain& g) {
         // The malformed first line takes no place. Had its depth of 1 been stored, the following
         // 0.1 would have been refused as not deeper; instead 0.1 to 0.8 fill the table and the
         // ninth is surplus.
         EXPECT_EQ(g.tile_erode[0].limit_count, 8);
         EXPECT_EQ(g.tile_erode[0].limit_depth[0], 0.1f);
         EXPECT_EQ(g.tile_erode[0].limit_depth[7], 0.8f);
     }},
    {"a tile without erode limits gets the two-point default table",
     "erode_radius 3\naddtile\n",
     {},
     [](const terrain& g) {
         const tile_erode_params& e = g.tile_erode[0];
         // Setting another erode field does not count as giving limits. The default runs from 1
         // and 1 at depth 0 to 0 and 0 at depth 1.
         ASSERT_EQ(e.limit_count, 2);
         EXPECT_EQ((std::vector<float>{e.limit_depth[0], e.limit_outer[0], e.limit_inner[0], e.limit_depth[1],
                                       e.limit_outer[1], e.limit_inner[1]}),
                   (std::vector<float>{0, 1, 1, 1, 0, 0}));
     }},
    {"roost numbers without digits store 0 and warn",
     "roost count=abc slow_angle= dig=2.5\naddtile\n",
     {"tileinfo warning: bad count\n", "tileinfo warning: bad slow_angle\n"},
     [](const terrain& g) {
         const roost_params& r = g.tile_roost[0][0];
         // The bad numbers do not cancel the roost: the line still makes a dirt spray, with 0 in
         // both fields, the readable dig value and defaults such as 64 for the rest.
         EXPECT_EQ(r.kind, 1);
         EXPECT_EQ(r.count, 0.0f);
         EXPECT_EQ(r.slow_angle, 0.0f);
         EXPECT_EQ(r.dig, 2.5f);
         EXPECT_EQ(r.fast_speed, 64.0f);
         // Kind 0 marks an unused place, here the end of the tile's roost list.
         EXPECT_EQ(g.tile_roost[0][1].kind, 0);
     }},
    {"splash 0 keeps a dirt spray, any other number makes a splash",
     "roost splash=0\nroost splash=1\nroost splash=x\naddtile\n",
     {},
     [](const terrain& g) {
         EXPECT_EQ(g.tile_roost[0][0].kind, 1);
         EXPECT_EQ(g.tile_roost[0][1].kind, 2);
         // A word for the number counts as 0 and so keeps the dirt spray. Unlike count or
         // slow_angle it gives no warning, which the empty message list holds fast.
         EXPECT_EQ(g.tile_roost[0][2].kind, 1);
         EXPECT_EQ(g.tile_roost[0][3].kind, 0);
     }},
    {"colours keep the low byte, fades are per second turned per tick",
     "roost fade_a=-256 fade_r=-128 fade_g=640 r=300 g=-1 a=12.9 b=1e300\naddtile\n",
     {},
     [](const terrain& g) {
         const roost_params& r = g.tile_roost[0][0];
         // The fades are divided by 128: -256 gives -2, -128 gives -1 and 640 gives 5.
         EXPECT_EQ(r.fade_a, -2);
         EXPECT_EQ(r.fade_r, -1);
         EXPECT_EQ(r.fade_g, 5);
         EXPECT_EQ(r.fade_b, 0);
         // 300 is 256 + 44, so 44 is left; -1 has all bits set and gives 255. The fraction of 12.9
         // is cut off, not rounded, and 1e300, far beyond any integer, gives 0.
         EXPECT_EQ(r.r, 44);
         EXPECT_EQ(r.g, 255);
         EXPECT_EQ(r.a, 12);
         EXPECT_EQ(r.b, 0);
     }},
    {"quoted stretches hold separators",
     "roost texture=\"@roost with blanks.png\" \"size=\t0.5\" dig=\"2\"\naddtile\n",
     {},
     [](const terrain& g) {
         // Quotes may enclose the whole parameter or just its value. The tab inside them does not
         // split the parameter, and the number behind it is still read.
         EXPECT_EQ(g.tile_roost[0][0].size, 0.5f);
         EXPECT_EQ(g.tile_roost[0][0].dig, 2.0f);
     }},
    {"unknown roost parameters are named",
     "roost bogus=1 grow=7\nroost\naddtile\n",
     {"tileinfo warning: unknown roost parameter 'bogus=1'\n"},
     [](const terrain& g) {
         // The message shows the whole parameter with its value, and reading goes on after it, so
         // grow on the same line still counts.
         EXPECT_EQ(g.tile_roost[0][0].grow, 7.0f);
         // A bare "roost" is a complete statement: a dirt spray made of defaults.
         EXPECT_EQ(g.tile_roost[0][1].kind, 1);
     }},
    {"a fifth roost line is refused",
     "roost count=1\nroost count=2\nroost count=3\nroost count=4\nroost count=5\naddtile\n",
     {"tileinfo warning: too many roost types\n"},
     [](const terrain& g) { EXPECT_EQ(g.tile_roost[0][3].count, 4.0f); }},
    {"keywords match whole words only",
     "frictions 1 2\n# a comment\naddtile2\naddtile\n",
     {"tileinfo warning: Unknown identifier 'frictions'\n", "tileinfo warning: Unknown identifier '#'\n",
      "tileinfo warning: Unknown identifier 'addtile2'\n"},
     [](const terrain& g) { EXPECT_EQ(g.tile_count, 1); }},
    {"blanks, tabs and carriage returns around statements",
     "  \t friction\t0.7   12 \r\n\r\n\n   addtile\r\n",
     {},
     [](const terrain& g) {
         // The carriage returns must neither become part of a word nor make the empty lines look
         // like statements; either would show up as an unknown identifier.
         EXPECT_EQ(g.tile_count, 1);
         EXPECT_EQ(g.tile_friction[0][0], 0.7f);
         EXPECT_EQ(g.tile_friction_speed[0][0], 12.0f);
     }},
    {"each tile starts from the defaults again",
     "friction 0.5 9\nerode_radius 7\nroost count=3\naddtile\naddtile\n",
     {},
     [](const terrain& g) {
         // The second "addtile" has no statements of its own, so anything carried over from the
         // first tile would be seen in type 1.
         EXPECT_EQ(g.tile_count, 2);
         EXPECT_EQ(g.tile_friction[1][0], 1.0f);
         EXPECT_EQ(g.tile_erode[1].erode_radius, 4.0f);
         EXPECT_EQ(g.tile_roost[1][0].kind, 0);
     }},
    {"statements after the last addtile are dropped",
     "friction 0.5 9\n",
     {},
     [](const terrain& g) { EXPECT_EQ(g.tile_count, 0); }},
    {"reading stops after 256 tile types",
     repeat("addtile\n", 256) + "bogus\naddtile\n",
     {},
     [](const terrain& g) { EXPECT_EQ(g.tile_count, 256); }},
    {"a line longer than the buffer goes on as the next line",
     "texture " + std::string(1100, 'a') + "\naddtile\n",
     {"tileinfo warning: Unknown identifier '" + std::string(1100 - 1015, 'a') + "'\n"},
     [](const terrain& g) { EXPECT_EQ(g.tile_count, 1); }},
};

TEST(Tileinfo, StatementsAgainstTheTables) {
    for (const tileinfo_case& c : tileinfo_cases) {
        SCOPED_TRACE(c.what);
        // The cases share the run's one terrain record. Without the reset, a text that adds no
        // tile would be judged by the tables of the case before it.
        reset_terrain_record(*current_terrain);
        // The whole list is compared, so missing warnings count too. The "bogus" behind 256 tiles
        // must stay silent, which shows that reading stopped there. In the overlong line, "texture
        // " and 1015 letters fill 1023 characters, and the 85 letters left over are reported as a
        // statement of their own.
        EXPECT_EQ(read_tileinfo_text(c.text), c.messages);
        c.check(*current_terrain);
    }
}

TEST(Tileinfo, OnlyTheTypesReadAreOverwritten) {
    terrain& g = *current_terrain;
    reset_terrain_record(g);
    // Type 5 lies beyond the two types the text adds, so these marks must survive; a reader that
    // cleared the whole tables first would wipe them.
    g.tile_transitions[5] = 1234;
    g.tile_friction[5][0] = 0.25f;
    read_tileinfo_text("texture @ground/a.png\naddtile\ntexture b.png\naddtile\n");
    EXPECT_EQ(g.tile_count, 2);
    // b.png is a plain texture, so type 1 names itself in both places and has no corner bits.
    EXPECT_EQ(g.tile_transitions[1], 1 << 16 | 1 << 8);
    EXPECT_EQ(g.tile_transitions[5], 1234);
    EXPECT_EQ(g.tile_friction[5][0], 0.25f);
}

// Texture names in "tileinfo" are data names: one without "@" still names
// game data, and absolute or "../" names are refused, also in a roost.
TEST(Tileinfo, TextureNamesAreDataNames) {
    // A valid 2 by 2 picture with 3 bytes per pixel, hence 12 bytes. The same contents go inside
    // and outside the data folder, so the absolute name is refused for the name and not for an
    // unreadable picture.
    const std::string picture = "P6\n2 2\n255\n" + std::string(12, '\x50');
    write_whole_file(folders.data + "plain.ppm", picture);
    const std::string outside = make_scratch_dir("tile-names-outside") + "/outside.ppm";
    write_whole_file(outside, picture);
    // Has to come after the files are written and before they are looked up, so that an index
    // built by an earlier test cannot hide plain.ppm.
    release_file_index();
    terrain& g = *current_terrain;
    reset_terrain_record(g);
    // Set between the reset and the read. This is the one test here that expects pictures in
    // tile_pixels.
    g.render_method = 1;
    std::vector<std::string> messages = read_tileinfo_text("texture plain.ppm\naddtile\n"
                                                           "texture " + outside + "\naddtile\n"
                                                           "texture ../outside.ppm\naddtile\n"
                                                           "roost texture=" + outside + "\naddtile\n");
    // A refused name costs the tile its picture, not its place: all four types are there, so the
    // numbers of later types do not shift.
    ASSERT_EQ(g.tile_count, 4);
    ASSERT_NE(g.tile_pixels[0], nullptr);
    // The name comes back with the "@" that the text left out.
    EXPECT_STREQ(get_image_name(g.tile_pixels[0]), "@plain.ppm");
    EXPECT_EQ(g.tile_pixels[1], nullptr);
    EXPECT_EQ(g.tile_pixels[2], nullptr);
    EXPECT_EQ(g.tile_roost[3][0].texture, 0u);
    // One refusal for each bad name and none for plain.ppm. Below, only the start of each line is
    // compared, which covers the absolute and the "../" names alike.
    ASSERT_EQ(messages.size(), 3u);
    for (const std::string& line : messages) EXPECT_EQ(line.rfind("Refused file name \"", 0), 0u) << line;
    // Keeps the render method and the picture from reaching the next test through the shared
    // record.
    reset_terrain_record(g);
}

TEST(Tileinfo, TransitionCodesFromTheTextureNames) {
    terrain& g = *current_terrain;
    reset_terrain_record(g);
    // The first two names are the base types 0 and 1. The third refers to them by name although it
    // lies in another folder, so folder and extension play no part in the match.
    EXPECT_TRUE(read_tileinfo_text("texture @ground/dirt.png\naddtile\n"
                                   "texture mud.png\naddtile\n"
                                   "texture @ground/edges/dirt-mud-0110.png\naddtile\n"
                                   "texture dirt-alt2.png\naddtile\n")
                    .empty());
    EXPECT_EQ(g.tile_count, 4);
    EXPECT_EQ(g.tile_transitions[0], 0x000000);
    EXPECT_EQ(g.tile_transitions[1], 0x010100);
    // First type 0, second type 1, corners 0110, which is 6.
    EXPECT_EQ(g.tile_transitions[2], 0x000106);
    // "dirt-alt2" is another picture of type 0, so it gets the same code as dirt.png itself and
    // not the number 3 of its own place.
    EXPECT_EQ(g.tile_transitions[3], 0x000000);
}

TEST(TileTransition, NamesAgainstTheBaseNames) {
    // The index in this list is the type number in the codes. "grass" has no extension and must
    // match all the same.
    const char* names[] = {"dirt.png", "mud.png", "grass", "dirt-mud-0110.png"};
    struct expected {
        const char* name;
        int code;
    };
    // A code is the first type times 65536, plus the second times 256, plus the four corner digits
    // read as binary with the first digit highest, so 1001 gives 9. Unusable corners give 0 as a
    // whole: "01x1" does not keep the bits before the x. An unknown type in either part gives -1
    // instead.
    const expected cases[] = {
        {"dirt-mud-0110.png", 0 << 16 | 1 << 8 | 6},
        {"mud-dirt-1001.png", 1 << 16 | 0 << 8 | 9},
        {"grass-mud-1111.png", 2 << 16 | 1 << 8 | 15},
        {"dirt-alt2.png", 0 << 16 | 0 << 8},
        {"mud-alt.png", -1},                        // "alt" without a digit names no type
        {"dirt-mud", 0 << 16 | 1 << 8},             // no corner part
        {"dirt-mud-01x1.png", 0 << 16 | 1 << 8},    // a corner that is not a bit
        {"dirt-mud-01", 0 << 16 | 1 << 8},          // too few corners
        {"dirt-rock-0110.png", -1},                 // second part names no type
        {"rock-mud-0110.png", -1},                  // first part names no type
        {"dirt.png", -1},                           // no "-"
        {"-mud-0110.png", -1},
        {"", -1},
    };
    for (const expected& e : cases) EXPECT_EQ(parse_tile_transition(e.name, names), e.code) << e.name;
}

TEST(Texturelist, LinesOfNumbersAndNames) {
    terrain& g = *current_terrain;
    reset_terrain_record(g);
    // A line is three numbers and a name, or a name alone. Names may hold blanks, blank lines add
    // no type, and the last line needs no line end. With only two numbers the line counts as
    // having none, so its friction is 1 and not 2.
    EXPECT_TRUE(read_tile_file(read_texturelist, "1.1 4 12 ground/dirt.png\n"
                                                 "mud.png\n"
                                                 "\n"
                                                 "   \t0.9 6 20  sand one.png\r\n"
                                                 "2 3 half numbers.png\n"
                                                 "dirt-mud-1100.png")
                    .empty());
    ASSERT_EQ(g.tile_count, 5);
    struct expected {
        float friction, rest, full;
    };
    const expected values[] = {{1.1f, 4, 12}, {1, 5, 15}, {0.9f, 6, 20}, {1, 5, 15}, {1, 5, 15}};
    for (int t = 0; t < 5; ++t) {
        SCOPED_TRACE(t);
        // The values of the line fill all eight places, although the single speed of 1 leaves just
        // the first in use. In "tileinfo" the unused places keep the defaults.
        EXPECT_EQ(row_of(g.tile_friction[t]), std::vector<float>(8, values[t].friction));
        EXPECT_EQ(row_of(g.tile_friction_speed[t]), (std::vector<float>{1, 0, 0, 0, 0, 0, 0, 0}));
        EXPECT_EQ(column_of(g.tile_roll_resist[t], 0), std::vector<float>(8, values[t].rest));
        EXPECT_EQ(column_of(g.tile_roll_resist[t], 1), std::vector<float>(8, values[t].full));
        // Each type of this older format gets one dirt spray of count 10, where a "tileinfo" tile
        // without a roost line has none.
        EXPECT_EQ(g.tile_roost[t][0].kind, 1);
        EXPECT_EQ(g.tile_roost[t][0].count, 10.0f);
        EXPECT_EQ(g.tile_roost[t][1].kind, 0);
        EXPECT_EQ(g.tile_erode[t].limit_count, 2);
        EXPECT_EQ(g.tile_erode[t].erode_radius, 4.0f);
    }
    // Names work as in "tileinfo": ground/dirt.png is type 0, mud.png type 1, and the corners 1100
    // give 12.
    EXPECT_EQ(g.tile_transitions[4], 0 << 16 | 1 << 8 | 12);
}

TEST(Texturelist, AtMost256Types) {
    reset_terrain_record(*current_terrain);
    // The surplus 44 lines are no error: read_tile_file still expects the reader to return 1. The
    // messages are not looked at here.
    read_tile_file(read_texturelist, repeat("dirt.png\n", 300));
    EXPECT_EQ(current_terrain->tile_count, 256);
}

// A tile type whose curves are written straight into the tables.
struct curve_field {
    // Refers to the run's one terrain record, so a second curve_field resets and replaces the
    // curves of the first. Finish the checks on one before making the next.
    terrain& g = *current_terrain;
    // Writes type 3 directly, without the sorting and raising of values the readers do. The points
    // must come in order of speed and number at most tile_curve_points, and a speed of 0 stays 0.
    curve_field(std::vector<std::pair<float, float>> friction, std::vector<std::array<float, 3>> roll) {
        // The tests count on the reset to leave speed 0 behind the points written below, so that a
        // short curve ends where its list does.
        reset_terrain_record(g);
        for (size_t k = 0; k < friction.size(); ++k) {
            g.tile_friction[3][k] = friction[k].first;
            g.tile_friction_speed[3][k] = friction[k].second;
        }
        for (size_t k = 0; k < roll.size(); ++k) {
            g.tile_roll_resist[3][k][0] = roll[k][0];
            g.tile_roll_resist[3][k][1] = roll[k][1];
            g.tile_roll_resist_speed[3][k] = roll[k][2];
        }
    }
};

TEST(TileCurves, FrictionInterpolatesInTheSquareOfTheSpeed) {
    curve_field field({{1.0f, 10.0f}, {0.5f, 20.0f}, {0.8f, 30.0f}}, {});
    struct expected {
        float speed, coefficient;
    };
    // At speed 15 the squares are 100, 225 and 400, so the share is 125 / 300 and the coefficient
    // about 0.792; interpolating in the speed itself would give 0.75. At 25 the share is 225 /
    // 500, which gives 0.635.
    const expected cases[] = {
        {0.0f, 1.0f},                           // before the first point
        {10.0f, 1.0f},                          // on a point: the segment after it
        {15.0f, 1.0f - 0.5f * 125.0f / 300.0f}, // between, by the square
        {20.0f, 0.5f},
        {25.0f, 0.5f + 0.3f * 225.0f / 500.0f},
        {30.0f, 0.8f},                          // the last point...
        {200.0f, 0.8f},                         // ...holds beyond it
    };
    // get_tile_friction takes the square of the speed, so the speeds of the table are squared for
    // the call.
    for (const expected& e : cases)
        EXPECT_FLOAT_EQ(get_tile_friction(field.g, 3, e.speed * e.speed), e.coefficient) << e.speed;
}

TEST(TileCurves, FullAndDegenerateFrictionCurves) {
    std::vector<std::pair<float, float>> full;
    for (int k = 0; k < 8; ++k) full.push_back({0.1f * static_cast<float>(k + 1), static_cast<float>(k + 1)});
    curve_field eight(full, {});
    // A full table has no end mark, so a speed beyond its last point shows that the search stops
    // after eight points and holds the last value.
    EXPECT_FLOAT_EQ(get_tile_friction(eight.g, 3, 1.0e6f), 0.8f);
    EXPECT_FLOAT_EQ(get_tile_friction(eight.g, 3, 56.5f), 0.75f);  // half way from 7^2 to 8^2

    // With speed 0 in the first place the curve ends at once. The first coefficient then holds at
    // every speed and the point at 5 is never reached, the outcome the "tileinfo" reader avoids by
    // storing tiny_speed.
    curve_field zero_first({{0.7f, 0.0f}, {0.2f, 5.0f}}, {});
    for (float v2 : {0.0f, 4.0f, 1.0e4f}) EXPECT_EQ(get_tile_friction(zero_first.g, 3, v2), 0.7f) << v2;
}

TEST(TileCurves, RollingResistanceInterpolatesLinearly) {
    curve_field field({}, {{2, 6, 4}, {4, 10, 8}});
    struct expected {
        float speed, at_zero, at_full;
    };
    // At speed 5 the share between 4 and 8 is 0.25, so 2 becomes 2.5 and 6 becomes 7. At 7 it is
    // 0.75, which gives 3.5 and 9. Outside the points the nearer end holds.
    const expected cases[] = {
        {0.0f, 2, 6}, {4.0f, 2, 6}, {5.0f, 2.5f, 7}, {7.0f, 3.5f, 9}, {8.0f, 4, 10}, {100.0f, 4, 10},
    };
    for (const expected& e : cases) {
        // No expected value is negative, so an output left unwritten is noticed.
        float zero = -1, full = -1;
        // Takes the plain speed, where get_tile_friction takes its square.
        get_tile_roll_resist(field.g, 3, e.speed, zero, full);
        EXPECT_FLOAT_EQ(zero, e.at_zero) << e.speed;
        EXPECT_FLOAT_EQ(full, e.at_full) << e.speed;
    }
}

}  // namespace
