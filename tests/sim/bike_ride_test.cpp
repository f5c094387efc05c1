// Bikes ride on the test race tick.
#include "sim/bike_step.h"
#include "sim/drivetrain.h"
#include "sim/suspension.h"
#include "support/race_harness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

namespace {

TEST(BikeRide, Probe) {
    race_harness race(6, 2.0f, flat_height(10));
    bike& b = race.add_bike("vr250f(2017)", 128, 128);
    for (int s = 0; s < 40; ++s) {
        race.run(16);
        const dReal* p = dBodyGetPosition(b.bodies[frame_body]);
        const dReal* v = dBodyGetLinearVel(b.bodies[frame_body]);
        fork_state f = get_fork_state(b);
        shock_state sh = get_shock_state(b);
        std::printf("t=%d p=(%.3f %.3f %.3f) v=(%.3f %.3f %.3f) fork %.3f shock %.3f rpm %.0f off %d lean %.3f fd %.1f rd %.1f msgs %d\n", race.ticks, p[0], p[1], p[2], v[0], v[1], v[2], f.compression, sh.travel_fraction, get_engine_rpm(b), b.off_bike_ticks,
                    0.0, b.front_contact.feedback.f1[1], b.rear_contact.feedback.f1[1], race_harness::physics_messages);
    }
}

}  // namespace
