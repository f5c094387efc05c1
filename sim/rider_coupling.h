// The rider on the bike: the two soft one-sided springs that hold the rider
// body near the seat each tick, the soft distance limits, the test that
// throws the rider off, and the off-bike countdown that brings him back.
#pragma once

#include "sim/bike.h"

// A soft contact joint for one world step in contact_group between a (first
// body, the one the normal pushes) and b (null for the world): spring k and
// damper c become the joint's soft ERP and CFM.
void add_soft_contact(dBodyID a, dBodyID b, const vec3& position, const vec3& normal, float depth, double k, double c);

// Keeps the body-local points at most max_distance apart for the next world
// step; nothing while they are within it.
void add_distance_limit(dBodyID a, const float (&point_a)[3], dBodyID b, const float (&point_b)[3], float max_distance);

// This tick's fore-aft and vertical rider springs and the rider joint's
// suspension; every simulated tick, on or off the bike.
void couple_rider_to_bike(bike& b);
// couple_rider_to_bike in two parts, for bikes stepped side by side whose
// joints are made later in a fixed order: the rider joint's suspension and
// the springs found, then the springs' joints made.
struct rider_spring {
    vec3 at, normal;  // on the rider body; the normal pushes the rider
    float depth;
    double k, c;
};
struct rider_springs {
    rider_spring springs[2];
    int count = 0;
};
void find_rider_springs(bike& b, rider_springs& out);
void add_rider_springs(const bike& b, const rider_springs& springs);
// Throws the rider off when his speed relative to the bike, or his
// acceleration, is beyond what he can hold (less just after a long jump).
void check_rider_ejection(bike& b);
// True when the rider rides on the bike with no arcade steering and
// check_rider_ejection would leave him there this tick.
bool rider_stays_on(const bike& b);
// One tick off the bike; only while off_bike_ticks > 0.
void recover_rider(bike& b);
