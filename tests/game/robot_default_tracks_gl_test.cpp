// Computer riders on the default tracks with their shipped learned lines
// (label gl: the tracks load with their ground textures): a race set up by
// reset_race as the new race screen starts one and run by the race tick:
// five robots on a lap, and in a Release build ten on three laps, each
// finishing close behind the winner, and the same race run twice riding the
// same.
#include "core/globals.h"
#include "core/model.h"
#include "core/textures.h"
#include "game/auto_pilot.h"
#include "game/race_progress.h"
#include "game/race_setup.h"
#include "game/race_state.h"
#include "game/race_tick.h"
#include "game/track_list.h"
#include "sim/bike.h"
#include "sim/bike_step.h"
#include "support/default_track_race.h"
#include "support/gl_window.h"
#include "support/support.h"
#include "tools/default_data.h"
#include "tools/default_tracks.h"
#include "track/billboards.h"
#include "track/globals.h"
#include "track/timing_gates.h"
#include "track/track_directory.h"
#include "track/track_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

[[maybe_unused]] const bool default_data = (add_default_data_environment("robot-race-gl"), true);

struct robot_result {
    int slot;
    int finish_tick;  // -1: not finished
    int next_gate;
    double position[3];  // of the frame at the end
    int missed_gates;    // passed by without a tick
};

// Every learned line's speeds, and those of the lines the riders follow,
// times scale.
void scale_line_speeds(float scale) {
    const int slots = (first_lap_switch_point_count + lap_switch_point_count) * racing_line_slots_per_switch_point;
    for (int k = 0; racing_line_slots && k < slots; ++k)
        for (int j = 0; j < racing_line_slots[k].point_count; ++j) racing_line_slots[k].points[j].speed *= scale;
    for (bike* b : rider_slots)
        if (b)
            for (int j = 0; j < b->followed_line.count; ++j) b->followed_line.data[j].speed *= scale;
}

// How a race is run beyond its riders: its lines' speeds scaled, and a look
// at every tick.
struct race_options {
    float line_speed_scale = 1;
    std::function<void()> each_tick;
};

// A race of `riders` robots over `laps` laps on the track, run until every
// robot has finished or the time limit has passed; the physics world is the
// race's own, made here and freed with the race.
std::vector<robot_result> run_robot_race(const char* track, int riders, int laps, int limit_seconds, int skill = 0,
                                         const race_options& options = {}) {
    std::vector<robot_result> out;
    if (!start_robot_race(track, riders, laps, skill)) return out;
    for (int s = 0; s < riders; ++s) out.push_back({s, -1, -1, {}, 0});
    if (options.line_speed_scale != 1) scale_line_speeds(options.line_speed_scale);
    const int end = race_start_tick + limit_seconds * 128;
    while (current_tick < end) {
        run_race_tick();
        if (options.each_tick) options.each_tick();
        bool all = true;
        for (robot_result& r : out) {
            const bike* b = rider_slots[r.slot];
            if (b && b->finished && r.finish_tick < 0) r.finish_tick = current_tick;
            all = all && r.finish_tick >= 0;
        }
        if (all) break;
    }
    for (robot_result& r : out) {
        const bike* b = rider_slots[r.slot];
        if (!b) continue;
        r.next_gate = b->next_gate;
        const dReal* p = dBodyGetPosition(b->bodies[frame_body]);
        std::copy(p, p + 3, r.position);
        for (int g = 0; g < b->next_gate && g < b->gate_ticks.count; ++g) r.missed_gates += b->gate_ticks.data[g] < 0;
    }
    std::printf("%s (skill %d):", track, skill);
    for (const robot_result& r : out)
        if (r.finish_tick >= 0)
            std::printf(" %d:%.2fs%s", r.slot, (r.finish_tick - race_start_tick) * time_step, r.missed_gates ? "(missed)" : "");
        else
            std::printf(" %d:gate %d", r.slot, r.next_gate);
    std::printf("\n");
    end_robot_race();
    return out;
}

