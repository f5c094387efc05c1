// The fork and the rear shock: air spring, coil spring with preload,
// speed-dependent damping and the progressive rear linkage, handed once per
// tick to the fork slider and the swingarm hinge as their motors; and the
// two read-only probes of their state that the telemetry records.
#pragma once

#include "sim/bike.h"

// The shock's compression (ft) at a swingarm travel fraction and its slope
// d value / d fraction.
struct linkage_point {
    float value;
    float slope;
};

struct fork_state {
    float compression;  // fraction of the travel, not clamped
    float rate;         // slider position rate; >= 0 extending
    float damping_ratio;
};

struct shock_state {
    float travel_fraction;  // 0..1
    float rate;             // hinge rate times the linkage slope; >= 0 extending
    float damping_ratio;
};

// x is the swingarm travel fraction, already clamped to 0..1 by the caller.
linkage_point eval_linkage_curve(const bike_info& info, float x);
// The damping force of a rate v (negative compressing) under the four values
// (hs compression, ls compression, hs rebound, ls rebound); 0 at rest.
float suspension_damping(const float (&c)[4], float v);

void apply_fork_force(bike& b);
void apply_shock_force(bike& b);
fork_state get_fork_state(const bike& b);
shock_state get_shock_state(const bike& b);
