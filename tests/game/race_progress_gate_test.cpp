// Scripted rides round a square course: gate ticks and lap times to the
// tick, skipped and re-taken gates, reversals through the lap line, the
// finish, the learned lines of a human and the runs of an auto pilot, and
// the caps on what a rider's record may grow to.
#include "game/classification.h"
#include "game/gate_crossing.h"
#include "game/auto_pilot.h"
#include "game/auto_pilot_math.h"
#include "game/race_progress.h"
#include "race_progress_course.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

using RaceProgress = course_fixture;

TEST_F(RaceProgress, AScriptedLapIsTimedToTheTick) {
    bike& b = add_rider(0);
    ride(b, 1700);
    ASSERT_EQ(get_rider_next_gate(b), 16);
    for (int g = 0; g < 16; ++g) EXPECT_EQ(get_rider_gate_tick(b, g), honest_tick(g)) << g;
    EXPECT_EQ(get_rider_lap_time(b, 1), float((honest_tick(7) - race_start_tick) * time_step));
    EXPECT_EQ(get_rider_lap_time(b, 2), float(800 * time_step));
    EXPECT_EQ(get_rider_lap_time(b, -1), get_rider_lap_time(b, 2));
    EXPECT_EQ(get_rider_lap_time(b, 3), 0.0f);
    EXPECT_EQ(get_rider_lap_and_gate(b).laps, 2);
    EXPECT_EQ(b.finished, 1) << "two laps of a two-lap race";
    EXPECT_EQ(has_rider_finished(b), 1);
    EXPECT_EQ(running_order_count, 1);
    EXPECT_EQ(running_order[0].last_gate_tick, honest_tick(15));
}

TEST_F(RaceProgress, LapsAndGatesFollowTheNextGate) {
    bike& b = add_rider(0);
    // Sequence of F = 10 and L = 8.
    std::vector<int> seq(18, 1);
    race_gate_sequence = seq.data();
    first_lap_gate_count = 10;
    const int next[] = {9, 10, 17, 18};
    const int laps[] = {0, 1, 1, 2};
    for (int i = 0; i < 4; ++i) {
        b.next_gate = next[i];
        EXPECT_EQ(get_rider_lap_and_gate(b).laps, laps[i]) << next[i];
    }
    race_gate_sequence = sequence.data();
    first_lap_gate_count = course_gates;
}

TEST_F(RaceProgress, StoredTicksGrowWithMinusOnesAndRewind) {
    bike& b = add_rider(0);
    for (int g = 0; g < 3; ++g) set_rider_gate_tick(b, g, 200 + g);
    EXPECT_EQ(get_rider_gate_tick(b, 5), -1);
    EXPECT_EQ(get_rider_gate_tick(b, -1), -1);
    set_rider_gate_tick(b, 5, 900);
    EXPECT_EQ(b.gate_ticks.count, 6);
    EXPECT_EQ(get_rider_gate_tick(b, 3), -1);
    EXPECT_EQ(get_rider_gate_tick(b, 4), -1);
    EXPECT_EQ(get_rider_gate_tick(b, 5), 900);
    set_rider_gate_tick(b, max_rider_gate_ticks, 1);
    set_rider_gate_tick(b, 1 << 30, 1);
    EXPECT_EQ(b.gate_ticks.count, 6) << "an index beyond the cap is ignored";
    b.next_gate = 6;
    b.finished = 1;
    b.lap_spoiled = 1;
    reset_rider_to_gate(b, 0);
    EXPECT_EQ(b.gate_ticks.count, 0);
    EXPECT_EQ(b.finished, 0);
    EXPECT_EQ(b.next_gate, 0);
    EXPECT_EQ(b.lap_spoiled, 0);
}

TEST_F(RaceProgress, ALapWithoutItsClosingTickHasNoTime) {
    bike& b = add_rider(0);
    for (int g = 0; g < 15; ++g) set_rider_gate_tick(b, g, 300 + 10 * g);
    b.next_gate = 16;
    b.gate_ticks[7] = -1;
    EXPECT_EQ(get_rider_lap_time(b, 1), 0.0f);
    EXPECT_EQ(get_rider_lap_time(b, 2), 0.0f) << "its start is missing";
}