using robot_race_gl = default_tracks_gl_test;

// Every robot of the race finished close behind the winner.
void expect_all_finished(const std::vector<robot_result>& results, std::size_t riders) {
    ASSERT_EQ(results.size(), riders);
    int winner = 1 << 30;
    for (const robot_result& r : results)
        if (r.finish_tick >= 0) winner = std::min(winner, r.finish_tick);
    for (const robot_result& r : results) {
        EXPECT_GE(r.finish_tick, 0) << "slot " << r.slot << " got stuck before gate " << r.next_gate;
        // Within half as long again as the winner took.
        if (r.finish_tick >= 0) {
            EXPECT_LE(r.finish_tick - race_start_tick, (winner - race_start_tick) * 3 / 2) << "slot " << r.slot;
        }
    }
    EXPECT_EQ(race_finished, 1) << "the race ended";
}

TEST_F(robot_race_gl, FiveRobotsFinishALapOfEachDefaultTrack) {
    for (const default_track& track : default_tracks) {
        SCOPED_TRACE(track.folder);
        expect_all_finished(run_robot_race(track.folder, 5, 1, 400), 5);
    }
}

// A long race: run it in a Release build.
TEST_F(robot_race_gl, ReleaseOnlyTenRobotsFinishThreeLapsOfEachDefaultTrack) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "a long race: run in a Release build";
#endif
    for (const default_track& track : default_tracks) {
        SCOPED_TRACE(track.folder);
        expect_all_finished(run_robot_race(track.folder, 10, 3, 1200), 10);
    }
}

// A computer rider alone on the track rides its line at the line's speeds:
// over the lap, on the ground and on its line, its speed against the
// line's, on the whole and in most ticks.
TEST_F(robot_race_gl, ReleaseOnlyARobotRidesItsLineAtTheLinesSpeeds) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "a long race: run in a Release build";
#endif
    for (const default_track& track : default_tracks) {
        SCOPED_TRACE(track.folder);
        double ridden = 0, planned = 0;
        int ticks = 0, close = 0;
        race_options options;
        options.each_tick = [&] {
            const bike* b = rider_slots[0];
            if (!b || b->finished || b->next_gate < 1 || b->autopilot_mode != 0 || b->followed_line.count < 2) return;
            if (b->front_contact.depth <= 0 || b->rear_contact.depth <= 0) return;
            const float p = find_line_position(*b);
            const int i = std::clamp(int(p), 0, b->followed_line.count - 2);
            const float a = b->followed_line.data[i].speed, c = b->followed_line.data[i + 1].speed;
            if (a < 0 || c < 0) return;  // a flight
            const float line = a + (c - a) * std::clamp(p - float(i), 0.0f, 1.0f);
            const dReal* v = dBodyGetLinearVel(b->bodies[frame_body]);
            const double speed = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
            ridden += speed;
            planned += line;
            ticks += 1;
            close += std::fabs(speed - line) <= 0.2 * line + 2;
        };
        const std::vector<robot_result> results = run_robot_race(track.folder, 1, 1, 300, 2, options);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_GE(results[0].finish_tick, 0);
        ASSERT_GT(ticks, 128 * 20);
        std::printf("%s: ridden %.3f of the line's speed, %.3f of the ticks within a fifth\n", track.folder,
                    ridden / planned, double(close) / ticks);
        EXPECT_GT(ridden / planned, 0.9);
        EXPECT_LT(ridden / planned, 1.1);
        EXPECT_GT(double(close) / ticks, 0.75);
    }
}

