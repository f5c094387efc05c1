// The line pick of the auto pilot and the joining of the picked line onto
// the followed line with a smooth seam.
#include "game/auto_pilot_lines.h"

#include "core/globals.h"
#include "game/auto_pilot.h"
#include "game/auto_pilot_math.h"
#include "game/best_lines.h"
#include "game/gate_crossing.h"
#include "game/race_state.h"
#include "kevo/kevo.h"
#include "sim/bike.h"
#include "sim/bike_step.h"
#include "track/timing_gates.h"

#include <cmath>

using namespace auto_pilot_math;

namespace {

// Extends a rider's followed line one segment at a time. pick_auto_pilot_line scores the slots of
// the next switch point by chain cost, damps those taken in the last 3 s, adds the continuity from
// match_scores and hands the winner to append_line, which trims old points and bends the last few
// into the new ones. The pick ticks sit in slots the riders share and the cost table is static, so
// calls must run one after another. The slot counter moves on only when a slot with points wins.
constexpr int N = racing_line_slots_per_switch_point;
constexpr int look_ahead = 8;

vec3 turn_centre(const racing_line_point& p0, const racing_line_point& p1, const racing_line_point& p2) {
    return point_position(intersect_lines_xz(p0, p1, p2));
}

// How well each slot continues the followed line.
void match_scores(const bike& b, const racing_line_slot* slots, float (&match)[N]) {
    const int n = b.followed_line.count;
    if (n > 2) {
        const racing_line_point* last = b.followed_line.data + n - 3;
        const vec3 X = turn_centre(last[0], last[1], last[2]);
        const float R = horizontal_distance(X, point_position(last[2]));
        const float V = std::fabs(last[2].speed);
        for (int c = 0; c < N; ++c) {
            match[c] = 0;
            const racing_line_slot& s = slots[c];
            if (s.point_count < 2) continue;
            const float F = horizontal_distance(X, point_position(s.points[0]));
            const float S = horizontal_distance(X, point_position(s.points[1]));
            // Three tests, each from 0 to 1: the new line may start up to 10 ft/s slower than the
            // old one ends (0 at 15), its start must lie within 1.5 ft of the old turn's radius (0
            // at 5), and its first step may change that radius by 1 ft (0 at 3). Speeds are taken
            // absolute because a negative one marks a point in the air.
            const float a = clamp01((V - std::fabs(s.points[0].speed) - 15) * -0.2f);
            const float bb = clamp01((std::fabs(R - F) - 5) * -0.2857143f);
            const float cc = clamp01((std::fabs(S - F) - 3) * -0.5f);
            const float bc = bb * cc;
            match[c] = a * (bc * bc * bc);
        }
        return;
    }
    const vec3 X = frame_position(b);
    for (int c = 0; c < N; ++c) {
        match[c] = 0;
        if (slots[c].point_count == 0) continue;
        const float D = length(point_position(slots[c].points[0]) - X);
        // Full within 4 ft and 0 from 100 ft. Up to 10 points outweigh any chain score, which is
        // at most 1; at 52 ft, m is 0.5 and the match 1.25.
        const float m = clamp01((D - 100) * -0.010416667f);
        match[c] = 10 * m * m * m;
    }
}

// Joins the picked line onto the followed line.
void append_line(bike& b, const racing_line_slot& line) {
    dyn_array<racing_line_point>& path = b.followed_line;
    int& target = b.autopilot_point;
    // Keeps 30 points behind the target and shifts the index with the data: a target of 45 drops
    // 15 points and becomes 30.
    if (target > 30) {
        const int drop = std::min(target - 30, path.count);
        std::copy(path.data + drop, path.data + path.count, path.data);
        path.count -= drop;
        target = 30;
    }
    if (path.count == 0)
        for (int i = 0; i < 5; ++i) path.append(line.points[0]);
    const int J = path.count;
    // The seam never reaches back past the target. With J 40 and a target of 33, s is 35 and
    // points 36 to 39 are rewritten; with the target at J or beyond, the loop below is empty and n
    // is never divided by.
    const int s = std::max(J - 5, target);
    for (int i = 0; i < line.point_count; ++i) path.append(line.points[i]);
    if (path.count <= J) return;  // no room to grow
    const racing_line_point& seam_start = line_point(b, s);
    const racing_line_point P1 = line_point(b, J);
    // A seam with either end in the air is left as it is.
    if (seam_start.speed < 0 || P1.speed < 0) return;
    const racing_line_point start = seam_start;
    const float n = float(J - s);
    vec3 P0, T0;
    if (s == 0) {
        P0 = frame_position(b);
        T0 = frame_forward(b) * (7.5f * n);
    } else {
        P0 = point_position(start);
        T0 = (P0 - point_position(line_point(b, s - 1))) * n;
    }
    const vec3 p1 = point_position(P1);
    const vec3 T1 = (point_position(line_point(b, J + 1)) - p1) * n;
    // Cubic through P0 at x 0 and p1 at x 1 with slopes T0 and T1. The slopes are steps per point
    // times n, because x covers n points.
    const vec3 A = (p1 - P0) * 3 - T0 * 2 - T1;
    const vec3 B = (P0 - p1) * 2 + T0 + T1;
    for (int j = s + 1; j <= J - 1; ++j) {
        const float x = float(j - s) / n;
        racing_line_point& q = path.data[j];
        const vec3 p = P0 + T0 * x + A * (x * x) + B * (x * x * x);
        q.position[0] = p.x;
        q.position[1] = p.y;
        q.position[2] = p.z;
        // The minimum can only slow a point, and it keeps a negative speed negative, so a take-off
        // mark survives the blend.
        q.speed = std::min(q.speed, start.speed + (P1.speed - start.speed) * x);
        q.lean = start.lean + (P1.lean - start.lean) * x;
    }
}

}  // namespace

