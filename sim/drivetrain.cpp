// Engine, clutch, gearbox and brakes. The engine is a flywheel of its own;
// the drivetrain between it and the rear wheel is a torsional spring-damper
// whose wind-up the clutch caps, so a slipping clutch passes only what the
// capped wind-up gives.
#include "sim/drivetrain.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr float pi = std::numbers::pi_v<float>;
constexpr float rpm_band = 2000.0f;  // over which the automatic clutch engages

// Bits of assists.
constexpr unsigned stop_wheelies_bit = 0x2, front_only_bit = 0x4, front_antilock_bit = 0x8, rear_antilock_bit = 0x10,
                   auto_shift_bit = 0x20;

// Wraps an angle once into -pi..pi; enough for a step of less than a turn.
float wrap_once(float angle) {
    if (angle > pi) return angle - 2 * pi;
    if (angle < -pi) return angle + 2 * pi;
    return angle;
}

// Into -pi..pi by whole turns; a runaway angle is brought near first, so
// the loop ends whatever it is given.
float wrap(float angle) {
    if (!std::isfinite(angle)) return angle;
    if (std::fabs(angle) > 64 * pi) angle = std::remainder(angle, 2 * pi);
    while (angle > pi) angle -= 2 * pi;
    while (angle < -pi) angle += 2 * pi;
    return angle;
}

float squared(vec3 v) { return v.x * v.x + v.y * v.y + v.z * v.z; }

// A tyre touching the ground whose contact point moves faster than 2 ft/s.
bool sliding(const wheel_contact& contact) { return contact.depth > 0.0f && squared(contact.point_velocity) > 4.0f; }

float engine_rpm(float speed) { return float(speed * rad_per_s_to_rpm); }

void shift_automatically(bike& b, float ratio) {
    if (!(b.assists & auto_shift_bit)) return;
    if (dJointGetHingeAngle(b.joints[swingarm_joint]) >= -0.01) return;
    if (current_tick % 32 != 0) return;
    if (sliding(b.rear_contact)) return;
    const float wheel_rpm = float(dJointGetHingeAngleRate(b.joints[rear_axle_joint]) * ratio * rad_per_s_to_rpm);
    int candidate;
    if (wheel_rpm < b.info.shift_down_rpm) candidate = b.gear - 1;
    else if (wheel_rpm > b.info.shift_up_rpm) candidate = b.gear + 1;
    else return;
    set_rider_gear(b, candidate);  // an up-shift past the last gear stays in it
}

void set_brake(dJointID axle, float torque) {
    dJointSetHingeParam(axle, dParamVel, 0.0);
    dJointSetHingeParam(axle, dParamFMax, torque);
}

}  // namespace

float get_engine_rpm(const bike& b) { return engine_rpm(b.engine_speed); }

float get_gear_ratio(const bike& b) {
    return b.info.primary_ratio * b.info.gear_ratios[b.gear] * b.final_drive;
}

float get_engine_torque(const bike& b) {
    // In float throughout: the rpm rounded from double would pick other points.
    float u = b.engine_speed * float(rad_per_s_to_rpm) * 0.002f;
    u = u > 0.0f ? std::min(u, 49.0f) : 0.0f;  // and not a number reads the first point
    const int i = int(std::floor(u));
    const float t = u - float(i);
    const int j = std::min(i + 1, torque_curve_points - 1);
    const float* closed_curve = b.info.closed_throttle_torque;
    const float* full_curve = b.info.full_throttle_torque;
    const float closed = closed_curve[i] + (closed_curve[j] - closed_curve[i]) * t;
    const float full = full_curve[i] + (full_curve[j] - full_curve[i]) * t;
    const float torque = closed + (full - closed) * b.throttle;
    // Stop wheelies: no drive while the front is up and the nose not dropping.
    if ((b.assists & stop_wheelies_bit) && b.front_contact.depth <= 0.0f && b.rear_contact.depth > 0.0f) {
        dVector3 local;
        const dReal* w = dBodyGetAngularVel(b.bodies[frame_body]);
        dBodyVectorFromWorld(b.bodies[frame_body], w[0], w[1], w[2], local);
        if (local[0] > -1.0 / 32.0) return std::min(torque, 0.0f);
    }
    return torque;
}

void step_drivetrain(bike& b) {
    const bike_info& info = b.info;
    dJointID rear_axle = b.joints[rear_axle_joint];
    shift_automatically(b, get_gear_ratio(b));
    const float ratio = get_gear_ratio(b);
    const float engine_torque = get_engine_torque(b);

    const float wheel_angle = float(dJointGetHingeAngle(rear_axle));
    const float wheel_rate = float(dJointGetHingeAngleRate(rear_axle));
    const float wind_up = wrap_once(b.drive_angle - wheel_angle);

    // The automatic clutch lets go near idle, but only of drive: engine
    // braking from a wheel that turns the engine always passes.
    const float rpm = engine_rpm(b.engine_speed);
    float engagement = b.clutch;
    if (rpm <= b.auto_clutch_rpm + rpm_band)
        engagement = std::min(std::clamp((rpm - b.auto_clutch_rpm) / rpm_band, 0.0f, 1.0f), b.clutch);
    float coupling = info.drive_stiffness * wind_up +
                     std::clamp((b.engine_speed - ratio * wheel_rate) * info.drive_damping, -500.0f, 500.0f);
    if (coupling < 0.0f) engagement = b.clutch;
    coupling = std::clamp(coupling, -1000000.0f, 1000000.0f);

    const float slip_limit = engagement * pi / 4;
    if (wind_up > slip_limit) b.drive_angle = wheel_angle + slip_limit;
    else if (wind_up < -slip_limit) b.drive_angle = wheel_angle - slip_limit;

    const float transmitted = engagement * engagement * coupling;
    dBodyAddRelTorque(b.bodies[rear_wheel_body], -transmitted, 0, 0);
    dBodyAddRelTorque(b.bodies[frame_body], transmitted, 0, 0);

    b.engine_speed += float(time_step) * (engine_torque - transmitted / ratio) / b.engine_inertia;
    b.drive_angle = wrap(b.drive_angle + float(time_step) * b.engine_speed / ratio);

    float front = b.front_brake_torque * b.front_brake;
    if ((b.assists & front_antilock_bit) && sliding(b.front_contact)) front = 0.0f;
    // No stoppies: the front brake lets go while the rear wheel is up.
    if ((b.assists & front_only_bit) && b.front_contact.depth > 0.0f && b.rear_contact.depth <= 0.0f) front = 0.0f;
    set_brake(b.joints[front_axle_joint], front);

    float rear = b.rear_brake_torque * b.rear_brake;
    if ((b.assists & rear_antilock_bit) && sliding(b.rear_contact)) rear = 0.0f;
    set_brake(rear_axle, rear);
}