// The same lines at three quarters of their speed give a slower lap for a
// computer rider alone on the track (faster than recorded, the rider
// crashes more: the lines are ridden near its limit).
TEST_F(robot_race_gl, ReleaseOnlySlowerLinesGiveASlowerLap) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "long races: run in a Release build";
#endif
    const default_track& track = default_tracks[0];
    int lap[2] = {};
    const float scales[2] = {0.75f, 1.0f};
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(scales[k]);
        race_options options;
        options.line_speed_scale = scales[k];
        const std::vector<robot_result> results = run_robot_race(track.folder, 1, 1, 300, 1, options);
        ASSERT_EQ(results.size(), 1u);
        ASSERT_GE(results[0].finish_tick, 0);
        lap[k] = results[0].finish_tick;
    }
    EXPECT_GT(lap[0], lap[1] * 11 / 10);
}

// Seconds from the gate drop to the winner's and the last finisher's end of
// the race, and how many riders missed a gate.
struct race_summary {
    double winner = 0, last = 0;
    int finished = 0, missed = 0;
};

race_summary summarize(const std::vector<robot_result>& results) {
    race_summary s;
    int first = 1 << 30, last = 0;
    for (const robot_result& r : results) {
        s.missed += r.missed_gates > 0;
        if (r.finish_tick < 0) continue;
        s.finished += 1;
        first = std::min(first, r.finish_tick);
        last = std::max(last, r.finish_tick);
    }
    s.winner = (first - race_start_tick) * time_step;
    s.last = (last - race_start_tick) * time_step;
    return s;
}

// Nine computer riders race a lap at a motocross pace, the field close
// together, and each skill level is felt: Novice at least a tenth slower
// than Expert, Amateur between them. Not reached yet by the shipped lines
// (Expert winners take 102 to 106 s): run it with --gtest_also_run_disabled_tests.
TEST_F(robot_race_gl, DISABLED_ReleaseOnlyNineRobotsRaceALapAtTheirSkillsPace) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "long races: run in a Release build";
#endif
    for (const default_track& track : default_tracks) {
        SCOPED_TRACE(track.folder);
        race_summary by_skill[3];
        for (int skill = 0; skill < 3; ++skill) {
            SCOPED_TRACE(skill);
            // Seconds that the riders spent recovering, all told: the
            // field's pile-ups.
            double recovering = 0;
            race_options options;
            options.each_tick = [&] {
                for (const bike* b : rider_slots)
                    if (b && !b->finished && current_tick > race_start_tick && b->autopilot_mode != 0)
                        recovering += time_step;
            };
            by_skill[skill] = summarize(run_robot_race(track.folder, 9, 1, 300, skill, options));
            const race_summary& s = by_skill[skill];
            std::printf("winner %.1f s, last %.1f s, %d missed a gate, %.0f s of recovery\n", s.winner, s.last,
                        s.missed, recovering);
            EXPECT_EQ(s.finished, 9);
            EXPECT_LE(s.last, 1.3 * s.winner);
            EXPECT_LE(s.missed, 1);
        }
        EXPECT_LE(by_skill[2].winner, 65.0);
        EXPECT_GE(by_skill[0].winner, 1.1 * by_skill[2].winner);
        EXPECT_GT(by_skill[1].winner, by_skill[2].winner);
        EXPECT_LT(by_skill[1].winner, by_skill[0].winner);
    }
}

TEST_F(robot_race_gl, TheSameRaceRunTwiceEndsTheSame) {
    const std::vector<robot_result> a = run_robot_race(default_tracks[1].folder, 4, 1, 30);
    const std::vector<robot_result> b = run_robot_race(default_tracks[1].folder, 4, 1, 30);
    ASSERT_EQ(a.size(), 4u);
    ASSERT_EQ(b.size(), 4u);
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].finish_tick, b[i].finish_tick) << i;
        EXPECT_EQ(a[i].next_gate, b[i].next_gate) << i;
        for (int k = 0; k < 3; ++k) EXPECT_EQ(a[i].position[k], b[i].position[k]) << i;
    }
    int furthest = 0;
    for (const robot_result& r : a) furthest = std::max(furthest, r.next_gate);
    EXPECT_GT(furthest, 1) << "the robots rode";
}

}  // namespace
