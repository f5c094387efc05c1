// Small operations on a bike's bodies shared by the physics step, the rider's
// steering controller, the dab and righting logic, the foot targets, the
// crash test and the auto pilot: lean angle, a horizontal pull toward a
// velocity, the handlebar torque, the front slip angle and the steering
// effort toward a target angle. Single-precision throughout, since robots
// ride by this arithmetic.
#pragma once

#include "sim/bike.h"

#include <ode/ode.h>

#include <span>

// Speeds (ft/s) between which the slow-speed helps fade out.
inline constexpr float slow_speed_lower = 5.0f;
inline constexpr float slow_speed_upper = 15.0f;

// Roll about the body's own longitudinal axis: 0 upright, negative when its
// up axis leans toward its own +x side. Not a number for a body pointing
// straight up or down.
float get_body_lean_angle(dBodyID body);
// A horizontal world force at the centre of mass pulling the linear velocity
// toward the target; nothing within 0.25 ft/s, full strength from 1.5 ft/s.
void apply_velocity_assist(dBodyID body, float gain, std::span<const float, 3> target_velocity);
// Turns the front end about the steering axis (the front wheel takes the
// torque, the frame the reaction).
void apply_steering_torque(bike& b, float torque);
// Between the front wheel's heading and its direction of travel; 0 at 1 ft/s
// or less.
float get_front_slip_angle(const bike& b);
// Effort in -2/3..2/3 that drives the steering hinge toward target_angle,
// before scaling by steering_strength.
float compute_steer_input(const bike& b, float target_angle);
