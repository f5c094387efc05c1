// The frame loop: one frame of the current view per pass, sound, the frame
// advance from the clock, and as many fixed ticks as the advance allows.
// Also the loop's own state, which the tick driver shares.
#pragma once

#include <cstdio>

struct kevo_axis;

enum view_mode_value : int {
    view_riding = 0,
    view_editor = 2,
    view_chase = 3,
    view_trackside = 4,
    view_no_track = 5,
};

struct chase_orbit_state {
    float angle = 0;
    float height = 5;
    float distance = 10;
};

// What the loop keeps between frames and the command line sets for the run.
struct loop_state {
    int view_mode = view_riding;
    int paused = 0;
    double simulated_time = 0;
    double target_time = 0;
    double previous_frame_time = 0;
    double now = 0;  // the frame's last clock reading
    float chase_center[3] = {0, 2.52f, 0.52f};
    chase_orbit_state chase_orbit;
    // Command-line switches of the run.
    int no_sound = 0;
    int warp = 0;
    double lock_fps = 0;
    int record_video = 0;
    const char* record_audio_path = nullptr;
    int pause_text_shown = 1;
    int hud_shown = 1;
    int gl_finish = 0;
    int colour_depth = 16;
    int depth_buffer_depth = 16;
    FILE* audio_record_file = nullptr;
};
extern loop_state loop;

extern int quit_requested;
extern int window_width, window_height;
extern int mouse_x, mouse_y;
extern double min_frame_advance, max_frame_advance;
extern int frame_time_histogram[8];

// The time a frame advances the simulation, and how long to sleep first.
struct frame_advance {
    double advance;  // seconds of simulation
    double sleep;    // seconds to sleep before the frame's ticks (0: none)
};
// Offline: lock-fps F > 0 advances exactly 1/F after sleeping out the rest
// of 1/F; warp advances 100 ticks without sleeping; otherwise a frame
// shorter than one tick sleeps out the tick and the advance is the elapsed
// time capped at 0.125 s. Online the plain rule holds. The plain rule's
// advance is what the clock shows after the sleep: advance_after_sleep.
frame_advance compute_frame_advance(double elapsed, double lock_fps, int warp, int online);
double advance_after_sleep(double elapsed);
// The online stretch of the advance toward the server's tick.
double online_advance_factor(int server_tick, int tick, int start_tick);
// The histogram bucket of a frame's elapsed time: the first k of 0..6 with
// elapsed < time_step x 2^k, else 7.
int frame_time_bucket(double elapsed);

// Over the track-side view with the HUD shown: the name of the followed
// rider driven from its history.
void draw_trackside_name();
// "Paused" at the top while paused (unless hidden), the warm-up notice at
// the bottom while the local rider warms up online.
void draw_loop_texts();

// The level of the engine in slot out of the frame's gain: none for a
// ghost, the whole for the viewed rider, the Competitor Volume share else.
double rider_voice_gain(int slot, double gain);

// Runs the loop until a quit or a failed buffer swap.
void run_frame_loop();
// Reads the clock in seconds.
double clock_seconds();
// Sleeps the given seconds (nothing for 0 or less).
void sleep_seconds(double seconds);
