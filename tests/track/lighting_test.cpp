// The track's "lighting" file: good, malformed and missing files against the
// lighting record, the fog, the sky texture ids and the lens flares they
// leave, with the messages printed meanwhile.
#include "core/messages.h"
#include "support/support.h"
#include "track/lighting.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

// Nothing the files name exists, so every texture id stays 0.
class ScratchFolders : public ::testing::Environment {
    // GoogleTest runs this once, before the first test of the program, so the search folders are
    // set before any lighting file names a texture.
    void SetUp() override { use_scratch_search_folders("lighting-folders"); }
};
// Initialising this at namespace scope registers the environment before main runs the tests.
// GoogleTest takes ownership of the object, so nothing here may delete it.
[[maybe_unused]] ::testing::Environment* const scratch_folders = ::testing::AddGlobalTestEnvironment(new ScratchFolders);

using triple = std::array<float, 3>;
// Copies into a std::array because raw arrays would decay to pointers in EXPECT_EQ and compare
// addresses. The reference parameter also accepts a braced list, which is how the first three of
// the four fog components are compared.
triple as_triple(const float (&v)[3]) { return {v[0], v[1], v[2]}; }

constexpr float third_root = 0.57735026f;  // each component of the unit (1, 1, 1)

// Reads the text as a lighting file (nullopt: no file), starting from a fog
// colour that shows whether the file touched it; returns the messages.
std::vector<std::string> read_lighting_text(const std::optional<std::string>& text) {
    // Each call gets a path that no earlier call wrote, so a nullopt read really finds no file
    // instead of the text of the case before it.
    static int serial = 0;
    static const std::string dir = make_scratch_dir("lighting");
    const std::string path = dir + "/lighting" + std::to_string(serial++);
    if (text) {
        write_whole_file(path, *text);
        add_fuzz_seed("lighting", *text);
    }
    const float marker[4] = {0.125f, 0.25f, 0.375f, 1.0f};
    // The colour and the density are both set to values no case writes, because
    // expect_fog_untouched needs to tell "left alone" from "reset". The colour should survive the
    // read, while the 0.75 should not.
    std::copy(marker, marker + 4, fog_color);
    fog_density = 0.75f;
    // The mark has to be taken after the setup and just before the read, so that the returned
    // messages are those of this read alone.
    const int mark = message_ring_next;
    read_lighting(path.c_str());
    return messages_since(mark);
}

// "Untouched" covers the colour only. The density must have gone from the 0.75 set before the read
// to 0, which holds for a missing file, an empty file and a fog line that was rejected.
void expect_fog_untouched() {
    EXPECT_EQ(as_triple({fog_color[0], fog_color[1], fog_color[2]}), (triple{0.125f, 0.25f, 0.375f}));
    EXPECT_EQ(fog_density, 0.0f);
}

// Includes the closing newline, which is part of the stored message. The "Refused file name"
// messages have none, so they are spelled out in the cases.
std::string bad(const char* keyword) { return "Error reading lighting: bad values for '" + std::string(keyword) + "'\n"; }

struct lighting_case {
    const char* what;
    // nullopt means that no file is written, while "" writes an empty one. The two give different
    // results: only the empty file has its sun vector normalised.
    std::optional<std::string> text;
    std::vector<std::string> messages;
    std::function<void()> check;
};

// GoogleTest finds this by argument-dependent lookup and prints the description for a failing
// case; without it the struct would be shown as raw bytes.
void PrintTo(const lighting_case& c, std::ostream* out) { *out << c.what; }

class lighting_files : public ::testing::TestWithParam<lighting_case> {};

TEST_P(lighting_files, LeaveTheRecordAndTheMessages) {
    const lighting_case& c = GetParam();
    // The read has to come before the check, since the check looks only at the globals that the
    // read leaves behind.
    EXPECT_EQ(read_lighting_text(c.text), c.messages);
    c.check();
}

