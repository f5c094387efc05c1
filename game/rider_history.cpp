// The state history rings and the rebuilding of a rider at any tick from the
// two stored states around it.
#include "game/rider_history.h"

#include "core/messages.h"
#include "game/race_state.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Keeps a ring of packed states with their ticks for each rider slot and rebuilds a rider at a
// requested tick. add_state_to_history writes after the head, and pick_pair later finds the two
// states around a tick. apply_rider_history_at_tick mixes them with interpolate_packed_state and
// hands the result to the bike. A tick of -1 marks an empty place, and ticks must rise towards the
// head for the search to work.
rider_history rider_histories[160];
int history_state_version = 5;

namespace {

// The remainder of a negative number is negative in C++, so the length is added to make -1 wrap to
// the last index.
int ring(int index) { return (index % history_length + history_length) % history_length; }

struct history_pair {
    int older, newer;  // ring indices
};

// The pair of states around tick t (t >= 0); false for an empty history.
bool pick_pair(const rider_history& h, int t, history_pair& pair) {
    int k = h.head, steps = 0;
    while (steps < history_length && h.ticks[k] >= t) {
        k = ring(k - 1);
        steps += 1;
    }
    if (steps == 0) {
        if (h.ticks[h.head] == -1) return false;
        const int before = ring(h.head - 1);
        pair = {h.ticks[before] == -1 ? h.head : before, h.head};
        return true;
    }
    if (steps < history_length && h.ticks[k] != -1) {
        pair = {k, ring(k + 1)};
        return true;
    }
    // Every stored state is at or after t.
    const int o = ring(k + 1);
    pair = {o, steps == 1 ? o : ring(o + 1)};
    return true;
}

std::uint32_t read_field(const std::uint8_t* p, int n) {
    std::uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

void write_field(std::uint8_t* p, int n, std::uint32_t v) {
    for (int i = 0; i < n; ++i) p[i] = std::uint8_t(v >> (8 * i));
}

double field_max(int n) { return double((std::uint64_t(1) << (8 * n)) - 1); }

// An n-byte fraction at offset, mixed linearly and limited to 0..1.
void mix_fraction(std::uint8_t* out, const std::uint8_t* a, const std::uint8_t* b, int offset, int n, double f) {
    const double m = field_max(n);
    const double va = read_field(a + offset, n) / m, vb = read_field(b + offset, n) / m;
    const double v = std::clamp(va + f * (vb - va), 0.0, 1.0);
    write_field(out + offset, n, std::uint32_t(std::floor(v * m + 0.5)));
}

// A quaternion of four 16-bit components at offset, along the shorter arc.
void mix_quaternion(std::uint8_t* out, const std::uint8_t* a, const std::uint8_t* b, int offset, float f) {
    float qa[4], qb[4];
    for (int k = 0; k < 4; ++k) {
        qa[k] = 2.0f * float(read_field(a + offset + 2 * k, 2)) / 65535.0f - 1.0f;
        qb[k] = 2.0f * float(read_field(b + offset + 2 * k, 2)) / 65535.0f - 1.0f;
    }
    float dot = 0;
    for (int k = 0; k < 4; ++k) dot += qa[k] * qb[k];
    // A quaternion and its negative are the same rotation, so flipping one side keeps the mix off
    // the long way round.
    if (dot < 0)
        for (float& c : qa) c = -c;
    float q[4], length2 = 0;
    for (int k = 0; k < 4; ++k) {
        q[k] = qa[k] + f * (qb[k] - qa[k]);
        length2 += q[k] * q[k];
    }
    const float length = std::sqrt(length2);
    for (int k = 0; k < 4; ++k) {
        const float c = std::clamp(length > 0 ? q[k] / length : qa[k], -1.0f, 1.0f);
        write_field(out + offset + 2 * k, 2, std::uint32_t(std::floor((c + 1.0f) * 0.5f * 65535.0f + 0.5f)));
    }
}

// A wheel angle as a fraction of a turn, through the nearer way round.
void mix_wheel(std::uint8_t* out, const std::uint8_t* a, const std::uint8_t* b, int offset, double f) {
    double alpha = a[offset] / 255.0, beta = b[offset] / 255.0;
    // The split is uneven: a step back of up to an eighth of a turn counts as rolling back,
    // anything more as rolling forward through zero. Bytes 250 and 11 become -5 and 11, so halfway
    // gives 3.
    if (beta < alpha - 0.125)
        alpha -= 1;
    else if (beta > alpha + 0.875)
        beta -= 1;
    double v = alpha + f * (beta - alpha);
    if (v < 0) v += 1;
    v = std::clamp(v, 0.0, 1.0);
    out[offset] = std::uint8_t(std::floor(255 * v + 0.5));
}

}  // namespace

void clear_rider_history(int slot) {
    if (slot < 0 || slot >= rider_slot_count) return;
    rider_history& h = rider_histories[slot];
    std::memset(h.states, 0, sizeof h.states);
    std::fill(std::begin(h.ticks), std::end(h.ticks), -1);
    h.head = 0;
    h.unsent = 0;
}

void clear_rider_histories() {
    for (int s = 0; s < rider_slot_count; ++s) clear_rider_history(s);
}

namespace {
// Histories start empty, before any reset.
struct empty_histories {
    // Without this the zeroed ticks would look like stored states at tick 0.
    empty_histories() { clear_rider_histories(); }
} const start_empty;
}  // namespace

void add_state_to_history(int slot, const packed_bike_state& state, int tick) {
    if (slot < 0 || slot >= rider_slot_count) {
        print_message("add_state_to_history: slot out of range");
        return;
    }
    rider_history& h = rider_histories[slot];
    int k = h.head;
    // Finds the newest state not later than tick to spot a duplicate. With 10 and 20 stored,
    // another 10 or 20 ends here, 15 is dropped by the next test and 25 is added.
    for (int steps = 0; steps < history_length && h.ticks[k] > tick; ++steps) k = ring(k - 1);
    if (h.ticks[k] == tick) return;  // a duplicate
    // Callers add in tick order; an older state would break the ring's order.
    if (h.ticks[h.head] != -1 && h.ticks[h.head] > tick) return;
    h.head = ring(h.head + 1);
    h.ticks[h.head] = tick;
    h.states[h.head] = state;
    h.unsent = std::min(h.unsent + 1, history_length);
}

int get_rider_history_pair(int slot, int tick, int& older_tick, int& newer_tick) {
    if (slot < 0 || slot >= rider_slot_count) return 0;
    const rider_history& h = rider_histories[slot];
    history_pair p;
    if (!pick_pair(h, std::max(tick, 0), p)) return 0;
    older_tick = h.ticks[p.older];
    newer_tick = h.ticks[p.newer];
    return 1;
}

void interpolate_packed_state(packed_bike_state& out, const packed_bike_state& a, const packed_bike_state& b, float f) {
    if (f == 0 || history_state_version == old_state_version) {
        out = a;
        return;
    }
    const std::uint8_t *x = a.bytes, *y = b.bytes;
    std::uint8_t* o = out.bytes;
    // These three fields take f unlimited and so carry on past the newer state when f is above 1;
    // the others use g and stop there.
    for (int c = 0; c < 3; ++c) mix_fraction(o, x, y, 3 * c, 3, f);
    const float g = std::min(f, 1.0f);
    mix_quaternion(o, x, y, 9, g);
    for (int j = 17; j <= 19; ++j) mix_fraction(o, x, y, j, 1, g);
    for (int c = 0; c < 3; ++c) mix_fraction(o, x, y, 20 + 2 * c, 2, g);
    mix_quaternion(o, x, y, 26, g);
    mix_wheel(o, x, y, 34, g);
    mix_wheel(o, x, y, 35, g);
    o[36] = x[36];
    mix_fraction(o, x, y, 37, 2, g);
    o[18] &= 0xfe;
}

void apply_rider_history_at_tick(int slot, int tick) {
    if (slot < 0 || slot >= rider_slot_count || !rider_slots[slot]) return;
    const rider_history& h = rider_histories[slot];
    const int t = std::max(tick, 0);
    history_pair p;
    if (!pick_pair(h, t, p)) return;
    bike& b = *rider_slots[slot];
    const int v = history_state_version;
    const packed_bike_state &o = h.states[p.older], &n = h.states[p.newer];
    const int to = h.ticks[p.older], tn = h.ticks[p.newer];
    // There is nothing to mix here, so one state serves as both ends, with an interval of 1
    // instead of a possible 0.
    if (t <= to || to == tn) {
        apply_bike_states(b, o.bytes, o.bytes, o.bytes, 1, v);
    } else if (t == tn) {
        apply_bike_states(b, n.bytes, o.bytes, n.bytes, tn - to, v);
    } else {
        // Running ahead of the newest state is capped at int(0.5 / time_step) ticks. With states
        // at 100 and 110, t = 105 gives f = 0.5, and a target of 115 gives 1.5.
        const int target = std::min(t, tn + int(0.5 / time_step));
        const float f = float(target - to) / float(tn - to);
        packed_bike_state mixed;
        interpolate_packed_state(mixed, o, n, f);
        apply_bike_states(b, mixed.bytes, o.bytes, n.bytes, tn - to, v);
    }
}
