// The tile-type tables that a "tileinfo" or "texturelist" fuzz input left
// in the terrain record: each read in full, then the pictures forgotten.
#pragma once

#include "core/textures.h"
#include "fuzz/fuzz_input.h"
#include "track/globals.h"
#include "track/terrain.h"
#include "track/tile_types.h"

inline void read_tile_types_input(int (*read)(terrain&, file_stream*), const std::uint8_t* data, std::size_t size) {
    terrain& ground = *current_terrain;
    ground.render_method = 1;
    if (file_handle stream = open_fuzz_input(data, size); stream && read(ground, stream.get()) != 1) __builtin_trap();
    if (ground.tile_count < 0 || ground.tile_count > max_tile_types) __builtin_trap();
    for (int t = 0; t < ground.tile_count; ++t) {
        touch_bytes(&ground.tile_erode[t], sizeof ground.tile_erode[t]);
        touch_bytes(ground.tile_roost[t], sizeof ground.tile_roost[t]);
        for (float speed : {0.0f, 1.0f, 100.0f, 1e30f}) {
            float at_zero = 0, at_full = 0;
            get_tile_roll_resist(ground, t, speed, at_zero, at_full);
            volatile float friction = get_tile_friction(ground, t, speed * speed);
            (void)friction;
        }
    }
    purge_textures(1);
}
