// A race on a track of the default data for drawing tests: the arrays,
// physics world and rider slots start-up makes, the track list scanned, the
// track chosen and the race reset with the line-up; and the shut-down of
// all of it. The default data must be in the data folder already.
#pragma once

#include "game/race_state.h"
#include "support/support.h"

#include <gtest/gtest.h>

struct bike;
struct kevo_window;

// The player's bike of the named model in slot 0 of a physics world of its
// own, assembled and not yet placed; bike, world and slot go with it.
struct player_bike {
    bike* b = nullptr;
    explicit player_bike(const char* model);
    ~player_bike();
    player_bike(const player_bike&) = delete;
    player_bike& operator=(const player_bike&) = delete;
};

// 1 when the race was reset.
int start_default_track_race(const char* track, const int (&lineup)[rider_slot_count]);
void end_default_track_race();

// The scratch search folders of the default data, written once before the
// first test of the program by the environment that add_default_data_environment
// registers (folders named `name`).
extern scratch_search_folders default_data_folders;
void add_default_data_environment(const char* name);

// A race of `riders` computer riders over `laps` laps on the track at the
// skill, in a physics world of its own: 1 when the race was reset. The
// track must be in the scanned track list.
int start_robot_race(const char* track, int riders, int laps, int skill);
// Frees the race's bikes and world; the track goes with them.
void end_robot_race();

// What a drawing test on the default tracks leaves behind: the chosen track,
// the cameras, the textures and models, and its window.
void close_default_tracks_window(kevo_window* window);

// A test with a GL window open, the default data's tracks scanned and ground
// textures on; the tracks, textures and models are freed after it.
struct default_tracks_gl_test : ::testing::Test {
    kevo_window* window = nullptr;
    void SetUp() override;
    void TearDown() override;
};
