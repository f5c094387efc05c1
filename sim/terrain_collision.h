// The terrain collision of one bike for one tick: both wheels' contacts, the
// frame, fork, swingarm and rider shapes on the ground, and whether the
// rider is thrown off. Race set-up also uses it as a touch test, raising a
// bike until nothing touches and then dropping the joints it made.
#pragma once

#include "sim/bike.h"

// Full grip upright; with arcade physics it falls with the frame's lean to
// 62.5 % from a lean of pi/4 on.
float get_crash_grip_factor(const bike& b);

// 1 when a wheel or any of the five shapes touches current_terrain. Makes
// the contact joints and rolling-resistance forces, throws off a rider who
// lands on the ground upside down faster than 5 ft/s, and spoils the lap
// when the forks, swingarm or rider touch.
int check_rider_crash(bike& b);
