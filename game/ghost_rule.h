// The ghost rule: riders drawn faded, silent and not collided with. Least
// form until the race rules land: an empty slot is a ghost, nobody else.
#pragma once

int is_rider_ghost(int slot);
