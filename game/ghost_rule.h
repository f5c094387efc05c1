// The ghost rule: riders whose data is missing or stale, and, once a race is
// under way, riders who have fallen off the pace are ghosts to the local
// player: drawn faded, silent and not collided with.
#pragma once

struct bike;

// 1 when the rider took too long through the stretch ending at sequence
// index g (g >= 1).
int is_rider_off_course(const bike& b, int g);
// Off course at one of its last gates up to its next one.
bool is_rider_off_course_lately(const bike& b);
// The off-course part of the rule between the local rider and another: 1
// when rider is a ghost to local, once the race is old enough.
int is_off_pace_ghost(bike& local, bike& rider);
// 1 when the rider in slot is a ghost for the local player.
int is_rider_ghost(int slot);
