// The engine and drivetrain: a flywheel driven by its closed- and
// full-throttle torque curves, coupled to the rear wheel through the gearbox
// and a wind-up spring-damper that the clutch limits; automatic shifting;
// both wheel brakes with their antilock and stoppie assists.
#pragma once

#include "sim/bike.h"

inline constexpr double rad_per_s_to_rpm = 9.549296585513721;  // 60 / 2 pi

float get_engine_rpm(const bike& b);
// At the current speed and throttle, after the wheelie cut.
float get_engine_torque(const bike& b);
// The overall ratio of the current gear: primary x gear x final drive.
float get_gear_ratio(const bike& b);
// One tick of gearbox, clutch, drive torque, engine speed and brakes.
void step_drivetrain(bike& b);
