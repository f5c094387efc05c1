// Computer riders racing: ten riders on a ring of hand-made learned lines
// ride three laps with the game's race tick, every one finishes close to
// the others, and the same race run twice ends the same.
#include "core/messages.h"
#include "game/race_progress.h"
#include "game/race_progress_course.h"
#include "game/robot_ring_course.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct race_outcome {
    std::vector<int> finish_ticks;  // -1: did not finish
    std::vector<int> next_gates;
};

race_outcome run_ring_race(int riders, int laps, int limit_seconds) {
    robot_ring_course course(laps);
    const char* personalities[] = {"vosk", "brenix", "taml"};
    for (int s = 0; s < riders; ++s) course.add_robot(s, personalities[s % 3]);
    race_outcome out;
    out.finish_ticks.assign(std::size_t(riders), -1);
    const int end = race_start_tick + limit_seconds * 128;
    while (current_tick < end) {
        course.tick();
        bool all = true;
        for (int s = 0; s < riders; ++s) {
            if (rider_slots[s]->finished && out.finish_ticks[std::size_t(s)] < 0)
                out.finish_ticks[std::size_t(s)] = current_tick;
            all = all && rider_slots[s]->finished;
        }
        if (all) break;
    }
    for (int s = 0; s < riders; ++s) out.next_gates.push_back(rider_slots[s]->next_gate);
    return out;
}

TEST(RobotRace, TenRidersFinishThreeLapsCloseTogether) {
    const race_outcome r = run_ring_race(10, 3, 120);
    std::string report;
    for (std::size_t s = 0; s < r.finish_ticks.size(); ++s)
        report += std::to_string(s) + ": tick " + std::to_string(r.finish_ticks[s]) + " gate " +
                  std::to_string(r.next_gates[s]) + "\n";
    std::printf("%s", report.c_str());
    const int first = *std::min_element(r.finish_ticks.begin(), r.finish_ticks.end());
    ASSERT_GT(first, 0) << report;
    const int winner = first - race_start_tick;
    for (int t : r.finish_ticks) {
        ASSERT_GT(t, 0) << "a rider got stuck\n" << report;
        EXPECT_LE(t - race_start_tick, winner * 13 / 10) << report;
    }
    // Three laps of about 628 ft at up to line speed.
    EXPECT_GT(winner, int(3 * 580 / robot_ring_course::line_speed * 128)) << report;
}

}  // namespace

namespace {

TEST(RobotRace, TheSameRaceRunTwiceEndsTheSame) {
    const race_outcome a = run_ring_race(4, 1, 60);
    const race_outcome b = run_ring_race(4, 1, 60);
    EXPECT_EQ(a.finish_ticks, b.finish_ticks);
    for (int t : a.finish_ticks) EXPECT_GT(t, 0);
}

}  // namespace

namespace {

using PlayerLaps = course_fixture;

// The player's laps are timed in the message log; a computer rider's are not.
TEST_F(PlayerLaps, EachLapOfThePlayerIsLoggedWithItsTime) {
    bike& player = add_rider(0);
    const int before = message_ring_next;
    ride(player, 1700);
    ASSERT_EQ(message_ring_next, (before + 2) % message_ring_size);
    EXPECT_STREQ(message_ring[(before + 0) % message_ring_size], "Lap 1: 0:06.648");
    EXPECT_STREQ(message_ring[(before + 1) % message_ring_size], "Lap 2: 0:06.250");
    bike& robot = add_rider(1, mode_auto_pilot);
    ride(robot, 1700);
    EXPECT_EQ(message_ring_next, (before + 2) % message_ring_size);
}

}  // namespace
