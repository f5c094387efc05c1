// Time trials on the default Hollowmere track (label gl: the track and the
// bikes load with their textures), the game driven directly: a time trial
// set up as the menu starts it, the player's bike moved along the course
// line tick by tick through the race tick's time-trial steps. The first lap
// becomes the fastest lap and its ghost rides the next; a faster lap
// replaces it, a slower one does not.
#include "core/data_files.h"
#include "core/loading_messages.h"
#include "core/model.h"
#include "core/textures.h"
#include "game/demos.h"
#include "game/gate_crossing.h"
#include "game/race_progress.h"
#include "game/race_setup.h"
#include "game/race_state.h"
#include "game/rider_history.h"
#include "game/time_trial.h"
#include "game/track_list.h"
#include "sim/bike.h"
#include "support/course_ride.h"
#include "support/default_track_race.h"
#include "support/gl_window.h"
#include "support/support.h"
#include "tools/default_data.h"
#include "tools/track_objects.h"
#include "track/timing_gates.h"
#include "track/track_directory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

const scratch_search_folders& folders = default_data_folders;
[[maybe_unused]] const bool default_data = (add_default_data_environment("time-trial-gl"), true);

struct TimeTrial : ::testing::Test {
    kevo_window* window = nullptr;
    course line;
    double along = 0;  // where the player's front wheel stands on the line
    int F = 0, L = 0;

    void SetUp() override {
        window = open_test_gl_window();
        ASSERT_NE(window, nullptr);
        std::filesystem::remove_all(folders.home + "hollowmere");
        ASSERT_EQ(scan_tracks(), 1);
        select_start_track("hollowmere");
        dInitODE2(0);
        ode_world = dWorldCreate();
        dWorldSetGravity(ode_world, 0, -32, 0);
        contact_group = dJointGroupCreate(0);
        ASSERT_TRUE(build_course(hollowmere_design(), line));
        // The time trial screen's start.
        ASSERT_EQ(reset_race(nullptr, 0, 0, 0, 1000, 0), 1);
        ASSERT_EQ(time_trial_mode, 1);
        F = first_lap_gate_count;
        L = lap_gate_count;
        ASSERT_GE(F, 3);
        along = gate_along(line, gate_of_sequence_index(F - 3));
    }

    void TearDown() override {
        free_race_bikes();
        dCloseODE();
        time_trial_mode = 0;
        current_tick = 0;
        free_track_list();
        purge_textures(1);
        purge_models(1);
        close_test_gl_window(window);
        std::filesystem::remove_all(folders.home + "hollowmere");
    }

    bike& player() { return *rider_slots[0]; }

    // One race tick's history riders, progress, clock, demo streams and
    // time-trial steps, with the player's bike moved on by speed feet.
    void tick(double speed) {
        for (int s = 0; s < rider_slot_count; ++s)
            if (rider_slots[s] && rider_slot_modes[s] == mode_history) apply_rider_history_at_tick(s, current_tick);
        remember_time_trial_laps();
        along += speed;
        float x, z;
        course_position(line, along, x, z);
        place_front_wheel(player(), x, z);
        for (bike* b : rider_slots)
            if (b) update_rider_progress_and_lines(*b);
        current_tick += 1;
        write_demo_chunk(0);
        read_demo_chunks();
        update_time_trial_laps();
    }

    // What a lap showed: the player's and the ghost's ticks at the gates of
    // the lap before the lap line, as offsets from their lap line ticks, and
    // the ghost's next gate when the player reached the lap line.
    struct lap_ride {
        std::vector<int> own, ghost;
        int ghost_next = -1;
    };

    // Rides at speed to the lap line, where the lap is handled (the rider
    // set back to the lap line passes it again at once).
    lap_ride ride_lap(double speed) {
        lap_ride r;
        bike* ghost = rider_slots[1];
        r.ghost_next = ghost ? get_rider_next_gate(*ghost) : -1;
        for (int t = 0; t < 20000; ++t) {
            const int before = get_rider_next_gate(player());
            tick(speed);
            const int now = get_rider_next_gate(player());
            if (now == F && before != F) return r;  // the ghost is gone, a new one seated
            if (now > before && before >= F)
                r.own.push_back(get_rider_gate_tick(player(), before) - get_rider_gate_tick(player(), F - 1));
            if (!ghost) continue;
            const int n = get_rider_next_gate(*ghost);
            if (n > r.ghost_next && r.ghost_next >= F && r.ghost_next < F + L - 1)
                r.ghost.push_back(get_rider_gate_tick(*ghost, r.ghost_next) - get_rider_gate_tick(*ghost, F - 1));
            r.ghost_next = n;
        }
        ADD_FAILURE() << "no lap line";
        return r;
    }

