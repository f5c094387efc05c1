// Dirt-spray and debris particles thrown up by the wheels.
#pragma once

struct wheel_contact;

// Spawns count dirt particles at the wheel's contact point from the roost
// settings of the tile under it, spread over spread_angle radians. With
// locally_simulated 0 the wheel's ground contact is searched first (its
// point, normal and depth are rewritten); nothing sprays without depth.
void emit_roost(wheel_contact& contact, int locally_simulated, int count, float spread_angle);
