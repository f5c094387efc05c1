// The rider's steering controller. The rider never sets the bars' angle:
// one torque about the steering axis carries roll damping, leveling and the
// steering input, and the bike balances and turns through its geometry.
#include "sim/rider_steering.h"

#include "sim/steering.h"
#include "sim/wheel_contacts.h"
#include "track/terrain.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr float pi = std::numbers::pi_v<float>;
constexpr float full_lock = pi / 4;
constexpr unsigned airborne_direct_steering_bit = 0x1;

// The friction of the first point of the tile's curve under the front wheel,
// never below 1/8.
float front_grip(const bike& b) {
    const terrain& ground = *current_terrain;
    const dReal* p = dBodyGetPosition(b.bodies[front_wheel_body]);
    const int type = get_wheel_tile_type(ground, {float(p[0]), float(p[1]), float(p[2])});
    return std::max(ground.tile_friction[type][0], 0.125f);
}

// The lock the rider allows: the full lock at walking pace, toward high
// speed the restricted angle, wider on slippery ground.
float lock_angle(const bike& b, float wheel_speed) {
    const float u = std::max(wheel_speed, 1.0f);
    const float hi = std::max(b.full_lock_speed + 1.0f, b.restricted_lock_speed);
    const float f = std::clamp((1.0f / u - 1.0f / hi) / (1.0f / b.full_lock_speed - 1.0f / hi), 0.0f, 1.0f);
    const float lock = std::min(full_lock, b.restricted_lock_angle / front_grip(b));
    return lock + (full_lock - lock) * f;
}

// Where the front slip runs past the lock, the bound that would steer
// further into the slide shrinks through zero to a quarter of the force
// the other way: the torque must countersteer.
void limit_slip(const bike& b, float lock, float slip, float& lower, float& upper) {
    const dReal* p = dBodyGetPosition(b.bodies[front_wheel_body]);
    const float radius = b.info.front_wheel.ring_radius + b.info.front_wheel.tyre_radius;
    const float clearance = float(p[1]) - get_terrain_height(*current_terrain, float(p[0]), float(p[2])) - radius;
    if (!(clearance < 0.5f)) return;
    const float c = std::clamp(2.0f * clearance, 0.0f, 1.0f);
    const float limit = lock + (full_lock - lock) * c;  // opens up as the tyre leaves the ground
    const float m = 1.125f * limit + 0.015f;
    if (slip > limit) {
        const float q = std::clamp((slip - m) / (limit - m), 0.0f, 1.0f);
        lower = (1.25f * q - 0.25f) * lower;
    }
    if (slip < -limit) {
        const float q = std::clamp((slip + m) / (m - limit), 0.0f, 1.0f);
        upper = (1.25f * q - 0.25f) * upper;
    }
}

// Roll damping and leveling of a front wheel rolling on the ground; decays
// the extra damping of a landing.
float roll_torque(bike& b, float lean, float roll_rate) {
    float damping = roll_rate * b.roll_damping * b.landing_damping;
    if (b.landing_damping > 1.0f) {
        if (b.landing_damping_falloff == 0.0f) {
            b.landing_damping = 1.0f;
        } else {
            const float drop = (b.landing_damping_factor - 1.0f) * float(time_step) / b.landing_damping_falloff;
            b.landing_damping = std::max(b.landing_damping - drop, 1.0f);
        }
    }
    float leveling = lean * b.leveling;
    const dReal* v = dBodyGetLinearVel(b.bodies[frame_body]);
    const float speed = std::sqrt(float(v[0]) * float(v[0]) + float(v[1]) * float(v[1]) + float(v[2]) * float(v[2]));
    if (speed < b.slow_damping_speed) {
        const float k =
            b.slow_damping_factor + (1.0f - b.slow_damping_factor) * std::clamp(speed / b.slow_damping_speed, 0.0f, 1.0f);
        damping *= k;
        leveling *= k;
    }
    const bool rolling_further = (roll_rate >= 0.0f && lean >= 0.0f) || (roll_rate < 0.0f && lean < 0.0f);
    if (rolling_further && std::fabs(lean) > b.roll_limit_angle)
        damping *= 1.0f + (std::fabs(lean) - b.roll_limit_angle) * b.roll_limit_factor;
    return damping + leveling;
}

