// The running order, the lap count of a timed race, the end of the race with
// its track-cutting penalties, and "@results.txt" of a known race.
#include "game/classification.h"
#include "race_progress_course.h"
#include "support/support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

// Every race that ends here writes its results into this home folder.
scratch_search_folders folders;
class ScratchHome : public ::testing::Environment {
    void SetUp() override {
        folders = use_scratch_search_folders("classification");
        std::filesystem::create_directories(folders.home);
    }
};
[[maybe_unused]] ::testing::Environment* const scratch_home = ::testing::AddGlobalTestEnvironment(new ScratchHome);

using Classification = course_fixture;

// Sets a rider's progress directly: next gate n, gate g passed at ticks[g].
void set_progress(bike& b, const std::vector<int>& ticks) {
    for (int g = 0; g < int(ticks.size()); ++g) set_rider_gate_tick(b, g, ticks[std::size_t(g)]);
    b.next_gate = int(ticks.size());
}

std::vector<int> slots_in(const running_order_row* rows) {
    std::vector<int> out;
    for (int i = 0; i < running_order_count; ++i) out.push_back(rows[i].slot);
    return out;
}

TEST_F(Classification, TheRunningOrderRanksLapsGatesTicksThenSlots) {
    race_extra_laps = race_lap_count = 3;
    for (int s = 0; s < 6; ++s) add_rider(s);
    set_progress(*riders[0], {200, 300, 400});                              // lap 1, three gates
    set_progress(*riders[1], {200, 300, 400, 500, 600, 700, 800, 900, 990});  // lap 2
    set_progress(*riders[2], {210, 310, 410});                              // the same gates, later
    set_progress(*riders[3], {200, 300, 400});                              // the same ticks as 0
    // Slot 4 on lap 2, its lap line missing (it cut it): ranked by gates.
    set_progress(*riders[4], {200, 300, 400, 500, 600, 700, 800, -1, 1000, 1100});
    // Slot 5 has passed nothing.
    update_race_classification();
    ASSERT_EQ(running_order_count, 6);
    EXPECT_EQ(slots_in(running_order), (std::vector<int>{4, 1, 0, 3, 2, 5}));
    EXPECT_EQ(running_order[0].gates_passed, 10);
    EXPECT_EQ(running_order[0].last_gate_tick, 1100);
    EXPECT_EQ(running_order[5].last_gate_tick, 0);
    EXPECT_EQ(race_finished, 0);
    // A finished rider keeps its place by what it passed.
    riders[0]->finished = 1;
    update_race_classification();
    EXPECT_EQ(slots_in(running_order), (std::vector<int>{4, 1, 0, 3, 2, 5}));
}

TEST_F(Classification, ATimedRaceRunsItsExtraLapsAfterTheLapUnderWayAtTheEnd) {
    race_duration_ticks = 1200;  // the time is up at tick 1300
    race_extra_laps = 1;
    race_lap_count = half_time_leader_lap = 1000000;
    bike& b = add_rider(0);
    ride(b, 700);
    EXPECT_EQ(race_lap_count, 1000000);
    EXPECT_EQ(half_time_leader_lap, 1) << "half time at tick 700: the leader on lap 0";
    // Lap 1 ends at 951, lap 2 at 1751: the time runs out in lap 2.
    for (int t = 701; t <= 1500; ++t) ride_tick(b, race_start_tick + t, float(t));
    EXPECT_EQ(race_lap_count, 1000000) << "until a lap ends after the time";
    for (int t = 1501; t <= 1700; ++t) ride_tick(b, race_start_tick + t, float(t));
    EXPECT_EQ(race_lap_count, 3);
    EXPECT_EQ(b.finished, 0);
    race_extra_laps = 0;
    race_lap_count = 1000000;
    update_race_classification();
    EXPECT_EQ(race_lap_count, 2) << "no extra laps: the race ends with the lap in which the time ran out";
}

TEST_F(Classification, WithoutSamplesASectionTakesSixtySeconds) {
    bike& b = add_rider(0);
    set_progress(b, {200, -1, 500});
    update_race_classification();
    EXPECT_EQ(get_expected_section_ticks(0, 2), 7680);
    EXPECT_EQ(get_expected_section_ticks(-1, 0), 200) << "a first section counts from tick 0";
    bike& other = add_rider(1);
    set_progress(other, {200, 300, 400, 500, 600, 700, 800, 900, 1000, 1100, 1200, 1300, 1400, 1500, 1600, 1700, 1800, 1900});
    other.gate_ticks[11] = 1450;
    update_race_classification();
    EXPECT_EQ(get_expected_section_ticks(0, 2), 200);
    // Lap sections: the mean over the laps a rider rode them, then over riders.
    EXPECT_EQ(get_expected_section_ticks(9, 11), 350);
    EXPECT_EQ(get_expected_section_ticks(8, 9), 100);
}

