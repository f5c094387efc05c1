// Race progress: a rider's next gate and the tick of each gate passed,
// turned into laps, lap times and the finished state; gate crossing with
// line learning. Least form: crossing is not detected yet.
#pragma once

struct bike;

int get_rider_next_gate(const bike& b);
// The tick at sequence index g, -1 for one not passed or out of range.
int get_rider_gate_tick(const bike& b, int g);
// Laps completed; 0 without timing gates.
int get_rider_lap_and_gate(const bike& b);
// Seconds of lap n (1 is the start lap; below 0 the last completed), 0 for
// a lap not completed or with a tick missing.
float get_rider_lap_time(const bike& b, int n);
// Sticky: the leader has finished and the rider has since crossed its lap
// line.
int has_rider_finished(bike& b);
// Records gate crossings and keeps the classification current.
void update_rider_progress_and_lines(bike& b);

// 1 once the rider has finished the race.
int has_rider_finished(const bike& b);