TEST_F(RaceProgress, SkippingTwoGatesPassesTheThirdAndTheSkippedMayBeRetaken) {
    bike& b = add_rider(0);
    // From 399 ft straight to 660 ft: the gates at 450.5 and 550.5 are
    // skipped, the switch point at 650.5 is passed.
    ride(b, 399);
    ASSERT_EQ(get_rider_next_gate(b), 3);
    ASSERT_GT(b.line_record_a.count + b.line_record_b.count, 0);
    ride_tick(b, 500, 660);
    EXPECT_EQ(get_rider_next_gate(b), 6);
    EXPECT_EQ(get_rider_gate_tick(b, 3), -1);
    EXPECT_EQ(get_rider_gate_tick(b, 4), -1);
    EXPECT_EQ(get_rider_gate_tick(b, 5), 500);
    EXPECT_EQ(b.line_record_a.count + b.line_record_b.count, 0) << "a skip empties the recordings";
    // Back through the skipped gate at 450.5: three behind, it counts.
    ride_tick(b, 501, 440);
    ride_tick(b, 502, 451);
    EXPECT_EQ(get_rider_gate_tick(b, 3), 502);
    EXPECT_EQ(get_rider_next_gate(b), 4);
    ride_tick(b, 503, 560);
    ride_tick(b, 504, 660);
    EXPECT_EQ(get_rider_gate_tick(b, 4), 503);
    EXPECT_EQ(get_rider_gate_tick(b, 5), 504) << "the gate after them is taken anew";
}

TEST_F(RaceProgress, RecrossingAPassedGateDoesNothing) {
    bike& b = add_rider(0);
    ride(b, 480);
    const int next = get_rider_next_gate(b);
    const std::vector<int> ticks(b.gate_ticks.begin(), b.gate_ticks.end());
    ride_tick(b, 1000, 440);
    ride_tick(b, 1001, 455);
    ride_tick(b, 1002, 340);
    ride_tick(b, 1003, 352);
    EXPECT_EQ(get_rider_next_gate(b), next);
    EXPECT_EQ(std::vector<int>(b.gate_ticks.begin(), b.gate_ticks.end()), ticks);
}

TEST_F(RaceProgress, AReversalThroughTheLapLineCountsNoLap) {
    bike& b = add_rider(0);
    ride(b, 860);
    ASSERT_EQ(get_rider_lap_and_gate(b).laps, 1);
    const int lap_line = get_rider_gate_tick(b, 7);
    // Back over the line and forward again, twice.
    int t = 1000;
    for (int k = 0; k < 2; ++k) {
        for (float d = 860; d >= 820; d -= 1) ride_tick(b, t++, d);
        for (float d = 820; d <= 860; d += 1) ride_tick(b, t++, d);
    }
    EXPECT_EQ(get_rider_lap_and_gate(b).laps, 1);
    EXPECT_EQ(get_rider_next_gate(b), 8);
    EXPECT_EQ(get_rider_gate_tick(b, 7), lap_line);
}

TEST_F(RaceProgress, BeyondAnUnpassedLapLineNoGateOfTheNextLapCounts) {
    bike& b = add_rider(0);
    ride(b, 800);  // short of the lap line at 850.5
    ASSERT_EQ(get_rider_next_gate(b), 7);
    // Round the lap line at a distance, on into the next lap.
    ride_tick(b, 2000, 960);
    EXPECT_EQ(get_rider_next_gate(b), 7) << "the gate at 950.5 is beyond the lap line";
    EXPECT_EQ(get_rider_gate_tick(b, 8), -1);
}

TEST_F(RaceProgress, AFinishingRiderWaitsForItsLapLineAfterTheLeader) {
    race_extra_laps = race_lap_count = 3;
    bike& leader = add_rider(0, mode_auto_pilot);
    bike& lapped = add_rider(1, mode_auto_pilot);
    leader.autopilot_personality = lapped.autopilot_personality = 1;
    ride(lapped, 1500);  // two gates short of its second lap line
    ride(leader, 2500);
    ASSERT_EQ(leader.finished, 1);
    EXPECT_EQ(race_finished, 0) << "the lapped rider holds the race open";
    for (int t = 1500; t <= 1700; ++t) {
        ride_tick(lapped, 5000 + t, float(t));
        if (t == 1600) {
            EXPECT_EQ(has_rider_finished(lapped), 0);
        }
    }
    EXPECT_EQ(lapped.finished, 1) << "lapped, it finishes a lap early";
    EXPECT_EQ(get_rider_lap_and_gate(lapped).laps, 2);
    EXPECT_EQ(race_finished, 1);
}