TEST_F(Classification, TheBestLapIsTheFastestFromLapTwoATieKeepingTheEarlierLap) {
    struct best_case {
        const char* what;
        std::vector<int> lap_ticks;  // the length of laps 1, 2, ...
        int best;
    };
    const best_case cases[] = {
        {"one lap: none", {300}, 0},
        {"lap 1 fastest is never the best", {100, 500, 400}, 3},
        {"a tie keeps the earlier lap", {500, 400, 450, 400}, 2},
        {"a later lap faster by one tick", {500, 400, 450, 399}, 4},
    };
    for (const best_case& c : cases) {
        race_extra_laps = race_lap_count = int(c.lap_ticks.size()) + 1;
        bike& b = add_rider(0);
        std::vector<int> ticks;
        int lap_start = race_start_tick;
        for (int lap : c.lap_ticks) {
            for (int g = 1; g <= course_gates; ++g) ticks.push_back(lap_start + lap * g / course_gates);
            lap_start += lap;
        }
        set_progress(b, ticks);
        EXPECT_EQ(get_rider_best_lap(b), c.best) << c.what;
    }
}

TEST_F(Classification, ALapEndingOnTheTimeUpTickCountsAsAfterTheTime) {
    struct time_up_case {
        int lap_end;  // the tick lap 1 ends at; the time is up at tick 1300
        int laps;     // race_lap_count with one extra lap
    };
    for (const time_up_case c : {time_up_case{1299, 1000000}, time_up_case{1300, 2}, time_up_case{1301, 2}}) {
        race_duration_ticks = 1200;
        race_extra_laps = 1;
        race_lap_count = half_time_leader_lap = 1000000;
        bike& b = add_rider(0);
        std::vector<int> ticks;
        for (int g = 0; g < course_gates; ++g) ticks.push_back(c.lap_end - 7 + g);
        set_progress(b, ticks);
        current_tick = 1400;
        update_race_classification();
        EXPECT_EQ(race_lap_count, c.laps) << "lap 1 ended at " << c.lap_end;
    }
}

TEST_F(Classification, ABestLapWithoutALengthTakesNoLapAway) {
    // Server gate times can give a lap's closing gate tick -1, or a lap of
    // no ticks at all: neither may strip the rider's laps.
    struct lap_case {
        const char* what;
        int missed_gate;           // -1 none
        int lap_one_end, lap_two_end;  // ticks at sequence indices 7 and 15
        int penalty;
    };
    const lap_case cases[] = {
        {"a closing tick of -1, no penalty", -1, 900, -1, 0},
        {"a lap of no ticks under a penalty", 1, 900, 900, 7680 + 128 - 100},
    };
    for (const lap_case& c : cases) {
        race_finished = 0;
        bike& b = add_rider(0);
        std::vector<int> ticks;
        for (int g = 0; g < 16; ++g) ticks.push_back(200 + 50 * g);
        ticks[7] = c.lap_one_end;
        ticks[15] = c.lap_two_end;
        if (c.missed_gate >= 0) ticks[std::size_t(c.missed_gate)] = -1;
        set_progress(b, ticks);
        b.finished = 1;
        update_race_classification();
        ASSERT_EQ(race_finished, 1) << c.what;
        EXPECT_EQ(final_running_order[0].gates_passed, 16) << c.what;
        EXPECT_EQ(final_running_order[0].last_gate_tick, c.lap_two_end + c.penalty) << c.what;
    }
}

// Riders ride side by side in time: at each tick every rider in slot order
// at its own distance, one that has reached the end staying there.
void ride_together(std::initializer_list<std::pair<bike*, float (*)(int)>> riders, int ticks, float end) {
    for (int t = 0; t <= ticks; ++t)
        for (const auto& [b, d] : riders) course_fixture::ride_tick(*b, race_start_tick + t, std::min(d(t), end));
}

