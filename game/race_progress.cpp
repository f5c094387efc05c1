// Race progress, least form: the next gate is read; crossing is not yet
// detected.
#include "game/race_progress.h"

#include "sim/bike.h"

int get_rider_next_gate(const bike& b) { return b.next_gate; }

void update_rider_progress_and_lines(bike&) {}

int has_rider_finished(const bike& b) { return b.finished; }
