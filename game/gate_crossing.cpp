// Gate crossing, gate ticks, finishing and the learned racing lines.
#include "game/gate_crossing.h"

#include "core/globals.h"
#include "core/memory.h"
#include "core/messages.h"
#include "game/auto_pilot.h"
#include "game/classification.h"
#include "game/race_progress.h"
#include "game/race_state.h"
#include "kevo/kevo.h"
#include "sim/assists.h"
#include "sim/bike.h"
#include "sim/steering.h"
#include "track/timing_gates.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Follows a rider through the gates and teaches the auto pilot from what others ride.
// update_rider_progress_and_lines finds the gate crossed this tick, stamps it, updates the
// classification and, at switch points, either stores a recorded line or books how the followed
// line served. Two sample buffers alternate by segment parity, because a recording is judged only
// one segment later, when the time over both segments is known. Stored lines compete for a fixed
// number of slots per switch point, ranked by estimated time.
dyn_array<racing_line_sample>& line_samples(bike& b, int segment) {
    return segment % 2 == 0 ? b.line_record_a : b.line_record_b;
}

void empty_line_samples(bike& b) {
    b.line_record_a.count = 0;
    b.line_record_b.count = 0;
}

// The slots of all switch points lie in one flat array. A null result means no lines are kept
// here, and callers must test for it.
racing_line_slot* table_slots(int table_index) {
    if (table_index < 0 || !racing_line_slots) return nullptr;
    return racing_line_slots + table_index * racing_line_slots_per_switch_point;
}

// An id of 0 means no line. A replaced line gets a new id, so an id remembered from before the
// replacement finds nothing and its result is not booked to the newcomer.
racing_line_slot* find_line(int segment, int id) {
    racing_line_slot* slots = table_slots(line_table_index(segment));
    if (!slots || id == 0) return nullptr;
    for (int j = 0; j < racing_line_slots_per_switch_point; ++j)
        if (slots[j].line_id == id) return &slots[j];
    return nullptr;
}

// The line the auto pilot followed over segment s failed there.
void charge_segment(bike& b, int s) {
    // Only the last four segments are remembered, hence the remainder. The id is cleared before
    // the failure is booked, so a second charge for the same segment has no effect.
    int& id = b.autopilot_recent_lines[s % 4];
    const int charged = id;
    id = 0;
    if (racing_line_slot* line = find_line(s, charged)) line->failures += 1;
}

void forget_followed_lines(bike& b) { std::fill(std::begin(b.autopilot_recent_lines), std::end(b.autopilot_recent_lines), 0); }

// Where along its followed line the auto pilot stands.
int followed_line_position(const bike& b) { return int(find_line_position(b)); }

void record_sample(bike& b) {
    const dBodyID frame = b.bodies[frame_body];
    const dReal* p = dBodyGetPosition(frame);
    const dReal* v = dBodyGetLinearVel(frame);
    racing_line_sample s;
    s.position[0] = float(p[0]);
    s.position[1] = float(p[1]);
    s.position[2] = float(p[2]);
    s.speed = float(std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]));
    // A negative speed marks a sample taken with neither wheel touching the ground; readers of the
    // speed take its absolute value where the sign does not matter.
    if (b.front_contact.depth <= 0 && b.rear_contact.depth <= 0) s.speed = -s.speed;
    s.lean = get_body_lean_angle(frame);
    const int segment = count_real_gates(b.next_gate);
    dyn_array<racing_line_sample>& samples = line_samples(b, segment);
    // A recording too long to keep is no line worth learning.
    if (samples.count >= max_line_samples)
        b.line_cancel_bits |= 1 << (segment % 2);
    else
        samples.append(s);
}

// The front wheel must be inside the gate's circle and on or past its line, with height ignored.
// For a gate at the origin facing +x with radius 10, a wheel at (3, 4) has crossed; at (-3, 4) it
// is near enough but still in front.
bool gate_crossed(const bike& b, int g) {
    const timing_gate& gate = timing_gates[gate_of_sequence_index(g)];
    const dReal* w = dBodyGetPosition(b.bodies[front_wheel_body]);
    const float dx = float(w[0]) - gate.point[0], dz = float(w[2]) - gate.point[2];
    return dx * dx + dz * dz <= gate.radius * gate.radius && dx * gate.direction[0] + dz * gate.direction[2] >= 0;
}

