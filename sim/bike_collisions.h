// Bike against bike and bike against a static track object: the parts that
// touch, joints or spring forces between them, the rider thrown off by a
// hard hit, and the blame for a collision kept in each bike's
// contact_timer.
#pragma once

#include "sim/body_contacts.h"

#include <span>
#include <utility>
#include <vector>

// Part masks: bit i for body i.
inline constexpr int frame_part = 1 << frame_body;
inline constexpr int front_wheel_part = 1 << front_wheel_body;
inline constexpr int rear_wheel_part = 1 << rear_wheel_body;
inline constexpr int fork_upper_part = 1 << fork_upper_body;
inline constexpr int fork_lower_part = 1 << fork_lower_body;
inline constexpr int swingarm_part = 1 << swingarm_body;
inline constexpr int rider_part = 1 << rider_body;
inline constexpr int front_end_parts = front_wheel_part | fork_lower_part;

// One part of a bike: its shape (may be none) and body.
struct bike_part {
    collision_shape* shape;
    int body;
};

// The wheels, frame, fork upper, fork lower, swingarm and rider, in the
// order parts are tested.
void list_parts(const bike& b, bike_part (&parts)[7]);

// Called for each bike before its collision tests; does nothing, returns 0.
int begin_bike_collisions(bike& b);

// 1 while the bike is simulated (fade above 0.25).
int is_bike_active(const bike& b);

// The posed shape (on its body, or none) against every part of the bike
// with the given response; a non-zero guard makes the bike's front wheel,
// fork upper and fork lower detect only. The mask of the parts touched.
int test_bike_parts(bike& b, collision_shape& shape, dBodyID body, const shape_pose& pose, int response, int guard);

// A bike against one object (no body for a static one), with contact
// joints; a rider on the bike whom the object meets faster than 20 ft/s is
// thrown off. The mask of the bike's parts touched.
int collide_bike_with_object(bike& b, collision_shape& shape, dBodyID body, const shape_pose& pose);

// Every part of A against B: contact joints for the first bike contact of
// the tick, spring forces after it. A non-zero guard (online, B remote)
// makes B's front wheel and forks detect only against A's rear wheel,
// frame, swingarm and rider. The bike that hit is blamed. The mask of B's
// parts touched.
int collide_bikes(bike& a, bike& b, int guard);

// The same with each bike's reach given (get_bike_reach, unchanged since).
int collide_bikes(bike& a, float reach_a, bike& b, float reach_b, int guard);

// collide_bikes in two halves, so that the near pairs of a tick can be
// searched side by side and answered one after another in their order.
struct bike_pair_contacts {
    contact_list found;
    int mask_a = 0, mask_b = 0;  // the parts of each bike touched
};

// The search: reads the bikes only (with already_posed, every part shape of
// both posed at its body) and writes only the record.
void find_bike_pair_contacts(bike& a, float reach_a, bike& b, float reach_b, int guard, int posing,
                             bike_pair_contacts& out);

// The answer, as collide_bikes gives it when the pair comes: joints for the
// first bike contact of either bike in the tick, springs after it, the
// blame, and the marks of the contact. The mask of B's parts touched.
int apply_bike_pair_contacts(bike& a, bike& b, const bike_pair_contacts& found);

// Poses every part shape of the bike at its body, for already_posed
// searches (which pose a shape at nothing else within a tick).
void pose_bike_shapes(bike& b);

// How far from the frame's centre any part of the bike reaches: its shapes
// and its tyres, with a little room for rounding.
float get_bike_reach(const bike& b);

// Index pairs (i < j) of the list, each once and ascending as the full pair
// loop visits them: every pair that collide_bikes would not find apart is
// among them, and pairs whose frames lie as far apart along x as their two
// reaches are left out. reaches[i] is list[i]'s reach.
void find_near_bike_pairs(std::span<bike* const> list, std::span<const float> reaches,
                          std::vector<std::pair<int, int>>& pairs);

// collide_bikes(list[i], list[j], 0) for every pair i < j in that order, the
// list fastest first: each reach found once, only the pairs that are not
// apart tested, their searches on the worker pool.
void collide_bike_list(std::span<bike* const> list);
