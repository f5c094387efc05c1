// Frame cost of a race on the default track: 20 bikes on the start grid of
// "hollowmere" at 1280x720, drawn by the chase, riding and track-side views
// (glFinish and the terrain's upkeep end each frame), and the same chase frame without the bikes,
// which leaves the terrain, sky and statues; and each view's frame over the
// same view's without the bikes, the two drawn in turn. Run under Xvfb on the software
// renderer: xvfb-run -a -s "-screen 0 1920x1080x24" build/bench/bench/scene_bench.
// Also the time a track takes to load with one rider.
#include "core/fonts.h"
#include "core/gl_extensions.h"
#include "core/globals.h"
#include "core/model_draw.h"
#include "core/shaders.h"
#include "core/textures.h"
#include "game/frame_loop.h"
#include "game/race_setup.h"
#include "game/race_state.h"
#include "game/track_list.h"
#include "kevo/kevo.h"
#include "present/camera_views.h"
#include "present/scene.h"
#include "sim/bike.h"
#include "sim/globals.h"
#include "tools/default_data.h"
#include "track/billboards.h"
#include "track/statues.h"
#include "track/terrain.h"
#include "track/terrain_brushes.h"
#include "track/track_directory.h"
#include "track/track_folder.h"

#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>

namespace {

constexpr int bike_count = 20;

// The default data in a folder of the benchmark's own, a 1280x720 window
// and a race of one human and 19 robots; all removed at exit.
struct race_scene {
    std::filesystem::path root;
    kevo_window* window = nullptr;
    bool ready = false;
    bike* grid[bike_count] = {};  // the race's bikes, for the cameras while the slots are emptied

    race_scene() {
        char pattern[] = "/tmp/scene-bench-XXXXXX";
        if (!mkdtemp(pattern)) return;
        root = pattern;
        std::filesystem::create_directories(root / "data");
        if (!write_default_data((root / "data").string() + "/")) return;
        setenv("BV_HOME", (root / "data").c_str(), 1);
        setenv("XDG_DATA_HOME", (root / "home").c_str(), 1);
        setenv("KEVO_OPTIONS", "[messagebox:off]", 1);
        window = kevo_open_gl_window("Brovarra", 1280, 720, kevo_never_full_screen | 24, 0, 16, 0, 0);
        if (!window || !kevo_begin_frame(window)) return;
        game_window = window;
        window_width = 1280;
        window_height = 720;
        init_gl_extensions();
        shaders_active = has_fragment_shader && texture_units > 3 ? init_shader_programs() : 0;
        glEnable(GL_CULL_FACE);
        load_fonts();
        for (dyn_array<int>& buffer : statue_query_buffers) buffer.init();
        trackside_cameras.init();
        dInitODE2(0);
        ode_world = dWorldCreate();
        dWorldSetGravity(ode_world, 0, -32, 0);
        contact_group = dJointGroupCreate(0);
        for (int s = 0; s < rider_slot_count; ++s) rider_slot_modes[s] = mode_history;
        if (!scan_tracks()) return;
        select_start_track("hollowmere");
        int lineup[rider_slot_count] = {lineup_human};
        for (int s = 1; s < bike_count; ++s) lineup[s] = lineup_robot;
        ready = reset_race(lineup, 0, 0, 0, 3, 0) == 1 && rider_slots[bike_count - 1];
        std::copy(rider_slots, rider_slots + bike_count, grid);
    }
    ~race_scene() {
        if (window) {
            free_race_bikes();
            if (track_dir) free_track();
            free_track_list();
            free_fonts();
            for (dyn_array<int>& buffer : statue_query_buffers) buffer.release();
            trackside_cameras.release();
            if (ode_world) dCloseODE();
            purge_textures(1);
            purge_models(1);
            kevo_end_frame(window);
            kevo_close_gl_window(window);
        }
        if (!root.empty()) std::filesystem::remove_all(root);
    }
};

race_scene& scene() {
    static race_scene s;
    return s;
}

// 15 ft behind the human's bike and 6 ft up, looking along the grid.
void chase_camera(float eye[3], float target[3]) {
    const dReal* p = dBodyGetPosition(get_rider_frame_body(*scene().grid[0]));
    const dReal* r = dBodyGetRotation(get_rider_frame_body(*scene().grid[0]));
    const float bx = float(r[2]), bz = float(r[10]), l = std::sqrt(bx * bx + bz * bz);
    for (int k = 0; k < 3; ++k) target[k] = float(p[k]);
    eye[0] = target[0] - bx / l * 15;
    eye[1] = target[1] + 6;
    eye[2] = target[2] - bz / l * 15;
}

void chase_frame() {
    float eye[3], target[3];
    chase_camera(eye, target);
    render_look_at_view(eye, target);
}

void report(benchmark::State& state) {
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["model_triangles"] = drawn_triangle_count;
    state.counters["ground_polygons"] = current_terrain->stat_ground_polygons;
}

// False (the benchmark skipped) without a race scene; else the terrain's
// level of detail settles over frames' worth of its upkeep.
bool settle_scene(benchmark::State& state) {
    if (!scene().ready) {
        state.SkipWithError("no race scene (no display, or the default data did not load)");
        return false;
    }
    for (int k = 0; k < 300; ++k) update_terrain(*current_terrain);
    return true;
}

template <void (*draw)()>
void frame(benchmark::State& state) {
    if (!settle_scene(state)) return;
    // The first frame compiles the renderer's shader variants.
    draw();
    glFinish();
    for (auto _ : state) {
        draw();
        glFinish();
        update_terrain(*current_terrain);
    }
    report(state);
}

void riding_frame() { render_onboard_view(get_rider_body(*scene().grid[0]), 0); }

void trackside_frame() {
    const dReal* p = dBodyGetPosition(get_rider_frame_body(*scene().grid[bike_count / 2]));
    free_camera.position[0] = float(p[0]) + 40;
    free_camera.position[2] = float(p[2]) + 25;
    free_camera.position[1] = get_terrain_height(*current_terrain, free_camera.position[0], free_camera.position[2]) + 10;
    const float dx = float(p[0]) - free_camera.position[0], dz = float(p[2]) - free_camera.position[2];
    free_camera.yaw = std::atan2(dx, dz);
    free_camera.pitch = -0.15f;
    free_camera.fov = 70;
    render_main_view();
}

// The view's frame drawn with every slot emptied.
template <void (*draw)()>
void without_bikes() {
    bike* saved[bike_count];
    for (int s = 0; s < bike_count; ++s) {
        saved[s] = rider_slots[s];
        rider_slots[s] = nullptr;
    }
    draw();
    for (int s = 0; s < bike_count; ++s) rider_slots[s] = saved[s];
}

void empty_chase_frame() { without_bikes<chase_frame>(); }

// Seconds of wall and of this thread's processor time.
struct frame_clock {
    std::chrono::steady_clock::time_point wall = std::chrono::steady_clock::now();
    timespec cpu{};
    frame_clock() { clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu); }
    void add_since(const frame_clock& start, double& wall_sum, double& cpu_sum) const {
        wall_sum += std::chrono::duration<double>(wall - start.wall).count();
        cpu_sum += double(cpu.tv_sec - start.cpu.tv_sec) + 1e-9 * double(cpu.tv_nsec - start.cpu.tv_nsec);
    }
};