// The gate the rider passes this tick and its offset from the next gate,
// or -1.
int scan_gates(const bike& b, int& offset) {
    // With next_gate 10 this looks at gates 7, 8, 10, 11 and 12. Gate 9 is left out because the
    // wheel is usually still inside its circle just after passing it.
    static constexpr int offsets[] = {-3, -2, 0, 1, 2};
    bool unpassed_seen = false;
    for (int i : offsets) {
        const int g = b.next_gate + i;
        if (g < 0) continue;
        if (g >= max_rider_gate_ticks) break;
        const bool unpassed = get_rider_gate_tick(b, g) == -1;
        unpassed_seen = unpassed_seen || unpassed;
        const bool crossed = gate_crossed(b, g);
        // A gate behind counts only if it or an earlier one in the window has no tick, which lets
        // a rider go back for a missed gate without old gates firing again. Gates ahead count at
        // once, so one or two can be skipped.
        if (crossed && (i >= 0 || unpassed_seen)) {
            offset = i;
            return g;
        }
        // A gate that closes the lap cannot be skipped: the scan stops there until it is crossed.
        if (!crossed && unpassed && closes_lap(g)) return -1;
    }
    return -1;
}

bool is_switch_point(int g) { return gate_sequence_entry(g) < plain_gate_offset; }

// The switch point before sequence index s, or -1.
int previous_switch_point(int s) {
    int g = s - 1;
    while (g >= 0 && !is_switch_point(g)) --g;
    return g < 0 ? -1 : g;
}

// Times over the two segments before a switch point g: segment_ticks runs from s0 to s1 and
// pair_ticks from s0 to g. Ticks of 500, 900 and 1400 give 400 and 900. An index of -1 means the
// race start, counted as tick 0.
struct segment_times {
    int s0, s1;
    int segment_ticks, pair_ticks;
};

// A gate without a tick would enter the sums as -1, so callers check with first_unpassed before
// they use the times.
segment_times times_up_to(const bike& b, int g) {
    segment_times t;
    t.s1 = previous_switch_point(g);
    t.s0 = t.s1 < 0 ? -1 : previous_switch_point(t.s1);
    auto tick = [&](int s) { return s < 0 ? 0 : get_rider_gate_tick(b, s); };
    t.segment_ticks = tick(t.s1) - tick(t.s0);
    t.pair_ticks = tick(g) - tick(t.s0);
    return t;
}

// The first gate from from to to without a tick, or -1.
int first_unpassed(const bike& b, int from, int to) {
    for (int s = std::max(from, 0); s <= to; ++s)
        if (get_rider_gate_tick(b, s) == -1) return s;
    return -1;
}

// Points match within 1/16 in position, compared as the square 1/256, and within 1/16 in speed. As
// airborne speeds are negative, the same path ridden on the ground and in the air does not match.
bool same_line(const racing_line_slot& slot, const dyn_array<racing_line_sample>& samples) {
    if (slot.point_count != samples.count) return false;
    for (int i = 0; i < samples.count; ++i) {
        const racing_line_point& p = slot.points[i];
        const racing_line_sample& s = samples.data[i];
        float d2 = 0;
        for (int k = 0; k < 3; ++k) d2 += (p.position[k] - s.position[k]) * (p.position[k] - s.position[k]);
        if (std::fabs(p.speed - s.speed) > 0.0625f || d2 > 0.00390625f) return false;
    }
    return true;
}

void debug_log_line(const char* what, int k) {
    if (debug_level != 0) kevo_log("auto pilot: %d %s\n", k, what);
}

