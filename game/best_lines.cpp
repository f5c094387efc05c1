// The best-chain search over the learned lines: one dynamic-programming pass
// per lap part over the switch points, scored by the lines' weights and
// restricted to lines that flow into each other.
#include "game/best_lines.h"

#include "core/globals.h"
#include "core/memory.h"
#include "game/gate_crossing.h"
#include "kevo/kevo.h"
#include "track/timing_gates.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace {

// Picks the cheapest sequence of learned lines round the track. A pass grows a table indexed by
// first line and next line, one switch point at a time, from weights made of ride time and
// failures, and joins two lines just where the end of one flows into the start of the other. The
// repeating lap is solved first, because the first lap has to lead into its opening line. With
// back pointers the winning path is then read backwards into the chain; without them the costs
// alone come out.
constexpr int slots_per_point = racing_line_slots_per_switch_point;
constexpr int failure_ticks = int(5 / time_step);  // what a failure costs at most
// Well below no_chain_cost, so a chain may still cross a gap on an untested line where nothing
// else flows.
constexpr int untested_weight = 1000000;

struct centre_xz {
    double x, z;
};

// Where the perpendicular bisectors of p0p1 and p1p2 meet, in double
// precision: a straight row puts it a million chords out, where single
// precision would blur the radius by feet.
centre_xz turn_centre(const racing_line_point& p0, const racing_line_point& p1, const racing_line_point& p2) {
    // The centre is m, the middle of p0p1, plus t times the perpendicular (az, -ax), with t solved
    // so that the bisector of p1p2 passes through it too. For (0,0), (2,0), (2,2) den is -2, t is
    // -0.5 and the centre is (1,1).
    const double ax = double(p1.position[0]) - p0.position[0], az = double(p1.position[2]) - p0.position[2];
    const double hx = (double(p2.position[0]) - p1.position[0]) / 2, hz = (double(p2.position[2]) - p1.position[2]) / 2;
    const double mx = p0.position[0] + ax / 2, mz = p0.position[2] + az / 2;
    const double den = az * hx - ax * hz;
    // Stays in force when den is near zero, which spares a division by zero for a straight row or
    // a repeated point.
    double t = 1000000;
    if (std::fabs(den) > 0.000001) {
        const double ex = p1.position[0] + hx, ez = p1.position[2] + hz;
        t = ((ex * hx + ez * hz) - (mx * hx + mz * hz)) / den;
    }
    return {mx + az * t, mz - ax * t};
}

double distance_xz(const centre_xz& c, const racing_line_point& p) {
    const double dx = p.position[0] - c.x, dz = p.position[2] - c.z;
    return std::sqrt(dx * dx + dz * dz);
}

const racing_line_slot* table_slots(int segment) {
    const int index = line_table_index(segment);
    if (index < 0 || !racing_line_slots) return nullptr;
    return racing_line_slots + index * slots_per_point;
}

// The chain's entry for a slot: only well-tested lines are named.
int chain_entry(const racing_line_slot& slot) { return slot.runs > 4 ? slot.line_id : 0; }

// Index of the lowest value, the first on ties.
template <typename F>
int lowest(F&& value) {
    // If all values are no_chain_cost this still gives slot 0, so the index alone does not tell
    // that a chain exists.
    int best = 0;
    for (int i = 1; i < slots_per_point; ++i)
        if (value(i) < value(best)) best = i;
    return best;
}

// Walks back from `last` (the line after the part's final index) over the
// back pointers of a pass that started with line `first`, filling the chain
// entries start + count - 1 down to start + 1; a missing predecessor leaves
// the rest of those entries 0.
void walk_back(int* chain, const line_back_step* back, int first, int last, int start, int count) {
    int cur = last;
    for (int i = count - 1; i >= 1; --i) {
        // Step i - 1 was stored while the pass handled index start + i, so it yields the slot used
        // there by the best chain into cur.
        cur = back[i - 1][first][cur];
        if (cur == no_back_pointer) {
            std::fill(chain + start + 1, chain + start + i + 1, 0);
            return;
        }
        chain[start + i] = chain_entry(racing_line_slots[(start + i) * slots_per_point + cur]);
    }
}

}  // namespace

