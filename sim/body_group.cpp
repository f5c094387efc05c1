// The seven bodies of a bike moved as one: placing and turning the bike,
// switching it in and out of simulation through its fade, pose snapshots,
// and the angular velocity that turns one orientation into another in one
// tick.
#include "sim/bike.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr float fade_threshold = 0.25f;

void zero_accumulators(bike& b) {
    for (dBodyID body : b.bodies) {
        dBodySetForce(body, 0, 0, 0);
        dBodySetTorque(body, 0, 0, 0);
    }
}

void enable_bodies(bike& b, bool enabled) {
    for (dBodyID body : b.bodies) enabled ? dBodyEnable(body) : dBodyDisable(body);
}

// Switched on or off at the given fade; a bike that was not simulated loses
// the forces gathered while it slept.
void switch_bike(bike& b, float fade, bool enabled) {
    if (b.fade <= fade_threshold) zero_accumulators(b);
    b.fade = fade;
    enable_bodies(b, enabled);
}

void cross(const float (&a)[3], const float (&b)[3], float (&out)[3]) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

float dot(const float (&a)[3], const float (&b)[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void normalise(float (&v)[3]) {
    const float length = std::sqrt(dot(v, v));
    for (float& c : v) c /= length;
}

}  // namespace

void translate_bike(bike& b, float dx, float dy, float dz) {
    for (dBodyID body : b.bodies) {
        const dReal* p = dBodyGetPosition(body);
        dBodySetPosition(body, p[0] + dx, p[1] + dy, p[2] + dz);
    }
}

void rotate_bike(bike& b, float axis_x, float axis_y, float axis_z, float angle) {
    dMatrix3 r;
    dRFromAxisAndAngle(r, axis_x, axis_y, axis_z, angle);
    for (dBodyID body : b.bodies) {
        const dReal* p = dBodyGetPosition(body);
        const dReal x = r[0] * p[0] + r[1] * p[1] + r[2] * p[2];
        const dReal y = r[4] * p[0] + r[5] * p[1] + r[6] * p[2];
        const dReal z = r[8] * p[0] + r[9] * p[1] + r[10] * p[2];
        dBodySetRotation(body, r);
        dBodySetPosition(body, x, y, z);
    }
}

void enable_bike(bike& b) { switch_bike(b, 1.0f, true); }
void disable_bike(bike& b) { switch_bike(b, 0.0f, false); }

void wake_bike(bike& b) {
    if (b.fade == 0.0f)
        switch_bike(b, 1.0f, true);
    else if (b.fade > 0.0f && b.fade <= fade_threshold)
        switch_bike(b, fade_threshold, false);
}

void fade_bike(bike& b) {
    if (b.fade <= 0.0f) return;
    if (b.fade <= fade_threshold) zero_accumulators(b);
    b.fade = std::clamp(b.fade - float(time_step), 0.0f, 1.0f);
    enable_bodies(b, b.fade > fade_threshold);
}

void get_bike_snapshot(const bike& b, std::span<float, bike_snapshot_floats> out) {
    float* f = out.data();
    for (dBodyID body : b.bodies) {
        const dReal* p = dBodyGetPosition(body);
        const dReal* q = dBodyGetQuaternion(body);
        for (int i = 0; i < 3; ++i) *f++ = float(p[i]);
        for (int i = 0; i < 4; ++i) *f++ = float(q[i]);
    }
    f[0] = b.throttle;
    f[1] = b.engine_speed * 30.0f / std::numbers::pi_v<float>;
}

void set_bike_snapshot(bike& b, std::span<const float, bike_snapshot_floats> in) {
    const float* f = in.data();
    for (dBodyID body : b.bodies) {
        const float target_q[4] = {f[3], f[4], f[5], f[6]};
        if (current_tick > 0) {
            const dReal* p = dBodyGetPosition(body);
            const dReal* q = dBodyGetQuaternion(body);
            dBodySetLinearVel(body, (f[0] - p[0]) / time_step, (f[1] - p[1]) / time_step, (f[2] - p[2]) / time_step);
            const float current_q[4] = {float(q[0]), float(q[1]), float(q[2]), float(q[3])};
            float w[3];
            get_angular_velocity_between(w, current_q, target_q);
            dBodySetAngularVel(body, w[0], w[1], w[2]);
        }
        dBodySetPosition(body, f[0], f[1], f[2]);
        const dQuaternion q = {target_q[0], target_q[1], target_q[2], target_q[3]};
        dBodySetQuaternion(body, q);
        f += 7;
    }
    b.throttle = b.off_bike_ticks > 0 ? 0.0f : std::clamp(f[0], 0.0f, 1.0f);
    b.engine_speed = f[1] * std::numbers::pi_v<float> / 30.0f;
}

void quat_to_matrix(float w, float x, float y, float z, float (&m)[9]) {
    m[0] = 1 - 2 * y * y - 2 * z * z;
    m[1] = 2 * x * y - 2 * w * z;
    m[2] = 2 * x * z + 2 * w * y;
    m[3] = 2 * x * y + 2 * w * z;
    m[4] = 1 - 2 * x * x - 2 * z * z;
    m[5] = 2 * y * z - 2 * w * x;
    m[6] = 2 * x * z - 2 * w * y;
    m[7] = 2 * y * z + 2 * w * x;
    m[8] = 1 - 2 * x * x - 2 * y * y;
}

void get_rotation_between(float (&axis)[3], float (&before)[3], const float (&change)[3]) {
    const float along = dot(axis, before) / dot(axis, axis);
    for (int i = 0; i < 3; ++i) before[i] -= axis[i] * along;
    normalise(axis);
    float turn[3];
    cross(axis, before, turn);
    if (dot(turn, change) < 0)
        for (float& c : axis) c = -c;
    float after[3] = {before[0] + change[0], before[1] + change[1], before[2] + change[2]};
    normalise(before);
    normalise(after);
    const float angle = std::acos(std::clamp(dot(before, after), -1.0f, 1.0f));
    for (float& c : axis) c *= angle;
}

void get_angular_velocity_between(float (&out)[3], const float (&a)[4], const float (&b)[4]) {
    float ma[9], mb[9];
    quat_to_matrix(a[0], a[1], a[2], a[3], ma);
    quat_to_matrix(b[0], b[1], b[2], b[3], mb);
    float image[3][3], diff[3][3];  // per body axis: its image in a, and b's minus a's
    for (int axis = 0; axis < 3; ++axis)
        for (int row = 0; row < 3; ++row) {
            image[axis][row] = ma[row * 3 + axis];
            diff[axis][row] = mb[row * 3 + axis] - ma[row * 3 + axis];
        }
    // Cross product k starts with body axis k: s_x x s_y, s_y x s_z, s_z x s_x.
    float crosses[3][3];
    float lengths[3];
    for (int k = 0; k < 3; ++k) {
        cross(diff[k], diff[(k + 1) % 3], crosses[k]);
        lengths[k] = dot(crosses[k], crosses[k]);
    }
    if (lengths[0] == 0 && lengths[1] == 0 && lengths[2] == 0) {
        out[0] = out[1] = out[2] = 0;
        return;
    }
    int k = 0;
    if (lengths[1] > lengths[k]) k = 1;
    if (lengths[2] > lengths[k]) k = 2;
    float* w = crosses[k];
    float axis[3] = {w[0], w[1], w[2]};
    get_rotation_between(axis, image[k], diff[k]);
    for (int i = 0; i < 3; ++i) out[i] = axis[i] / float(time_step);
}
