// The per-rider state history. Least form: riders driven from their history
// keep their last pose.
#pragma once

#include "sim/packed_state.h"

void add_state_to_history(int slot, const packed_bike_state& state, int tick);

void apply_rider_history_at_tick(int slot, int tick);
void clear_rider_histories();
// The ticks of the two states around tick that apply_rider_history_at_tick
// would use; 0 when the slot's history is empty.
int get_rider_history_pair(int slot, int tick, int& older_tick, int& newer_tick);