void store_line(racing_line_slot& slot, int k, const dyn_array<racing_line_sample>& samples, const segment_times& t) {
    if (debug_level != 0) {
        const double avg_segment = slot.runs ? double(slot.total_segment_ticks / slot.runs) * time_step : 0.0;
        const double avg_pair = slot.runs ? double(slot.total_pair_ticks / slot.runs) * time_step : 0.0;
        kevo_log("auto pilot: evicting %d (times: %.2f %.2f tested (%d %d): %.2f %.2f repl: %f %f)\n", k,
                 slot.segment_ticks * time_step, slot.pair_ticks * time_step, slot.runs, slot.failures, avg_segment,
                 avg_pair, t.segment_ticks * time_step, t.pair_ticks * time_step);
    }
    // The samples are copied because their buffer is soon reused for another segment. The caller
    // has made sure there is at least one.
    auto* points = static_cast<racing_line_point*>(allocate_or_die(sizeof(racing_line_point) * std::size_t(samples.count)));
    for (int i = 0; i < samples.count; ++i) {
        const racing_line_sample& s = samples.data[i];
        points[i] = racing_line_point{{s.position[0], s.position[1], s.position[2]}, s.speed, s.lean};
    }
    free_memory(slot.points);
    slot.points = points;
    slot.point_count = samples.count;
    slot.segment_ticks = t.segment_ticks;
    slot.pair_ticks = t.pair_ticks;
    slot.runs = slot.failures = 0;
    slot.total_segment_ticks = slot.total_pair_ticks = 0;
    // Larger than any real time, so the first booked run replaces both through the minimum.
    slot.best_segment_ticks = slot.best_pair_ticks = 1000000;
    slot.line_id = ++racing_line_id_counter;
}

// Stores the recording of segment J - 1 (table index k), which ended one
// switch point before g, unless it is spoiled, a duplicate or too slow.
void store_recording(bike& b, int g, int J, int k) {
    racing_line_slot* slots = table_slots(k);
    if (!slots) return;
    const segment_times t = times_up_to(b, g);
    // Comes before the times are used: with a gate missed on the way they would compare unfairly
    // with those of complete runs.
    if (first_unpassed(b, t.s0, g) != -1) return;
    const dyn_array<racing_line_sample>& samples = line_samples(b, J - 1);
    if (samples.count == 0 || (b.line_cancel_bits >> ((J - 1) % 2) & 1)) {
        debug_log_line("canceled", k);
        return;
    }
    racing_line_slot* end = slots + racing_line_slots_per_switch_point;
    if (std::any_of(slots, end, [&](const racing_line_slot& s) { return same_line(s, samples); })) {
        debug_log_line("rejected (duplicate)", k);
        return;
    }
    racing_line_slot* empty = std::find_if(slots, end, [](const racing_line_slot& s) { return s.point_count == 0; });
    const int j = empty != end ? int(empty - slots)
                               : pick_line_slot_to_evict(std::span<const racing_line_slot, racing_line_slots_per_switch_point>(
                                     slots, racing_line_slots_per_switch_point));
    if (j < 0) return;
    // The newcomer is priced a quarter above its time, like any untested line. A pair time of 800
    // ticks counts as 1000, so it does not replace a slot estimated at 950.
    if (5 * t.pair_ticks / 4 > estimate_line_slot_time(slots[j])) {
        debug_log_line("rejected (too slow)", k);
        return;
    }
    store_line(slots[j], k, samples, t);
}

// A human's (or a replayed rider's) recording at switch point g.
void learn_line(bike& b, int g, int offset) {
    if (offset != 0) {
        empty_line_samples(b);
        return;
    }
    const int J = count_real_gates(g);
    if (J > 0) store_recording(b, g, J, line_table_index(J - 1));
    const int starting = count_real_gates(g + 1);
    // The segment now starting has the parity of the one just judged and takes over its buffer.
    // Clearing before store_recording would destroy the recording it needs.
    line_samples(b, starting).count = 0;
    b.line_cancel_bits &= ~(1 << (starting % 2));
}

// Distance to the endless line through a and q, by Pythagoras. With a at the origin, q = (2, 0, 0)
// and p = (1, 0, 3), this is 10 - 2 * 2 / 4 = 9. Rounding can push the result just below zero,
// hence the maximum.
float distance_squared_to_line(const float* p, const float* a, const float* q) {
    float ab[3], ap[3];
    float ab2 = 0, dot = 0, ap2 = 0;
    for (int k = 0; k < 3; ++k) {
        ab[k] = q[k] - a[k];
        ap[k] = p[k] - a[k];
        ab2 += ab[k] * ab[k];
        dot += ab[k] * ap[k];
        ap2 += ap[k] * ap[k];
    }
    if (ab2 <= 0) return 0;  // coinciding points: no distance test
    return std::max(0.0f, ap2 - dot * dot / ab2);
}

