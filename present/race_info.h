// The race information over every view: the results table once the leader
// has finished, with the track-cutting penalties, and a column of single
// lines (frame rate, race time, ping, speed, render statistics, the
// dabbing notice, the recent messages) in the top-left part of the window.
#pragma once

struct bike;
struct running_order_row;

// Shader changes, texture changes, billboards, model polygons, decals,
// ground polygons: the largest seen while the statistics are shown.
extern int render_stat_maxima[6];

void draw_race_info(int slot);
// The race length text; returns its length.
int format_race_length(char* out, int size);

// Ticks between row i of the rows and its neighbour (the row above, or row
// 1 for the leader), neighbour minus row; 0 unless both have a tick above 0.
int running_order_gap_ticks(const running_order_row* rows, int count, int i);
// The best lap: the shortest non-zero of laps 2 .. laps completed, the
// earlier on a tie; 0 with one lap or less.
int best_lap_index(const bike& b);
