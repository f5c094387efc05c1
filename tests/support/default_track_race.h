// A race on a track of the default data for drawing tests: the arrays,
// physics world and rider slots start-up makes, the track list scanned, the
// track chosen and the race reset with the line-up; and the shut-down of
// all of it. The default data must be in the data folder already.
#pragma once

#include "game/race_state.h"
#include "support/support.h"

#include <gtest/gtest.h>

struct kevo_window;

// 1 when the race was reset.
int start_default_track_race(const char* track, const int (&lineup)[rider_slot_count]);
void end_default_track_race();

// The scratch search folders of the default data, written once before the
// first test of the program by the environment that add_default_data_environment
// registers (folders named `name`).
extern scratch_search_folders default_data_folders;
void add_default_data_environment(const char* name);

// A test with a GL window open, the default data's tracks scanned and ground
// textures on; the tracks, textures and models are freed after it.
struct default_tracks_gl_test : ::testing::Test {
    kevo_window* window = nullptr;
    void SetUp() override;
    void TearDown() override;
};
