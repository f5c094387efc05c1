// Globals of the game flow. What the lower subsystems read is declared in
// their own layers and gathered here for the game flow, which sets it.
#pragma once

#include "core/globals.h"
#include "sim/globals.h"
#include "track/globals.h"
