// The local rider's controls and bike setup, handed to the bike.
#pragma once

struct bike;

// One tick's nine control values through the bike's control setters, with
// reversed steering, sticky sit/dab, the clutch's engagement rate and gear
// shifts.
void apply_rider_controls(bike& b, const float* controls);
// The rider-setup options through the bike's setup setters, in simulation
// units; refused while the bike moves faster than 0.125 ft/s.
void apply_bike_setup(bike& b);

extern int dab_active;  // the toggled sit/dab of "Sticky Sit/Dab"