float straight_on(int t) { return float(t); }
// 200 ft left out at 300 ft, past the gates at 350.5 and 450.5.
float cutting(int t) { return float(t < 300 ? t : t + 200); }
// Stops for 1000 ticks at 300 ft.
float stopping(int t) { return float(t < 300 ? t : t < 1300 ? 300 : t - 1000); }

// The honest rider (slot 0) needs 300 ticks from the gate at 250.5 to the
// one at 550.5, the cutter (slot 1) 100: 328 ticks of penalty.
struct KnownRace : course_fixture {
    void run_race() {
        bike& honest = add_rider(0);
        bike& cutter = add_rider(1);
        ride_together({{&honest, straight_on}, {&cutter, cutting}}, 1700, 1700);
        ASSERT_EQ(cutter.finished, 1);
        ASSERT_EQ(honest.finished, 1);
        ASSERT_EQ(race_finished, 1);
    }
};

TEST_F(KnownRace, ACutterIsPenalisedBehindTheHonestRider) {
    run_race();
    EXPECT_EQ(slots_in(running_order), (std::vector<int>{1, 0}));
    EXPECT_EQ(slots_in(final_running_order), (std::vector<int>{0, 1}));
    EXPECT_EQ(final_running_order[0].last_gate_tick, honest_tick(15));
    EXPECT_EQ(final_running_order[1].last_gate_tick, honest_tick(15) - 200 + 328);
    EXPECT_EQ(final_running_order[1].gates_passed, 16);
}

TEST_F(KnownRace, APenaltyBeyondTheBestLapTakesLapsAway) {
    race_extra_laps = race_lap_count = 3;
    // The field takes 1300 ticks over the stretch the cutter takes in 100:
    // 1328 ticks of penalty, more than the cutter's best lap of 800.
    bike& slow = add_rider(0);
    bike& cutter = add_rider(1);
    ride_together({{&slow, stopping}, {&cutter, cutting}}, 2700, 2500);
    ASSERT_EQ(cutter.finished, 1);
    ASSERT_EQ(slow.finished, 1);
    ASSERT_EQ(race_finished, 1);
    EXPECT_EQ(get_rider_lap_and_gate(slow).laps, 2) << "lapped, it finished a lap early";
    EXPECT_EQ(slots_in(final_running_order), (std::vector<int>{0, 1}));
    EXPECT_EQ(final_running_order[1].gates_passed, 24 - 8) << "one lap away";
    EXPECT_EQ(final_running_order[1].last_gate_tick, get_rider_gate_tick(cutter, 23) + 1328 - 800);
}

std::string without_date(const std::string& text) {
    std::string out = text;
    const std::size_t at = out.find("Date=");
    if (at == std::string::npos) return out;
    const std::size_t end = out.find_first_not_of("0123456789", at + 5);
    return out.replace(at + 5, end - at - 5, "*");
}

TEST_F(KnownRace, TheResultsFileHoldsTheKnownRace) {
    const std::string out = text_from_child([&] {
        std::filesystem::remove(folders.home + "results.txt");
        run_race();
        std::string text = read_whole_file(folders.home + "results.txt");
        const bool part_left = std::filesystem::exists(folders.home + "results.txt.part");
        // A race whose file cannot be written keeps the last one.
        race_finished = 0;
        std::filesystem::create_directories(folders.home + "results.txt.part/x");
        update_race_classification();
        const bool kept = read_whole_file(folders.home + "results.txt") == text;
        return text + "|" + (part_left ? "part left" : "") + (kept ? "kept" : "overwritten") + "|" +
               std::to_string(race_finished);
    });
    const std::string expected =
        "Time=0.00|Laps=2|Track=|Date=*\r\n"
        " No. |         Bike | Laps | Total Time | BLap |  Best Time\r\n"
        "     |        sp125 |    2 |   0:12.898 |    2 |   0:06.250\r\n"
        "     |        sp125 |    2 |   0:13.898 |    2 |   0:06.250\r\n"
        "\r\n16\r\n"
        "   1.180    1.961    2.742    3.523    4.305    5.086    5.867    6.648\r\n"
        "   7.430    8.211    8.992    9.773   10.555   11.336   12.117   12.898\r\n"
        "\r\n16\r\n"
        "   1.180    1.961       -1       -1    2.742    3.523    4.305    5.086\r\n"
        "   5.867    6.648    7.430    8.211    8.992    9.773   10.555   11.336\r\n"
        "|kept|1";
    EXPECT_EQ(without_date(out), expected);
}

}  // namespace
