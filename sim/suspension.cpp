// Suspension forces of the fork and the rear shock.
#include "sim/suspension.h"

linkage_point eval_linkage_curve(const bike_info&, float) { return {0.0f, 0.0f}; }
float suspension_damping(const float (&)[4], float) { return 0.0f; }
void apply_fork_force(bike&) {}
void apply_shock_force(bike&) {}
fork_state get_fork_state(const bike&) { return {}; }
shock_state get_shock_state(const bike&) { return {}; }
