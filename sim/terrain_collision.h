// The terrain collision of one bike for one tick: both wheels' contacts, the
// frame, fork, swingarm and rider shapes on the ground, and whether the
// rider is thrown off. Race set-up also uses it as a touch test, raising a
// bike until nothing touches and then dropping the joints it made.
#pragma once

#include "sim/bike.h"
#include "sim/body_contacts.h"

#include <span>
#include <vector>

// Full grip upright; with arcade physics it falls with the frame's lean to
// 62.5 % from a lean of pi/4 on.
float get_crash_grip_factor(const bike& b);

// 1 when a wheel or any of the five shapes touches current_terrain. Makes
// the contact joints and rolling-resistance forces, throws off a rider who
// lands on the ground upside down faster than 5 ft/s, and spoils the lap
// when the forks, swingarm or rider touch.
int check_rider_crash(bike& b);

// check_rider_crash in two halves. What the searches found for one bike,
// before any of it is made into joints and forces.
struct bike_terrain_contacts {
    terrain_hit front, rear;
    // Frame, fork upper, fork lower, swingarm, rider: whether the shape was
    // posed, and the hit of each of its spheres.
    int shape_posed[5] = {};
    std::vector<terrain_hit> shape_hits[5];
};

// The searches alone: reads the bike's bodies and writes only its own
// shapes' working spheres, so distinct bikes may be searched side by side.
void find_bike_terrain_contacts(bike& b, bike_terrain_contacts& found);

// The searches of every bike of the list on the worker pool, into found[i]
// for bikes[i] (grown to fit; the records are reused tick after tick).
void find_terrain_contacts_of(std::span<bike* const> bikes, std::vector<bike_terrain_contacts>& found);

// The rest of check_rider_crash with the searches' results: the joints and
// forces made in the order check_rider_crash makes them. On the thread that
// owns the physics world.
int apply_bike_terrain_contacts(bike& b, const bike_terrain_contacts& found);
