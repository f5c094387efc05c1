// The learned-lines files: a table saved and read back (packed, with new
// ids, only with learning on), files of another track, bad files refused
// whole, the statistics bounds, overlong blocks, and the thinning of crowded
// first-lap switch points by their crossings.
#include "core/messages.h"
#include "game/command_line.h"
#include "game/gate_crossing.h"
#include "game/learned_lines.h"
#include "learned_lines_table.h"
#include "support/support.h"
#include "track/track_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

// Checks how the learned-line table is saved to a file, read back, refused when the file is bad,
// and thinned when a switch point is crowded. The code under test reaches the table through global
// pointers and counts, which the base fixture aims at its own vectors before each test and clears
// afterwards. The file tests add a made-up track folder below a scratch home that is prepared once
// for the program. A load comes before a save there, because the load's argument picks the file,
// remembered in line_file_index, that the save then writes. The thinning tests use no files and
// set the slots directly.
scratch_search_folders folders;
// The folders are set in SetUp, which GoogleTest runs once before the first test, so no test sees
// folders.home unset.
class ScratchHome : public ::testing::Environment {
    void SetUp() override {
        folders = use_scratch_search_folders("learned-lines");
        std::filesystem::create_directories(folders.home);
    }
};
// The initializer does the registration, before main runs the tests; GoogleTest takes ownership of
// the environment, so it must not be deleted here.
[[maybe_unused]] ::testing::Environment* const scratch_home = ::testing::AddGlobalTestEnvironment(new ScratchHome);

char track_name[] = "linetrack";

// Adds to the table what the file functions read from globals: a track folder, learning switched
// on and no file chosen yet. A test that wants learning off or no track changes the global itself,
// and TearDown puts it back.
struct LearnedLines : line_table_fixture {
    void SetUp() override {
        line_table_fixture::SetUp();
        track_dir = track_name;
        learn_lines = 1;
        line_file_index = -1;
    }
    void TearDown() override {
        // Uses track_name, not track_dir, because one test sets track_dir to null. Removing a
        // folder that was never made is not an error, so tests that write nothing pass here too.
        std::filesystem::remove_all(folders.home + track_name);
        track_dir = nullptr;
        learn_lines = 0;
        line_file_index = -1;
        // Comes last and frees the points still held by the slots.
        line_table_fixture::TearDown();
    }
    // The parts are joined as they are, so folders.home has to end with a separator.
    std::string file(const char* name) { return folders.home + track_name + "/" + name; }
    void write_file(const char* name, const std::string& text) {
        std::filesystem::create_directories(folders.home + track_name);
        write_whole_file(file(name), text);
    }
};

