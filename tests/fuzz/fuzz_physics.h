// Helpers for the fuzz targets that run the game's physics: a check that
// stops the run where a promise broke, and the physics world with a small
// flat field as the current terrain (64 ft a side, heights from -10 ft).
#pragma once

#include "sim/globals.h"
#include "track/terrain.h"

#include <ode/ode.h>

#include <cstdio>
#include <vector>

#define require(holds)                                                       \
    do {                                                                     \
        if (!(holds)) {                                                      \
            std::fprintf(stderr, "%s:%d: %s\n", __FILE__, __LINE__, #holds); \
            __builtin_trap();                                                \
        }                                                                    \
    } while (0)

// heights must outlive the run: the terrain points into it.
inline void start_fuzz_physics(std::vector<float>& heights) {
    dInitODE2(0);
    ode_world = dWorldCreate();
    contact_group = dJointGroupCreate(0);
    terrain& ground = *current_terrain;
    const int order = 3, n = (2 << order) + 1;
    heights.assign(std::size_t(n) * n, 0.0f);
    ground.grid_order = order;
    ground.grid_size = n;
    ground.spacing = 4;
    ground.double_spacing = 8;
    ground.size = 64;
    ground.min_height = -10;
    ground.heights = heights.data();
}
