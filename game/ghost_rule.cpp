// The ghost rule for drawing, engine sound and collisions.
#include "game/ghost_rule.h"

#include "game/race_progress.h"
#include "game/race_state.h"
#include "game/rider_history.h"
#include "sim/bike.h"

#include <algorithm>

namespace {

// The tick of the first of indices from, from + step, ... (count of them,
// staying within 0 .. limit - 1) that the rider passed, or -1.
int first_passed(const bike& b, int from, int step, int count, int limit) {
    // Both ends of the range are tested because step may be negative; a count of 0 gives -1 at
    // once.
    for (int i = 0, g = from; i < count && g >= 0 && g < limit; ++i, g += step) {
        const int t = get_rider_gate_tick(b, g);
        if (t != -1) return t;
    }
    return -1;
}

}  // namespace

// The rider's time from its last known gate before g to its first at or after g is held against
// the time the first rider in the running order with both ticks took from g - 1 to g.
int is_rider_off_course(const bike& b, int g) {
    int before = first_passed(b, g - 1, -1, 3, max_rider_gate_ticks);
    if (before == -1) before = race_start_tick;
    const int next = get_rider_next_gate(b);
    // Gates from next on are not passed yet. With g equal to next the count is 0, so the clock so
    // far stands in and a rider still on its way can already be late.
    int after = first_passed(b, g, 1, std::max(next - g, 0), next);
    if (after == -1) after = current_tick;
    int reference = -1;
    for (int i = 0; i < running_order_count && reference == -1; ++i) {
        const bike* other = rider_slots[running_order[i].slot];
        if (!other) continue;
        // A rider reached before any reference who has not passed g settles it: nobody ahead has
        // set a pace there.
        if (get_rider_next_gate(*other) <= g) return 0;
        const int t0 = get_rider_gate_tick(*other, g - 1), t1 = get_rider_gate_tick(*other, g);
        if (t0 != -1 && t1 != -1) reference = t1 - t0;
    }
    if (reference == -1) return 0;
    const float allowance = float(reference * time_step) * off_course_scale + off_course_bias;
    return before * time_step + allowance <= after * time_step ? 1 : 0;
}

bool is_rider_off_course_lately(const bike& b) {
    const int n = get_rider_next_gate(b);
    // The lower bound of 1 keeps g - 1 a valid sequence index.
    for (int g = std::max(1, n - 3); g <= n; ++g)
        if (is_rider_off_course(b, g)) return true;
    return false;
}

int is_off_pace_ghost(bike& local, bike& rider) {
    if (running_order_count <= 1 || (current_tick - race_start_tick) * time_step < off_course_bias) return 0;
    // A local rider who is off course itself sees nobody as an off-pace ghost.
    if (has_rider_finished(local) || get_rider_next_gate(local) <= 0 || is_rider_off_course_lately(local)) return 0;
    if (has_rider_finished(rider) || get_rider_next_gate(rider) <= 0 || is_rider_off_course_lately(rider)) return 1;
    return 0;
}

int is_rider_ghost(int slot) {
    if (slot < 0 || slot >= rider_slot_count || !rider_slots[slot]) return 1;
    const int mode = rider_slot_modes[slot];
    if (online_start_place == no_slot && net_socket != -1 && mode == mode_local_human && slot != viewed_slot) return 1;
    if (mode == mode_local_human || mode == mode_auto_pilot) return 0;
    int older = 0, newer = 0;
    if (!get_rider_history_pair(slot, current_tick, older, newer)) return 1;
    const int second = ticks_of_seconds(1);
    // The history pair may be left behind by up to one second on either side before the rider
    // counts as stale.
    if (current_tick < older - second || current_tick > newer + second) return 1;
    if (mode != mode_history) return 0;
    bike* local = local_rider_slot < rider_slot_count ? rider_slots[local_rider_slot] : nullptr;
    if (!local) return 0;
    if (slot != local_rider_slot && (current_tick - int(rider_identities[slot].last_state_tick)) * time_step >= 1.0)
        return 1;
    return is_off_pace_ghost(*local, *rider_slots[slot]);
}
