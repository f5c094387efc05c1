// Dirt-spray and debris particles; the simulation reaches them through
// sim/dirt_spray.h. Least form: no particles yet.
#pragma once

#include "sim/dirt_spray.h"

// Moves the flying particles by one tick.
void step_debris();
// Empties the pool.
void clear_debris();