racing_line_point intersect_lines_xz(const racing_line_point& p0, const racing_line_point& p1,
                                     const racing_line_point& p2) {
    const centre_xz c = turn_centre(p0, p1, p2);
    return racing_line_point{{float(c.x), p0.position[1], float(c.z)}, 0, 0};
}

int line_weight(const racing_line_slot& s, int level) {
    const float share = s.runs + s.failures > 0 ? float(s.failures) / float(s.runs + s.failures) : 0.0f;
    auto measured = [&](float failure_scale) {
        // Mean ticks per run plus a part of failure_ticks: at scale 1, 1800 ticks over 9 runs with
        // 1 failure give 200 plus a tenth of failure_ticks. It divides by runs, so each case
        // checks runs first.
        return int(float(s.total_segment_ticks) / float(s.runs) +
                   float(failure_ticks) * std::clamp(share * failure_scale, 0.0f, 1.0f));
    };
    switch (level) {
    case 0: return s.runs >= 5 ? measured(1.0f) : untested_weight;
    case 1: return s.runs >= 5 ? measured(1.1428572f) : untested_weight;
    // A single run is enough here, but a failure share of a quarter already costs the full
    // failure_ticks.
    case 2: return s.runs >= 1 ? measured(4.0f) : untested_weight;
    default: {
        // Stands above anything the formula below can give, since a bit width of 32 makes 36000.
        if (s.runs + s.failures > 5 && s.failures > 4 * s.runs) return 100000;
        // Seldom tried lines weigh least, which draws the search to them. No tries give 4000; 3
        // runs and 1 failure count as 7 tries, bit width 3, so 7000.
        const unsigned tries = unsigned(s.runs) + 4u * unsigned(s.failures);
        return 1000 * (int(std::bit_width(tries)) + 4);
    }
    }
}

// Extends the end of a as a circle through its last three points, then asks that b start within
// 2.5 of that circle, keep its distance from the centre to within 2 over its first step, and not
// begin more than 15 slower than a ends.
bool can_follow_line(const racing_line_slot& a, const racing_line_slot& b) {
    if (a.point_count < 3 || b.point_count < 2) return false;
    const racing_line_point* end = a.points + a.point_count - 3;
    const centre_xz x = turn_centre(end[0], end[1], end[2]);
    const double R = distance_xz(x, end[2]);
    // Without the floor at 0, a radius of 1 would give lo = -1.5, whose square of 2.25 would
    // wrongly shut out points near the centre.
    const double lo = std::max(R - 2.5, 0.0), hi = R + 2.5;
    const double F = distance_xz(x, b.points[0]), S = distance_xz(x, b.points[1]);
    return std::fabs(end[2].speed) <= std::fabs(b.points[0].speed) + 15.0f && lo * lo <= F * F && F * F <= hi * hi &&
           std::fabs(S - F) <= 2.0;
}