void pick_auto_pilot_line(bike& b) {
    if (!racing_line_slots || b.finished) return;
    const int k = line_table_index(b.autopilot_slot_counter);
    if (k < 0) return;
    racing_line_slot* slots = racing_line_slots + k * N;
    bool any = false;
    for (int c = 0; c < N && !any; ++c) any = slots[c].point_count > 0;
    if (!any) return;

    const int mode = get_auto_pilot_mode(b);
    static line_cost_table cost;
    run_line_dp_pass(nullptr, cost, k, look_ahead, mode);
    float score[N];
    int m = no_chain_cost;
    int row_min[N];
    for (int a = 0; a < N; ++a) {
        row_min[a] = no_chain_cost;
        for (int c = 0; c < N; ++c) row_min[a] = std::min(row_min[a], cost[a][c]);
        m = std::min(m, row_min[a]);
    }
    // The cheapest slot gets 1 and the others their share: costs of 40 and 50 give 1 and 0.8. A
    // cost of 0 or less is given 1 without dividing.
    for (int a = 0; a < N; ++a) score[a] = row_min[a] <= 0 ? 1.0f : float(m) / float(row_min[a]);

    const float t = float(current_tick * time_step);
    const int chain_entries = first_lap_switch_point_count + lap_switch_point_count;
    if (mode <= 2 && best_line_chains) {
        const int id = best_line_chains[mode * chain_entries + k];
        // The best chain counts for nothing until 40 s and fully from 60 s. At 50 s, a score of
        // 0.6 on its line becomes 0.8.
        const float f = clamp01((t - 40) * 0.05f);
        // An entry of 0 names no line (and would match every empty slot).
        for (int c = 0; c < N && id != 0; ++c)
            if (slots[c].line_id == id) score[c] += (1 - score[c]) * f;
    }
    // Squeezes the first pick's scores into 0.8 to 1, so closeness and how recently a slot was
    // taken decide more than cost.
    if (k == 0)
        for (float& s : score) s = s * 0.19999999f + 0.8f;

    float match[N];
    match_scores(b, slots, match);
    int pick = 0;
    float best = 0.0f;
    for (int c = 0; c < N; ++c) {
        // A slot taken 1 s ago keeps a third of its score; the match is not damped.
        const float total = score[c] * clamp01(float((current_tick - slots[c].last_picked_tick) * time_step) * 0.33333334f) + match[c];
        if (total > best) {
            best = total;
            pick = c;
        }
    }
    racing_line_slot& picked = slots[pick];
    if (debug_level != 0)
        kevo_log("auto pilot: picking %d score = %f match = %f last_picked = %f\n", pick, double(score[pick]),
                 double(match[pick]), (current_tick - picked.last_picked_tick) * time_step);
    // Stamped before the empty test, so an empty slot that won has almost no weight on the retry
    // and another can win.
    picked.last_picked_tick = current_tick;
    if (picked.point_count == 0) return;  // tried again next tick
    const vec3 end = point_position(picked.points[picked.point_count - 1]);
    for (int c = 0; c < N; ++c) {
        const racing_line_slot& s = slots[c];
        if (s.point_count == 0) continue;
        const vec3 d = point_position(s.points[s.point_count - 1]) - end;
        // Lines ending within 3 ft of the picked one count as taken too, which spreads the next
        // riders out.
        if (dot(d, d) < 9) slots[c].last_picked_tick = current_tick;
    }
    const int segment = b.autopilot_slot_counter;
    b.autopilot_recent_lines[segment % 4] = picked.line_id;
    b.autopilot_slot_counter += 1;
    append_line(b, picked);
    if (segment == 0) {
        // Aim past the copies at the start, and give the start its time.
        const vec3 first = point_position(b.followed_line.data[0]);
        int target = b.followed_line.count;
        for (int j = 1; j < b.followed_line.count; ++j) {
            const vec3 d = point_position(b.followed_line.data[j]) - first;
            if (dot(d, d) > 100) {
                target = j;
                break;
            }
        }
        b.autopilot_point = target;
        // Until this tick is set again, the 3 s stall test in steer_auto_pilot cannot trip before
        // 33 s.
        b.autopilot_tick = ticks_of_seconds(30);
    }
}