// Lean-following: the bars chase a roll rate toward the lean the input asks
// for, blended with the direct term.
float lean_following(const bike& b, float direct, float lean, float roll_rate) {
    float e = (-b.steer * b.roll_limit_angle - lean) * 2.5f;
    const bool toward_upright = (lean >= 0.0f && e < 0.0f) || (lean < 0.0f && e >= 0.0f);
    const float rate_limit = toward_upright ? 25.0f * pi / 8.0f : 5.0f * pi / 4.0f;
    e = std::clamp(e, -rate_limit, rate_limit);
    const float d = std::clamp(e - roll_rate, -0.125f, 0.125f);
    const float w = std::clamp((roll_rate - (e - d)) * 4.0f, -1.0f, 1.0f) * b.steering_strength;
    return (direct - w) * b.direct_steering + w;
}

// How far the slip toward the lean side, or the bars turned toward it, have
// run into the lock.
float saturation(float wheel_speed, float lock, float lean, float slip, float angle) {
    const float s = std::clamp((wheel_speed - slow_speed_lower) / (slow_speed_upper - slow_speed_lower), 0.0f, 1.0f);
    const float a0 = 0.25f * s * lock;
    const float a1 = (0.625f * s + 0.125f) * lock;
    const float toward = lean >= 0.0f ? -slip : slip;
    // A lock of 0 leaves no room: any slip toward the lean side saturates.
    const float width = a1 - a0;
    const float q = width > 0.0f ? std::clamp((toward - a0) / width, 0.0f, 1.0f) : (toward > a0 ? 1.0f : 0.0f);
    const float r = lean >= 0.0f ? (angle - pi / 12.0f) * 12.0f / pi : (angle + pi / 12.0f) * -12.0f / pi;
    return std::max(std::clamp(r, 0.0f, 1.0f), q);
}

}  // namespace

void apply_rider_steering(bike& b) {
    b.steer_saturation = 0.0f;
    if (b.off_bike_ticks > 0) return;

    float upper = b.max_steering_force, lower = -b.max_steering_force;
    float direct = b.steering_strength * b.steer * b.direct_steering;

    const float radius = b.info.front_wheel.ring_radius + b.info.front_wheel.tyre_radius;
    const float axle_rate = float(dJointGetHingeAngleRate(b.joints[front_axle_joint]));
    const float wheel_speed = radius * axle_rate;
    // A frame pointing straight up or down has no lean; counting it upright
    // keeps a not-a-number out of the torque and so out of the world.
    float lean = get_body_lean_angle(b.bodies[frame_body]);
    if (std::isnan(lean)) lean = 0.0f;
    const float angle = float(dJointGetHingeAngle(b.joints[steering_joint]));
    const float slip = get_front_slip_angle(b);

    const float lock = lock_angle(b, wheel_speed);
    if (wheel_speed > 1.0f) limit_slip(b, lock, slip, lower, upper);

    float roll;
    if (b.front_contact.depth <= 0.0f || axle_rate <= pi / 4) {
        // Not rolling on the ground: centre the bars.
        b.landing_damping = b.landing_damping_factor;
        roll = -50.0f * angle;
        if (!(b.assists & airborne_direct_steering_bit)) direct = 0.0f;
    } else {
        dVector3 w;
        const dReal* world_rate = dBodyGetAngularVel(b.bodies[frame_body]);
        dBodyVectorFromWorld(b.bodies[frame_body], world_rate[0], world_rate[1], world_rate[2], w);
        const float roll_rate = float(w[2]);
        roll = roll_torque(b, lean, roll_rate);
        if (b.direct_steering < 1.0f) direct = lean_following(b, direct, lean, roll_rate);
    }

    if (b.contact_timer > 0.0f) {
        // Calm after a collision: no roll torque at first, full again as the
        // timer runs out.
        const float cap = 200.0f * std::clamp((b.contact_timer - 128.0f) * (-1.0f / 128.0f), 0.0f, 1.0f);
        roll = std::clamp(roll, -cap, cap);
    }
    const float torque = (roll + direct) * 1.5f;
    b.steer_saturation = saturation(wheel_speed, lock, lean, slip, angle);
    apply_steering_torque(b, std::clamp(torque, lower, upper));
}
