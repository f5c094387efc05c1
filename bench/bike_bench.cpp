// Cost of one race tick for N bikes riding on a track-sized terrain (2048 ft
// square, bumpy dirt) at 2 ft and 1 ft sample spacing: the terrain and bike
// collisions, the world step and the per-bike step, as ticks per second and
// the time per bike. The goal is 160 bikes at 128 ticks per second on
// one core (49 us a bike).
#include "bench/world_step_timer.h"
#include "sim/collision_shapes.h"
#include "support/race_harness.h"
#include "tools/default_shapes.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace {

// The shared collision shapes in a data folder of the benchmark's own, so
// the body shapes take part as in a race; removed at exit.
struct shape_folder {
    std::filesystem::path root;
    shape_folder() {
        char pattern[] = "/tmp/bike-bench-XXXXXX";
        if (!mkdtemp(pattern)) return;
        root = pattern;
        std::filesystem::create_directories(root / "data");
        for (const char* name : fixed_shape_files)
            std::ofstream(root / "data" / (name + 1), std::ios::binary) << default_shape_text(name + 1);
        setenv("BV_HOME", (root / "data").c_str(), 1);
        setenv("XDG_DATA_HOME", (root / "home").c_str(), 1);
    }
    ~shape_folder() {
        free_collision_shapes();
        if (!root.empty()) std::filesystem::remove_all(root);
    }
};

void use_shape_folder() { static shape_folder folder; }

// Rolling ground over the whole field.
std::function<float(int, int)> bumpy(float spacing) {
    return [spacing](int column, int row) {
        const float x = spacing * float(column), z = spacing * float(row);
        return 10 + 2 * std::sin(x * 0.02f) * std::cos(z * 0.017f) + 0.4f * std::sin(x * 0.71f + z * 0.37f);
    };
}

// N bikes on a grid 30 ft apart in the middle of the field, riding at part
// throttle with a gentle weave, after a second to get going.
void race_ticks(benchmark::State& state) {
    use_shape_folder();
    const int bikes = int(state.range(0));
    const float spacing = float(state.range(1)) / 2;
    const int order = spacing < 1.5f ? 10 : 9;
    race_harness race(order, spacing, bumpy(spacing));
    const char* const names[] = {"vr250f(2017)", "450trf(2017)"};
    const float middle = race.ground.ground().size / 2;
    for (int i = 0; i < bikes; ++i) {
        bike& b = race.add_bike(names[i % 2], middle + 30 * float(i % 13 - 6), middle + 30 * float(i / 13 - 6),
                                float(i) * 0.5f);
        set_setup_auto_shift(b, 1);
        set_rider_clutch(b, 1);
        set_rider_throttle(b, 0.4f);
    }
    race.run(128);
    const double step_before = world_step_seconds();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (std::size_t i = 0; i < race.bikes.size(); ++i)
            set_rider_steer(*race.bikes[i], 0.2f * std::sin(float(race.ticks + 37 * int(i)) * 0.01f));
        race.tick();
    }
    const double loop = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    report_outside_over_step(state, loop, step_before);
    state.counters["ticks/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["per_bike"] = benchmark::Counter(double(state.iterations()) * bikes,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(race_ticks)
    ->ArgNames({"bikes", "half_ft"})
    ->ArgsProduct({{1, 10, 40, 160}, {4, 2}})
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(2.0);

}  // namespace
