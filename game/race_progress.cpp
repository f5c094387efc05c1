// Race progress: laps, lap times and the finished state from a rider's
// gate ticks. Crossing the gates is not detected yet.
#include "game/race_progress.h"

#include "core/globals.h"
#include "game/race_state.h"
#include "sim/bike.h"
#include "track/timing_gates.h"

int get_rider_next_gate(const bike& b) { return b.next_gate; }

int get_rider_gate_tick(const bike& b, int g) {
    if (g < 0 || g >= b.gate_ticks.count || !b.gate_ticks.data) return -1;
    return b.gate_ticks.data[g];
}

int get_rider_lap_and_gate(const bike& b) {
    if (lap_gate_count <= 0 || b.next_gate < first_lap_gate_count) return 0;
    return (b.next_gate - first_lap_gate_count) / lap_gate_count + 1;
}

float get_rider_lap_time(const bike& b, int n) {
    if (timing_gate_count <= 0 || lap_gate_count <= 0) return 0;
    const int done = get_rider_lap_and_gate(b);
    if (n < 0) n = done;
    if (n <= 0 || n > done) return 0;
    const int f = first_lap_gate_count, l = lap_gate_count;
    const int start = n == 1 ? race_start_tick : get_rider_gate_tick(b, f + l * (n - 2) - 1);
    const int end = get_rider_gate_tick(b, f + l * (n - 1) - 1);
    if (start == -1 || end == -1) return 0;
    return float((end - start) * time_step);
}

int has_rider_finished(bike& b) {
    if (b.finished) return 1;
    if (running_order_count <= 0 || lap_gate_count <= 0) return 0;
    const int f = first_lap_gate_count, l = lap_gate_count;
    const int e = race_lap_count == 0 ? 0 : f + l * (race_lap_count - 1) - 1;
    const running_order_row& leader = running_order[0];
    bike* lead = leader.slot >= 0 && leader.slot < rider_slot_count ? rider_slots[leader.slot] : nullptr;
    if (!lead || leader.gates_passed <= e) return 0;
    const int t = get_rider_gate_tick(*lead, e);
    if (t == -1) return 0;
    const int c = b.next_gate >= f ? f + l * ((b.next_gate - f) / l) - 1 : 0;
    const int own = get_rider_gate_tick(b, c);
    if (own == -1 || own < t) return 0;
    b.finished = 1;
    return 1;
}

void update_rider_progress_and_lines(bike&) {}

int has_rider_finished(const bike& b) { return b.finished; }
