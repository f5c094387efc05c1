// Storage for the game flow's shared globals.
#include "game/globals.h"

#include "track/terrain.h"

kevo_window* game_window = nullptr;
kevo_audio* audio_device = nullptr;
double wall_clock = 0.0;
int message_lines_max = 5;

int shaders_active = 0;
int shader_switch_count = 0;

namespace {
// Kept local to this file, so other code reaches the terrain through the pointer below, which is
// never null and cannot be redirected.
terrain game_terrain;
}
terrain* const current_terrain = &game_terrain;

int model_generation = 0;
int debug_level = 0;

// ---- Textures, images and fonts ----
int texture_generation = 0;
unsigned int texture_memory = 0;
int texture_detail = 0;
int texture_compress_mode = 0;

// ---- Ground textures ----
int terrain_first_ring_level = 0;
// decide_driver_render_settings can clear this flag but does not set it, so it has to start at 1.
int ground_mipmaps_enabled = 1;

// ---- Model drawing ----
int no_vertex_arrays = 0;
int reflections_enabled = 1;
// Bias 0 and scale 1 are what derive_render_settings computes for a model detail of 50.
float model_lod_bias = 0.0f;
float model_lod_scale = 1.0f;
float eye_position[3] = {};
float environment_map_flag = 1.0f;

int terrain_texture_size = 128;
float terrain_detail_scale = 0.02f;
int terrain_shaders_enabled = 0;

// ---- Bike simulation ----
dxWorld* ode_world = nullptr;
dxJointGroup* contact_group = nullptr;
int current_tick = 0;
int roost_frequency = 1000;
