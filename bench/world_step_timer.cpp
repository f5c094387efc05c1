// The dWorldStep wrapper of the benchmarks and the outside/step counter.
#include "bench/world_step_timer.h"

#include <ode/ode.h>

#include <chrono>

namespace {
// Running total, never reset, so an interval is the difference of two readings.
double inside = 0;
}

// The linker binds this name to the library's own dWorldStep; the plain name would call the
// wrapper again.
extern "C" int __real_dWorldStep(dWorldID world, dReal step_size);

extern "C" int __wrap_dWorldStep(dWorldID world, dReal step_size) {
    const auto start = std::chrono::steady_clock::now();
    const int result = __real_dWorldStep(world, step_size);
    inside += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return result;
}

double world_step_seconds() { return inside; }

void report_outside_over_step(benchmark::State& state, double loop_seconds, double step_seconds_before) {
    const double step = world_step_seconds() - step_seconds_before;
    // A 3 s loop with 2 s of stepping gives 0.5; with no step time the counter is left out.
    if (step > 0) state.counters["outside/step"] = (loop_seconds - step) / step;
}
