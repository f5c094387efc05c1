// The race tick, in its fixed order: history riders, contacts (statues and
// ground, start gates, rider pairs fastest first), dirt spray, the world
// step, ruts, the per-slot driving and steps (side by side where they keep
// to their own bikes) with race progress, particles, the start-gate drop,
// the clock, the demo streams and the telemetry.
#include "game/race_tick.h"

#include "core/memory.h"
#include "core/messages.h"
#include "core/thread_pool.h"
#include "game/auto_pilot.h"
#include "game/classification.h"
#include "game/demos.h"
#include "game/gate_crossing.h"
#include "game/ghost_rule.h"
#include "game/race_progress.h"
#include "game/race_state.h"
#include "game/rider_history.h"
#include "game/time_trial.h"
#include "present/particles.h"
#include "sim/bike.h"
#include "sim/bike_collisions.h"
#include "sim/bike_step.h"
#include "sim/terrain_collision.h"
#include "sim/suspension.h"
#include "track/erode_queue.h"
#include "track/statues.h"
#include "track/terrain.h"
#include "track/timing_gates.h"
#include "track/track_folder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

int telemetry_enabled = 0;
float telemetry_rings[6][telemetry_ring_size] = {};
int telemetry_write_index = telemetry_ring_size;

namespace {

// A slot's driving and step take about three microseconds: fewer slots a
// thread would spend more on waking the threads than they save.
constexpr int slots_per_thread = 4;

float frame_speed(const bike& b) {
    const dReal* v = dBodyGetLinearVel(b.bodies[frame_body]);
    float x = float(v[0]), y = float(v[1]), z = float(v[2]);
    return std::sqrt(x * x + y * y + z * z);
}

bool online() { return net_socket != -1; }
bool in_warm_up() { return online() && online_start_place == no_slot; }

// Until 10 s after the start, a bike from its history meets the start gates.
bool start_gates_stand() { return current_tick * time_step <= race_start_tick * time_step + 10; }

void collide_with_start_gates(bike& b) {
    for (int i = 0; i < start_position_count; ++i) {
        const int index = start_gate_statues[i];
        if (index < 0 || index >= statues.count) continue;
        statue& s = statues[index];
        if (!s.shape) continue;
        shape_pose pose{{s.position[0], s.position[1], s.position[2]}, {1, 0, 0, 0, 1, 0, 0, 0, 1}};
        if (s.view_distance == 0.0f)
            for (int k = 0; k < 9; ++k) pose.rotation[k] = s.matrix[k];
        if (collide_bike_with_object(b, *s.shape, nullptr, pose)) s.last_hit_tick = current_tick;
    }
}

// The terrain searches of the tick's simulated bikes, kept from tick to
// tick so their buffers are reused.
std::vector<bike_terrain_contacts> terrain_contacts_found;

void resolve_offline_contacts() {
    bike* list[rider_slot_count];
    int n = 0;
    // Nothing in this phase moves a body, so every bike's terrain search can
    // run first, side by side; the joints are then made on this thread in
    // the order of the searches done one after another.
    for (int s = 0; s < rider_slot_count; ++s)
        if (rider_slots[s] && rider_slot_modes[s] != mode_history) list[n++] = rider_slots[s];
    find_terrain_contacts_of(std::span(list, std::size_t(n)), terrain_contacts_found);
    for (int s = 0, k = 0; s < rider_slot_count; ++s) {
        bike* b = rider_slots[s];
        if (!b) continue;
        if (rider_slot_modes[s] == mode_history) {
            begin_bike_collisions(*b);
            if (start_gates_stand()) collide_with_start_gates(*b);
        } else {
            collide_rider_with_statues(*b, terrain_contacts_found[std::size_t(k++)]);
        }
    }
    heap_sort(list, n, sizeof(bike*), compare_rider_speed);
    collide_bike_list(std::span(list, std::size_t(n)));
}

// Whether a remote slot takes part in this tick's collisions: fresh states
// only, and the off-course part of the ghost rule.
bool remote_is_solid(int slot, bike* local) {
    if (!local) return true;
    if (slot != local_rider_slot &&
        (current_tick - int(rider_identities[slot].last_state_tick)) * time_step >= 1.0)
        return false;
    return !is_off_pace_ghost(*local, *rider_slots[slot]);
}

void resolve_online_contacts() {
    bike* local = local_rider_slot < rider_slot_count ? rider_slots[local_rider_slot] : nullptr;
    bike* list[rider_slot_count];
    int n = 0;
    for (int s = 0; s < rider_slot_count; ++s) {
        bike* b = rider_slots[s];
        if (!b || rider_slot_modes[s] != mode_history || !remote_is_solid(s, local)) continue;
        list[n++] = b;
        begin_bike_collisions(*b);
        if (in_warm_up() && start_gates_stand()) collide_with_start_gates(*b);
    }
    if (!local) return;
    collide_rider_with_statues(*local);
    if (in_warm_up()) return;
    heap_sort(list, n, sizeof(bike*), compare_rider_speed);
    for (int i = 0; i < n; ++i) {
        if (collide_bikes(*local, *list[i], 1)) wake_bike(*list[i]);
        if (is_bike_active(*list[i])) collide_rider_with_statues(*list[i]);
    }
}

void record_telemetry() {
    if (!telemetry_enabled) return;
    if (telemetry_write_index == telemetry_ring_size) {
        std::memset(telemetry_rings, 0, sizeof telemetry_rings);
        telemetry_write_index = 0;
    }
    const bike* b = viewed_slot >= 0 && viewed_slot < rider_slot_count ? rider_slots[viewed_slot] : nullptr;
    if (!b) return;
    const fork_state f = get_fork_state(*b);
    const shock_state k = get_shock_state(*b);
    const float values[6] = {f.compression, f.rate, f.damping_ratio, k.travel_fraction, k.rate, k.damping_ratio};
    for (int r = 0; r < 6; ++r) telemetry_rings[r][telemetry_write_index] = values[r];
    telemetry_write_index = (telemetry_write_index + 1) % telemetry_ring_size;
}

void emit_dirt_spray() {
    int occupied[rider_slot_count];
    int n = 0;
    for (int s = 0; s < rider_slot_count; ++s)
        if (rider_slots[s]) occupied[n++] = s;
    for (int k = 0; k < n; ++k) {
        int s = occupied[(current_tick + k) % n];
        emit_bike_roost(*rider_slots[s], rider_slot_modes[s] != mode_history);
    }
}

void apply_ruts() {
    if (erode_rate <= 0) return;
    const bike* protected_bike = nullptr;
    for (int s = 0; s < rider_slot_count; ++s) {
        bike* b = rider_slots[s];
        if (!b || rider_slot_modes[s] == mode_history) continue;
        if (rider_slot_modes[s] == mode_local_human) protected_bike = b;
        if (!in_warm_up()) record_bike_ruts(*b);
    }
    float point[3];
    const float* p = nullptr;
    if (protected_bike) {
        const dReal* q = dBodyGetPosition(protected_bike->bodies[frame_body]);
        point[0] = float(q[0]);
        point[1] = float(q[1]);
        point[2] = float(q[2]);
        p = point;
    }
    const int lock = current_terrain->edit_lock;
    current_terrain->edit_lock = 0;
    process_erode_queue(p, float(erode_rate) * (1.0f / 1024));
    current_terrain->edit_lock = lock;
}

void hold_false_start(bike& b) {
    if (false_start_hold > 0) {
        false_start_hold -= 1;
        set_rider_front_brake(b, 1.0f);
        set_rider_rear_brake(b, 1.0f);
        set_rider_back_up(b, 0.0f);
        set_rider_clutch(b, 0.0f);
        set_rider_throttle(b, 0.0f);
        set_rider_sit_dab(b, 1.0f);
        return;
    }
    if (current_tick > race_start_tick) return;
    set_rider_sit_dab(b, 1.0f);
    const dReal* q = dBodyGetPosition(b.bodies[frame_body]);
    double dx = q[0] - false_start_origin[0], dy = q[1] - false_start_origin[1], dz = q[2] - false_start_origin[2];
    if (dx * dx + dy * dy + dz * dz >= 9.0) {
        false_start_hold = int(15 * (1 / time_step)) + (race_start_tick - current_tick);
        print_message("15 second false start penalty");
    }
}

// A step that finds its bike's state no longer finite puts the bike back,
// moving a frame that the traffic checks of the riders after it read.
bool steps_move_no_frame() {
    for (const bike* b : rider_slots)
        if (b && !(b->fade <= 0.25f) && !bike_state_is_finite(*b)) return false;
    return true;
}

// What the side-by-side part of a slot's tick left for the slot-order part.
struct slot_part {
    bool drive_left;  // a computer rider's line pick or start
    bike_step_part step;
};
std::vector<slot_part> slot_parts(rider_slot_count);

// Offline, the computer riders' driving reads of the other riders only
// their frames, which the slots' steps leave where the world step put them
// (they only add forces), and most of a bike's step touches nothing but the
// bike, so both run for every slot side by side before the slot-order
// part. False when they ran for none.
bool step_slots_side_by_side() {
    if (online()) return false;
    int slots[rider_slot_count];
    int n = 0;
    for (int s = 0; s < rider_slot_count; ++s)
        if (rider_slots[s]) slots[n++] = s;
    if (n < 2 || !steps_move_no_frame()) return false;
    get_worker_pool().run(
        n,
        [&](int i) {
            const int s = slots[i];
            bike& b = *rider_slots[s];
            slot_part& part = slot_parts[std::size_t(s)];
            part.drive_left = rider_slot_modes[s] == mode_auto_pilot && !drive_auto_pilot_alone(b);
            if (part.drive_left)
                part.step.done = bike_step_part::nothing;
            else
                step_bike_alone(b, part.step);
        },
        slots_per_thread);
    return true;
}

void step_slots() {
    const bool side_by_side = step_slots_side_by_side();
    for (int s = 0; s < rider_slot_count; ++s) {
        bike* b = rider_slots[s];
        if (!b) continue;
        const int mode = rider_slot_modes[s];
        const slot_part& part = slot_parts[std::size_t(s)];
        if (mode == mode_auto_pilot) {
            if (!side_by_side)
                drive_auto_pilot(*b);
            else if (part.drive_left)
                drive_auto_pilot_shared(*b);
        }
        if (online() && mode == mode_history) fade_bike(*b);
        if (online() && mode == mode_local_human) hold_false_start(*b);
        if (side_by_side)
            finish_bike_step(*b, part.step);
        else
            step_bike(*b);
        if (!online() || mode == mode_local_human) update_rider_progress_and_lines(*b);
    }
}

}  // namespace

