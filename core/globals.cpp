// Storage of the run-wide values the core services read, at their defaults.
#include "core/globals.h"

// Defines each variable once, with the value it has until other code assigns it.
kevo_window* game_window = nullptr;
kevo_audio* audio_device = nullptr;
double wall_clock = 0.0;
int current_tick = 0;
int message_lines_max = 5;
int debug_level = 0;

int shaders_active = 0;
int shader_switch_count = 0;

int model_generation = 0;

int texture_generation = 0;
unsigned int texture_memory = 0;
int texture_detail = 0;
int texture_compress_mode = 0;

int no_vertex_arrays = 0;
int reflections_enabled = 1;
float model_lod_bias = 0.0f;
// With the bias of 0, this leaves detail distances unchanged.
float model_lod_scale = 1.0f;
float eye_position[3] = {};
// The identity: camera and world axes coincide until it is assigned.
float eye_matrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
float camera_velocity[3] = {};
float environment_map_flag = 1.0f;
