// The auto pilot's normal-driving controller: an aim point a few points
// ahead on the followed line becomes a turning radius, the radius a lean
// target limited by the grip and slope of the ground ahead, and the lean
// error a roll rate that the steering produces by counter-steering.
#include "game/auto_pilot.h"

#include "core/globals.h"
#include "game/auto_pilot_math.h"
#include "game/race_state.h"
#include "sim/bike.h"
#include "sim/steering.h"
#include "track/globals.h"
#include "track/terrain.h"

#include <cmath>
#include <numbers>

using namespace auto_pilot_math;

namespace {

// Works out one tick of normal riding. steer_auto_pilot finds its place on the followed line,
// takes the speed stored there as target, and turns an aim point into a radius, a lean, a roll
// rate and finally a steering input. Later stages narrow or override earlier ones: ground grip,
// then low speed, then a coming jump. Traffic and grip lower the same target, which goes to the
// speed control once the steering is written. Right turns have a positive radius and a negative
// lean.
constexpr float pi = std::numbers::pi_v<float>;

// The followed line's position at fractional index x.
vec3 line_position_at(const bike& b, float x) {
    const int i = int(std::floor(x));
    const float f = x - float(i);
    const vec3 a = point_position(line_point(b, i)), c = point_position(line_point(b, i + 1));
    return a + (c - a) * f;
}

// The range of lean the tyres hold on the ground at (x, z).
void limit_lean_by_ground(const bike& b, float x, float z, float lean, float& lean_target) {
    const terrain& g = *current_terrain;
    float n[3] = {0, 1, 0};
    if (g.heights) get_terrain_face_normal(g, x, z, n);
    const vec3 local = in_frame(b, {n[0], n[1], n[2]});
    // The ground's sideways tilt as the bike sees it, so lean - slope is the lean square to the
    // ground. On flat ground slope equals lean and the range is centred on 0; a friction of 1 then
    // allows 45 degrees either way.
    const float slope = std::atan2(local.x, local.y);
    float friction = 0;
    if (g.tile_map && g.spacing > 0) {
        const int last = (1 << g.grid_order) - 1;
        // A tile spans two height spacings. The clamp keeps points off the map on its edge tiles.
        const int column = int(clampf(x * 0.5f / g.spacing, 0, float(last)));
        const int row = int(clampf(z * 0.5f / g.spacing, 0, float(last)));
        friction = g.tile_friction[g.tile_map[(row << g.grid_order) + column] % max_tile_types][0];
    }
    const float grip = std::min(std::atan(friction), 1.1780972f);
    lean_target = std::max(std::min(lean_target, lean - slope + grip), lean - slope - grip);
}

}  // namespace

velocity_frame get_velocity_frame(const bike& b) {
    const vec3 v = frame_velocity(b);
    const float s = length(v);
    velocity_frame f;
    f.back = s > 0 ? v * (-1 / s) : vec3{0, 0, 1};
    // Level and to the right of travel: riding toward -z, back is (0, 0, 1) and lateral (1, 0, 0).
    f.lateral = {f.back.z, 0, -f.back.x};
    f.up = {0, 1, 0};
    return f;
}

float find_line_position(const bike& b) {
    const int start = std::min(b.autopilot_point, b.followed_line.count);
    if (start <= 0) return 0;
    const vec3 X = frame_position(b), f = frame_forward(b);
    auto ahead = [&](int j) { return dot(point_position(b.followed_line.data[j]) - X, f); };
    // The search only goes back from the target, so a bike already past the point before it gets
    // the target index itself.
    if (ahead(start - 1) < 0) return float(start);
    int j = start - 1;
    while (j >= 0 && ahead(j) >= 0) --j;
    if (j < 0) return 0;
    const float dj = ahead(j), dj1 = ahead(j + 1);
    // Point j is behind and j + 1 is level or ahead, so the divisor is positive. With point 9 at
    // -2 ft and point 10 at 6 ft, the result is 10 + 2/8 = 10.25.
    return float(j + 1) + clamp01(-dj / (dj1 - dj));
}

