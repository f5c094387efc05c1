// The learned racing lines of the default tracks, made by riding them: a
// path-following rider rides each course in the game's own simulation and
// race tick with learning on, its speed plan adapted over runs to the limit
// of a clean ride, then several runs per robot skill level at that skill's
// pace and lines across the track, and the game's gate crossing learns the
// lines it rides; computer riders then race on those lines in the same
// world, so the lines carry their runs and failures. The game's own writer
// makes the three "ct03" files of each track.
#pragma once

#include "tools/wqa_writer.h"

#include <string>
#include <vector>

struct course;
struct default_track;

// Runs of two laps per skill level in the data set.
inline constexpr int default_learning_runs = 3;

// The files "<folder>/lines_novice", "lines_amateur" and "lines_expert" of
// one track ridden on its course, runs_per_skill runs each. The ride reads
// and writes its files in a scratch folder of its own, never through the
// search folders. Empty on failure, with a line on standard error.
std::vector<data_member> ride_learned_lines(const default_track& track, const course& c, int runs_per_skill);

// Appends the learned lines of every default track (ridden once per
// process); false, with a line on standard error, when a ride fails.
bool add_default_learned_lines(std::vector<data_member>& members);