// Lines are put in scattered slots 3, 10 and 44, so that packing shows: after the load they sit in
// slots 0 and 1 of index 0 and slot 0 of index 4.
TEST_F(LearnedLines, ATableSavedAndReadBackIsPackedWithNewIds) {
    load_learned_lines(1);  // no file yet: nothing
    set_straight(slot(0, 3), 0, 0, 3, 40);
    set_stats(slot(0, 3), 7, 2, 700);
    slot(0, 3).segment_ticks = 111;
    slot(0, 3).pair_ticks = 222;
    slot(0, 3).best_segment_ticks = 90;
    slot(0, 3).best_pair_ticks = 190;
    // The values are exact in binary and short in decimal, so six decimals lose nothing and the
    // floats can be compared with EXPECT_EQ.
    set_points(slot(0, 10), {1.5f, -2.25f, 3, 4}, -12.5f, 7.125f);
    slot(0, 10).points[1].lean = -0.25f;
    set_straight(slot(4, 44), 100, 5, 4, 30);
    save_learned_lines();
    EXPECT_EQ(occupied(0), 0) << "saving clears the table";
    EXPECT_EQ(slot(0, 3).points, nullptr);

    const std::string text = read_whole_file(file("lines_amateur"));
    add_fuzz_seed("learned_lines", text);
    // The header's 5 is the sum of 2 first-lap and 3 lap switch points; the 2 below it counts the
    // lines at index 0. A record holds point count, segment and pair ticks, runs, best segment and
    // pair ticks, total segment and pair ticks, and failures. The 1400 comes from set_stats, which
    // doubles 700.
    EXPECT_TRUE(text.starts_with("ct03 5\n2\n3 111 222 7 90 190 700 1400 2\n[0.000000 0.000000 0.000000] 40.000000 0.000000\n"))
        << text;
    // Slot 10 got no statistics, so its record shows what a cleared slot holds: a million for the
    // times, zero for the rest. The three zeros are the empty indices 1 to 3, and the 1 opens the
    // block of index 4.
    EXPECT_NE(text.find("2 1000000 1000000 0 1000000 1000000 0 0 0\n[1.500000 7.125000 -2.250000] -12.500000 0.000000\n"
                        "[3.000000 7.125000 4.000000] -12.500000 -0.250000\n0\n0\n0\n1\n4 "),
              std::string::npos)
        << text;
    EXPECT_FALSE(std::filesystem::exists(file("lines_amateur.part")));

    // Restarting the counter makes the new ids predictable: 1, 2 and 3 in file order.
    racing_line_id_counter = 0;
    load_learned_lines(1);
    EXPECT_EQ(line_file_index, 1);
    ASSERT_EQ(slot(0, 0).point_count, 3);
    EXPECT_EQ(slot(0, 0).runs, 7);
    EXPECT_EQ(slot(0, 0).failures, 2);
    EXPECT_EQ(slot(0, 0).segment_ticks, 111);
    EXPECT_EQ(slot(0, 0).pair_ticks, 222);
    EXPECT_EQ(slot(0, 0).best_segment_ticks, 90);
    EXPECT_EQ(slot(0, 0).best_pair_ticks, 190);
    EXPECT_EQ(slot(0, 0).total_segment_ticks, 700);
    EXPECT_EQ(slot(0, 0).total_pair_ticks, 1400);
    EXPECT_EQ(slot(0, 0).points[2].position[0], 20.0f);
    ASSERT_EQ(slot(0, 1).point_count, 2);
    EXPECT_EQ(slot(0, 1).points[0].position[1], 7.125f);
    EXPECT_EQ(slot(0, 1).points[0].speed, -12.5f);
    EXPECT_EQ(slot(0, 1).points[1].lean, -0.25f);
    EXPECT_EQ(slot(4, 0).point_count, 4);
    EXPECT_EQ(occupied(0) + occupied(4), 3);
    EXPECT_EQ(slot(0, 0).line_id, 1);
    EXPECT_EQ(slot(0, 1).line_id, 2);
    EXPECT_EQ(slot(4, 0).line_id, 3);
}

// Checks the last of 4,096 points in full, its own lean included, so a line cut short or a last
// point lost in either direction fails.
TEST_F(LearnedLines, TheLongestLineTheRecorderKeepsSurvivesAWriteAndARead) {
    load_learned_lines(1);  // the amateur file, none yet
    // 4,096 points, each on its own spot so none can stand in for another.
    std::vector<float> xz;
    for (int i = 0; i < 4096; ++i) {
        xz.push_back(0.5f * float(i));
        xz.push_back(float(i % 7));
    }
    set_points(slot(2, 5), xz, 25);
    slot(2, 5).points[4095].lean = 0.5f;
    save_learned_lines();
    load_learned_lines(1);
    ASSERT_EQ(slot(2, 0).point_count, 4096);
    EXPECT_EQ(slot(2, 0).points[4095].position[0], 0.5f * 4095);
    EXPECT_EQ(slot(2, 0).points[4095].position[2], float(4095 % 7));
    EXPECT_EQ(slot(2, 0).points[4095].lean, 0.5f);
}

TEST_F(LearnedLines, WithoutLearningNothingIsWrittenAndAnotherTracksFileIsSkipped) {
    learn_lines = 0;
    load_learned_lines(0);
    set_straight(slot(1, 0), 0, 0, 3, 40);
    save_learned_lines();
    EXPECT_FALSE(std::filesystem::exists(file("lines_novice")));

    // Six switch points on the file, five on the track: read as nothing, silently.
    write_file("lines_expert", "ct03 6\n1\n2 1 1 0 1 1 0 0 0\n[0 0 0] 1 0\n[1 0 0] 1 0\n0\n0\n0\n0\n0\n");
    // Marks the place in the message ring, so that only messages written by the load count.
    const int mark = message_ring_next;
    load_learned_lines(2);
    EXPECT_EQ(occupied(0), 0);
    EXPECT_TRUE(messages_since(mark).empty());
    // The skipped file is still the chosen one, so the missing track is what must stop the save
    // below.
    EXPECT_EQ(line_file_index, 2);
    // Nothing is saved while no track is loaded.
    track_dir = nullptr;
    // Learning is on again and a file is chosen, which leaves the null track_dir as the one reason
    // not to save.
    learn_lines = 1;
    save_learned_lines();
    // A save would have started the file with "ct03 5", the size of this table.
    EXPECT_EQ(read_whole_file(file("lines_expert")).substr(0, 7), "ct03 6\n");
}

