// Computer riders racing: simulated seconds per wall second of the whole
// race tick for 20 and 40 riders (the goal is 50 with 20) on the ring course
// of the robot tests and on the default track "hollowmere" with its learned
// lines, and the cost of one line pick with its look-ahead over a table
// whose switch points hold all 45 lines. The default track needs a display
// for its textures: xvfb-run -a build/bench/bench/race_bench
#include "bench/world_step_timer.h"
#include "core/textures.h"
#include "game/auto_pilot_lines.h"
#include "game/race_setup.h"
#include "game/robot_ring_course.h"
#include "game/track_list.h"
#include "kevo/kevo.h"
#include "tools/default_data.h"
#include "track/track_directory.h"
#include "track/track_folder.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

namespace {

void report(benchmark::State& state, int riders) {
    state.counters["sim_s/s"] = benchmark::Counter(double(state.iterations()) / 128, benchmark::Counter::kIsRate);
    state.counters["per_rider"] = benchmark::Counter(double(state.iterations()) * riders,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Runs the timed loop of ticks and reports it.
template <class Tick>
void time_ticks(benchmark::State& state, int riders, Tick&& tick) {
    const double step_before = world_step_seconds();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) tick();
    const double loop = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    report_outside_over_step(state, loop, step_before);
    report(state, riders);
}

void robot_race(benchmark::State& state) {
    const int riders = int(state.range(0));
    robot_ring_course course(1000);
    const char* personalities[] = {"vosk", "brenix", "taml"};
    for (int s = 0; s < riders; ++s) course.add_robot(s, personalities[s % 3]);
    while (current_tick < race_start_tick + 8 * 128) course.tick();  // under way
    time_ticks(state, riders, [&] { course.tick(); });
}
BENCHMARK(robot_race)->ArgName("riders")->Arg(20)->Arg(40)->Unit(benchmark::kMillisecond)->MinTime(5);


// The benchmark's own data and home folders, named before any benchmark
// runs: the file layer fixes its search folders on first use, which the
// ring course's races make, so setting them only when the default track's
// race starts would leave its data unfound. Removed at exit.
struct bench_folders {
    std::filesystem::path root;
    bench_folders() {
        char pattern[] = "/tmp/race-bench-XXXXXX";
        if (!mkdtemp(pattern)) return;
        root = pattern;
        std::filesystem::create_directories(root / "data");
        setenv("BV_HOME", (root / "data").c_str(), 1);
        setenv("XDG_DATA_HOME", (root / "home").c_str(), 1);
        setenv("KEVO_OPTIONS", "[messagebox:off]", 1);
    }
    ~bench_folders() {
        if (!root.empty()) std::filesystem::remove_all(root);
    }
};
const bench_folders folders;

// The default data written into the benchmark's data folder and a window
// for the track's textures; closed at exit.
struct default_data_folder {
    kevo_window* window = nullptr;
    bool ready = false;
    default_data_folder() {
        if (folders.root.empty() || !write_default_data((folders.root / "data").string() + "/")) return;
        window = kevo_open_gl_window("Brovarra", 64, 64, kevo_never_full_screen | 24, 0, 16, 0, 0);
        if (!window || !kevo_begin_frame(window)) return;
        ready = scan_tracks() == 1;
    }
    ~default_data_folder() {
        if (!window) return;
        free_track_list();
        purge_textures(1);
        kevo_end_frame(window);
        kevo_close_gl_window(window);
    }
};

void default_track_race(benchmark::State& state) {
    static default_data_folder data;
    if (!data.ready) {
        state.SkipWithError("no default data or no display");
        return;
    }
    const int riders = int(state.range(0));
    dInitODE2(0);
    ode_world = dWorldCreate();
    dWorldSetGravity(ode_world, 0, -32, 0);
    contact_group = dJointGroupCreate(0);
    select_start_track("hollowmere");
    int lineup[rider_slot_count] = {};
    for (int s = 0; s < riders; ++s) lineup[s] = lineup_robot;
    current_tick = 0;
    if (reset_race(lineup, 0, 0, 0, 1000, 0)) {
        while (current_tick < race_start_tick + 8 * 128) run_race_tick();
        time_ticks(state, riders, run_race_tick);
    } else {
        state.SkipWithError("the track did not load");
    }
    free_race_bikes();
    track_dir = nullptr;
    dCloseODE();
}
BENCHMARK(default_track_race)->ArgName("riders")->Arg(20)->Arg(40)->Unit(benchmark::kMillisecond)->MinTime(5);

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
}
BENCHMARK(line_pick)->Unit(benchmark::kMicrosecond);

}  // namespace
