// A square course of eight gates for scripted rides: bikes on a flat field
// are moved along the course by their front wheel, one foot per tick, and
// the race rules run on them as the race tick would run them.
#pragma once

#include "core/globals.h"
#include "game/gate_crossing.h"
#include "game/race_progress.h"
#include "game/race_state.h"
#include "sim/bike.h"
#include "support/race_harness.h"
#include "race_globals.h"
#include "track/timing_gates.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

// The course runs round a 200 ft square, 800 ft a lap, from the start at
// (0, 0) along +x. Gate k stands 50.5 + 100 k ft along it, so a rider at one
// foot per tick passes it on a whole tick; gate 0 is the lap line. Gates 2
// and 5 are no switch points.
inline constexpr float course_lap_feet = 800;
inline constexpr int course_gates = 8;

inline void course_point(float d, float& x, float& z) {
    d = std::fmod(d, course_lap_feet);
    if (d < 0) d += course_lap_feet;
    const int side = int(d / 200);
    const float along = d - 200 * float(side);
    const float xs[4] = {along, 200, 200 - along, 0}, zs[4] = {0, along, 200, 200 - along};
    x = xs[side];
    z = zs[side];
}

struct course_fixture : ::testing::Test {
    race_harness race{5, 2.0f, flat_height(0)};
    std::vector<timing_gate> gates;
    std::vector<int> sequence;
    std::vector<racing_line_slot> lines;
    bike* riders[8] = {};

    void SetUp() override {
        for (int k = 0; k < course_gates; ++k) {
            timing_gate g{};
            const float d = 50.5f + 100.0f * float(k);
            course_point(d, g.point[0], g.point[2]);
            float ax, az;
            course_point(d + 0.5f, ax, az);
            float bx, bz;
            course_point(d - 0.5f, bx, bz);
            g.direction[0] = ax - bx;
            g.direction[2] = az - bz;
            g.radius = 15;
            gates.push_back(g);
        }
        // Both lap parts: gates 1..7, then the lap line.
        for (int part = 0; part < 2; ++part)
            for (int k = 1; k <= course_gates; ++k) {
                const int gate = k % course_gates;
                sequence.push_back(gate == 2 || gate == 5 ? gate + plain_gate_offset : gate);
            }
        timing_gates = gates.data();
        timing_gate_count = course_gates;
        race_gate_sequence = sequence.data();
        first_lap_gate_count = lap_gate_count = course_gates;
        first_lap_switch_point_count = lap_switch_point_count = 6;
        lines.assign(std::size_t(12 * racing_line_slots_per_switch_point), empty_line());
        racing_line_slots = lines.data();
        racing_line_id_counter = 0;
        race_start_tick = 100;
        race_duration_ticks = 0;
        race_extra_laps = race_lap_count = 2;
        half_time_leader_lap = 1;
        race_finished = 0;
        running_order_count = 0;
        sync_bike_race_view();
    }

    void TearDown() override {
        for (racing_line_slot& s : lines) free_memory(s.points);
        clear_course_race_globals();
        net_socket = -1;
        local_rider_slot = no_slot;
        online_start_place = no_slot;
        sync_bike_race_view();
    }

    static racing_line_slot empty_line() {
        racing_line_slot s{};
        s.segment_ticks = s.pair_ticks = s.best_segment_ticks = s.best_pair_ticks = 1000000;
        return s;
    }

    bike& add_rider(int slot, int mode = mode_local_human) {
        bike& b = race.add_bike("sp125", 0, 0);
        riders[slot] = &b;
        rider_slots[slot] = &b;
        rider_slot_modes[slot] = mode;
        return b;
    }

    // Moves the bike so that its front wheel stands d ft along the course.
    static void place(bike& b, float d) {
        float x, z;
        course_point(d, x, z);
        const dReal* w = dBodyGetPosition(b.bodies[front_wheel_body]);
        translate_bike(b, x - float(w[0]), 0, z - float(w[2]));
    }

    // One tick of the race rules with the rider at d ft.
    static void ride_tick(bike& b, int tick, float d) {
        current_tick = tick;
        place(b, d);
        update_rider_progress_and_lines(b);
    }

    // From the start at race_start_tick, one foot a tick, up to d_end ft.
    static void ride(bike& b, float d_end, float skip_from = 1e9f, float skip = 0) {
        for (int t = 0; float(t) <= d_end; ++t) {
            float d = float(t);
            if (d >= skip_from) d += skip;
            if (d > d_end) break;
            ride_tick(b, race_start_tick + t, d);
        }
    }

    // The tick at which a rider riding the whole course passes sequence
    // index g.
    static int honest_tick(int g) { return race_start_tick + 151 + 100 * g; }
};
