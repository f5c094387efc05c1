// The per-rider state history: for each slot a ring of the newest 128 packed
// states with their ticks. The network client and the demo reader add the
// states of riders this machine does not simulate, and every race tick puts
// such a rider at the current tick by interpolating between the two states
// around it (or extrapolating a little past the newest). The demo recorder
// buffers the local riders' states here between its chunks.
#pragma once

#include "sim/packed_state.h"

inline constexpr int history_length = 128;

struct rider_history {
    packed_bike_state states[history_length];
    int ticks[history_length];  // -1: empty entry
    int head;                   // index of the newest state
    int unsent;                 // newest states the demo recorder has not written, 0..128
};
extern rider_history rider_histories[160];

// The state layout the history decodes: 5, or the version of the demo being
// played back (4 decodes the old layout and is never interpolated).
extern int history_state_version;

// Stores a state as the slot's newest; a state at a tick already stored is
// dropped, and one older than the newest is dropped too, so the ring stays
// in tick order.
void add_state_to_history(int slot, const packed_bike_state& state, int tick);
// Sets the slot's bike to its state at tick; an empty history changes nothing.
void apply_rider_history_at_tick(int slot, int tick);
// out = the state a fraction f of the way from a to b (f above 1
// extrapolates the position only).
void interpolate_packed_state(packed_bike_state& out, const packed_bike_state& a, const packed_bike_state& b, float f);

// Empties one slot's history (every tick -1, states zero, head and unsent 0).
void clear_rider_history(int slot);
void clear_rider_histories();
// The ticks of the two states around tick that apply_rider_history_at_tick
// would use; 0 when the slot's history is empty.
int get_rider_history_pair(int slot, int tick, int& older_tick, int& newer_tick);
