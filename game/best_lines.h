// The best racing-line search: from the learned lines and their measured
// times and failures, the fastest chain of lines around the track for each
// of the three weighting levels of the computer riders, one line per switch
// point of the first lap and a closed cycle for the lap that repeats, every
// line flowing into the next. The auto pilot runs the same pass as its
// look-ahead.
#pragma once

#include "sim/bike_step.h"

struct racing_line_slot;

inline constexpr int no_chain_cost = 100000000;
inline constexpr unsigned char no_back_pointer = racing_line_slots_per_switch_point;

// cost[a][b]: the lowest weight of a chain from line a at the pass's first
// index into line b at the index after the last one processed.
using line_cost_table = int[racing_line_slots_per_switch_point][racing_line_slots_per_switch_point];
// The predecessor slot of each (first line, next line) pair of one step.
using line_back_step = unsigned char[racing_line_slots_per_switch_point][racing_line_slots_per_switch_point];

// The best chains of all three levels into best_line_chains.
void compute_best_lines();
// One level's block of best_line_chains (first_lap + lap switch points ints).
void find_best_lines_for_level(int* chain, int level);
// The weights of one level's best chains: the cheapest closed lap, and the
// cheapest first lap into that lap's first line; no_chain_cost where there
// is none.
struct best_chain_costs {
    int lap;
    int first_lap;
};
best_chain_costs find_best_chain_costs(int level);
// One pass over the segments start .. start + count - 1 (each mapped to its
// table index); back_pointers needs count - 1 steps, or is null when only
// the costs are wanted.
void run_line_dp_pass(line_back_step* back_pointers, line_cost_table& cost, int start, int count, int level);
// The centre of the turn through three points in the x/z plane (y of p0);
// for points in a straight row, a point very far out on the perpendicular.
racing_line_point intersect_lines_xz(const racing_line_point& p0, const racing_line_point& p1,
                                     const racing_line_point& p2);
// A line's weight in ticks for a level (3 and above: exploring).
int line_weight(const racing_line_slot& slot, int level);
// Line b of the next switch point can follow line a.
bool can_follow_line(const racing_line_slot& a, const racing_line_slot& b);