TEST_F(LearnedLines, ABadFileIsRefusedWholeAndTheTableKeepsItsLines) {
    // A valid line placed ahead of the fault in some cases: it must not reach the table either,
    // which the check that index 0 is empty shows.
    const std::string good_line = "2 10 20 0 1000000 1000000 0 0 0\n[0 0 0] 5 0\n[10 0 0] 5 0\n";
    // Empty blocks for indices 1 to 4, completing the five the header announces after the block of
    // index 0.
    const std::string tail = "0\n0\n0\n0\n";
    struct bad_file {
        const char* what;
        std::string text;
        const char* fault;
    };
    // The time limit is where five times the value overflows an int: 429496730 x 5 = 2147483650,
    // just above 2147483647. The value 1e999 is reported as not finite, while the text "nan" stops
    // the reading of the points and is reported as cut short.
    const bad_file cases[] = {
        {"negative points", "ct03 5\n2\n" + good_line + "-3 10 20 0 1 1 0 0 0\n" + tail, "a line has a negative or too large point count"},
        {"huge points", "ct03 5\n1\n2000000000 10 20 0 1 1 0 0 0\n[0 0 0] 5 0\n" + tail,
         "a line has a negative or too large point count"},
        {"cut in the points", "ct03 5\n1\n3 10 20 0 1 1 0 0 0\n[0 0 0] 5 0\n[1 0", "a line's points are cut short"},
        {"cut in a record", "ct03 5\n2\n" + good_line + "2 10 20", "a line's record is cut short"},
        {"blocks missing", "ct03 5\n1\n" + good_line + "0\n", "it ends early"},
        {"negative block", "ct03 5\n-1\n" + tail, "a negative line count"},
        {"infinite", "ct03 5\n1\n2 10 20 0 1 1 0 0 0\n[0 0 0] 5 0\n[1e999 0 0] 5 0\n" + tail,
         "a line has a value that is not a finite number"},
        {"not a number", "ct03 5\n1\n2 10 20 0 1 1 0 0 0\n[0 0 nan] 5 0\n[1 0 0] 5 0\n" + tail,
         "a line's points are cut short"},
        {"negative runs", "ct03 5\n1\n2 10 20 -4 1 1 0 0 0\n[0 0 0] 5 0\n[1 0 0] 5 0\n" + tail, "a line has negative statistics"},
        {"negative pair time", "ct03 5\n1\n2 10 -20 0 1 1 0 0 0\n[0 0 0] 5 0\n[1 0 0] 5 0\n" + tail,
         "a line has a negative or too large time"},
        {"negative segment time", "ct03 5\n1\n2 -10 20 0 1 1 0 0 0\n[0 0 0] 5 0\n[1 0 0] 5 0\n" + tail,
         "a line has a negative or too large time"},
        {"pair time past 5/4 in an int", "ct03 5\n1\n2 10 429496730 0 1 1 0 0 0\n[0 0 0] 5 0\n[1 0 0] 5 0\n" + tail,
         "a line has a negative or too large time"},
        {"segment time past 5/4 in an int", "ct03 5\n1\n2 429496730 20 0 1 1 0 0 0\n[0 0 0] 5 0\n[1 0 0] 5 0\n" + tail,
         "a line has a negative or too large time"},
        {"no header", "ct3 5\n1\n" + good_line + tail, "it has no \"ct03\" header"},
        {"header without its count", "ct03 five\n1\n" + good_line + tail, "it has no \"ct03\" header"},
        {"empty", "", "it has no \"ct03\" header"},
    };
    for (const bad_file& c : cases) {
        SCOPED_TRACE(c.what);
        add_fuzz_seed("learned_lines", c.text);
        write_file("lines_novice", c.text);
        // Setting the line again frees the points of the previous round and gives it a new id.
        set_straight(slot(2, 5), 0, 0, 3, 40);
        const int id = slot(2, 5).line_id;
        const int mark = message_ring_next;
        load_learned_lines(0);
        EXPECT_EQ(occupied(0), 0);
        EXPECT_EQ(occupied(1), 0);
        ASSERT_EQ(occupied(2), 1);
        // The same id shows that the old line itself stayed, not a copy read in its place.
        EXPECT_EQ(slot(2, 5).line_id, id);
        // Comparing the whole list demands exactly one message, naming the file and the fault.
        EXPECT_EQ(messages_since(mark),
                  std::vector<std::string>{ring_line("Learned lines '@linetrack/lines_novice' refused: " + std::string(c.fault) + "\n")});
    }
}