// A case expects defaults for what its text does not set, so it relies on each read starting the
// record afresh, whatever the previous case stored. In the case with the overlong line, "sky_n "
// and 1017 letters fill a piece of 1023 characters. The remaining 2000 - 1017 = 983 letters are
// then taken as an unknown keyword, and the expected message is cut to message_line_bytes - 1
// characters.
const lighting_case lighting_cases[] = {
    {"missing file keeps the stored defaults", std::nullopt, {},
     [] {
         // The default is stored as (1, 1, 1) and is not normalised when there is no file to read;
         // compare the next case.
         EXPECT_EQ(as_triple(lighting.sun_vector), (triple{1, 1, 1}));
         EXPECT_EQ(lighting.near_plane, 0.25f);
         EXPECT_EQ(lighting.far_plane, 5000.0f);
         EXPECT_EQ(flares.count, 0);
         // The flare array has storage even when it holds no flares.
         EXPECT_NE(flares.data, nullptr);
         expect_fog_untouched();
     }},
    {"empty file makes the default sun unit length", "", {},
     [] {
         // Normalising runs at the end of a read even if no line set the vector: (1, 1, 1) divided
         // by its length, the root of 3, gives 0.577 for each component.
         EXPECT_FLOAT_EQ(lighting.sun_vector[0], third_root);
         EXPECT_FLOAT_EQ(lighting.sun_vector[2], third_root);
         EXPECT_EQ(as_triple(lighting.ambient), (triple{0.5f, 0.5f, 0.5f}));
         EXPECT_EQ(as_triple(lighting.global_ambient), (triple{0.2f, 0.2f, 0.2f}));
         EXPECT_EQ(lighting.dynamic_lighting, 0);
         expect_fog_untouched();
     }},
    {"every keyword, blank lines and line ends between them",
     "sun_vector [ 0 3 4 ]\n\n   \t\nsun_color [0.9 0.8 0.7]\r\n\tambient [ 0.1 0.2 0.3 ]  \n"
     "global_ambient [ 0.4 0.5 0.6 ]\nnear_plane 0.5\nfar_plane 800\ndynamic_lighting 2\n"
     "fog [ 0.2 0.3 0.4 ] 0.01\n",
     {},
     [] {
         // (0, 3, 4) has length 5, so it becomes (0, 0.6, 0.8).
         EXPECT_FLOAT_EQ(lighting.sun_vector[0], 0.0f);
         EXPECT_FLOAT_EQ(lighting.sun_vector[1], 0.6f);
         EXPECT_FLOAT_EQ(lighting.sun_vector[2], 0.8f);
         EXPECT_EQ(as_triple(lighting.sun_color), (triple{0.9f, 0.8f, 0.7f}));
         EXPECT_EQ(as_triple(lighting.ambient), (triple{0.1f, 0.2f, 0.3f}));
         EXPECT_EQ(as_triple(lighting.global_ambient), (triple{0.4f, 0.5f, 0.6f}));
         EXPECT_EQ(lighting.near_plane, 0.5f);
         EXPECT_EQ(lighting.far_plane, 800.0f);
         // The setting is stored as a flag: the file's 2 becomes 1, and the case with -1 below
         // expects 0.
         EXPECT_EQ(lighting.dynamic_lighting, 1);
         EXPECT_EQ(as_triple({fog_color[0], fog_color[1], fog_color[2]}), (triple{0.2f, 0.3f, 0.4f}));
         EXPECT_EQ(fog_color[3], 1.0f);
         EXPECT_EQ(fog_density, 0.01f);
     }},
    {"near plane below its range", "near_plane 0\nfar_plane 10000000\n", {},
     [] {
         // Out-of-range planes are clamped without a message. The near plane is held between
         // 1/1024 and 0.875, and the far plane is cut from 10000000 to 1048576. The far plane may
         // not come before the near plane either, so 0.1 becomes the default near distance of 0.25
         // in a later case.
         EXPECT_EQ(lighting.near_plane, 0.0009765625f);
         EXPECT_EQ(lighting.far_plane, 1048576.0f);
     }},
    {"near plane above its range", "near_plane 2\n", {}, [] { EXPECT_EQ(lighting.near_plane, 0.875f); }},
    {"far plane before the near plane", "far_plane 0.1\n", {}, [] { EXPECT_EQ(lighting.far_plane, 0.25f); }},
    {"fog without a density", "fog [ 0.5 0.5 0.5 ]\n", {bad("fog")}, expect_fog_untouched},
    {"dynamic lighting below 1", "dynamic_lighting -1\n", {}, [] { EXPECT_EQ(lighting.dynamic_lighting, 0); }},
    {"dynamic lighting without a number", "dynamic_lighting 1\ndynamic_lighting yes\n", {bad("dynamic_lighting")},
     [] { EXPECT_EQ(lighting.dynamic_lighting, 0); }},
    {"dynamic lighting beyond int", "dynamic_lighting 99999999999999999999\n", {},
     [] { EXPECT_EQ(lighting.dynamic_lighting, 1); }},
    {"short triple stores what scans", "sun_color [ 0.5 ]\n", {bad("sun_color")},
     [] { EXPECT_EQ(as_triple(lighting.sun_color), (triple{0.5f, 1, 1})); }},
    {"non-finite values are not stored", "ambient [ nan 0.1 inf ]\nnear_plane nan\nfar_plane 1e999\n",
     {bad("ambient"), bad("near_plane"), bad("far_plane")},
     [] {
         // Each component is judged on its own: nan and inf leave their defaults of 0.5, while the
         // 0.1 between them is stored although the line is reported. For the far plane, 1e999 is
         // too large for a float and counts as non-finite.
         EXPECT_EQ(as_triple(lighting.ambient), (triple{0.5f, 0.1f, 0.5f}));
         EXPECT_EQ(lighting.near_plane, 0.25f);
         EXPECT_EQ(lighting.far_plane, 5000.0f);
     }},
    {"plane without a number", "near_plane far\n", {bad("near_plane")},
     [] { EXPECT_EQ(lighting.near_plane, 0.25f); }},
    {"sun without direction falls back to the default", "sun_vector [ 0 0 0 ]\n", {bad("sun_vector")},
     [] {
         // A zero vector has no length to divide by, so the line is reported and the default
         // direction is normalised in its place.
         EXPECT_FLOAT_EQ(lighting.sun_vector[1], third_root);
     }},
    {"huge sun vector still normalises", "sun_vector [ 3e38 0 -3e38 ]\n", {},
     [] {
         // 3e38 fits in a float but its square does not, so a plain float sum of squares would be
         // infinite and the result zero. The expected value is 1 divided by the root of 2.
         EXPECT_FLOAT_EQ(lighting.sun_vector[0], 0.70710677f);
         EXPECT_FLOAT_EQ(lighting.sun_vector[2], -0.70710677f);
     }},
    {"unknown keyword ends the reading, the clamps still run",
     "near_plane 0\nfoo [ 1 2 3 ]\nfar_plane 100\n",
     {"Error reading lighting: Unknown identifier 'foo'\n"},
     [] {
         // The near plane was read before the unknown keyword, so its 0 is still clamped to
         // 1/1024. The far plane comes after it and keeps its default.
         EXPECT_EQ(lighting.near_plane, 0.0009765625f);
         EXPECT_EQ(lighting.far_plane, 5000.0f);
     }},
    {"keyword alone on its line keeps its line end", "near_plane\nfar_plane 100\n",
     {"Error reading lighting: Unknown identifier 'near_plane\n'\n"},
     [] { EXPECT_EQ(lighting.far_plane, 5000.0f); }},
    {"keywords match whole and exactly", "Near_plane 0.5\n", {"Error reading lighting: Unknown identifier 'Near_plane'\n"},
     [] { EXPECT_EQ(lighting.near_plane, 0.25f); }},
    {"a line longer than the buffer goes on as a line of its own",
     "sky_n " + std::string(2000, 'a') + "\nnear_plane 0.5\n",
     {("Error reading lighting: Unknown identifier '" + std::string(983, 'a') + "'\n").substr(0, message_line_bytes - 1)},
     [] { EXPECT_EQ(lighting.near_plane, 0.25f); }},
    {"texture names leading outside are refused",
     "sky_n ../../etc/passwd\nsky_env /etc/hostname\nsky_u\t\n",
     {"Refused file name \"../../etc/passwd\": it leads outside the game's folders",
      "Refused file name \"/etc/hostname\": it leads outside the game's folders", bad("sky_u")},
     [] {
         // An id of 0 would also result from a texture that merely fails to load here, so it is
         // the messages that prove the refusal. They cover a climb through parent folders and an
         // absolute path; sky_u followed only by a tab has no name at all and is a bad value.
         EXPECT_EQ(sky_textures[0], 0u);
         EXPECT_EQ(sky_env_texture, 0u);
     }},
};