TEST_F(RaceProgress, AFinishingRobotEasesOffAlongTheRestOfItsLineFromTheFinishTick) {
    bike& robot = add_rider(0, mode_auto_pilot);
    robot.autopilot_personality = 1;
    ride(robot, 1640);  // ten feet short of its final lap line
    ASSERT_EQ(robot.finished, 0);
    // A line through the frame along its heading, the frame halfway between
    // points 9 and 10; the course runs square to it, so the ride on keeps
    // the frame there.
    const vec3 X = auto_pilot_math::frame_position(robot), f = auto_pilot_math::frame_forward(robot);
    for (int k = 0; k <= 30; ++k) {
        const vec3 q = X + f * float(2 * (k - 10) + 1);
        racing_line_point p{};
        p.position[0] = q.x;
        p.position[1] = q.y;
        p.position[2] = q.z;
        p.speed = 100;
        robot.followed_line.append(p);
    }
    const int n = robot.followed_line.count;
    robot.autopilot_point = n;
    const int finish_tick = honest_tick(15);
    for (int t = 1641; t < finish_tick - race_start_tick; ++t) ride_tick(robot, race_start_tick + t, float(t));
    ASSERT_EQ(robot.finished, 0);
    for (int j = 0; j < n; ++j) ASSERT_EQ(robot.followed_line.data[j].speed, 100) << "not before the finish";
    ride_tick(robot, finish_tick, float(finish_tick - race_start_tick));
    ASSERT_EQ(robot.finished, 1);
    const int u = int(find_line_position(robot));
    ASSERT_EQ(u, 10);
    for (int j = 0; j < n; ++j) {
        const float factor = j < u ? 1.0f : 0.75f * float(n - j) / float(n - u) + 0.25f;
        EXPECT_FLOAT_EQ(robot.followed_line.data[j].speed, 100 * factor) << j;
    }
    EXPECT_FLOAT_EQ(robot.followed_line.data[n - 1].speed, 100 * (0.75f / float(n - u) + 0.25f));
    // Once: riding on through the next gates slows it no more.
    for (int t = finish_tick - race_start_tick + 1; t <= 1760; ++t) ride_tick(robot, race_start_tick + t, float(t));
    EXPECT_FLOAT_EQ(robot.followed_line.data[u].speed, 100);
    EXPECT_FLOAT_EQ(robot.followed_line.data[n - 1].speed, 100 * (0.75f / float(n - u) + 0.25f));
}

TEST_F(RaceProgress, NoGatesNoProgress) {
    bike& b = add_rider(0);
    timing_gate_count = 0;
    ride(b, 900);
    EXPECT_EQ(get_rider_next_gate(b), 0);
    EXPECT_EQ(b.gate_ticks.count, 0);
    EXPECT_EQ(running_order_count, 0) << "the classification is not called";
    EXPECT_EQ(get_rider_lap_time(b, 1), 0.0f);
}

// Whatever a rider does, its record keeps to its caps: ticks only up to its
// next gate, samples up to their cap, lines only in the table.
TEST_F(RaceProgress, RecordsKeepToTheirCapsWhateverTheRiderDoes) {
    bike& b = add_rider(0);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> anywhere(-100, 2000);
    int t = race_start_tick;
    for (int k = 0; k < 20000; ++k) {
        if (k % 97 == 0) b.lap_spoiled = 1;  // a crash, on the line or not
        ride_tick(b, t++, k % 3 == 0 ? anywhere(random) : float(k % 1700));
        // Ticks beyond the next gate are those of gates after a re-taken one.
        ASSERT_LE(b.gate_ticks.count, b.next_gate + 2);
        ASSERT_LE(b.next_gate, 16);
        ASSERT_LE(b.line_record_a.count, max_line_samples);
        ASSERT_LE(b.line_record_b.count, max_line_samples);
    }
    reset_rider_to_gate(b, 0);
    // Standing still for longer than a recording may last.
    for (int k = 0; k < 32 * (max_line_samples + 10); k += 32) ride_tick(b, k, 10);
    EXPECT_EQ(b.line_record_a.count, max_line_samples);
    EXPECT_TRUE(b.line_cancel_bits & 1) << "an overlong recording is never learned";
    for (const racing_line_slot& s : lines) EXPECT_LE(s.line_id, racing_line_id_counter);
}

struct LineLearning : course_fixture {
    int stored_lines() const {
        return int(std::count_if(lines.begin(), lines.end(), [](const racing_line_slot& s) { return s.point_count > 0; }));
    }
};