float get_steer_target(const bike& b, vec3 aim, const velocity_frame& frame, float r_now) {
    const vec3 d = aim - frame_position(b);
    const float a = dot(d, frame.lateral), ahead = -dot(d, frame.back);
    // An aim point beside or behind the bike has no useful circle, so the tightest turn toward its
    // side is used.
    if (ahead <= 0) return a >= 0 ? 10.0f : -10.0f;
    // Twice as far from the circle ridden now as the aim is.
    float a2, b2;
    if (!std::isfinite(r_now)) {
        // Riding straight: the nearest point of the path is (0, ahead).
        a2 = 3 * a;
        b2 = ahead;
    } else {
        const float kx = r_now - a, kz = -ahead;
        const float kl = std::sqrt(kx * kx + kz * kz);
        float qx = r_now, qz = 0;
        if (kl > 0) {
            qx = r_now - std::fabs(r_now) * kx / kl;
            qz = -std::fabs(r_now) * kz / kl;
        }
        // Triples the aim's offset from the nearest point of the present circle, so the turn
        // corrects harder than the aim alone would ask.
        a2 = 3 * a - 2 * qx;
        b2 = 3 * ahead - 2 * qz;
    }
    if (std::fabs(a2) < 0.000001f) a2 = std::copysign(0.000001f, a2);
    // Circle through the bike, tangent to its travel, and through (a2, b2). Riding straight with
    // the aim 20 ft ahead and 1 ft right, a2 is 3 and the radius 409/6 = 68 ft instead of about
    // 200.
    return (a2 * a2 + b2 * b2) / (2 * a2);
}