INSTANTIATE_TEST_SUITE_P(lighting, lighting_files, ::testing::ValuesIn(lighting_cases));

std::string element_line(int i) {
    const std::string n = std::to_string(i);
    // The values all derive from i so that a mixed-up element shows: i = 3 gives offset (3, -3),
    // colour (0.3, 0.5, 1), size 3 and flare3.png. Keep i to one digit, since 10 would give the
    // red value 0.10, the same as 1.
    return "flare_element [ " + n + " -" + n + " ] [ 0." + n + " 0.5 1 ] " + n + " flare" + n + ".png\n";
}

TEST(lighting_flares, ElementsGoToTheFlareThatTheNextClosingLineEnds) {
    std::string text;
    for (int i = 1; i <= 3; ++i) text += element_line(i);
    text += "flare_point [ 0 100 0 ]\n";
    text += "flare_vector [ 1 2 3 ]\n";
    // No closing line follows this element, so it belongs to no flare and is dropped without a
    // message; the second flare must stay empty.
    text += element_line(4);
    // The flare textures do not exist, and the read is expected to pass over that silently.
    EXPECT_TRUE(read_lighting_text(text).empty());
    ASSERT_EQ(flares.count, 2);

    const flare& point = flares[0];
    EXPECT_EQ(point.directional, 0);
    EXPECT_EQ(as_triple(point.source), (triple{0, 100, 0}));
    ASSERT_EQ(point.element_count, 3);
    EXPECT_EQ(point.element_offset[2][0], 3.0f);
    EXPECT_EQ(point.element_offset[2][1], -3.0f);
    EXPECT_EQ(as_triple(point.element_color[0]), (triple{0.1f, 0.5f, 1.0f}));
    EXPECT_EQ(point.element_size[1], 2.0f);
    EXPECT_EQ(point.element_size[3], 1.0f);  // unused elements keep their defaults
    EXPECT_EQ(as_triple(point.element_color[3]), (triple{1, 1, 1}));
    EXPECT_EQ(point.visibility, 0.0f);
    EXPECT_EQ(point.screen_position[0], 0.0f);

    const flare& sun = flares[1];
    EXPECT_EQ(sun.directional, 1);
    // The direction is kept as written, unlike sun_vector, which is normalised.
    EXPECT_EQ(as_triple(sun.source), (triple{1, 2, 3}));
    EXPECT_EQ(sun.element_count, 0);
}