TEST_F(LearnedLines, StatisticsAreBoundedKeepingTheirAverages) {
    write_file("lines_novice", "ct03 5\n3\n"
                               "2 10 20 100000 5 6 500000 1000000000 7\n[0 0 0] 5 0\n[1 0 0] 5 0\n"
                               "2 10 20 1 5 6 90 150000000 70000\n[0 0 9] 5 0\n[1 0 9] 5 0\n"
                               "2 10 20 9 5 6 90 900 8\n[0 0 19] 5 0\n[1 0 19] 5 0\n0\n0\n0\n0\n");
    load_learned_lines(0);
    // Four halvings, dividing by 16: 100000 runs become 6250 and 1000000000 pair ticks become
    // 62500000, so the average stays 10000 per run. Three would leave 125000000, above the cap of
    // 100000000 seen in the next line. The 7 failures round down to 0.
    EXPECT_EQ(slot(0, 0).runs, 6250);
    EXPECT_EQ(slot(0, 0).total_pair_ticks, 62500000);
    EXPECT_EQ(slot(0, 0).total_segment_ticks, 31250);
    EXPECT_EQ(slot(0, 0).failures, 0);
    // One run cannot be halved: seventeen halvings of the failures, then
    // the total is capped.
    EXPECT_EQ(slot(0, 1).runs, 1);
    EXPECT_EQ(slot(0, 1).total_pair_ticks, 100000000);
    EXPECT_EQ(slot(0, 1).failures, 0);
    // In bounds: untouched.
    EXPECT_EQ(slot(0, 2).runs, 9);
    EXPECT_EQ(slot(0, 2).failures, 8);
    EXPECT_EQ(slot(0, 2).total_pair_ticks, 900);
}

// The largest times whose 5/4 still fits an int are read as they are.
TEST_F(LearnedLines, TheLargestTimesInsideTheBoundAreKept) {
    write_file("lines_novice", "ct03 5\n1\n2 429496729 429496729 0 1 1 0 0 0\n[0 0 0] 5 0\n[1 0 0] 5 0\n0\n0\n0\n0\n");
    const int mark = message_ring_next;
    load_learned_lines(0);
    EXPECT_TRUE(messages_since(mark).empty());
    ASSERT_EQ(occupied(0), 1);
    EXPECT_EQ(slot(0, 0).pair_ticks, 429496729);
    EXPECT_EQ(slot(0, 0).segment_ticks, 429496729);
    // Five quarters of 429496729 is 536870911.25, cut to a whole number; the product 2147483645
    // before the division still fits an int.
    EXPECT_EQ(estimate_line_slot_time(slot(0, 0)), 536870911);
}

TEST_F(LearnedLines, ABlockOfMoreThan45LinesFillsTheSlotsAndReadsPastTheRest) {
    std::string text = "ct03 5\n47\n";
    // Lines at z = 0, 3, 6 and so on never cross, and each is one tick slower than the one before.
    // Of the 45 that fit, the slowest is therefore the one in slot 44.
    for (int j = 0; j < 47; ++j)
        text += "2 10 " + std::to_string(1000 + j) + " 0 1 1 0 0 0\n[0 0 " + std::to_string(3 * j) + "] 5 0\n[1 0 " +
                std::to_string(3 * j) + "] 5 0\n";
    text += "1\n2 10 20 0 1 1 0 0 0\n[7 0 7] 5 0\n[8 0 7] 5 0\n0\n0\n0\n";
    add_fuzz_seed("learned_lines", text);
    write_file("lines_novice", text);
    use_table(2, 3);
    load_learned_lines(0);
    // Index 0 is a first-lap index with all 45 slots taken: thinned by one
    // (no crossings, the slowest line goes).
    EXPECT_EQ(occupied(0), 44);
    EXPECT_EQ(slot(0, 44).point_count, 0);
    ASSERT_EQ(occupied(1), 1);
    // An x of 7 shows that the two surplus lines were read to their end; otherwise the block of
    // index 1 would start in the wrong place.
    EXPECT_EQ(slot(1, 0).points[0].position[0], 7.0f);
}

using Thinning = line_table_fixture;