// The view's frame with the bikes and without them, in turn, so a shared
// machine's changing load weighs on both alike: "over_empty" is their ratio
// of wall time, "main_thread_over_empty" of the drawing thread's processor
// time (the software renderer rasterises on threads of its own).
template <void (*draw)()>
void frame_over_empty(benchmark::State& state) {
    if (!settle_scene(state)) return;
    draw();
    without_bikes<draw>();
    glFinish();
    double wall[2] = {}, cpu[2] = {};
    for (auto _ : state) {
        for (int empty = 0; empty < 2; ++empty) {
            const frame_clock start;
            if (empty)
                without_bikes<draw>();
            else
                draw();
            glFinish();
            frame_clock().add_since(start, wall[empty], cpu[empty]);
        }
        update_terrain(*current_terrain);
    }
    state.counters["over_empty"] = wall[1] > 0 ? wall[0] / wall[1] : 0;
    state.counters["main_thread_over_empty"] = cpu[1] > 0 ? cpu[0] / cpu[1] : 0;
}

void race_frame_chase(benchmark::State& state) { frame<chase_frame>(state); }
void race_frame_riding(benchmark::State& state) { frame<riding_frame>(state); }
void race_frame_trackside(benchmark::State& state) { frame<trackside_frame>(state); }
void chase_frame_without_bikes(benchmark::State& state) { frame<empty_chase_frame>(state); }

// A track load as a new race with one rider makes it: the track folder,
// terrain, textures and the rider's bike loaded afresh every time, with
// nothing left in the caches. The
// 20-bike race is set up again after it.
void track_load_one_rider(benchmark::State& state) {
    if (!scene().ready) {
        state.SkipWithError("no race scene (no display, or the default data did not load)");
        return;
    }
    int lineup[rider_slot_count] = {lineup_human};
    for (auto _ : state) {
        // Nothing of the last race stays cached, as on the first load (the
        // race's bikes, freed first by the reset, draw nothing in between).
        texture_generation += 1;
        model_generation += 1;
        purge_textures(0);
        purge_models(0);
        track_reload_needed = 1;
        if (reset_race(lineup, 0, 0, 0, 3, 0) != 1) state.SkipWithError("the track did not load");
    }
    for (int s = 1; s < bike_count; ++s) lineup[s] = lineup_robot;
    track_reload_needed = 1;
    reset_race(lineup, 0, 0, 0, 3, 0);
}

BENCHMARK(race_frame_chase)->Unit(benchmark::kMillisecond)->MinTime(3)->UseRealTime();
BENCHMARK(race_frame_riding)->Unit(benchmark::kMillisecond)->MinTime(3)->UseRealTime();
BENCHMARK(race_frame_trackside)->Unit(benchmark::kMillisecond)->MinTime(3)->UseRealTime();
BENCHMARK(chase_frame_without_bikes)->Unit(benchmark::kMillisecond)->MinTime(3)->UseRealTime();
BENCHMARK(frame_over_empty<chase_frame>)->Name("chase_over_empty")->Unit(benchmark::kMillisecond)->MinTime(3)->UseRealTime();
BENCHMARK(frame_over_empty<riding_frame>)->Name("riding_over_empty")->Unit(benchmark::kMillisecond)->MinTime(3)->UseRealTime();
BENCHMARK(frame_over_empty<trackside_frame>)->Name("trackside_over_empty")->Unit(benchmark::kMillisecond)->MinTime(3)->UseRealTime();
BENCHMARK(track_load_one_rider)->Unit(benchmark::kMillisecond)->MinTime(3)->UseRealTime();

}  // namespace
