// Steering and lean operations on a bike's bodies; values read from the
// physics library are taken to float as they are read.
#include "sim/steering.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

vec3 to_vec3(const dReal* v) { return {float(v[0]), float(v[1]), float(v[2])}; }

float length(vec3 v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// The steering axis in frame coordinates, from fork lower toward fork upper.
vec3 steering_axis(const bike_info& info) {
    const float* u = info.fork_upper_position;
    const float* l = info.fork_lower_position;
    vec3 a{u[0] - l[0], u[1] - l[1], u[2] - l[2]};
    float n = length(a);
    return {a.x / n, a.y / n, a.z / n};
}

// Shrinks v toward 0 by band, stopping at 0.
float dead_band(float v, float band) {
    if (v >= 0.0f) return std::max(v - band, 0.0f);
    return std::min(v + band, 0.0f);
}

// Body-local points whose world positions give the up and forward axes.
constexpr float lean_probe_points[2][3] = {{0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, -1.0f}};

}  // namespace

float get_body_lean_angle(dBodyID body) {
    vec3 p = to_vec3(dBodyGetPosition(body));
    dVector3 u, f;
    dBodyGetRelPointPos(body, lean_probe_points[0][0], lean_probe_points[0][1], lean_probe_points[0][2], u);
    dBodyGetRelPointPos(body, lean_probe_points[1][0], lean_probe_points[1][1], lean_probe_points[1][2], f);
    vec3 up{float(u[0]) - p.x, float(u[1]) - p.y, float(u[2]) - p.z};
    vec3 fwd{float(f[0]) - p.x, float(f[1]) - p.y, float(f[2]) - p.z};
    float k = 1.0f / std::sqrt(fwd.x * fwd.x + fwd.z * fwd.z);
    float hx = fwd.x * k, hz = fwd.z * k;
    // The up axis along the horizontal right-hand direction (-hz, 0, hx).
    float c = std::clamp(up.z * hx - up.x * hz, -1.0f, 1.0f);
    return float(std::acos(c) - std::numbers::pi / 2);
}

void apply_velocity_assist(dBodyID body, float gain, std::span<const float, 3> target_velocity) {
    vec3 v = to_vec3(dBodyGetLinearVel(body));
    vec3 dv{v.x - target_velocity[0], v.y - target_velocity[1], v.z - target_velocity[2]};
    if (dv.x * dv.x + dv.y * dv.y + dv.z * dv.z < 0.0625f) return;
    float s = length(dv);
    float k = std::clamp((s - 0.25f) * 0.8f, 0.0f, 1.0f);
    float scale = -gain * k / s;
    dBodyAddForce(body, scale * dv.x, 0.0, scale * dv.z);
}

void apply_steering_torque(bike& b, float torque) {
    vec3 a = steering_axis(b.info);
    dVector3 w;
    dBodyVectorToWorld(b.bodies[frame_body], a.x, a.y, a.z, w);
    vec3 t{float(w[0]) * torque, float(w[1]) * torque, float(w[2]) * torque};
    dBodyAddTorque(b.bodies[front_wheel_body], t.x, t.y, t.z);
    dBodyAddTorque(b.bodies[frame_body], -t.x, -t.y, -t.z);
}

float get_front_slip_angle(const bike& b) {
    vec3 s = steering_axis(b.info);
    // (1, 0, 0) x s: in the wheel's plane, across the steering axis.
    vec3 n{0.0f, -s.z, s.y};
    const dReal* lv = dBodyGetLinearVel(b.bodies[front_wheel_body]);
    dVector3 local;
    dBodyVectorFromWorld(b.bodies[fork_upper_body], lv[0], lv[1], lv[2], local);
    vec3 v = to_vec3(local);
    float side = v.x;
    float back = v.x * n.x + v.y * n.y + v.z * n.z;
    if (side * side + back * back <= 1.0f) return 0.0f;
    return -std::atan2(side, -back);
}

float compute_steer_input(const bike& b, float target_angle) {
    float a = float(dJointGetHingeAngle(b.joints[steering_joint]));
    float r = float(dJointGetHingeAngleRate(b.joints[steering_joint]));
    float e = dead_band(std::clamp(target_angle - a, -0.25f, 0.25f), 1.0f / 32.0f);
    float d = dead_band(8.0f * e - r, 1.0f / 2400.0f);
    return std::clamp(0.5f * d, -2.0f / 3.0f, 2.0f / 3.0f);
}