// Parallel lines 1 ft apart, all starting near each other, the slowest in
// slot 30; slot 7 runs diagonally across many of them.
void crowd(Thinning& t, int index, int lines) {
    for (int j = 0; j < lines; ++j) {
        t.set_straight(t.slot(index, j), 0, float(j), 11, 40);
        t.slot(index, j).pair_ticks = j == 30 ? 5000 : 1000;
    }
    t.set_points(t.slot(index, 7), {0, 7.5f, 50, 20.5f, 100, 40.5f}, 40);
}

TEST_F(Thinning, ACrowdedFirstLapPointLosesItsMostCrossingAndItsSlowestLine) {
    crowd(*this, 0, 45);
    crowd(*this, 1, 44);
    crowd(*this, 2, 45);  // the lap part is never thinned
    thin_crossing_lines();
    EXPECT_EQ(occupied(0), 43);
    EXPECT_EQ(slot(0, 7).point_count, 0);
    EXPECT_EQ(slot(0, 7).line_id, 0);
    EXPECT_EQ(slot(0, 30).point_count, 0);
    // Already 44 lines count as crowded, and two go here as well: the diagonal and the slowest.
    EXPECT_EQ(occupied(1), 42);
    EXPECT_EQ(occupied(2), 45);

    // 43 lines are not crowded.
    thin_crossing_lines();
    EXPECT_EQ(occupied(0), 43);
}

// Slots 5 and 6 have one crossing each, so the tie rules alone pick which goes. In the first three
// cases it is the higher slot, which the slot order could not explain.
TEST_F(Thinning, EquallyCrossedLinesDropTestedThenFasterThenLowerSlots) {
    struct tie_case {
        const char* what;
        int runs_a, pair_a, runs_b, pair_b;
        int dropped;  // 0: slot a (5), 1: slot b (6)
    };
    const tie_case cases[] = {
        {"tested before untested", 0, 100, 2, 900, 1},
        {"lower average pair time", 2, 900, 2, 800, 1},
        {"lower pair ticks untested", 0, 700, 0, 600, 1},
        {"lower slot on a full tie", 0, 600, 0, 600, 0},
    };
    for (const tie_case& c : cases) {
        SCOPED_TRACE(c.what);
        use_table(1, 1);
        // Lines far apart from one another, except that slots 5 and 6 cross
        // each other once.
        for (int j = 0; j < slots_per_point; ++j) {
            set_straight(slot(0, j), 0, 100.0f * float(j), 3, 40);
            slot(0, j).pair_ticks = 5000;  // slot 0 is the one evicted after
        }
        // The two lines cross at x = 10, z = 510, and stay between z = 500 and 520, clear of the
        // others at multiples of 100.
        set_points(slot(0, 5), {0, 500, 20, 520}, 40);
        set_points(slot(0, 6), {0, 520, 20, 500}, 40);
        for (int k : {0, 1}) {
            racing_line_slot& s = slot(0, 5 + k);
            s.runs = k ? c.runs_b : c.runs_a;
            // The total is built from the runs, so that the average comes out as the pair time in
            // the case; with no runs it is 0 and pair_ticks decides.
            s.total_pair_ticks = s.runs * (k ? c.pair_b : c.pair_a);
            s.pair_ticks = k ? c.pair_b : c.pair_a;
        }
        thin_crossing_lines();
        EXPECT_EQ(slot(0, 5 + c.dropped).point_count, 0);
        // With one of the pair gone no crossing is left, and the survivor, faster than the 5000 of
        // the others, is not the slowest line either.
        EXPECT_GT(slot(0, 6 - c.dropped).point_count, 0);
    }
}

TEST(OppositeSides, APointOnTheLineCountsWithThePositiveSide) {
    const racing_line_point a{{0, 0, 0}}, b{{10, 0, 0}};
    // The point "on" lies beyond b, at x = 20, so the test concerns the endless line through a and
    // b, not just the stretch between them.
    const racing_line_point above{{5, 0, 3}}, below{{5, 0, -3}}, on{{20, 0, 0}};
    EXPECT_TRUE(are_points_on_opposite_sides(a, b, above, below));
    EXPECT_FALSE(are_points_on_opposite_sides(a, b, above, above));
    // c(x) = x.z * (b.x - a.x) here: "on" gives 0, the side of "above".
    EXPECT_FALSE(are_points_on_opposite_sides(a, b, on, above));
    EXPECT_TRUE(are_points_on_opposite_sides(a, b, on, below));
}

}  // namespace
