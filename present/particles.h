// Dirt-spray and debris particles; the simulation reaches them through
// sim/dirt_spray.h.
#pragma once

#include "sim/dirt_spray.h"
