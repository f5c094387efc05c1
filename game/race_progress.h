// Race progress: a rider's next gate, and gate crossing with line learning.
// Least form: the progress stays where race set-up left it.
#pragma once

struct bike;

int get_rider_next_gate(const bike& b);
// Records gate crossings and keeps the classification current.
void update_rider_progress_and_lines(bike& b);
