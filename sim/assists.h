// What a rider does with his feet at low speed: the dab-when-stopped assist
// that sits him down, brakes and holds a stopped bike, the back-up walk,
// the foot-down push that stands a leaning bike up, the realign that turns
// a fallen, stopped bike back toward the racing line, and the search for
// the point on the line ahead that the realign aims at.
#pragma once

#include "sim/bike.h"

// speed2: the frame's squared speed this tick. Overrides sit_dab and the
// brakes for this tick only (the step saves and restores them).
void apply_low_speed_assists(bike& b, float speed2);
// The foot-down push and the realign after a fall.
void step_righting(bike& b);
// The point on the bike's racing line (or of its next gate) from `ahead`
// switch points beyond its own; the bike's own position when the track has
// no gates.
void find_respawn_point(const bike& b, float (&out)[3], int ahead);
// Switch points (sequence entries below 100000) among the first n entries
// of the race gate sequence, the lap part repeated as often as n reaches.
int count_real_gates(int n);

// A one-axis angular motor for one world step between the body and the
// static world, about a world axis.
void add_world_angular_motor(dBodyID body, const float (&axis)[3], float velocity, float max_force);
