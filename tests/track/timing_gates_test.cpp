// The "timing_gates" file: start places with their start-gate statues,
// gates and both lap lists, what ends each section, bad lines and their
// messages, and writing it back.
#include "core/messages.h"
#include "support/small_track.h"
#include "support/support.h"
#include "track/statues.h"
#include "track/timing_gates.h"
#include "track/track_directory.h"
#include "track/track_folder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace {

const scratch_search_folders& folders = track_test_folders("timing-gates");

// googletest makes a new fixture for each test, so every test starts with its own small track.
// Several reads within one test share that track, and each has to replace what the one before it
// left.
struct TimingGates : ::testing::Test {
    // Flat ground at height 2, 128 feet across.
    current_small_track track{small_track_folder(folders.data, 3, 8.0f, 2.0f, 2.0f)};

    // Puts the text into the track's folder as its "timing_gates" file, reads it from there and
    // returns the messages of that read.
    std::vector<std::string> read(const std::string& text) {
        add_fuzz_seed("timing_gates", text);
        track.folder.files["timing_gates"] = text;
        track.folder.write();
        // Taken after the folder is written, so that only the reader's messages are returned.
        const int mark = message_ring_next;
        read_timing_gates(track.folder.path("timing_gates").c_str());
        return messages_since(mark);
    }
    // A failed ASSERT in SetUp keeps the test body from running on a track that did not load.
    void SetUp() override { ASSERT_EQ(track.loaded, 1); }
    void TearDown() override {
        // Passing an error code keeps remove_all from throwing, so a folder that cannot be removed
        // does not fail the test.
        std::error_code error;
        std::filesystem::remove_all(folders.home + track.dir, error);
    }
};

// Three gates and two laps of three entries, ending in a line break. It is complete by itself and
// can also follow a start section.
const std::string gates_and_laps =
    "checkpoints:\n"
    "10 [1 2 3] [0 0 1]\n"
    "12.5 [20 2 30] [1 0 0]\n"
    "8 [40 2 50] [0 0 -1]\n"
    "firstlap:\n0 1 100002\n"
    "normallap:\n1 2 0\n";

TEST_F(TimingGates, ReadsGatesAndBothLaps) {
    EXPECT_TRUE(read(gates_and_laps).empty());
    ASSERT_EQ(timing_gate_count, 3);
    EXPECT_EQ(timing_gates[1].radius, 12.5f);
    EXPECT_EQ(timing_gates[1].point[0], 20.0f);
    EXPECT_EQ(timing_gates[1].point[2], 30.0f);
    EXPECT_EQ(timing_gates[2].direction[2], -1.0f);
    ASSERT_EQ(first_lap_gate_count, 3);
    ASSERT_EQ(lap_gate_count, 3);
    // The entry 100002 names gate 2 but is not counted as a switch point, so the first lap has two
    // and the normal lap three.
    EXPECT_EQ(first_lap_switch_point_count, 2);
    EXPECT_EQ(lap_switch_point_count, 3);
    // Both laps lie end to end in one array: the first lap's entries, then the normal lap's from
    // first_lap_gate_count on.
    const std::vector<int> sequence(race_gate_sequence, race_gate_sequence + 6);
    EXPECT_EQ(sequence, (std::vector<int>{0, 1, 100002, 1, 2, 0}));
    ASSERT_NE(racing_line_slots, nullptr);
    // The table has 45 slots for each switch point of both laps, here 2 + 3. A fresh slot has no
    // points, and its best time starts at 1000000 ticks.
    for (int i = 0; i < 5 * 45; ++i) {
        EXPECT_EQ(racing_line_slots[i].points, nullptr);
        EXPECT_EQ(racing_line_slots[i].best_pair_ticks, 1000000);
        EXPECT_EQ(racing_line_slots[i].line_id, 0);
    }
    EXPECT_EQ(start_position_count, 0);
}

// With five gates the highest index is 4, so -3 becomes 0 and 9 becomes 4. In 100007 only the gate
// part is limited, giving 100004; the 100000 stays and the entry still does not count as a switch
// point.
TEST_F(TimingGates, SequenceEntriesAreClampedAndOneSwitchPointEachGivesNinetySlots) {
    read("checkpoints:\n"
         "1 [0 0 0] [0 0 1]\n1 [0 0 0] [0 0 1]\n1 [0 0 0] [0 0 1]\n1 [0 0 0] [0 0 1]\n1 [0 0 0] [0 0 1]\n"
         "firstlap: -3 100007\nnormallap: 100001 9\n");
    ASSERT_EQ(timing_gate_count, 5);
    EXPECT_EQ(race_gate_sequence[0], 0);
    EXPECT_EQ(race_gate_sequence[1], 100004);
    EXPECT_EQ(race_gate_sequence[2], 100001);
    EXPECT_EQ(race_gate_sequence[3], 4);
    EXPECT_EQ(first_lap_switch_point_count, 1);
    EXPECT_EQ(lap_switch_point_count, 1);
    // The slot table has exactly 2 x 45 entries: the last one is addressable.
    EXPECT_EQ(racing_line_slots[89].segment_ticks, 1000000);
}