// Books the auto pilot's run over the segment that ended at switch point g.
void book_line_run(bike& b, int g) {
    const int J = count_real_gates(g);
    if (J < 1 || !table_slots(line_table_index(J - 1))) {
        empty_line_samples(b);
        return;
    }
    const int u = followed_line_position(b), n = b.followed_line.count;
    const dReal* pos = dBodyGetPosition(b.bodies[frame_body]);
    const dReal* vel = dBodyGetLinearVel(b.bodies[frame_body]);
    const float p[3] = {float(pos[0]), float(pos[1]), float(pos[2])};
    const float speed = float(std::sqrt(vel[0] * vel[0] + vel[1] * vel[1] + vel[2] * vel[2]));
    bool lost = n == 0;
    if (!lost) {
        // The two points around the current position, with the indices held inside the line so
        // that its start and end use the same point twice.
        const racing_line_point& P = b.followed_line.data[std::min(std::max(u - 1, 0), n - 1)];
        const racing_line_point& Q = b.followed_line.data[std::min(std::max(u, 0), n - 1)];
        // Lost means more than 4 units off the line, or clearly faster than both points. At speed
        // 32 the test value is 30, so points at 28 and 29 fail while one at 31 passes.
        lost = distance_squared_to_line(p, P.position, Q.position) > 16 ||
               (0.9375f * speed > std::fabs(P.speed) && 0.9375f * speed > std::fabs(Q.speed));
    }
    if (lost) {
        charge_segment(b, J);
        forget_followed_lines(b);
    } else {
        const segment_times t = times_up_to(b, g);
        const int missed = t.s1 < 0 ? -1 : first_unpassed(b, t.s0 + 1, t.s1);
        // A missed gate is blamed on the segment it lies in, not on the one just ended. The
        // remembered lines are then dropped so that none is credited for an incomplete run.
        if (missed != -1) {
            charge_segment(b, count_real_gates(missed));
            forget_followed_lines(b);
        } else if (first_unpassed(b, t.s0, g) == -1) {
            // The credit goes to the line of the segment before, since its pair time reaches up to
            // this gate. Nothing is booked if that line has been replaced or already charged.
            if (racing_line_slot* line = find_line(J - 1, b.autopilot_recent_lines[(J - 1) % 4])) {
                line->runs += 1;
                line->best_segment_ticks = std::min(line->best_segment_ticks, t.segment_ticks);
                line->best_pair_ticks = std::min(line->best_pair_ticks, t.pair_ticks);
                line->total_segment_ticks += t.segment_ticks;
                line->total_pair_ticks += t.pair_ticks;
            }
        }
    }
    empty_line_samples(b);
}

// A finished auto-pilot rider eases off along the rest of its line.
void slow_down_along_line(bike& b) {
    const int u = followed_line_position(b), n = b.followed_line.count;
    // The factor falls in even steps from 1 at the current point towards a quarter. With four
    // points left it is 1, 0.8125, 0.625 and 0.4375.
    for (int j = std::max(u, 0); j < n; ++j)
        b.followed_line.data[j].speed *= 0.75f * float(n - j) / float(n - u) + 0.25f;
}

void finish_if_done(bike& b) {
    const int L = race_lap_count;
    const int X = L == 0 ? 0 : lap_end_index(L);
    // Once the leader is done, a rider finishes at the next lap end, even with laps still to go.
    // The order is from the last classification, so the winner normally qualifies through the lap
    // count below.
    const bool leader_done = running_order_count > 0 && running_order[0].gates_passed > X;
    if (!leader_done && laps_of_gates(b.next_gate) < L) return;
    b.finished = 1;
    if (b.autopilot_personality != 0) slow_down_along_line(b);
}

// The player's lap time, in the message log.
void report_lap(const bike& b) {
    const int lap = laps_of_gates(b.next_gate);
    // Cut to whole milliseconds: 83456 prints as 1:23.456. A time of zero or less prints nothing.
    const int ms = int(get_rider_lap_time(b, lap) * 1000);
    if (ms > 0) print_messagef("Lap %d: %d:%02d.%03d", lap, ms / 60000, ms / 1000 % 60, ms % 1000);
}

}  // namespace

// Later laps share their entries. With 5 switch points in the first lap and 4 in the others,
// segments 7, 11 and 15 all map to 7. The result is -1 for a negative segment, or past the first
// lap when there is no further lap.
int line_table_index(int k) {
    const int first = first_lap_switch_point_count, lap = lap_switch_point_count;
    if (k < 0) return -1;
    if (k < first) return k;
    if (lap <= 0) return -1;
    return first + (k - first) % lap;
}

