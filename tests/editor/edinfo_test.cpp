// "edinfo" without a display: every gradient written and read back with its
// ends, points and segment types, the last one selected; malformed lines
// skipped with a message naming the line; a missing file; a failed write
// keeping the previous file.
#include "core/messages.h"
#include "editor/editor_files.h"
#include "editor/gradient_actions.h"
#include "editor/gradients.h"
#include "editor_session.h"
#include "support/support.h"
#include "track/track_folder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

namespace {

// The function-local static sets up the scratch folders on the first call and later calls share
// them, so isolation between tests comes from the track folder that SetUp creates and TearDown
// removes.
const scratch_search_folders& folders() {
    static scratch_search_folders f = use_scratch_search_folders("edinfo");
    return f;
}

struct Edinfo : ::testing::Test {
    editor_session e;
    std::string dir = "edinfo-track";

    void SetUp() override {
        // track_dir points into the buffer of dir, so dir must not be reassigned while a test
        // runs; TearDown clears the pointer before the fixture's string is destroyed.
        track_dir = dir.data();
        std::filesystem::create_directories(folders().home + dir);
    }
    void TearDown() override {
        track_dir = nullptr;
        std::error_code error;
        std::filesystem::remove_all(folders().home + dir, error);
    }
    std::string file() const { return folders().home + dir + "/edinfo"; }
    // Both arrays grow in step, so segment_types[i] belongs to points[i]. The selection is left
    // alone, and clear_gradients releases the arrays appended here.
    void add(float x0, float z0, float x1, float z1, std::initializer_list<std::pair<int, profile_point>> points) {
        gradient g = {x0, z0, x1, z1, {}, {}};
        for (const auto& [type, p] : points) {
            g.points.append(p);
            g.segment_types.append(static_cast<unsigned char>(type));
        }
        editor_gradients.append(g);
    }
    // Releases the inner arrays before the count drops to 0, since afterwards the loop could no
    // longer reach them. Selection -1 means none, so a later selection must come from read_edinfo.
    void clear_gradients() {
        for (gradient& g : editor_gradients) {
            g.points.release();
            g.segment_types.release();
        }
        editor_gradients.count = 0;
        editor_selected_gradient = -1;
    }
};

TEST_F(Edinfo, GradientsComeBackWithTheirEndsPointsAndSegmentTypes) {
    // The three gradients cover mixed segment types, an empty profile, and a height of 0.000001,
    // the smallest step that six decimals can hold.
    add(1.5f, 2.25f, 100.125f, -4, {{0, {0, 1}}, {1, {20.5f, 3.333333f}}, {0, {98, -2}}});
    add(10, 20, 30, 40, {});
    add(-7, 8, 9, 10, {{1, {0, 0}}, {1, {13, 0.000001f}}});
    ASSERT_EQ(write_edinfo(), 1);
    EXPECT_FALSE(std::filesystem::exists(file() + ".saving"));
    const std::string text = read_whole_file(file());
    add_fuzz_seed("edinfo", text);
    // The inner find stops at the first newline and the outer one at the second; the final + 1
    // keeps that newline, so exactly two lines are compared.
    EXPECT_EQ(text.substr(0, text.find('\n', text.find('\n') + 1) + 1),
              "add_gradient 1.500000 2.250000 100.125000 -4.000000\nadd_point 0 0.000000 1.000000\n");
    clear_gradients();
    read_edinfo();
    ASSERT_EQ(editor_gradients.count, 3);
    EXPECT_EQ(editor_selected_gradient, 2);
    const gradient& a = editor_gradients[0];
    EXPECT_FLOAT_EQ(a.x1, 100.125f);
    EXPECT_FLOAT_EQ(a.z1, -4);
    ASSERT_EQ(a.points.count, 3);
    ASSERT_EQ(a.segment_types.count, 3);
    EXPECT_NEAR(a.points[1].height, 3.333333f, 1e-6f);
    EXPECT_EQ(a.segment_types[1], segment_curve);
    EXPECT_EQ(a.segment_types[2], segment_line);
    EXPECT_EQ(editor_gradients[1].points.count, 0);
    EXPECT_FLOAT_EQ(editor_gradients[1].z1, 40);
    // The tolerance is a thousandth of the value, so a height rounded to zero would fail.
    EXPECT_NEAR(editor_gradients[2].points[1].height, 0.000001f, 1e-9f);
    // Written again, the file is the same.
    ASSERT_EQ(write_edinfo(), 1);
    // Comparing the whole text catches drift that the tolerances above would let through.
    EXPECT_EQ(read_whole_file(file()), text);
}

TEST_F(Edinfo, MalformedLinesAreSkippedWithTheirNumber) {
    write_whole_file(file(),
                     "add_point 1 5 5\n"                // 1: no gradient yet
                     "  add_gradient 0 0 50 0\n"        // 2
                     "add_point 0 0 1\n"                // 3
                     "add_gradient 1 2 3\n"             // 4: three numbers
                     "add_point 1 10 2\n"               // 5: to the gradient of line 2
                     "add_point 1 x 2\n"                // 6
                     "\n"                               // 7: blank, silent
                     "add_gradientx 1 2 3 4\n"          // 8: not the word
                     "add_point 1 nan 2\n"              // 9
                     "add_gradient 5 6 7 8\n"           // 10
                     "add_point 0 3 4");                // 11: no newline at the end
    // The message ring is global, so messages from this index onward are the ones this read
    // produced.
    const int before = message_ring_next;
    read_edinfo();
    ASSERT_EQ(editor_gradients.count, 2);
    EXPECT_EQ(editor_selected_gradient, 1);
    const gradient& a = editor_gradients[0];
    ASSERT_EQ(a.points.count, 2);
    EXPECT_FLOAT_EQ(a.points[1].distance, 10);
    EXPECT_EQ(a.segment_types[1], segment_curve);
    ASSERT_EQ(editor_gradients[1].points.count, 1);
    EXPECT_FLOAT_EQ(editor_gradients[1].points[0].height, 4);
    std::string said;
    // The index wraps at the ring's end. Start and end would coincide if exactly message_ring_size
    // messages arrived, so the walk relies on fewer.
    for (int i = before; i != message_ring_next; i = (i + 1) % message_ring_size) said += std::string(message_ring[i]) + "\n";
    for (int line : {1, 4, 6, 8, 9}) EXPECT_NE(said.find("line " + std::to_string(line) + " "), std::string::npos) << said;
    for (int line : {2, 3, 5, 7, 10, 11}) EXPECT_EQ(said.find("line " + std::to_string(line) + " "), std::string::npos) << said;
}

// Ends off the field stay as placed within one field's size of it (the field
// here is 128 across); ends further away are brought to that bound, so Set
// From Terrain samples a line of bounded length.
TEST_F(Edinfo, GradientEndsFarOffTheFieldAreBoundedWhenRead) {
    // The bounds are -128 and 128 + 128 = 256, so the first gradient is kept exactly and 1e30
    // becomes 256.
    write_whole_file(file(), "add_gradient -100 10 200 250\nadd_gradient 1e30 0 -1e30 -1e30\n");
    read_edinfo();
    ASSERT_EQ(editor_gradients.count, 2);
    const gradient& near = editor_gradients[0];
    EXPECT_EQ(near.x0, -100);
    EXPECT_EQ(near.z0, 10);
    EXPECT_EQ(near.x1, 200);
    EXPECT_EQ(near.z1, 250);
    const gradient& far = editor_gradients[1];
    EXPECT_EQ(far.x0, 256);
    EXPECT_EQ(far.z0, 0);
    EXPECT_EQ(far.x1, -128);
    EXPECT_EQ(far.z1, -128);
    set_gradient_from_terrain();
    // The bounded ends differ by 384 in x and 128 in z, a length of about 404.8; divided by the
    // spacing of 8 that truncates to 50, allowing at most 52 points.
    EXPECT_LE(editor_gradients[1].points.count, 2 + int(std::hypot(384.0, 128.0) / 8));
}

TEST_F(Edinfo, AMissingFileLeavesNoGradientsAndAFailedWriteKeepsTheOldFile) {
    read_edinfo();
    EXPECT_EQ(editor_gradients.count, 0);
    add(1, 2, 3, 4, {{0, {0, 0}}});
    ASSERT_EQ(write_edinfo(), 1);
    const std::string before = read_whole_file(file());
    // A second gradient makes the editor's state differ from the file, so an unnoticed overwrite
    // would show in the comparison.
    add(5, 6, 7, 8, {});
    // A directory occupying the temporary file's name prevents it from being opened for writing,
    // which forces the failure.
    std::filesystem::create_directory(file() + ".saving");
    EXPECT_EQ(write_edinfo(), 0);
    EXPECT_EQ(read_whole_file(file()), before);
    std::filesystem::remove(file() + ".saving");
}

}  // namespace
