// Race progress: next gate, gate ticks, laps, lap times and finishing.
#include "game/race_progress.h"

#include "game/race_state.h"
#include "sim/bike.h"
#include "track/timing_gates.h"

// The other functions divide by lap_gate_count or read the sequence without testing it, so call
// this first; a lap list of zero gates would otherwise divide by zero.
bool race_has_gates() {
    return timing_gate_count > 0 && timing_gates && race_gate_sequence && first_lap_gate_count > 0 &&
           lap_gate_count > 0;
}

// The first lap's entries come first, then one later lap that repeats. With 10 first-lap gates and
// 8 per lap, g = 17 reads entry 17 and g = 18 wraps to entry 10.
int gate_sequence_entry(int g) {
    const int f = first_lap_gate_count;
    return race_gate_sequence[g < f ? g : f + (g - f) % lap_gate_count];
}

int gate_of_sequence_index(int g) {
    const int entry = gate_sequence_entry(g);
    return entry >= plain_gate_offset ? entry - plain_gate_offset : entry;
}

bool closes_lap(int g) {
    const int d = g + 1 - first_lap_gate_count;
    return d == 0 || (d > 0 && d % lap_gate_count == 0);
}

// With the same 10 and 8, n = 9 gives 0 laps, 10 to 17 give 1, and 18 gives 2.
int laps_of_gates(int n) {
    if (n < first_lap_gate_count || lap_gate_count <= 0) return 0;
    return (n - first_lap_gate_count) / lap_gate_count + 1;
}

int lap_end_index(int n) { return first_lap_gate_count + lap_gate_count * (n - 1) - 1; }

int get_rider_next_gate(const bike& b) { return b.next_gate; }

int get_rider_gate_tick(const bike& b, int g) {
    if (g < 0 || g >= b.gate_ticks.count) return -1;
    return b.gate_ticks[g];
}

void set_rider_gate_tick(bike& b, int g, int tick) {
    if (g < 0 || g >= max_rider_gate_ticks) return;
    // Skipped gates are padded with -1, meaning no tick known. If append fails the loop ends and
    // the test below drops the tick.
    while (b.gate_ticks.count <= g)
        if (!b.gate_ticks.append(-1)) break;
    if (g < b.gate_ticks.count) b.gate_ticks[g] = tick;
}

void reset_rider_to_gate(bike& b, int g) {
    // Compared before g is clamped, so a negative g clears the finished state even at gate 0.
    if (b.next_gate > g) b.finished = 0;
    if (g < 0) g = 0;
    if (b.gate_ticks.count > g) b.gate_ticks.count = g;
    b.next_gate = g;
    b.lap_spoiled = 0;
}

lap_and_gate get_rider_lap_and_gate(const bike& b) {
    if (!race_has_gates()) return {0, 0};
    const int laps = laps_of_gates(b.next_gate);
    return {laps, laps > 0 ? (b.next_gate - first_lap_gate_count) % lap_gate_count : 0};
}

float get_rider_lap_time(const bike& b, int n) {
    if (!race_has_gates()) return 0;
    const int done = laps_of_gates(b.next_gate);
    if (n < 0) n = done;
    if (n <= 0 || n > done) return 0;
    // Lap 1 runs from the race start; later laps run from the line that closed the lap before.
    const int start = n == 1 ? race_start_tick : get_rider_gate_tick(b, lap_end_index(n - 1));
    const int end = get_rider_gate_tick(b, lap_end_index(n));
    if (start == -1 || end == -1) return 0;
    return float((end - start) * time_step);
}

int has_rider_finished(bike& b) {
    if (b.finished) return 1;
    if (!race_has_gates() || running_order_count <= 0) return 0;
    const int e = race_lap_count == 0 ? 0 : lap_end_index(race_lap_count);
    const running_order_row& leader_row = running_order[0];
    const bike* leader = rider_slots[leader_row.slot];
    if (!leader || leader_row.gates_passed <= e) return 0;
    const int t = get_rider_gate_tick(*leader, e);
    if (t == -1) return 0;
    // A rider finishes at the first lap line crossed no earlier than the leader's finish, even
    // when laps down.
    const int own_line = b.next_gate >= first_lap_gate_count ? lap_end_index(laps_of_gates(b.next_gate)) : 0;
    if (get_rider_gate_tick(b, own_line) < t) return 0;
    b.finished = 1;
    return 1;
}
