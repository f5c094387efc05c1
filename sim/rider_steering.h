// The rider's steering controller of the normal physics: the steering input
// and the bike's lean and roll rate become one torque about the steering
// axis, with roll damping, leveling, lean-following and direct steering,
// lock limits by speed and ground grip, the extra damping after a landing,
// and the steering saturation that the dab logic reads.
#pragma once

#include "sim/bike.h"

// Applies this tick's steering torque; writes steer_saturation and
// landing_damping. Reads the ground of current_terrain.
void apply_rider_steering(bike& b);

// The steering damper: opposes the front wheel's turning against the frame
// about anything but its axle, the wheel taking the torque and the frame the
// reaction. Turning of the whole bike (yaw in a turn, roll) is not damped:
// damped, it would steer the bars out of every turn and undo the leveling.
void apply_steering_damper(bike& b);
