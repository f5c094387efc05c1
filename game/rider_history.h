// The per-rider state history. Least form: riders driven from their history
// keep their last pose.
#pragma once

void apply_rider_history_at_tick(int slot, int tick);
void clear_rider_histories();
