// The bike simulation's share of the run-wide values: the physics handles the
// game flow creates at start-up, the dirt-spray rate, and the racing-line
// records the bike carries for the auto pilot and the respawn search.
#pragma once

#include "track/globals.h"

struct dxWorld;
struct dxJointGroup;
extern dxWorld* ode_world;           // the physics world of every bike (gravity (0, -32, 0))
extern dxJointGroup* contact_group;  // joints that live for one world step
extern int roost_frequency;          // percent of dirt-spray emission

// Learned racing lines: a point of a followed line (x, y, z first) and a
// sample of a line being recorded. The game flow owns their remaining fields.
// The speed (ft/s) is stored negative when neither wheel touched the ground.
struct racing_line_point {
    float position[3];
    float speed = 0;
    float lean = 0;  // radians
};
struct racing_line_sample {
    float position[3];
    float speed = 0;
    float lean = 0;
};
