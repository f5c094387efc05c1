// Storage of the terrain's run-wide values, at their defaults.
#include "track/globals.h"

#include "track/terrain.h"

namespace {
terrain the_terrain;
}
terrain* const current_terrain = &the_terrain;

int terrain_first_ring_level = 0;
int ground_mipmaps_enabled = 1;
int terrain_texture_size = 128;
float terrain_detail_scale = 0.02f;
int terrain_shaders_enabled = 0;
