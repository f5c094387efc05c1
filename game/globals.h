// Globals of the game flow that the lower subsystems read: the window and
// audio handles, the simulation-side clock and the settings they consult.
#pragma once

struct kevo_window;
struct kevo_audio;

inline constexpr double time_step = 1.0 / 128.0;  // the fixed simulation tick

extern kevo_window* game_window;  // null until the window is open
extern kevo_audio* audio_device;  // null when no audio is open
extern double wall_clock;         // seconds, advanced by each frame's time advance
extern int message_lines_max;     // setting "message_lines"

// Model cache and loader
extern int model_generation;  // raised by race set-up for every new race
extern int debug_level;       // 0 normally; loaders print diagnostics when not 0
extern int shaders_active;    // the shader programs are built and in use
