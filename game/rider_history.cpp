// The state history, least form: no states are kept.
#include "game/rider_history.h"

void apply_rider_history_at_tick(int, int) {}
void clear_rider_histories() {}
int get_rider_history_pair(int, int, int&, int&) { return 0; }
void add_state_to_history(int, const packed_bike_state&, int) {}
