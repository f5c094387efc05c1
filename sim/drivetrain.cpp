// Engine, clutch, gearbox and brakes.
#include "sim/drivetrain.h"

float get_engine_rpm(const bike& b) { return float(b.engine_speed * rad_per_s_to_rpm); }
float get_engine_torque(const bike&) { return 0.0f; }
float get_gear_ratio(const bike&) { return 1.0f; }
void step_drivetrain(bike&) {}
