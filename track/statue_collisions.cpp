// A rider and bike against the statues near its frame, after the bike's
// terrain collision.
#include "track/globals.h"
#include "sim/bike_collisions.h"
#include "sim/terrain_collision.h"
#include "track/statues.h"
#include "track/track_folder.h"

#include <algorithm>

namespace {

// Runs the bike's terrain contacts first, either through check_rider_crash or by applying contacts
// already found, then tests the bike against each statue with a shape that the grid lists within 6
// units of the frame. A hit stamps the statue with current_tick.
void collide_bike_with_statues(bike& b) {
    const dReal* p = dBodyGetPosition(b.bodies[frame_body]);
    // The span points into storage that the next grid query may overwrite, so nothing in the loop
    // may query the grid.
    const std::span<const int> near = query_statue_grid(static_cast<float>(p[0]), static_cast<float>(p[2]), 6.0f);
    const size_t count = near.size();
    for (size_t k = 0; k < count; ++k) {
        statue& s = statues[near[k]];
        if (!s.shape) continue;
        // Camera-facing statues collide unrotated.
        shape_pose pose{{s.position[0], s.position[1], s.position[2]}, {1, 0, 0, 0, 1, 0, 0, 0, 1}};
        if (s.view_distance == 0.0f) std::copy(s.matrix, s.matrix + 9, pose.rotation);
        if (collide_bike_with_object(b, *s.shape, nullptr, pose)) s.last_hit_tick = current_tick;
    }
}

}  // namespace

void collide_rider_with_statues(bike& b) {
    check_rider_crash(b);
    collide_bike_with_statues(b);
}

void collide_rider_with_statues(bike& b, const bike_terrain_contacts& found) {
    apply_bike_terrain_contacts(b, found);
    collide_bike_with_statues(b);
}
