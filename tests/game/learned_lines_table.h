// A learned-line table of a made-up track for the file and search tests:
// the switch-point counts, the slots and the chains set directly, and
// lines made of points along a straight or round path.
#pragma once

#include "core/memory.h"
#include "sim/bike_step.h"
#include "track/timing_gates.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

inline constexpr int slots_per_point = racing_line_slots_per_switch_point;

struct line_table_fixture : ::testing::Test {
    std::vector<racing_line_slot> table;
    std::vector<int> chains;

    void use_table(int first_lap_points, int lap_points) {
        release();
        first_lap_switch_point_count = first_lap_points;
        lap_switch_point_count = lap_points;
        const int n = first_lap_points + lap_points;
        table.resize(std::size_t(n) * slots_per_point);
        for (racing_line_slot& s : table) clear_racing_line_slot(s);
        chains.assign(std::size_t(3 * n), -1);
        racing_line_slots = table.data();
        best_line_chains = chains.data();
        racing_line_id_counter = 0;
    }
    void SetUp() override { use_table(2, 3); }
    void TearDown() override { release(); }

    void release() {
        for (racing_line_slot& s : table) free_memory(s.points);
        table.clear();
        racing_line_slots = nullptr;
        best_line_chains = nullptr;
        first_lap_switch_point_count = lap_switch_point_count = 0;
    }

    racing_line_slot& slot(int index, int j) { return table[std::size_t(index) * slots_per_point + std::size_t(j)]; }

    // Points from x, z pairs, each with the speed and a lean of 0.
    void set_points(racing_line_slot& s, const std::vector<float>& xz, float speed, float y = 0) {
        free_memory(s.points);
        s.point_count = int(xz.size() / 2);
        s.points = static_cast<racing_line_point*>(allocate_or_die(sizeof(racing_line_point) * std::size_t(s.point_count)));
        for (int i = 0; i < s.point_count; ++i)
            s.points[i] = racing_line_point{{xz[2 * std::size_t(i)], y, xz[2 * std::size_t(i) + 1]}, speed, 0};
        s.line_id = ++racing_line_id_counter;
    }
    // A straight line along +x at z, from x0 on, count points 10 ft apart.
    void set_straight(racing_line_slot& s, float x0, float z, int count, float speed) {
        std::vector<float> xz;
        for (int i = 0; i < count; ++i) {
            xz.push_back(x0 + 10.0f * float(i));
            xz.push_back(z);
        }
        set_points(s, xz, speed);
    }
    void set_stats(racing_line_slot& s, int runs, int failures, int total_segment_ticks) {
        s.runs = runs;
        s.failures = failures;
        s.total_segment_ticks = total_segment_ticks;
        s.total_pair_ticks = 2 * total_segment_ticks;
    }
    int occupied(int index) {
        int n = 0;
        for (int j = 0; j < slots_per_point; ++j) n += slot(index, j).point_count > 0;
        return n;
    }
};
