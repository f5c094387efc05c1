// Bike against bike and bike against a static track object: the parts that
// touch, joints or spring forces between them, the rider thrown off by a
// hard hit, and the blame for a collision kept in each bike's
// contact_timer.
#pragma once

#include "sim/body_contacts.h"

// Part masks: bit i for body i.
inline constexpr int frame_part = 1 << frame_body;
inline constexpr int front_wheel_part = 1 << front_wheel_body;
inline constexpr int rear_wheel_part = 1 << rear_wheel_body;
inline constexpr int fork_upper_part = 1 << fork_upper_body;
inline constexpr int fork_lower_part = 1 << fork_lower_body;
inline constexpr int swingarm_part = 1 << swingarm_body;
inline constexpr int rider_part = 1 << rider_body;
inline constexpr int front_end_parts = front_wheel_part | fork_lower_part;

// Called for each bike before its collision tests; does nothing, returns 0.
int begin_bike_collisions(bike& b);

// 1 while the bike is simulated (fade above 0.25).
int is_bike_active(const bike& b);

// The posed shape (on its body, or none) against every part of the bike
// with the given response; a non-zero guard makes the bike's front wheel,
// fork upper and fork lower detect only. The mask of the parts touched.
int test_bike_parts(bike& b, collision_shape& shape, dBodyID body, const shape_pose& pose, int response, int guard);

// A bike against one object (no body for a static one), with contact
// joints; a rider on the bike whom the object meets faster than 20 ft/s is
// thrown off. The mask of the bike's parts touched.
int collide_bike_with_object(bike& b, collision_shape& shape, dBodyID body, const shape_pose& pose);

// Every part of A against B: contact joints for the first bike contact of
// the tick, spring forces after it. A non-zero guard (online, B remote)
// makes B's front wheel and forks detect only against A's rear wheel,
// frame, swingarm and rider. The bike that hit is blamed. The mask of B's
// parts touched.
int collide_bikes(bike& a, bike& b, int guard);
