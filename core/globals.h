// Run-wide values the core services read: the window and audio handles, the
// simulation clock, and the effective render settings. The game flow owns
// and sets them; they live here so that the lower layers need nothing above.
#pragma once

struct kevo_window;
struct kevo_audio;

inline constexpr double time_step = 1.0 / 128.0;  // the fixed simulation tick

extern kevo_window* game_window;  // null until the window is open
extern kevo_audio* audio_device;  // null when no audio is open
extern double wall_clock;         // seconds, advanced by each frame's time advance
extern int current_tick;          // the simulation tick counter
extern int message_lines_max;     // setting "message_lines"
extern int debug_level;           // 0 normally; loaders print diagnostics when not 0

// Shader programs: whether the drawing code uses them (set at start-up from
// the option, the driver's abilities and the build's result), and the real
// program switches of the current frame.
extern int shaders_active;
extern int shader_switch_count;

// ---- Models ----
extern int model_generation;  // raised by race set-up for every new race

// ---- Textures, images and fonts ----
extern int texture_generation;         // stamped on new cache entries; 0 is permanent
extern unsigned int texture_memory;    // texture bytes uploaded since race set-up cleared it
extern int texture_detail;             // mipmap levels the loaders drop from large images
extern int texture_compress_mode;      // "Compress Textures": 0 No, 1 Yes, 2 Always

// ---- Model drawing ----
// Effective render settings of the models.
extern int no_vertex_arrays;     // "--novertexarrays": meshes drawn in immediate mode
extern int reflections_enabled;  // "Enable Reflections"
extern float model_lod_bias;     // detail distances are shortened by this
extern float model_lod_scale;    // and eye distances scaled by this
// Scene values of the frame being drawn.
extern float eye_position[3];
extern float eye_matrix[9];       // camera to world, row by row; its first column is the eye's right
extern float camera_velocity[3];  // the eye's velocity, the sound listener's
extern float environment_map_flag;  // alpha of the models: 1, or a fading rider's fade
