// A ring course on flat dirt for computer riders: eight gates round a
// circle, every one a switch point, and a hand-made table of learned lines,
// five concentric arcs per segment, each recorded as if ridden at a steady
// speed. Riders stand in rows of five at the start and the race runs with
// the game's own race tick.
#pragma once

#include "core/globals.h"
#include "core/memory.h"
#include "core/random.h"
#include "game/auto_pilot.h"
#include "game/race_state.h"
#include "game/race_tick.h"
#include "sim/bike.h"
#include "sim/bike_step.h"
#include "support/race_harness.h"
#include "race_globals.h"
#include "track/timing_gates.h"

#include <cmath>
#include <vector>

struct robot_ring_course {
    static constexpr float centre = 256;
    static constexpr int gates = 8;
    static constexpr float radii[5] = {92, 96, 100, 104, 108};
    static constexpr float line_speed = 35;  // ft/s
    static constexpr int points_per_line = 9;
    static constexpr double pi = 3.14159265358979323846;

    race_harness race{7, 2.0f, flat_height(0)};
    std::vector<timing_gate> gate_list;
    std::vector<int> sequence;
    std::vector<racing_line_slot> lines;
    std::vector<racing_line_point> points;

    static void ring_point(float radius, double angle, float& x, float& z) {
        x = float(centre + radius * std::cos(angle));
        z = float(centre + radius * std::sin(angle));
    }

    explicit robot_ring_course(int laps) {
        for (int k = 0; k < gates; ++k) {
            timing_gate g{};
            const double a = 2 * pi * k / gates;
            ring_point(100, a, g.point[0], g.point[2]);
            g.direction[0] = float(-std::sin(a));
            g.direction[2] = float(std::cos(a));
            g.radius = 12;
            gate_list.push_back(g);
        }
        for (int part = 0; part < 2; ++part)
            for (int k = 1; k <= gates; ++k) sequence.push_back(k % gates);
        timing_gates = gate_list.data();
        timing_gate_count = gates;
        race_gate_sequence = sequence.data();
        first_lap_gate_count = lap_gate_count = gates;
        first_lap_switch_point_count = lap_switch_point_count = gates;

        // Segment k runs from gate k to gate k + 1; the lap part repeats the
        // first lap's arcs.
        const int indices = 2 * gates;
        lines.assign(std::size_t(indices * racing_line_slots_per_switch_point), empty_line());
        points.resize(std::size_t(indices * 5 * points_per_line));
        racing_line_id_counter = 0;
        for (int index = 0; index < indices; ++index) {
            const int k = index % gates;
            const double from = 2 * pi * k / gates, step = 2 * pi / gates / points_per_line;
            for (int r = 0; r < 5; ++r) {
                racing_line_point* p = &points[std::size_t((index * 5 + r) * points_per_line)];
                for (int j = 0; j < points_per_line; ++j) {
                    ring_point(radii[r], from + (j + 0.5) * step, p[j].position[0], p[j].position[2]);
                    p[j].position[1] = 0;
                    p[j].speed = line_speed;
                    p[j].lean = -0.36f;  // a right-hand ring
                }
                racing_line_slot& s = lines[std::size_t(index * racing_line_slots_per_switch_point + r)];
                s.points = p;
                s.point_count = points_per_line;
                const int ticks = int(radii[r] * 2 * pi / gates / line_speed * 128);
                s.segment_ticks = ticks;
                s.pair_ticks = 2 * ticks;
                s.runs = 5;
                s.total_segment_ticks = 5 * ticks;
                s.total_pair_ticks = 10 * ticks;
                s.best_segment_ticks = ticks;
                s.best_pair_ticks = 2 * ticks;
                s.line_id = ++racing_line_id_counter;
            }
        }
        racing_line_slots = lines.data();
        best_line_chains = nullptr;

        race_start_tick = 13 * 128;
        start_signal_ticks = 5 * 128;
        race_duration_ticks = 0;
        race_extra_laps = race_lap_count = laps;
        half_time_leader_lap = (laps + 1) / 2;
        race_finished = 0;
        running_order_count = 0;
        current_tick = 0;
        seed_random(1234);
        sync_bike_race_view();
    }

    ~robot_ring_course() {
        clear_course_race_globals();
        sync_bike_race_view();
    }

    static racing_line_slot empty_line() {
        racing_line_slot s{};
        s.segment_ticks = s.pair_ticks = s.best_segment_ticks = s.best_pair_ticks = 1000000;
        s.last_picked_tick = -1000000;
        return s;
    }

    // A computer rider in slot s: rows of five, 10 ft apart, behind the line.
    bike& add_robot(int s, const char* personality, const char* bike_name = "sp125") {
        const double a = -0.03;
        float x, z;
        ring_point(radii[s % 5], a, x, z);
        const float behind = 10.0f * float(s / 5);
        x += behind * float(std::sin(a));
        z -= behind * float(std::cos(a));
        bike& b = race.add_bike(bike_name, x, z, float(pi - a));
        b.slot = s;
        set_auto_pilot_personality(b, personality);
        rider_slots[s] = &b;
        rider_slot_modes[s] = mode_auto_pilot;
        enable_bike(b);
        return b;
    }

    void tick() { run_race_tick(); }
};
