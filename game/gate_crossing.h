// Gate crossing and line learning: each tick a simulated rider's front wheel
// is tested against the gates around its next one; a crossing stores the
// gate's tick, may finish the rider and updates the classification, and at a
// switch point the path a human rode is learned as a racing line, or the
// line an auto-pilot rider followed is credited with a run or a failure.
#pragma once

#include "sim/bike_step.h"

#include <span>

struct bike;
struct racing_line_slot;

// Path samples kept for one segment; a longer recording is dropped.
inline constexpr int max_line_samples = 4096;

void update_rider_progress_and_lines(bike& b);
// Expected pair ticks of a learned line.
int estimate_line_slot_time(const racing_line_slot& slot);
// The slot number (0..44) to replace among one switch point's slots, or -1.
int pick_line_slot_to_evict(std::span<const racing_line_slot, racing_line_slots_per_switch_point> slots);
// The table index of segment k, or -1 when the track has no line table.
int line_table_index(int k);
