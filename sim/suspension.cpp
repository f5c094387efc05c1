// Suspension forces of the fork and the rear shock. Neither joint has a
// spring of its own: each tick the sum of springs and dampers becomes the
// joint's motor, pushing with exactly that force toward a speed it can never
// reach, or braking motion either way when the sum is negative.
#include "sim/suspension.h"

#include <algorithm>
#include <cmath>

namespace {

// Fades the force in over the first 1/32 of the travel from full extension,
// where the top-out stop alone holds the joint.
float top_out_ramp(float position, float travel) {
    return std::clamp(position / (travel * (-1.0f / 32.0f)), 0.0f, 1.0f);
}

// A motor that pushes with the force when it is positive and brakes with
// its size when it is negative.
template <typename Setter>
void set_joint_motor(Setter set, dJointID joint, float force) {
    set(joint, dParamVel, force >= 0.0f ? 100.0 : 0.0);
    set(joint, dParamFMax, std::fabs(force));
}

float damping_ratio(float rate, float hs_compression, float ls_compression, float hs_rebound, float ls_rebound) {
    if (rate >= 0.0f) return ls_rebound / (rate * hs_rebound + ls_rebound);
    return ls_compression / (ls_compression + -rate * hs_compression);
}

float swingarm_travel_fraction(const bike& b) {
    float angle = float(dJointGetHingeAngle(b.joints[swingarm_joint]));
    return std::clamp(-angle / b.info.swingarm_travel, 0.0f, 1.0f);
}

}  // namespace

linkage_point eval_linkage_curve(const bike_info& info, float x) {
    const float s = info.linkage_split;
    float d, p0, p1, m0, m1, h;
    if (x <= s) {
        d = s;
        p0 = 0.0f;
        p1 = info.linkage_mid;
        m0 = info.linkage_slope[0] * d;
        m1 = info.linkage_slope[1] * d;
        h = x / s;
    } else {
        d = 1.0f - s;
        p0 = info.linkage_mid;
        p1 = info.linkage_end;
        m0 = info.linkage_slope[1] * d;
        m1 = info.linkage_slope[2] * d;
        h = (x - s) / d;
    }
    const float a = 3.0f * (p1 - p0) - 2.0f * m0 - m1;
    const float b = 2.0f * (p0 - p1) + m0 + m1;
    return {p0 + m0 * h + a * h * h + b * h * h * h, (m0 + 2.0f * a * h + 3.0f * b * h * h) / d};
}

float suspension_damping(const float (&c)[4], float v) {
    if (v < 0.0f) {
        const float linear = -v * c[0];
        return std::clamp(linear + c[1], linear / 8.0f, 8.0f * linear);
    }
    const float linear = -v * c[2];
    return std::clamp(linear - c[3], 8.0f * linear, linear / 8.0f);
}

void apply_fork_force(bike& b) {
    dJointID slider = b.joints[fork_slider_joint];
    const float p = float(dJointGetSliderPosition(slider));
    const float v = float(dJointGetSliderPositionRate(slider));
    const float damping = suspension_damping(b.fork_damping, v);
    const float travel = b.info.fork_travel;
    const float air_length = travel + b.fork_oil_level;
    const float x = std::clamp(-p, 0.0f, travel);
    // The air above the oil, compressed adiabatically from its rest pressure.
    constexpr double air_rest_force = 82.4616928100586;
    const float air =
        float(air_rest_force * std::pow(double(air_length / (air_length - x)), double(1.4f)) - air_rest_force);
    const float coil = (b.fork_preload - p) * b.fork_spring_rate;
    const float force = (air + coil + damping) * top_out_ramp(p, travel);
    set_joint_motor(dJointSetSliderParam, slider, force);
}

void apply_shock_force(bike& b) {
    dJointID hinge = b.joints[swingarm_joint];
    const float angle = float(dJointGetHingeAngle(hinge));
    const float rate = float(dJointGetHingeAngleRate(hinge));
    const linkage_point link = eval_linkage_curve(b.info, swingarm_travel_fraction(b));
    const float damping = suspension_damping(b.shock_damping, rate * link.slope);
    const float force = ((link.value + b.shock_preload) * b.shock_spring_rate + damping) * link.slope;
    set_joint_motor(dJointSetHingeParam, hinge, top_out_ramp(angle, b.info.swingarm_travel) * force);
}

fork_state get_fork_state(const bike& b) {
    const bike_info& info = b.info;
    dJointID slider = b.joints[fork_slider_joint];
    fork_state state;
    state.compression = -float(dJointGetSliderPosition(slider)) / info.fork_travel;
    state.rate = float(dJointGetSliderPositionRate(slider));
    state.damping_ratio = damping_ratio(state.rate, info.fork_hs_compression, info.fork_ls_compression,
                                        info.fork_hs_rebound, info.fork_ls_rebound);
    return state;
}

shock_state get_shock_state(const bike& b) {
    const bike_info& info = b.info;
    shock_state state;
    state.travel_fraction = swingarm_travel_fraction(b);
    const float slope = eval_linkage_curve(info, state.travel_fraction).slope;
    state.rate = float(dJointGetHingeAngleRate(b.joints[swingarm_joint])) * slope;
    state.damping_ratio = damping_ratio(state.rate, info.shock_hs_compression, info.shock_ls_compression,
                                        info.shock_hs_rebound, info.shock_ls_rebound);
    return state;
}