TEST_F(TimingGates, FilesThatGiveNoGates) {
    struct no_gates {
        const char* what;
        std::string text;
        std::vector<std::string> messages;
    };
    // The first five texts are refused silently, the others with one message. Line numbers start
    // at 1 with "checkpoints:". The overlong line holds a good gate followed by blanks, so its
    // length alone is the reason.
    const std::vector<no_gates> cases = {
        {"no normal lap", "checkpoints:\n1 [0 0 0] [0 0 1]\nfirstlap: 0\n", {}},
        {"no first lap", "checkpoints:\n1 [0 0 0] [0 0 1]\nnormallap: 0\n", {}},
        {"no switch point in a lap", "checkpoints:\n1 [0 0 0] [0 0 1]\nfirstlap: 0\nnormallap: 100000\n", {}},
        {"another first word", "gates:\n1 [0 0 0] [0 0 1]\nfirstlap: 0\nnormallap: 0\n", {}},
        {"no gate", "checkpoints:\nfirstlap: 0\nnormallap: 0\n", {}},
        {"a broken gate", "checkpoints:\n1 [0 0 0] [0 0 1]\n2 [0 0\nfirstlap: 0\nnormallap: 0\n",
         {"timing_gates line 3: bad gate"}},
        {"an infinite radius", "checkpoints:\n1e999 [0 0 0] [0 0 1]\nfirstlap: 0\nnormallap: 0\n",
         {"timing_gates line 2: not a finite number"}},
        {"an entry beyond int", "checkpoints:\n1 [0 0 0] [0 0 1]\nfirstlap: 99999999999\nnormallap: 0\n",
         {"timing_gates line 3: number out of range"}},
        {"an overlong line", "checkpoints:\n1 [0 0 0] [0 0 1]" + std::string(1100, ' ') + "\nfirstlap: 0\nnormallap: 0\n",
         {"timing_gates line 2: line too long"}},
        {"257 entries in a lap", [] {
             std::string t = "checkpoints:\n1 [0 0 0] [0 0 1]\nfirstlap:";
             // One entry more than a lap may hold, each naming the valid gate 0, so the count is
             // all that can be refused.
             for (int i = 0; i < 257; ++i) t += " 0";
             return t + "\nnormallap: 0\n";
         }(),
         {"timing_gates line 3: more than 256 gates in a lap"}},
        {"257 gates", [] {
             std::string t = "checkpoints:\n";
             for (int i = 0; i < 257; ++i) t += "1 [0 0 0] [0 0 1]\n";
             return t + "firstlap: 0\nnormallap: 0\n";
         }(),
         {"timing_gates line 258: more than 256 gates"}},
    };
    for (const no_gates& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(read(c.text), c.messages);
        // A bad line drops everything, including good gates read before it. Other code can
        // therefore tell from the count or the null pointers that there are no gates.
        EXPECT_EQ(timing_gate_count, 0);
        EXPECT_EQ(timing_gates, nullptr);
        // Neither count can be negative, so a sum of 0 means that both are 0.
        EXPECT_EQ(first_lap_gate_count + lap_gate_count, 0);
        EXPECT_EQ(racing_line_slots, nullptr);
    }
}

TEST_F(TimingGates, StartPlacesWithTheirStartGateStatues) {
    // The track may bring statues of its own, so the gates are counted from here.
    const int before = statues.count;
    // The first place names no shapes and falls back to the default gate. The second has "null"
    // for all three, which gives no shape and no warning.
    const std::vector<std::string> messages = read("startinggate:\n"
                                                   "[10 1 20] 0\n"
                                                   "[30 0.5 40] 4.0 null null null\n" +
                                                   gates_and_laps);
    ASSERT_EQ(start_position_count, 2);
    // The first start place gets the default start gate, whose shape is
    // missing here.
    EXPECT_EQ(messages, (std::vector<std::string>{"Warning: missing shape file @startgate.shp"}));
    EXPECT_EQ(start_positions[0][0], 10.0f);
    EXPECT_EQ(start_positions[1][2], 40.0f);
    constexpr float pi = 3.14159265358979f;
    // Angles are brought into the range around 0: 4.0 is more than pi, so a full turn is taken
    // off, leaving about -2.283.
    EXPECT_NEAR(start_angles[1], 4.0f - 2.0f * pi, 1e-6f);
    ASSERT_EQ(statues.count, before + 2);
    // start_gate_statues holds, for each start place, the index of its statue.
    const statue& gate = statues[start_gate_statues[0]];
    EXPECT_EQ(gate.position[0], 10.0f);
    EXPECT_FLOAT_EQ(gate.position[2], 17.0f);  // 3 feet behind, facing +z
    EXPECT_FLOAT_EQ(gate.position[1], 3.0f);   // ground 2 plus 1
    const statue& second = statues[start_gate_statues[1]];
    // The 3 feet are measured against the direction the place faces. The sine of the angle is
    // about -0.757 here, so the statue stands near x = 32.27.
    EXPECT_FLOAT_EQ(second.position[0], 30.0f - 3.0f * std::sin(start_angles[1]));
    // The statue exists even without a shape, which is why the count above rose by two.
    EXPECT_EQ(second.shape, nullptr);
    EXPECT_EQ(timing_gate_count, 3);
}

