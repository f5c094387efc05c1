// Puts the race's run-wide state back as a program starts with it, so a
// test course that installed its gates, lines and riders leaves nothing for
// the next test.
#pragma once

#include "core/globals.h"
#include "game/race_state.h"
#include "track/timing_gates.h"

inline void clear_course_race_globals() {
    for (int s = 0; s < rider_slot_count; ++s) {
        rider_slots[s] = nullptr;
        rider_slot_modes[s] = mode_history;
    }
    timing_gates = nullptr;
    race_gate_sequence = nullptr;
    racing_line_slots = nullptr;
    timing_gate_count = first_lap_gate_count = lap_gate_count = 0;
    first_lap_switch_point_count = lap_switch_point_count = 0;
    running_order_count = 0;
    race_finished = 0;
    race_start_tick = 0;
    race_lap_count = 1000000;
    half_time_leader_lap = 1000000;
    current_tick = 0;
}
