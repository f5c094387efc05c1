// The per-bike physics step: once per tick, after the world step, it reads
// what the step left and sets up the rider springs, suspension, steering,
// drive, brakes, assists and one-step joints that the next world step
// integrates. Also what the step reads of the race, which the game flow
// keeps current, and the guard that takes a bike whose state is no longer
// finite out of the physics.
#pragma once

#include "sim/bike.h"
#include "sim/rider_coupling.h"

#include <span>

// One learned racing line as the respawn search reads it.
struct racing_line {
    const racing_line_point* points;  // x, y, z first
    int point_count;                  // 0 = empty slot
    int best_ticks;                   // best time to the next gate; smaller is better
};

inline constexpr int racing_line_slots_per_switch_point = 45;

// The race and track state the bike simulation reads; the game flow fills
// it when a track loads and keeps it current while racing. Empty by
// default: no gates and no lines, the race started at tick 0.
struct bike_race_view {
    int race_start_tick = 0;
    int race_lap_count = 0;
    std::span<const vec3> gate_points;         // each timing gate's point
    // First lap, then the lap that repeats; an entry of 100000 or more is a
    // gate index + 100000 that is not a switch point.
    std::span<const int> race_gate_sequence;
    int first_lap_gate_count = 0, lap_gate_count = 0;
    int first_lap_switch_point_count = 0, lap_switch_point_count = 0;
    std::span<const racing_line> racing_line_slots;  // 45 per switch point
    const bike* leader = nullptr;  // row 0 of the running order
    int leader_gates_passed = 0;
};

extern bike_race_view race_view;

// One tick of the bike.
void step_bike(bike& b);
// step_bike in two parts, for bikes stepped side by side: the first steps
// the bike as far as it can while touching nothing but the bike itself and
// the ground, holding back the joints of the rider's seat springs; the
// second, called in slot order, makes those joints or does the rest, which
// may make other joints, reset the bike or read the race. The first leaves
// all to the second for a faded bike or one whose state is not finite, and
// the rest after the per-tick bookkeeping when the rider is off, thrown or
// steering arcade style, or the bike rides slower than 5 ft/s.
struct bike_step_part {
    enum { nothing, bookkeeping, all_but_springs } done = nothing;
    rider_springs springs;
};
void step_bike_alone(bike& b, bike_step_part& part);
void finish_bike_step(bike& b, const bike_step_part& part);
// Cancels on the frame the residue the joints' last forces leave once their
// bodies have moved.
void apply_joint_reactions(bike& b);
// 1 when every body's position, orientation and velocities are finite.
int bike_state_is_finite(const bike& b);
// Takes a bike whose state went bad out of harm's way: back to its rest
// pose, standing where it was last known to be, with its race progress,
// auto pilot and fade kept.
void reset_broken_bike(bike& b);
// Before the world step: resets each active bike whose bodies hold a value
// that is not finite (in their positions, orientations, velocities or the
// forces and torques gathered for the step), letting go of the contacts and
// motors made for it this tick. The step would spread such a value to every
// body it touches, or end the program in the physics library's checks.
void reset_broken_bikes_before_step(std::span<bike* const> bikes);