TEST_F(LineLearning, AHumansCleanLapIsLearnedSegmentBySegment) {
    bike& b = add_rider(0);
    ride(b, 900);
    // Switch points at indices 0, 2, 3, 5, 6, 7: segment K ends at the K-th.
    // A recording is stored one switch point after its segment ends: at 2
    // (segment 0), 3, 5, 6, 7 (segment 4).
    EXPECT_EQ(stored_lines(), 5);
    const racing_line_slot& first = lines[0];
    EXPECT_EQ(first.segment_ticks, honest_tick(0)) << "segment 0 runs from tick 0 of the race clock";
    EXPECT_EQ(first.pair_ticks, honest_tick(2));
    EXPECT_EQ(first.line_id, 1);
    EXPECT_GT(first.point_count, 0);
    const racing_line_slot& fourth = lines[std::size_t(3 * racing_line_slots_per_switch_point)];
    EXPECT_EQ(fourth.segment_ticks, honest_tick(5) - honest_tick(3));
    EXPECT_EQ(fourth.pair_ticks, honest_tick(6) - honest_tick(3));
    EXPECT_EQ(fourth.runs, 0);
    EXPECT_EQ(fourth.best_pair_ticks, 1000000);
    EXPECT_EQ(racing_line_id_counter, 5);
}

TEST_F(LineLearning, AFullIndexTakesARecordingOnlyWhenItsTimeIsWithinTheEvictableLinesEstimate) {
    // Segment 0's recording has pair time P = honest_tick(2); it replaces
    // the evictable line when 5 P / 4 does not exceed that line's estimate.
    const int P = honest_tick(2);
    struct full_case {
        const char* what;
        int pair_ticks;  // of every line already in the index: estimate 5 pair / 4
        bool stored;
    };
    for (const full_case c : {full_case{"just inside", P, true}, full_case{"just outside", P - 1, false}}) {
        for (racing_line_slot& s : lines) {
            free_memory(s.points);
            s = empty_line();
        }
        for (int j = 0; j < racing_line_slots_per_switch_point; ++j) {
            racing_line_slot& s = lines[std::size_t(j)];
            s.points = static_cast<racing_line_point*>(allocate_or_die(sizeof(racing_line_point)));
            s.points[0] = racing_line_point{{5000.0f + float(j), 0, 5000}, 50, 0};
            s.point_count = 1;
            s.pair_ticks = s.segment_ticks = c.pair_ticks;
            s.line_id = ++racing_line_id_counter;
        }
        bike& b = add_rider(0);
        ride(b, 900);
        EXPECT_EQ(lines[0].pair_ticks == P && lines[0].point_count > 1, c.stored) << c.what;
        for (int j = 1; j < racing_line_slots_per_switch_point; ++j)
            ASSERT_EQ(lines[std::size_t(j)].point_count, 1) << c.what << ": only the evicted slot changes";
    }
}

TEST_F(LineLearning, ADuplicateIsRejectedAndACrashCancels) {
    bike& one = add_rider(0);
    ride(one, 900);
    ASSERT_EQ(stored_lines(), 5);
    // The same ride again, on the same ticks: every recording is a duplicate.
    reset_rider_to_gate(one, 0);
    one.line_record_a.count = one.line_record_b.count = 0;
    ride(one, 900);
    EXPECT_EQ(stored_lines(), 5);
    // A crash in segment 1 (between indices 0 and 2) cancels its line.
    bike& two = add_rider(1);
    for (int t = 0; t <= 900; ++t) {
        if (t == 200) two.lap_spoiled = 1;
        ride_tick(two, race_start_tick + t, float(t) + (t >= 400 ? 0.25f : 0.0f));
    }
    const racing_line_slot* seg1 = &lines[std::size_t(racing_line_slots_per_switch_point)];
    EXPECT_EQ(seg1[1].point_count, 0) << "the disturbed segment is not stored";
    EXPECT_EQ(lines[1].point_count, 0) << "segment 0 agrees with the first ride";
}

