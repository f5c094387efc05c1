// Race progress: a rider's next gate, and gate crossing with line learning.
// Least form: the progress stays where race set-up left it.
#pragma once

struct bike;

int get_rider_next_gate(const bike& b);
// Records gate crossings and keeps the classification current.
void update_rider_progress_and_lines(bike& b);

// 1 once the rider has finished the race.
int has_rider_finished(const bike& b);
