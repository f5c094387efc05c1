// The race tick: one fixed step of the whole race.
#pragma once

struct bike;

void run_race_tick();
// heap_sort comparator over bike pointers: fastest frame body first.
int compare_rider_speed(const void* a, const void* b);
// The start-gate drop of every start place for one tick.
void drop_start_gates();