int compare_rider_speed(const void* a, const void* b) {
    float sa = frame_speed(**static_cast<bike* const*>(a));
    float sb = frame_speed(**static_cast<bike* const*>(b));
    if (sa > sb) return -1;
    if (sb > sa) return 1;
    return 0;
}

void drop_start_gates() {
    const int d = race_start_tick + (in_warm_up() ? 127 : 0);
    if (current_tick * time_step > d * time_step + 10) return;
    const float tilt = 0.5890486225480862f;  // 3 pi / 16
    for (int i = 0; i < start_position_count; ++i) {
        if (current_tick < d) {
            start_gate_drop[i] = 1.0f;
            start_gate_drop_speed[i] = 0.0f;
        }
        const int index = start_gate_statues[i];
        if (index < 0 || index >= statues.count || !(start_gate_drop[i] > 0)) continue;
        statue& s = statues[index];
        if (current_tick > d) {
            if (s.last_hit_tick == current_tick) {
                start_gate_drop_speed[i] = 0.0f;
                continue;
            }
            float v = start_gate_drop_speed[i] + float(32 * time_step);
            float a = start_gate_drop[i] - float(time_step) * v;
            start_gate_drop[i] = a < 0 ? 0.0f : a;
            start_gate_drop_speed[i] = v > 8 ? 8.0f : v;
        }
        float m[9];
        build_terrain_aligned_matrix(m, s.position[0], s.position[2], s.angle);
        const float c = std::cos(start_gate_drop[i] * tilt), sn = std::sin(start_gate_drop[i] * tilt);
        // m x rows (1, 0, 0), (0, c, sn), (0, -sn, c).
        for (int r = 0; r < 3; ++r) {
            const float m1 = m[r * 3 + 1], m2 = m[r * 3 + 2];
            s.matrix[r * 3 + 0] = m[r * 3 + 0];
            s.matrix[r * 3 + 1] = m1 * c - m2 * sn;
            s.matrix[r * 3 + 2] = m1 * sn + m2 * c;
        }
    }
}

void run_race_tick() {
    const int history_tick = in_warm_up() ? current_tick - 127 : current_tick;
    for (int s = 0; s < rider_slot_count; ++s)
        if (rider_slots[s] && rider_slot_modes[s] == mode_history) apply_rider_history_at_tick(s, history_tick);
    if (time_trial_mode) remember_time_trial_laps();
    if (online())
        resolve_online_contacts();
    else
        resolve_offline_contacts();
    emit_dirt_spray();
    reset_broken_bikes_before_step(rider_slots);
    dWorldStep(ode_world, time_step);
    dJointGroupEmpty(contact_group);
    apply_ruts();
    sync_bike_race_view();
    step_slots();
    step_debris();
    drop_start_gates();
    current_tick += 1;
    if (online() && current_tick % 512 == 511) update_race_classification();
    write_demo_chunk(0);
    read_demo_chunks();
    if (time_trial_mode) update_time_trial_laps();
    record_telemetry();
}
