// Wheel contacts against the terrain: the searches that meet a wheel (a
// torus) with the ground triangles around it, and the one contact joint and
// rolling-resistance force per wheel per tick that come of the deepest hit.
#pragma once

#include "sim/bike.h"

struct terrain;

// Deepest contact of the wheel with any terrain triangle near it; the first
// of equal depths wins. 1 with point, normal (unit, into the wheel) and depth
// when a positive depth was found, otherwise 0 and the outputs untouched.
int find_wheel_terrain_contact_b(const terrain& ground, const wheel_contact& wheel, vec3& point, vec3& normal,
                                 float& depth);

// The first triangle found touching, searched from the wheel's centre
// outward; the quick search of the dirt spray, which passes the record's own
// point, normal and depth as outputs. Outputs as above.
int find_wheel_terrain_contact(const terrain& ground, const wheel_contact& wheel, vec3& point, vec3& normal,
                               float& depth);

// The tile type under a ground point.
int get_wheel_tile_type(const terrain& ground, vec3 point);

// The contact joint's parameters for the record's current contact block:
// friction from the tile type times grip_factor, softness from the depth,
// first friction direction across the wheel's path.
dContact make_wheel_contact(const terrain& ground, const wheel_contact& wheel, float grip_factor);

// The rolling-resistance force on the wheel's centre of mass for the
// record's current contact block.
vec3 get_rolling_resistance(const terrain& ground, const wheel_contact& wheel);

// One wheel's contact of this tick: 1 with the contact joint made in
// contact_group, the rolling resistance added and the record filled; 0 when
// airborne, with only depth set (to 0).
int update_wheel_contact(const terrain& ground, wheel_contact& wheel, float grip_factor);
