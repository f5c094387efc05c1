// The race classification: the running order after every gate, the lap count
// of a timed race, the end of the race with its track-cutting penalties,
// "@results.txt" and the hand-over to the points series.
#pragma once

void update_race_classification();
// heap_sort comparator over running_order_row: more gates first, then the
// earlier last gate tick, then the lower slot.
int compare_running_order(const void* a, const void* b);
// Ticks the field needs from sequence index from to sequence index to;
// 60 s when nobody has a clean sample.
int get_expected_section_ticks(int from, int to);
// The best lap (2 or later; 0 when fewer than two laps are done).
struct bike;
int get_rider_best_lap(const bike& b);
// Ticks of track-cutting penalty over the first `gates` gates.
int get_rider_cutting_penalty(const bike& b, int gates);
