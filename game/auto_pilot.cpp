// The auto pilot, least form: a personality is remembered by name only and
// the driver leaves the controls at rest.
#include "game/auto_pilot.h"

#include "sim/bike.h"

void set_auto_pilot_personality(bike& b, const char*) { b.autopilot_personality = 1; }

void drive_auto_pilot(bike&) {}