void steer_auto_pilot(bike& b) {
    // Without a target advance for 3 s the rider counts as stuck, and the controls are left
    // untouched for this tick.
    if (float((current_tick - b.autopilot_tick) * time_step) > 3.0f) {
        b.autopilot_mode = 3;
        return;
    }
    set_rider_sit_dab(b, 0);
    const dBodyID frame = b.bodies[frame_body];
    const int count = b.followed_line.count;
    const float p = find_line_position(b);
    // p is one above the true index, so point i is normally the next one ahead, and aiming at p +
    // 4 looks about five points past the bike.
    const int i = int(p);
    const vec3 X = frame_position(b);
    const vec3 P = point_position(line_point(b, i));
    const float v = frame_speed(b);
    const float si = std::fabs(line_point(b, i).speed);
    float target = si + (std::fabs(line_point(b, i + 1).speed) - si) * (p - float(i));

    // The next take-off within 20 points.
    int takeoff = -1;
    for (int j = i; j < std::min(i + 20, count); ++j)
        if (line_point(b, j).speed < 0 && line_point(b, j + 1).speed < 0) {
            takeoff = j;
            break;
        }
    float time_to_air = 1000000;
    // Counts a quarter second per point plus the ride to point i: 8 points and 10 ft at 40 ft/s
    // give 2.25 s. Without a take-off the huge default switches off the jump handling below.
    if (takeoff >= 0 && v > 0) time_to_air = float(takeoff - i) * 0.25f + length(X - P) / v;

    const float lean = get_body_lean_angle(frame);
    const vec3 w = frame_angular_velocity(b);
    const float load = (b.front_contact.depth > 0 ? float(b.front_contact.feedback.f1[1]) : 0.0f) +
                       (b.rear_contact.depth > 0 ? float(b.rear_contact.feedback.f1[1]) : 0.0f);
    // Stays 1 until the wheels carry more than twice the bike's weight; at three times it is 2,
    // which halves the roll rate and allows a tighter turn for the same lean.
    const float G = std::max(1.0f, load / (32 * b.total_mass) - 1);
    float rate_limit = pi / G;
    // Balance of lean and turning force: 40 ft/s at 45 degrees to the right gives 50 ft. An
    // upright bike gives no finite value, which the users of r_now test for.
    const float r_now = -v * v / (32 * G * std::tan(lean));
    const velocity_frame vf = get_velocity_frame(b);

    target = check_auto_pilot_traffic(b, r_now, vf, v, target);

    float gain = 4;
    vec3 aim;
    if (b.next_gate <= 0) {
        aim = line_position_at(b, p + 4);
    } else {
        int n = 0;
        for (int j = i + 1; j < std::min(i + 7, count); ++j) {
            const vec3 d = point_position(b.followed_line.data[j]) - X;
            const float along = dot(d, vf.back);
            if (!(along < 0 && std::fabs(dot(d, vf.lateral)) <= -along / 8)) break;
            n += 1;
        }
        // Counts how many of the next 6 points lie nearly straight ahead. Up to 3 leave full gain;
        // all 6 give 14/17 of it, for calmer steering on straights.
        const float f = clamp01(float(20 - n) / 17);
        gain = 4 * f;
        rate_limit *= f;
        if (time_to_air >= 2.0f) {
            aim = line_position_at(b, n > 4 && std::fabs(lean) < 0.3926991f ? p + 3 : p + 2);
        } else {
            // From 2 s to 1.5 s before take-off the aim moves to a point that makes the bike run
            // parallel to the line there, rather than cut across to it. takeoff is valid here,
            // since time_to_air is below 2.
            const float g = clamp01((time_to_air - 2) * -2);
            const vec3 A = point_position(line_point(b, i + 3));
            const vec3 B = point_position(line_point(b, takeoff + 3));
            const vec3 D = point_position(line_point(b, takeoff));
            aim = A + ((X + B - D) - A) * g;
        }
    }

    const float r = get_steer_target(b, aim, vf, r_now);
    float lean_target = std::atan2(-v * v / r, 32 * G);

    const float wanted = lean_target;
    // Each clamp can override the last, so the far points go first and the ground the front wheel
    // reaches in a quarter second has the final say.
    for (int k = 4; k >= 0; --k) {
        const racing_line_point& q = line_point(b, i + k);
        limit_lean_by_ground(b, q.position[0], q.position[2], lean, lean_target);
    }
    const vec3 wheel = body_position(b.bodies[front_wheel_body]);
    const vec3 wheel_v = to_vec3(dBodyGetLinearVel(b.bodies[front_wheel_body]));
    limit_lean_by_ground(b, wheel.x + 0.25f * wheel_v.x, wheel.z + 0.25f * wheel_v.z, lean, lean_target);
    if (lean_target != wanted) {
        // The speed at which the limited lean still holds radius r: 45 degrees on 100 ft gives
        // about 57 ft/s. The tick set below makes the throttle smoothing cautious.
        target = std::min(target, std::sqrt(std::tan(std::fabs(lean_target)) * G * std::fabs(r) * 32));
        b.autopilot_since = current_tick;
    }

    // Front slide, low speed and the approach to a jump.
    float q = b.front_contact.depth > 0 ? clamp01((length(b.front_contact.point_velocity) - 16) * -0.0625f) : 1.0f;
    if (v < 7.5f) {
        q = 1;
        lean_target = 0;
    } else if (v < 10) {
        const float s = clamp01((v - 7.5f) * 0.4f);
        q = 1 - (1 - q) * s;
        lean_target *= s;
    }
    if (time_to_air < 3) {
        // Grows from 0 at 3 s to 1 at 1 s before take-off. It lifts the target to at least the
        // present speed, overriding earlier cuts, and narrows the lean to 11 degrees.
        const float h = clamp01((time_to_air - 3) * -0.5f);
        q += (1 - q) * h;
        target += (std::max(v, si + 2) - target) * h;
        const float bound = 1.5707964f - 1.3744469f * h;
        lean_target = clampf(lean_target, -bound, bound);
        rate_limit += (0.3926991f - rate_limit) * clamp01((time_to_air - 3) * (-1.0f / 3));
    }

    float e = (lean_target - lean) * gain;
    // Rolling back toward upright may go twice as fast as leaning further in.
    if ((e < 0 && lean >= 0) || (e >= 0 && lean < 0)) rate_limit *= 2;
    e = clampf(e, -rate_limit, rate_limit);

    set_setup_full_lock_speed(b, 1.0f);
    set_setup_restricted_lock_speed(b, 50.0f);
    set_setup_restricted_lock_angle(b, (1 + 4 * clamp01(std::fabs(e) / pi)) * (pi / 180));

    const float d = clampf(e - w.z, -0.125f, 0.125f);
    // No correction while the roll rate is within 0.125 rad/s of e. With e 0.5 and w.z 0.1 the
    // result is 4 * (0.1 - 0.375) = -1.1, opposite to the wanted roll, as counter-steering needs.
    const float roll = 4 * (w.z - (e - d));
    const float s0 = compute_steer_input(b, get_front_slip_angle(b));
    float steer = s0;
    if (b.front_contact.depth > 0) {
        // As the front tyre starts to slide, control passes to the slip-based input: at 1 ft/s of
        // slide it has a quarter, from 4 ft/s all.
        const float m = clamp01((length(b.front_contact.point_velocity) - 4) * -0.25f);
        steer = s0 + (roll - s0) * m;
    }
    set_rider_steer(b, clampf(steer, -1, 1));

    control_auto_pilot_speed(b, v, target);
    smooth_auto_pilot_throttle(b, q);
}