TEST_F(LineLearning, AnAutoPilotRunIsBookedOnItsLineAndACrashIsCharged) {
    bike& human = add_rider(0);
    ride(human, 900);
    bike& robot = add_rider(1, mode_auto_pilot);
    robot.autopilot_personality = 1;
    // It follows the learned line of segment 1 (table index 1), whose id
    // it picked for segment 1, over the whole course.
    racing_line_slot& line = lines[std::size_t(racing_line_slots_per_switch_point)];
    ASSERT_GT(line.point_count, 0);
    for (int d = 0; d <= 900; d += 8) {
        racing_line_point p;
        course_point(float(d), p.position[0], p.position[2]);
        p.position[1] = float(dBodyGetPosition(robot.bodies[frame_body])[1]);
        p.speed = 100;
        robot.followed_line.append(p);
    }
    robot.autopilot_recent_lines[1] = line.line_id;
    for (int t = 0; t <= 900; ++t) {
        robot.autopilot_point = std::min(t / 8 + 1, robot.followed_line.count - 1);
        // The frame trails the wheel: keep the points on the frame's path.
        ride_tick(robot, race_start_tick + t, float(t));
    }
    EXPECT_EQ(line.runs, 1);
    EXPECT_EQ(line.failures, 0);
    EXPECT_EQ(line.best_pair_ticks, honest_tick(3) - honest_tick(0));
    EXPECT_EQ(line.total_segment_ticks, honest_tick(2) - honest_tick(0));
    // A crash while on segment 3's line charges it.
    racing_line_slot& later = lines[std::size_t(3 * racing_line_slots_per_switch_point)];
    reset_rider_to_gate(robot, 0);
    for (int t = 0; t <= 600; ++t) {
        if (t == 500) {
            robot.autopilot_recent_lines[3] = later.line_id;
            robot.lap_spoiled = 1;
        }
        ride_tick(robot, 3000 + t, float(t));
    }
    EXPECT_EQ(later.failures, 1);
    EXPECT_EQ(robot.autopilot_recent_lines[3], 0);
}

TEST(LineSlots, EstimatesWeighFailuresAndRuns) {
    racing_line_slot s{};
    s.pair_ticks = 1000;
    EXPECT_EQ(estimate_line_slot_time(s), 1250);
    s.failures = 1;
    EXPECT_EQ(estimate_line_slot_time(s), 1250 + 640);
    s.runs = 3;
    s.total_pair_ticks = 2400;
    EXPECT_EQ(estimate_line_slot_time(s), 640 / 4 + 800);
}

TEST(LineSlots, TheSlowestUnprovenNeighbourIsEvicted) {
    std::vector<racing_line_point> points(45);
    racing_line_slot slots[racing_line_slots_per_switch_point] = {};
    for (int j = 0; j < racing_line_slots_per_switch_point; ++j) {
        points[std::size_t(j)].position[0] = j == 7 ? 100.0f : 0.5f * float(j % 3);
        slots[j].points = &points[std::size_t(j)];
        slots[j].point_count = 1;
        slots[j].pair_ticks = 1000;
    }
    slots[3].pair_ticks = 1200;
    slots[4].pair_ticks = 1200;  // ties keep the lower slot
    slots[7].pair_ticks = 1500;  // apart from the others: counts 3/4
    slots[9].pair_ticks = 5000;
    slots[9].runs = 2;  // proven
    slots[9].total_pair_ticks = 10000;
    std::span<const racing_line_slot, racing_line_slots_per_switch_point> view(slots, racing_line_slots_per_switch_point);
    EXPECT_EQ(pick_line_slot_to_evict(view), 3);
    for (int j = 0; j < 23; ++j) {
        slots[j].runs = 1;
        slots[j].total_pair_ticks = 1000;
    }
    slots[9].total_pair_ticks = 10000;
    EXPECT_EQ(pick_line_slot_to_evict(view), 9) << "with 23 proven, proven lines may go";
}

TEST(LineSlots, ProvenLinesStayWhileFewerThan23AreProven) {
    std::vector<racing_line_point> points(racing_line_slots_per_switch_point);
    racing_line_slot slots[racing_line_slots_per_switch_point] = {};
    struct proven_case {
        int proven;  // slots 0 .. proven - 1, each slower than every unproven one
        int evicted;
    };
    for (const proven_case c : {proven_case{12, 12}, proven_case{22, 22}, proven_case{23, 0}}) {
        for (int j = 0; j < racing_line_slots_per_switch_point; ++j) {
            slots[j] = racing_line_slot{};
            slots[j].points = &points[std::size_t(j)];
            slots[j].point_count = 1;
            slots[j].pair_ticks = 1000;
            if (j < c.proven) {
                slots[j].runs = 1;
                slots[j].total_pair_ticks = 3000;
            }
        }
        std::span<const racing_line_slot, racing_line_slots_per_switch_point> view(slots, racing_line_slots_per_switch_point);
        EXPECT_EQ(pick_line_slot_to_evict(view), c.evicted) << c.proven << " proven";
    }
}

}  // namespace
