// The one shared pseudo-random generator (MT19937): everything that must
// replay identically from a race's seed draws from it, on the game thread.
#pragma once

#include <cstdint>

// Restarts the sequence; before the first seeding every draw is 0.
void seed_random(uint32_t seed);
uint32_t get_random_u32();
