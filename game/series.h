// Points series: championships of events (motos) on given tracks against a
// fixed field of numbered computer riders. Every event awards moto points
// by finishing place; an event that closes a round ranks the riders by
// their moto points of that round. Series come from ".series" files in the
// data folders; the results so far live in a "_standings" file per series
// in the home folder, rewritten whole after every recorded event.
#pragma once

#include <vector>

// Entries of the per-place and per-rider tables of an event.
inline constexpr int series_table_size = 160;
// Points a series file gives per table; the rest are 0.
inline constexpr int series_file_points = 40;
// After the first event the gate order places at most 40 riders: the roster
// and the player.
inline constexpr int max_series_riders = 39;

struct series_event {
    const char* name;
    int track;  // index into the track list
    int minutes, laps;
    int moto_points[series_table_size];   // by finishing place, 0 first
    int round_points[series_table_size];  // by round rank; a first entry of 0 closes no round
    int positions[series_table_size];     // finishing place of rider j; the player is j = rider count
    int round_ranks[series_table_size];   // rank of rider j in the round this event closes
};

struct points_series {
    const char* name;
    const char* standings_path;  // "@" + the series file's name + "_standings"
    std::vector<series_event> events;
    int completed_events;
    int skill;  // 0 Novice, 1 Amateur, 2 Expert
    int rider_count;
    int rider_numbers[max_series_riders];
};

extern std::vector<points_series> series_table;
extern int selected_series;
// The series whose next event was entered and is still to be recorded, and
// the events done when it was entered; -1 when none.
extern int entered_series;
extern int entered_series_event;

// Start-up: every data file whose name ends in ".series", in the order of
// the data file list, with its standings.
void scan_points_series();
// Reads the series file of data name "@" + file_name; false, after a
// message naming the file and line, when the series is dropped.
bool load_points_series(const char* file_name, points_series& out);
// Reads the standings file: the completed events, then their totals.
void read_series_standings(points_series& series);
// Moto points and round ranks over the completed events.
void update_series_totals(points_series& series);
// Writes the standings file whole (beside it, then renamed into place); 0
// after "Can't write '%s'" when that fails, leaving the old file.
int write_series_standings(const points_series& series);
// Stores the result of the pending entered event, finished or abandoned.
void save_series_event_result();
void free_points_series();

bool closes_round(const series_event& event);

// One row of a standings table.
struct series_standings_row {
    int rider;  // series rider index; the player is the rider count
    int points;
    int tie;    // the latest round rank
};
// heap_sort comparator: more points first, then the smaller tie value, then
// the lower rider index.
int compare_series_standings(const void* a, const void* b);
// The championship after the first `rounds` rounds that are done: one row
// per series rider and the player, sorted.
std::vector<series_standings_row> series_round_standings(const points_series& series, int rounds);

// The line-up (160 codes) of the next event: the first event in roster
// order with the player last, later ones through the gate order from the
// worst finisher of the previous event to the best. 0 when every event is
// done.
int fill_series_lineup(const points_series& series, int* lineup);

// The name of event e of series s; null when there is no such event.
const char* series_event_name(int s, int e);