// A failure is priced at 5 seconds, held in U as ticks. Three runs totalling 2400 ticks with one
// failure give a quarter of U plus 800. An untested line pays a quarter on top of its recorded
// time, and the whole of U once it has failed.
int estimate_line_slot_time(const racing_line_slot& slot) {
    const int U = int(5 / time_step);
    if (slot.runs > 0) return slot.failures * U / (slot.runs + slot.failures) + slot.total_pair_ticks / slot.runs;
    return 5 * slot.pair_ticks / 4 + (slot.failures > 0 ? U : 0);
}

int pick_line_slot_to_evict(std::span<const racing_line_slot, racing_line_slots_per_switch_point> slots) {
    int e[racing_line_slots_per_switch_point];
    int proven = 0;
    for (int j = 0; j < racing_line_slots_per_switch_point; ++j) {
        const racing_line_slot& s = slots[j];
        e[j] = estimate_line_slot_time(s);
        if (s.runs > s.failures) ++proven;
        if (s.point_count == 0) continue;
        bool near = false;
        for (int i = 0; i < racing_line_slots_per_switch_point && !near; ++i) {
            if (i == j || slots[i].point_count == 0) continue;
            float d2 = 0;
            for (int k = 0; k < 3; ++k) {
                const float d = slots[i].points[0].position[k] - s.points[0].position[k];
                d2 += d * d;
            }
            near = d2 < 4;
        }
        // A line whose first point is 2 units or more from the start of every other is priced a
        // quarter lower. This keeps variety: 1000 ticks count as 750, so a crowded line of 800
        // goes first.
        if (!near) e[j] = 3 * e[j] / 4;
    }
    int pick = -1;
    for (int j = 0; j < racing_line_slots_per_switch_point; ++j) {
        const racing_line_slot& s = slots[j];
        // Lines with more runs than failures are spared until 23 slots hold such lines. If that
        // leaves no candidate, the pick stays -1 and the caller stores nothing.
        if (s.point_count == 0 || (proven < 23 && s.runs > s.failures)) continue;
        if (pick < 0 || e[j] > e[pick]) pick = j;
    }
    return pick;
}

void update_rider_progress_and_lines(bike& b) {
    if (!race_has_gates() || b.finished) return;
    const bool on_auto_pilot = b.autopilot_personality != 0;
    if (current_tick % 32 == 0 && !on_auto_pilot) record_sample(b);
    // Moving from 1 to 2 makes the charge happen once, although the spoiled state itself lasts
    // until the next gate.
    if (b.lap_spoiled == 1) {
        b.lap_spoiled = 2;
        if (on_auto_pilot) {
            charge_segment(b, count_real_gates(b.next_gate));
            // Trouble within a second of the last gate is charged to the segment leading there
            // too, as its line may have caused it. If both gates belong to one segment, the second
            // charge finds no id.
            if ((current_tick - get_rider_gate_tick(b, b.next_gate - 1)) * time_step < 1.0)
                charge_segment(b, count_real_gates(b.next_gate - 1));
            forget_followed_lines(b);
        }
    }
    int offset = 0;
    const int g = scan_gates(b, offset);
    if (g < 0) return;
    // Must come before next_gate moves, because the bit belongs to the segment just ridden.
    if (b.lap_spoiled != 0) b.line_cancel_bits |= 1 << (count_real_gates(b.next_gate) % 2);
    b.next_gate = g;
    // The tick has to be set before the line code runs, which treats g as missed without it.
    set_rider_gate_tick(b, g, current_tick);
    if (is_switch_point(g)) {
        if (on_auto_pilot)
            book_line_run(b, g);
        else
            learn_line(b, g, offset);
    }
    // The lap report and the finish test count laps from next_gate, so it must already be past g
    // when they run.
    b.next_gate = g + 1;
    if (closes_lap(g) && b.slot >= 0 && b.slot < rider_slot_count && rider_slot_modes[b.slot] == mode_local_human)
        report_lap(b);
    if (closes_lap(g) && !b.finished) finish_if_done(b);
    update_race_classification();
    b.lap_spoiled = 0;
}
