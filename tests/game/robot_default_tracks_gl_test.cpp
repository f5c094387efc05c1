// Computer riders on the default tracks with their shipped learned lines
// (label gl: the tracks load with their ground textures): a race set up by
// reset_race as the new race screen starts one and run by the race tick:
// five robots on a lap, and in a Release build ten on three laps, each
// finishing close behind the winner, and the same race run twice riding the
// same.
#include "core/globals.h"
#include "core/model.h"
#include "core/textures.h"
#include "game/race_progress.h"
#include "game/race_setup.h"
#include "game/race_state.h"
#include "game/race_tick.h"
#include "game/track_list.h"
#include "sim/bike.h"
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
#include <cstdio>
#include <string>
#include <vector>

namespace {

scratch_search_folders folders;

class DefaultData : public ::testing::Environment {
    void SetUp() override {
        folders = use_scratch_search_folders("robot-race-gl");
        ASSERT_TRUE(write_default_data(folders.data));
    }
};
[[maybe_unused]] ::testing::Environment* const default_data = ::testing::AddGlobalTestEnvironment(new DefaultData);

struct robot_result {
    int slot;
    int finish_tick;  // -1: not finished
    int next_gate;
    double position[3];  // of the frame at the end
};

// A race of `riders` robots over `laps` laps on the track, run until every
// robot has finished or the time limit has passed; the physics world is the
// race's own, made here and freed with the race.
std::vector<robot_result> run_robot_race(const char* track, int riders, int laps, int limit_seconds) {
    dInitODE2(0);
    ode_world = dWorldCreate();
    dWorldSetGravity(ode_world, 0, -32, 0);
    contact_group = dJointGroupCreate(0);
    select_start_track(track);
    int lineup[rider_slot_count] = {};
    for (int s = 0; s < riders; ++s) lineup[s] = lineup_robot;
    current_tick = 0;  // the roster shuffle is seeded from the clock
    std::vector<robot_result> out;
    if (!reset_race(lineup, 0, 0, 0, laps, 0)) return out;
    for (int s = 0; s < riders; ++s) out.push_back({s, -1, -1, {}});
    const int end = race_start_tick + limit_seconds * 128;
    while (current_tick < end) {
        run_race_tick();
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
    }
    std::printf("%s:", track);
    for (const robot_result& r : out)
        if (r.finish_tick >= 0)
            std::printf(" %d:%.2fs", r.slot, (r.finish_tick - race_start_tick) * time_step);
        else
            std::printf(" %d:gate %d", r.slot, r.next_gate);
    std::printf("\n");
    free_race_bikes();
    track_dir = nullptr;  // freed with the race: the next one loads it again
    dCloseODE();
    return out;
}

struct robot_race_gl : ::testing::Test {
    kevo_window* window = nullptr;
    void SetUp() override {
        window = open_test_gl_window();
        ASSERT_NE(window, nullptr);
        opt_render_texture = 1;
        ASSERT_EQ(scan_tracks(), 1);
    }
    void TearDown() override {
        free_track_list();
        track_dir = nullptr;
        trackside_cameras.release();
        purge_textures(1);
        purge_models(1);
        close_test_gl_window(window);
        current_tick = 0;
        race_start_tick = 0;
    }
};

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
