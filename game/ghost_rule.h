// The ghost rule: riders drawn faded, silent and not collided with. Least
// form until the race rules land: an empty slot is a ghost, nobody else,
// and nobody is ever off course.
#pragma once

struct bike;

int is_rider_ghost(int slot);
int is_rider_off_course(const bike& b, int gate);