TEST(lighting_flares, AFlareHoldsAtMostEightElements) {
    std::string text;
    for (int i = 1; i <= 9; ++i) text += element_line(i);
    text += "flare_point [ 0 100 0 ]\n";
    // The ninth element is dropped with a message, but the flare itself is still closed and keeps
    // its first eight.
    EXPECT_EQ(read_lighting_text(text), std::vector<std::string>{"Error reading lighting: more than 8 elements in a flare\n"});
    ASSERT_EQ(flares.count, 1);
    EXPECT_EQ(flares[0].element_count, 8);
    EXPECT_EQ(flares[0].element_size[7], 8.0f);
}

TEST(lighting_flares, MalformedLinesAreReported) {
    // The first line lacks a texture name and the second has a nan, so both elements are dropped.
    // The third is complete apart from its refused texture, so it stays. The flare_point line is
    // short, yet it still closes the flare.
    EXPECT_EQ(read_lighting_text("flare_element [ 1 2 ] [ 1 1 1 ] 3\n"
                                 "flare_element [ 1 2 ] [ 1 nan 1 ] 3 glow.png\n"
                                 "flare_element [ 1 2 ] [ 1 1 1 ] 3 ../glow.png\n"
                                 "flare_point [ 5 6 ]\n"),
              (std::vector<std::string>{bad("flare_element"), bad("flare_element"),
                                        "Refused file name \"../glow.png\": it leads outside the game's folders",
                                        bad("flare_point")}));
    ASSERT_EQ(flares.count, 1);
    EXPECT_EQ(flares[0].element_count, 1);  // kept, without its texture
    EXPECT_EQ(flares[0].element_texture[0], 0u);
    // The two numbers that scan are stored and z keeps its default of 0.
    EXPECT_EQ(as_triple(flares[0].source), (triple{5, 6, 0}));
}

TEST(lighting_flares, TooManyFlaresAreReportedOnce) {
    std::string text;
    // Five lines go beyond the limit, yet one message is expected for the whole file.
    for (int i = 0; i < max_flares + 5; ++i) text += "flare_vector [ 0 1 0 ]\n";
    EXPECT_EQ(read_lighting_text(text),
              std::vector<std::string>{"Error reading lighting: more than " + std::to_string(max_flares) + " flares\n"});
    EXPECT_EQ(flares.count, max_flares);
}

TEST(lighting_flares, EveryReadStartsWithNoFlares) {
    read_lighting_text("flare_vector [ 0 1 0 ]\n");
    ASSERT_EQ(flares.count, 1);
    // Even a read that finds no file has to clear the flares of the read before it.
    read_lighting_text(std::nullopt);
    EXPECT_EQ(flares.count, 0);
}

TEST(lighting_flares, ElementsLieAlongAndAcrossTheLineThroughTheImage) {
    flare light{};
    light.element_offset[0][0] = 0.0f;  // across
    light.element_offset[0][1] = -1.0f; // along: mirrored through the centre
    light.element_offset[1][0] = 2.0f;
    light.element_offset[1][1] = 0.5f;
    const float image[2] = {0.4f, 0.2f};
    float center[2];
    flare_element_center(light, 0, image, center);
    EXPECT_FLOAT_EQ(center[0], -0.4f);
    EXPECT_FLOAT_EQ(center[1], -0.2f);
    flare_element_center(light, 1, image, center);
    // The "along" offset scales the image position (x, y) and the "across" offset scales its
    // perpendicular (y, -x). Here x is 0.5 * 0.4 + 2 * 0.2 = 0.6 and y is 0.5 * 0.2 - 2 * 0.4 =
    // -0.7.
    EXPECT_FLOAT_EQ(center[0], 0.5f * 0.4f + 2.0f * 0.2f);
    EXPECT_FLOAT_EQ(center[1], 0.5f * 0.2f - 2.0f * 0.4f);
}

}  // namespace
