// The rider's two feet: points with velocities outside the physics world
// that sit on the pegs, plant on the ground beside the bike while the rider
// dabs, and fly as free particles held to the legs' reach after a crash.
#pragma once

#include "sim/bike.h"

// World positions where the feet belong this tick and, when asked, how far
// each is planted on the ground (0..1).
void compute_rider_foot_targets(const bike& b, vec3& left, float* left_weight, vec3& right, float* right_weight);
// Once per tick for every bike, at the end of its step.
void update_feet(bike& b);
// A foot beyond the leg's reach from the hip is pulled back to it and moves
// with the hip along the leg.
void constrain_foot_to_leg(dBodyID rider, vec3 hip, float leg_length, vec3& foot, vec3& foot_velocity);
// A foot behind the plane (unit normal) is put back onto it and moves with
// the rider body across it.
void constrain_foot_to_plane(dBodyID rider, vec3 plane_point, vec3 plane_normal, vec3& foot, vec3& foot_velocity);
