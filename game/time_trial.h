// Time trials: the player alone, lapping the track against the ghost of its
// fastest lap. Every lap is recorded as the track's "lastlap.bvdemo"; a lap
// that beats the ghost to the lap line becomes "fastlap.bvdemo", which is
// reloaded as the ghost at every lap. Laps run from the lap line to the lap
// line: the rider is put back to it after each one.
#pragma once

// Before anything else in a race tick: the lap counts of the rider and the
// ghost.
void remember_time_trial_laps();
// After the tick's demo chunks: the ghost's lap may set the best time; the
// rider's lap ends the attempt, keeps a faster lap as the fastest, and
// starts the next attempt against the ghost.
void update_time_trial_laps();
// Ends the attempt: the ghost goes, the lap being recorded is finished.
void end_time_trial_attempt();
// Ticks of a rider's lap from the lap line round to it, 0 when a gate of it
// has no tick.
struct bike;
int time_trial_lap_ticks(const bike& b);
