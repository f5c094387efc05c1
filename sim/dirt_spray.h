// Dirt spray from the wheels: the simulation decides when and how much, the
// presentation's particles (installed by the game flow) throw it.
#pragma once

struct wheel_contact;

// Spawns count dirt particles at the wheel's contact point from the roost
// settings of the tile under it, spread over spread_angle radians. With
// locally_simulated 0 the wheel's ground contact is searched first (its
// point, normal and depth are rewritten); nothing sprays without depth.
// Does nothing until an emitter is installed.
void emit_roost(wheel_contact& contact, int locally_simulated, int count, float spread_angle);

using roost_emitter = void (*)(wheel_contact& contact, int locally_simulated, int count, float spread_angle);
// Installs the particle emitter (null removes it).
void set_roost_emitter(roost_emitter emitter);
