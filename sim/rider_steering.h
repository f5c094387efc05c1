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