// The weight of the line at the index after the last is left out, so a closed lap does not count
// its opening line twice.
void run_line_dp_pass(line_back_step* back_pointers, line_cost_table& cost, int start, int count, int level) {
    bool follows[slots_per_point][slots_per_point];
    // The lines each line b may follow, in slot order: few pairs follow (a
    // table is mostly empty slots), so the search walks only those.
    int before[slots_per_point][slots_per_point];
    int before_count[slots_per_point];
    line_cost_table next;
    int w[slots_per_point];
    for (int p = start; p < start + count; ++p) {
        const racing_line_slot* A = table_slots(p);
        const racing_line_slot* B = table_slots(p + 1);
        if (!A || !B) {
            std::fill(&cost[0][0], &cost[0][0] + slots_per_point * slots_per_point, no_chain_cost);
            return;
        }
        for (int a = 0; a < slots_per_point; ++a) {
            w[a] = line_weight(A[a], level);
            for (int b = 0; b < slots_per_point; ++b) follows[a][b] = can_follow_line(A[a], B[b]);
        }
        if (p == start) {
            for (int a = 0; a < slots_per_point; ++a)
                for (int b = 0; b < slots_per_point; ++b) cost[a][b] = follows[a][b] ? w[a] : no_chain_cost;
            continue;
        }
        // The line at start is the row index itself and needs no predecessor, so step 0 belongs to
        // start + 1.
        line_back_step* back = back_pointers ? &back_pointers[p - start - 1] : nullptr;
        for (int b = 0; b < slots_per_point; ++b) {
            before_count[b] = 0;
            for (int c = 0; c < slots_per_point; ++c)
                if (follows[c][b]) before[b][before_count[b]++] = c;
        }
        for (int a = 0; a < slots_per_point; ++a)
            for (int b = 0; b < slots_per_point; ++b) {
                int best = no_chain_cost, from = no_back_pointer;
                for (int i = 0; i < before_count[b]; ++i) {
                    const int c = before[b][i];
                    // Keeps a weight from being added to a missing chain. A real sum that reaches
                    // the limit, such as 100 untested lines, is dropped by the comparison below.
                    if (cost[a][c] >= no_chain_cost) continue;
                    const int sum = cost[a][c] + w[c];
                    if (sum < best) {
                        best = sum;
                        from = c;
                    }
                }
                next[a][b] = best;
                if (back) (*back)[a][b] = static_cast<unsigned char>(from);
            }
        // The new table is built apart because each cell of row a reads the old row a.
        std::memcpy(cost, next, sizeof next);
    }
}

void find_best_lines_for_level(int* chain, int level) {
    const int F = first_lap_switch_point_count, L = lap_switch_point_count;
    std::fill(chain, chain + F + L, 0);
    const int steps = std::max(F, L);
    auto* back = static_cast<line_back_step*>(allocate_or_die(sizeof(line_back_step) * std::size_t(steps)));
    line_cost_table cost;

    run_line_dp_pass(back, cost, F, L, level);
    // The diagonal holds the laps that end in the line they began with, so the chain can repeat.
    const int b_star = lowest([&](int b) { return cost[b][b]; });
    const int lap_cost = cost[b_star][b_star];
    // Must come before the second pass, which overwrites both back and cost.
    walk_back(chain, back, b_star, b_star, F, L);
    // walk_back stops one short of the part's first index, so that entry is set here.
    chain[F] = chain_entry(racing_line_slots[F * slots_per_point + b_star]);

    run_line_dp_pass(back, cost, 0, F, level);
    // Only column b_star counts, as the first lap must run into the line that opens the repeating
    // lap.
    const int a_star = lowest([&](int a) { return cost[a][b_star]; });
    const int first_cost = cost[a_star][b_star];
    walk_back(chain, back, a_star, b_star, 0, F);
    chain[0] = chain_entry(racing_line_slots[a_star]);

    if (debug_level != 0) {
        kevo_log("First lap: %f\n", first_cost * time_step);
        kevo_log("Normal lap: %f\n", lap_cost * time_step);
    }
    free_memory(back);
}

best_chain_costs find_best_chain_costs(int level) {
    const int F = first_lap_switch_point_count, L = lap_switch_point_count;
    line_cost_table cost;
    run_line_dp_pass(nullptr, cost, F, L, level);
    const int b_star = lowest([&](int b) { return cost[b][b]; });
    const int lap_cost = cost[b_star][b_star];
    run_line_dp_pass(nullptr, cost, 0, F, level);
    const int a_star = lowest([&](int a) { return cost[a][b_star]; });
    return {lap_cost, cost[a_star][b_star]};
}

void compute_best_lines() {
    const int N = first_lap_switch_point_count + lap_switch_point_count;
    if (N <= 0 || !racing_line_slots || !best_line_chains) return;
    for (int level = 0; level < 3; ++level) find_best_lines_for_level(best_line_chains + level * N, level);
}
