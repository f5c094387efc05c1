// The ghost rule, least form: the off-course test never holds.
#include "game/ghost_rule.h"

int is_rider_off_course(const bike&, int) { return 0; }
