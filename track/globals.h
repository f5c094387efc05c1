// The terrain's share of the run-wide values: the one ground record and the
// ground settings the game flow fills from the options before a track loads.
#pragma once

#include "core/globals.h"

struct terrain;

// The one ground record of the run, a static object; never repointed.
extern terrain* const current_terrain;

extern int terrain_first_ring_level;  // finest ring level in use, 0..5; 6 uses no rings
extern int ground_mipmaps_enabled;    // "Enable Ground Mipmaps"
extern int terrain_texture_size;      // ground texture edge in texels
extern float terrain_detail_scale;    // level-of-detail error divisor
extern int terrain_shaders_enabled;   // the terrain may use its shaders