    // The ghost rode the lap as it was recorded, gate by gate.
    static void expect_ridden_as(const std::vector<int>& ghost, const std::vector<int>& recorded) {
        ASSERT_LE(ghost.size(), recorded.size());
        for (std::size_t k = 0; k < ghost.size(); ++k) EXPECT_NEAR(ghost[k], recorded[k], 2) << "gate " << k << " of the lap";
    }

    static std::string file_of(const char* name) { return read_whole_file(folders.home + "hollowmere/" + name); }
};

TEST_F(TimeTrial, TheFastestLapIsKeptAndItsGhostRidesTheNext) {
    // The way to the lap line is no lap: there is no ghost yet, and nothing
    // to keep.
    EXPECT_EQ(get_rider_next_gate(player()), F - 3);
    ride_lap(2.0);
    EXPECT_EQ(rider_slots[1], nullptr);
    EXPECT_EQ(time_trial_last_ticks, 0);
    EXPECT_EQ(time_trial_best_ticks, 0);
    EXPECT_FALSE(std::filesystem::exists(folders.home + "hollowmere/fastlap.bvdemo"));
    EXPECT_EQ(is_recording_demo(), 1);

    // The first lap becomes the fastest lap, and its ghost waits at the lap
    // line for the next.
    const lap_ride first = ride_lap(2.0);
    ASSERT_EQ(int(first.own.size()), L - 1) << "every gate of the lap passed";
    const int first_lap = time_trial_last_ticks;
    EXPECT_NEAR(first_lap, line.lap_length / 2, 2);
    EXPECT_EQ(time_trial_best_ticks, first_lap);
    const std::string first_file = file_of("fastlap.bvdemo");
    EXPECT_EQ(first_file.substr(0, 5), "BV06 ");
    EXPECT_TRUE(first_file == file_of("lastlap.bvdemo"));
    ASSERT_NE(rider_slots[1], nullptr);
    EXPECT_EQ(rider_slot_modes[1], mode_history);
    EXPECT_EQ(recorded_rider_count, 1);
    EXPECT_EQ(rider_slots[2], nullptr);

    // The ghost rides the second lap as the first was ridden; the player,
    // faster, reaches the lap line while the ghost is short of it, and the
    // faster lap replaces the first.
    const lap_ride faster = ride_lap(2.5);
    ASSERT_GE(faster.ghost.size(), 3u) << "the ghost moves on";
    expect_ridden_as(faster.ghost, first.own);
    EXPECT_LT(faster.ghost_next, F + L);
    const int faster_lap = time_trial_last_ticks;
    EXPECT_NEAR(faster_lap, line.lap_length / 2.5, 2);
    EXPECT_EQ(time_trial_best_ticks, faster_lap);
    const std::string second_file = file_of("fastlap.bvdemo");
    EXPECT_TRUE(second_file != first_file);
    EXPECT_TRUE(second_file == file_of("lastlap.bvdemo"));
    ASSERT_NE(rider_slots[1], nullptr) << "the faster lap is the ghost now";

    // A slower lap: the ghost of the faster one, ridden as recorded from the
    // lap line on, is there first and stays the fastest lap.
    const lap_ride slower = ride_lap(1.8);
    EXPECT_EQ(int(slower.ghost.size()), L - 1);
    expect_ridden_as(slower.ghost, faster.own);
    EXPECT_EQ(slower.ghost_next, F + L) << "the ghost passed the lap line";
    EXPECT_NEAR(time_trial_last_ticks, line.lap_length / 1.8, 2);
    EXPECT_NEAR(time_trial_best_ticks, faster_lap, 2) << "the ghost's own lap may count a tick or two apart";
    EXPECT_TRUE(file_of("fastlap.bvdemo") == second_file) << "the fastest lap kept";
    EXPECT_TRUE(file_of("lastlap.bvdemo") != second_file);
}

// The loading screen formats the "...done" itself: the reset hands it the
// bare step names.
std::vector<std::string> done_texts;
void record_done(const char* text) { done_texts.emplace_back(text); }

TEST_F(TimeTrial, TheResetEndsItsStepsByTheirBareNames) {
    const loading_screen_view view = {nullptr, nullptr, record_done};
    set_loading_screen_view(&view);
    done_texts.clear();
    track_reload_needed = 1;
    EXPECT_EQ(reset_race(nullptr, 0, 0, 0, 1000, 0), 1);
    set_loading_screen_view(nullptr);
    for (const char* step : {"Remembering lines", "Cleaning up", "Analyzing lines", "Loading bikes"})
        EXPECT_NE(std::find(done_texts.begin(), done_texts.end(), step), done_texts.end()) << step;
    for (const std::string& text : done_texts) EXPECT_EQ(text.find("...done"), std::string::npos) << text;
}

}  // namespace
