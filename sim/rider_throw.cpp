// The rider thrown off: hinge-2 detached, feet flying with the rider body,
// the countdown started and the crash counted.
#include "sim/rider_throw.h"

#include "sim/rider_feet.h"
#include "sim/vector_ops.h"

#include <algorithm>

int crash_delays[16] = {};

void throw_rider_off(bike& b) {
    dJointAttach(b.joints[rider_joint], nullptr, nullptr);
    compute_rider_foot_targets(b, b.left_foot, nullptr, b.right_foot, nullptr);
    dBodyID rider = b.bodies[rider_body];
    b.left_foot_velocity = body_velocity_at(rider, b.left_foot);
    b.right_foot_velocity = body_velocity_at(rider, b.right_foot);
    b.off_bike_ticks = crash_delays[std::clamp(b.crash_count, 0, 15)] + 512;
    b.crash_count += 1;
}
