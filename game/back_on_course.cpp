// Putting the rider of slot 0 back on course for a flying lap.
#include "game/back_on_course.h"

#include "game/classification.h"
#include "game/demos.h"
#include "game/race_progress.h"
#include "game/race_state.h"
#include "game/time_trial.h"
#include "present/engine_sound.h"
#include "sim/bike.h"
#include "sim/terrain_collision.h"
#include "track/globals.h"
#include "track/terrain.h"
#include "track/timing_gates.h"

#include <algorithm>
#include <cmath>

namespace {

// Raising by a quarter foot at a time, a bike still touching after this
// many steps is left where it is rather than raised for ever.
constexpr int max_raise_steps = 4096;

float ground_height_at(float x, float z) {
    const terrain& t = *current_terrain;
    const int n = t.grid_size;
    if (!t.heights || n <= 0 || !(t.spacing > 0)) return 0;
    const int column = std::clamp(int(x / t.spacing), 0, n - 1);
    const int row = std::clamp(int(z / t.spacing), 0, n - 1);
    return t.heights[row * n + column];
}

}  // namespace

void put_rider_back_on_course() {
    end_time_trial_attempt();
    bike* b = rider_slots[0];
    if (!b || !race_has_gates()) return;
    const int g = std::max(first_lap_gate_count - 3, 0);
    const timing_gate& gate = timing_gates[gate_of_sequence_index(g)];
    const float x = gate.point[0], z = gate.point[2];
    const float heading = std::atan2(-gate.direction[0], -gate.direction[2]);
    float h = ground_height_at(x, z);
    for (int step = 0; step < max_raise_steps; ++step) {
        reset_bike(*b);
        rotate_bike(*b, 0, 1, 0, heading);
        translate_bike(*b, x, h, z);
        h += 0.25f;
        if (!check_rider_crash(*b)) break;
    }
    dJointGroupEmpty(contact_group);
    reset_rider_to_gate(*b, g);
    time_trial_last_ticks = 0;
    update_race_classification();
}
