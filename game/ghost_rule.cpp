// The ghost rule, least form.
#include "game/ghost_rule.h"

#include "game/race_state.h"

int is_rider_ghost(int slot) { return slot < 0 || slot >= rider_slot_count || !rider_slots[slot]; }

int is_rider_off_course(const bike&, int) { return 0; }
