// A race on a track of the default data for drawing tests: the arrays,
// physics world and rider slots start-up makes, the track list scanned, the
// track chosen and the race reset with the line-up; and the shut-down of
// all of it. The default data must be in the data folder already.
#pragma once

#include "game/race_state.h"

// 1 when the race was reset.
int start_default_track_race(const char* track, const int (&lineup)[rider_slot_count]);
void end_default_track_race();
