// The race tick: one fixed step of the whole race.
#pragma once

struct bike;

void run_race_tick();
// heap_sort comparator over bike pointers: fastest frame body first.
int compare_rider_speed(const void* a, const void* b);
// The start-gate drop of every start place for one tick.
void drop_start_gates();

// The viewed rider's suspension telemetry: six rings of 1024 values (fork
// compression, rate and damping, then the shock's), filled while the
// "togglegraph" switch is on; the write index is 1024 until the first fill.
inline constexpr int telemetry_ring_size = 1024;
extern int telemetry_enabled;
extern float telemetry_rings[6][telemetry_ring_size];
extern int telemetry_write_index;