TEST_F(TimingGates, StartSectionLimits) {
    // Each place gets "null" shapes so that no missing shape file adds a message, and its own
    // number as x.
    auto places = [](int count) {
        std::string t = "startinggate:\n";
        for (int i = 0; i < count; ++i) t += "[" + std::to_string(i) + " 0 0] 0 null null null\n";
        return t;
    };
    EXPECT_TRUE(read(places(160) + gates_and_laps).empty());
    EXPECT_EQ(start_position_count, 160);
    EXPECT_EQ(timing_gate_count, 3);

    EXPECT_EQ(read(places(161) + gates_and_laps), (std::vector<std::string>{"timing_gates line 162: more than 160 start places"}));
    EXPECT_EQ(start_position_count, 160);
    EXPECT_EQ(timing_gate_count, 0);

    EXPECT_EQ(read("startinggate:\n[1 2 3]\n" + gates_and_laps),
              (std::vector<std::string>{"timing_gates line 2: bad start place"}));
    EXPECT_EQ(timing_gate_count, 0);

    // The name is checked while the place is read, so the place is not stored. The 160 places of
    // the earlier read are gone as well.
    EXPECT_EQ(read("startinggate:\n[1 2 3] 0 @../outside.zq\n" + gates_and_laps),
              (std::vector<std::string>{"timing_gates line 2: refused file name \"@../outside.zq\""}));
    EXPECT_EQ(start_position_count, 0);

    // Ended by the end of the file: nothing is left for the gates.
    EXPECT_TRUE(read(places(2)).empty());
    // The places stay valid although the file has no gates after them.
    EXPECT_EQ(start_position_count, 2);
    EXPECT_EQ(timing_gate_count, 0);
}

TEST_F(TimingGates, WrittenAndReadBack) {
    // Both angles are already within half a turn, so reading does not change them, and the "null"
    // shapes keep the second read free of messages.
    read("startinggate:\n[10 1 20] 0.5 null null null\n[30 0 40] -1 null null null\n" + gates_and_laps);
    ASSERT_EQ(write_timing_gates(), 1);
    const std::string written = read_whole_file(folders.home + track.dir + "/timing_gates");
    add_fuzz_seed("timing_gates", written);
    // Copied before the second read, which replaces these arrays. Comparing against the globals
    // themselves would compare the new data with itself.
    const std::vector<timing_gate> gates(timing_gates, timing_gates + timing_gate_count);
    const std::vector<int> sequence(race_gate_sequence, race_gate_sequence + first_lap_gate_count + lap_gate_count);
    const std::vector<float> angles(start_angles, start_angles + start_position_count);

    // Overwrites the file with the written text and reads it, so what the writer produced must
    // pass the reader without a message.
    EXPECT_TRUE(read(written).empty());
    ASSERT_EQ(timing_gate_count, static_cast<int>(gates.size()));
    for (int i = 0; i < timing_gate_count; ++i) {
        // Compared exactly, not nearly: the written digits must give back the same floats.
        EXPECT_EQ(timing_gates[i].radius, gates[i].radius);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(timing_gates[i].point[k], gates[i].point[k]);
            EXPECT_EQ(timing_gates[i].direction[k], gates[i].direction[k]);
        }
    }
    EXPECT_EQ(std::vector<int>(race_gate_sequence, race_gate_sequence + first_lap_gate_count + lap_gate_count), sequence);
    ASSERT_EQ(start_position_count, 2);
    EXPECT_EQ(std::vector<float>(start_angles, start_angles + 2), angles);
    EXPECT_EQ(start_positions[1][2], 40.0f);
    // The joined sequence would look the same with the border between the laps moved, so the first
    // lap's length is checked on its own.
    EXPECT_EQ(first_lap_gate_count, 3);
}

}  // namespace
