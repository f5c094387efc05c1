// Rider feet: the targets on the pegs or the ground, their per-tick upkeep on
// the bike, and the free flight of the feet of a rider off the bike.
#include "sim/rider_feet.h"

#include "sim/steering.h"
#include "track/terrain.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Places the rider's feet each tick from the frame, the rider body, the lean and the off-bike
// countdown. On the bike the feet are set straight to their targets; off it they move by their own
// velocities under gravity, ground, leg reach and a plane below the hips. The targets for a rider
// off the bike blend toward those free feet, so the stored positions serve as both output and
// input.
constexpr int off_bike_full_ticks = 128;

vec3 operator+(vec3 a, vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
vec3 operator-(vec3 a, vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
vec3 operator*(vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float dot(vec3 a, vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

vec3 to_vec3(const dReal* v) { return {float(v[0]), float(v[1]), float(v[2])}; }

vec3 body_point(dBodyID body, vec3 local) {
    dVector3 w;
    dBodyGetRelPointPos(body, local.x, local.y, local.z, w);
    return to_vec3(w);
}

vec3 body_point(dBodyID body, const float (&local)[3]) { return body_point(body, vec3{local[0], local[1], local[2]}); }

vec3 point_velocity(dBodyID body, vec3 world) {
    dVector3 v;
    dBodyGetPointVel(body, world.x, world.y, world.z, v);
    return to_vec3(v);
}

// The velocity's component along the unit direction n replaced by that of
// reference.
vec3 replace_component(vec3 velocity, vec3 n, vec3 reference) {
    // With velocity (3, -5, 0), n (0, -1, 0) and reference (0, -2, 0) the result is (3, -2, 0):
    // motion across n is kept.
    return velocity - n * dot(n, velocity) + n * dot(n, reference);
}

// Moves a target toward where its foot is planted beside the bike.
void plant(vec3& target, vec3 planted, float amount) {
    // The height comes from the terrain at the planted spot, so whatever y the caller passed is
    // dropped.
    planted.y = get_terrain_height(*current_terrain, planted.x, planted.z) + 0.125f;
    target = target + (planted - target) * amount;
}

}  // namespace

void compute_rider_foot_targets(const bike& b, vec3& left, float* left_weight, vec3& right, float* right_weight) {
    const bike_info& info = b.info;
    dBodyID frame = b.bodies[frame_body];
    dBodyID rider = b.bodies[rider_body];
    int t = b.off_bike_ticks;

    vec3 left_peg{info.peg_points[0][0], info.peg_points[0][1], info.peg_points[0][2]};
    vec3 right_peg{info.peg_points[1][0], info.peg_points[1][1], info.peg_points[1][2]};
    if (t > 0) {
        // Off the bike the legs spread, rise and swing back over the first ticks.
        float s = float(std::min(t, off_bike_full_ticks)) / float(off_bike_full_ticks);
        // Each offset fades over its own part of the countdown. At t = 96, s is 0.75: spread 0.25,
        // lift 1.75, back 1. At t = 64 the spread is gone, the lift still full and back 2/3.
        float spread = 0.5f * std::clamp(2.0f * s - 1.0f, 0.0f, 1.0f);
        float lift = 1.75f * std::clamp(2.0f * s, 0.0f, 1.0f);
        float back = std::clamp(4.0f * s / 3.0f, 0.0f, 1.0f);
        left_peg = left_peg + vec3{-spread, lift, back};
        right_peg = right_peg + vec3{spread, lift, back};
    }
    left = body_point(frame, left_peg);
    right = body_point(frame, right_peg);
    float lw = 0.0f, rw = 0.0f;

    if (b.dab_amount != 0.0f && t < off_bike_full_ticks) {
        vec3 left_hip = body_point(rider, info.hip_points[0]);
        vec3 right_hip = body_point(rider, info.hip_points[1]);
        vec3 h = right_hip - left_hip;
        const dReal* r = dBodyGetRotation(frame);
        vec3 z_axis{float(r[2]), float(r[6]), float(r[10])};
        // The frame's forward direction is its negative z axis.
        float forward_speed = -dot(z_axis, to_vec3(dBodyGetLinearVel(frame)));
        float g = std::clamp(forward_speed / slow_speed_upper, 0.0f, 1.0f);
        float lean = get_body_lean_angle(frame);
        // Reaches 1 at a lean of pi/4.
        float k = std::clamp(std::fabs(lean) * 4.0f / std::numbers::pi_v<float>, 0.0f, 1.0f);
        // Standing still the feet go back as the bike leans, at speed forward.
        float reach = -(1.25f * g - 0.25f) * k * 2.5f;
        // At full lean the shift is 0.625 backward when standing and 2.5 forward at speed. It
        // stays level because plant sets the height.
        vec3 o{reach * z_axis.x, 0.0f, reach * z_axis.z};
        // The two lean tests overlap between -0.1 and 0.1, so a nearly upright bike gets both feet
        // down; beyond that only the foot on the lean side is planted.
        if (lean > -0.1f) {
            // Upright, the foot lands half a hip width outside its hip; at full lean, directly
            // below it before the shift.
            plant(left, left_hip + h * (0.5f * k - 0.5f) + o, b.dab_amount);
            lw = b.dab_amount;
        }
        if (lean < 0.1f) {
            plant(right, right_hip + h * (0.5f - 0.5f * k) + o, b.dab_amount);
            rw = b.dab_amount;
        }
    }

    if (t > 0) {
        // Blend from the raised pegs to the free feet as the rider gets back on.
        float G = float(std::clamp(2 * t - off_bike_full_ticks, 1, off_bike_full_ticks)) / float(off_bike_full_ticks);
        // G is 1 from 128 ticks up, 0.5 at 96 and 1/128 from 64 down, so the free feet hand over
        // to the pegs before the countdown ends.
        left = left + (b.left_foot - left) * G;
        right = right + (b.right_foot - right) * G;
        lw = rw = 1.0f;
    }
    if (left_weight) *left_weight = lw;
    if (right_weight) *right_weight = rw;
}

void update_feet(bike& b) {
    const float h = float(time_step);
    b.dab_amount = std::max(0.0f, b.dab_amount - 4.0f * h);
    dBodyID rider = b.bodies[rider_body];

    if (b.off_bike_ticks <= 0) {
        // The bike's own feet can be the outputs here because the blend that reads them runs only
        // while off_bike_ticks is above 0.
        compute_rider_foot_targets(b, b.left_foot, nullptr, b.right_foot, nullptr);
        // Kept current so that a rider thrown off starts with feet moving along with his body.
        b.left_foot_velocity = point_velocity(rider, b.left_foot);
        b.right_foot_velocity = point_velocity(rider, b.right_foot);
        return;
    }

    // The position moves first, so a velocity set by recover_rider acts once in full before
    // gravity and damping change it.
    b.left_foot = b.left_foot + b.left_foot_velocity * h;
    b.right_foot = b.right_foot + b.right_foot_velocity * h;
    const bike_info& info = b.info;
    float leg = info.thigh_length + info.shin_length;
    dVector3 d;
    dBodyVectorToWorld(rider, 0, -1, 0, d);
    vec3 down = to_vec3(d);
    // Both hips lie in one plane across the rider's down axis.
    vec3 plane_point = body_point(rider, info.hip_points[0]) + down;
    vec3* feet[2] = {&b.left_foot, &b.right_foot};
    vec3* velocities[2] = {&b.left_foot_velocity, &b.right_foot_velocity};
    for (int side = 0; side < 2; ++side) {
        vec3& foot = *feet[side];
        vec3& velocity = *velocities[side];
        vec3 hip = body_point(rider, info.hip_points[side]);
        velocity.y -= 32.0f * h;
        float ground = get_terrain_height(*current_terrain, foot.x, foot.z) + 0.25f;
        if (foot.y < ground) {
            // A foot touching down stops dead, without bounce or slide.
            foot.y = ground;
            velocity = vec3{};
        }
        velocity = velocity * 0.9375f;
        constrain_foot_to_leg(rider, hip, leg, foot, velocity);
        // The plane comes after the leg limit, so its correction has the last word: the foot ends
        // at least one unit below the hips along the body's down axis.
        constrain_foot_to_plane(rider, plane_point, down, foot, velocity);
    }
}

void constrain_foot_to_leg(dBodyID rider, vec3 hip, float leg_length, vec3& foot, vec3& foot_velocity) {
    vec3 d = foot - hip;
    float distance = std::sqrt(dot(d, d));
    if (distance < leg_length) return;
    vec3 n = d * (1.0f / distance);
    foot = hip + n * leg_length;
    // Only the part along the leg is replaced, so the foot can still swing about the hip.
    foot_velocity = replace_component(foot_velocity, n, point_velocity(rider, hip));
}

void constrain_foot_to_plane(dBodyID rider, vec3 plane_point, vec3 plane_normal, vec3& foot, vec3& foot_velocity) {
    float r = dot(plane_normal, foot - plane_point);
    if (r >= 0.0f) return;
    foot = foot + plane_normal * -r;
    // Measured at the corrected position, since the body's velocity differs from point to point
    // when it spins.
    foot_velocity = replace_component(foot_velocity, plane_normal, point_velocity(rider, foot));
}
