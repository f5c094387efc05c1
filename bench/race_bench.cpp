// Computer riders racing on the ring course of the robot tests: simulated
// seconds per wall second of the whole race tick for 20 and 40 riders
// (the goal is 50 with 20), and the cost of one line pick with its
// look-ahead over a table whose switch points hold all 45 lines.
#include "game/auto_pilot_lines.h"
#include "game/robot_ring_course.h"

#include <benchmark/benchmark.h>

namespace {

void robot_race(benchmark::State& state) {
    const int riders = int(state.range(0));
    robot_ring_course course(1000);
    const char* personalities[] = {"vosk", "brenix", "taml"};
    for (int s = 0; s < riders; ++s) course.add_robot(s, personalities[s % 3]);
    while (current_tick < race_start_tick + 8 * 128) course.tick();  // under way
    for (auto _ : state) course.tick();
    state.counters["sim_s/s"] = benchmark::Counter(double(state.iterations()) / 128, benchmark::Counter::kIsRate);
    state.counters["per_rider"] = benchmark::Counter(double(state.iterations()) * riders,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(robot_race)->ArgName("riders")->Arg(20)->Arg(40)->Unit(benchmark::kMillisecond)->MinTime(5);

// One pick: the 8-switch-point look-ahead over 45 compatible lines a point,
// the scores and the joining of the picked line.
void line_pick(benchmark::State& state) {
    robot_ring_course course(3);
    // Fill every switch point's free slots with copies of its middle arc,
    // each its own line.
    for (int index = 0; index < 2 * robot_ring_course::gates; ++index) {
        racing_line_slot* slots = racing_line_slots + index * racing_line_slots_per_switch_point;
        for (int c = 5; c < racing_line_slots_per_switch_point; ++c) {
            slots[c] = slots[2];
            slots[c].line_id = ++racing_line_id_counter;
        }
    }
    bike& b = course.add_robot(0, "brenix");
    for (auto _ : state) {
        b.followed_line.count = 0;
        b.autopilot_point = 0;
        b.autopilot_slot_counter = 3;
        pick_auto_pilot_line(b);
        benchmark::DoNotOptimize(b.followed_line.count);
    }
    // The copies share their points with the original arcs.
    for (int index = 0; index < 2 * robot_ring_course::gates; ++index)
        for (int c = 5; c < racing_line_slots_per_switch_point; ++c)
            racing_line_slots[index * racing_line_slots_per_switch_point + c].points = nullptr;
}
BENCHMARK(line_pick)->Unit(benchmark::kMicrosecond);

}  // namespace
