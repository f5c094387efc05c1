// The race records, and what the bike simulation is shown of them.
#include "game/race_state.h"

#include "sim/bike_step.h"
#include "track/timing_gates.h"

#include <vector>

int start_signal_ticks = 640;
int race_start_tick = 0;
int race_duration_ticks = 0;
int race_extra_laps = 0;
int half_time_leader_lap = 1000000;
int race_lap_count = 1000000;

bike* rider_slots[rider_slot_count] = {};
// Zero is mode_local_human, so the race tick tests rider_slots for null before it trusts a mode.
int rider_slot_modes[rider_slot_count] = {};
int current_lineup[rider_slot_count] = {};
running_order_row running_order[rider_slot_count] = {};
int running_order_count = 0;
running_order_row final_running_order[rider_slot_count] = {};
int race_finished = 0;

int viewed_slot = 0;
// no_slot is one past the last slot, so compare with rider_slot_count before indexing.
int local_rider_slot = no_slot;
int online_start_place = no_slot;
int net_socket = -1;

int time_trial_mode = 0;
int time_trial_best_ticks = 0, time_trial_last_ticks = 0;
// Ticks of penalty left, including those until the start: caught 2 s early, a rider is held 17 s.
int false_start_hold = 0;
float false_start_origin[3] = {};
// Zero or less stops apply_ruts; 512 passes a rate of 0.5.
int erode_rate = 0;
int start_erode_rate = 0;
float off_course_bias = 10.0f, off_course_scale = 1.5f;
int track_reload_needed = 0;
int practice_mode = 0;

rider_identity rider_identities[rider_slot_count] = {};
// Scales the gate's tilt: 1.0 gives 3 pi / 16, 0 lies along the terrain.
float start_gate_drop[160] = {};
float start_gate_drop_speed[160] = {};

namespace {
std::vector<vec3> gate_points;
}

void sync_bike_race_view() {
    bike_race_view& v = race_view;
    v.race_start_tick = race_start_tick;
    v.race_lap_count = race_lap_count;
    // Clamped before the cast, since a negative count would become a huge size.
    gate_points.resize(std::size_t(timing_gate_count > 0 ? timing_gate_count : 0));
    for (std::size_t i = 0; i < gate_points.size(); ++i)
        gate_points[i] = {timing_gates[i].point[0], timing_gates[i].point[1], timing_gates[i].point[2]};
    v.gate_points = gate_points;
    // First-lap gates and later-lap gates share one array: 12 and 10 make 22 entries.
    const int entries = timing_gate_count > 0 ? first_lap_gate_count + lap_gate_count : 0;
    v.race_gate_sequence = {race_gate_sequence, std::size_t(race_gate_sequence ? entries : 0)};
    v.first_lap_gate_count = first_lap_gate_count;
    v.lap_gate_count = lap_gate_count;
    v.first_lap_switch_point_count = first_lap_switch_point_count;
    v.lap_switch_point_count = lap_switch_point_count;
    v.racing_line_slots = {};
    // Row 0 leads; an empty order gives null and zero gates.
    v.leader = running_order_count > 0 ? rider_slots[running_order[0].slot] : nullptr;
    v.leader_gates_passed = running_order_count > 0 ? running_order[0].gates_passed : 0;
}
