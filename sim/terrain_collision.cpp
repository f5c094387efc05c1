// Terrain collision and the rider crash test of one bike for one tick.
#include "sim/terrain_collision.h"

#include "sim/body_contacts.h"
#include "sim/rider_throw.h"
#include "sim/steering.h"
#include "sim/wheel_contacts.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr float crash_speed = 5.0f;  // ft/s

int collide_part(collision_shape* shape, dBodyID body) {
    if (!shape) return 0;
    return collide_shape_with_terrain(*shape, body, get_body_pose(body), *current_terrain);
}

}  // namespace

float get_crash_grip_factor(const bike& b) {
    if (!get_setup_arcade_physics(b)) return 1.0f;
    float lean = get_body_lean_angle(b.bodies[frame_body]);
    // A frame pointing straight up or down has no lean angle: least grip.
    float c = std::isfinite(lean) ? std::clamp(4.0f * std::fabs(lean / std::numbers::pi_v<float>), 0.0f, 1.0f) : 1.0f;
    return 1.0f - 0.375f * c;
}

int check_rider_crash(bike& b) {
    float grip = get_crash_grip_factor(b);
    int front = update_wheel_contact(*current_terrain, b.front_contact, grip);
    int rear = update_wheel_contact(*current_terrain, b.rear_contact, grip);

    const bike_parts& parts = b.parts;
    int frame = collide_part(parts.frame_shape, b.bodies[frame_body]);
    int body_touch = collide_part(parts.fork_upper_shape, b.bodies[fork_upper_body]);
    body_touch |= collide_part(parts.fork_lower_shape, b.bodies[fork_lower_body]);
    body_touch |= collide_part(parts.swingarm_shape, b.bodies[swingarm_body]);
    int rider_touch = collide_part(parts.rider_shape, b.bodies[rider_body]);
    body_touch |= rider_touch;

    if (rider_touch) {
        dBodyID rider = b.bodies[rider_body];
        const dReal* r = dBodyGetRotation(rider);
        const dReal* v = dBodyGetLinearVel(rider);
        bool upside_down = r[5] < 0;
        bool fast = v[0] * v[0] + v[1] * v[1] + v[2] * v[2] > double(crash_speed * crash_speed);
        if (upside_down && fast && b.off_bike_ticks <= 0) throw_rider_off(b);
    }
    if (body_touch && b.lap_spoiled == 0) b.lap_spoiled = 1;
    return front | rear | frame | body_touch;
}
