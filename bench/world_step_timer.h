// Time spent inside the physics library's world step, measured by wrapping
// dWorldStep at link time (-Wl,--wrap=dWorldStep), so a benchmark can
// report a tick's own work beside the step's.
#pragma once

#include <benchmark/benchmark.h>

// Seconds inside dWorldStep since the program started.
double world_step_seconds();

// Reports "outside/step": the wall time of the timed loop outside the world
// step over the time inside it, given the loop's wall seconds and the step
// seconds when the loop began.
void report_outside_over_step(benchmark::State& state, double loop_seconds, double step_seconds_before);
