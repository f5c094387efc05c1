// Globals of the game flow that the lower subsystems read: the window and
// audio handles, the simulation-side clock and the settings they consult.
#pragma once

struct kevo_window;
struct kevo_audio;
struct terrain;

inline constexpr double time_step = 1.0 / 128.0;  // the fixed simulation tick

extern kevo_window* game_window;  // null until the window is open
extern kevo_audio* audio_device;  // null when no audio is open
extern double wall_clock;         // seconds, advanced by each frame's time advance
extern int message_lines_max;     // setting "message_lines"

// Shader programs: whether the drawing code uses them (set at start-up from
// the option, the driver's abilities and the build's result), and the real
// program switches of the current frame.
extern int shaders_active;
extern int shader_switch_count;

// The one ground record of the run, a static object; never repointed.
extern terrain* const current_terrain;

// Models and loaders.
extern int model_generation;  // raised by race set-up for every new race
extern int debug_level;       // 0 normally; loaders print diagnostics when not 0

// ---- Textures, images and fonts ----
extern int texture_generation;         // stamped on new cache entries; 0 is permanent
extern unsigned int texture_memory;    // texture bytes uploaded since race set-up cleared it
extern int texture_detail;             // mipmap levels the loaders drop from large images
extern int texture_compress_mode;      // "Compress Textures": 0 No, 1 Yes, 2 Always

// ---- Ground textures ----
extern int terrain_first_ring_level;  // finest ring level in use, 0..5; 6 uses no rings
extern int ground_mipmaps_enabled;    // "Enable Ground Mipmaps"
// Settings the game flow fills from the options before a track loads.
extern int terrain_texture_size;      // ground texture edge in texels
extern float terrain_detail_scale;    // level-of-detail error divisor
extern int terrain_shaders_enabled;   // the terrain may use its shaders

// ---- Model drawing ----
// Effective render settings of the models.
extern int no_vertex_arrays;     // "--novertexarrays": meshes drawn in immediate mode
extern int reflections_enabled;  // "Enable Reflections"
extern float model_lod_bias;     // detail distances are shortened by this
extern float model_lod_scale;    // and eye distances scaled by this
// Scene values of the frame being drawn.
extern float eye_position[3];
extern float environment_map_flag;  // alpha of the models: 1, or a fading rider's fade

// ---- Bike simulation ----
struct dxWorld;
struct dxJointGroup;
extern dxWorld* ode_world;          // the physics world of every bike (gravity (0, -32, 0))
extern dxJointGroup* contact_group;  // joints that live for one world step
extern int current_tick;            // the simulation tick counter
extern int roost_frequency;         // percent of dirt-spray emission
// Learned racing lines: a point of a followed line (x, y, z first) and a
// sample of a line being recorded. The game flow owns their remaining fields.
struct racing_line_point {
    float position[3];
};
struct racing_line_sample {
    float position[3];
};
