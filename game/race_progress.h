// Race progress: a rider's next gate and the tick at which it passed each
// gate of the race, turned into laps, lap times and the finished state, and
// rewound when a rider is put back or a demo is sought.
#pragma once

struct bike;

// Stored gate ticks per rider: a race of more gates than this stops counting
// there (no rider, however it rides, grows its record without bound).
inline constexpr int max_rider_gate_ticks = 65536;

// The track has timing gates and both lap lists.
bool race_has_gates();
// The sequence entry of sequence index g (g >= 0): a gate index, plus
// 100000 for a gate that is no switch point.
int gate_sequence_entry(int g);
// The timing gate of sequence index g.
int gate_of_sequence_index(int g);
// Sequence index g ends a lap.
bool closes_lap(int g);
// Laps completed by a rider whose next gate is n.
int laps_of_gates(int n);
// The sequence index that ends lap n (n >= 1).
int lap_end_index(int n);

int get_rider_next_gate(const bike& b);
// -1 when g is negative or beyond the stored ticks.
int get_rider_gate_tick(const bike& b, int g);
// Fills the ticks up to g with -1 and stores tick at g; an index beyond
// max_rider_gate_ticks is ignored.
void set_rider_gate_tick(bike& b, int g, int tick);
// Rewinds the rider to next gate g, dropping the ticks from g on.
void reset_rider_to_gate(bike& b, int g);

struct lap_and_gate {
    int laps;  // laps completed
    int gate;  // index within the current lap, once the first lap is done
};
lap_and_gate get_rider_lap_and_gate(const bike& b);
// Seconds of lap n (n < 0: the last completed lap); 0 when not known.
float get_rider_lap_time(const bike& b, int n);
// 1 once the rider has finished; sticky.
int has_rider_finished(bike& b);
