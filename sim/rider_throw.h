// Throwing the rider off the bike: the one ejection action that the crash
// test, the object collisions and the ejection test share.
#pragma once

#include "sim/bike.h"

// Extra off-bike ticks by crash count (0..15), set from race server
// messages; all 0 at start.
extern int crash_delays[16];

// Detaches the rider, sends the feet flying with the rider body and starts
// the off-bike countdown (the crash delay plus 512 ticks); counts the crash.
void throw_rider_off(bike& b);
