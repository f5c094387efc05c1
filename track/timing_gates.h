// Timing gates: the track's "timing_gates" file with its start places (each
// with a start-gate statue), the gates, and the order in which a race passes
// them on the first lap and on every lap after it, with the switch points
// between which the computer riders learn their lines.
#pragma once

struct racing_line_point;

inline constexpr int max_start_positions = 160;
inline constexpr int max_timing_gates = 256;
inline constexpr int max_gate_sequence = 256;  // entries of each lap part
inline constexpr int plain_gate_offset = 100000;  // an entry this far up is no switch point

struct timing_gate {
    float point[3];
    float direction[3];  // the crossing test uses x and z
    float radius;
    int rider_heading_here;  // the scene's, rewritten every frame
};

// One learned racing line of one switch point; the game flow fills it.
struct racing_line_slot {
    racing_line_point* points;  // owned, null when empty
    int point_count;
    int segment_ticks;
    int pair_ticks;
    int best_segment_ticks;
    int best_pair_ticks;
    int runs;
    int failures;
    int total_segment_ticks;
    int total_pair_ticks;
    int last_picked_tick;
    int line_id;  // 0 only in an empty slot
};

extern timing_gate* timing_gates;
extern int timing_gate_count;
// First-lap entries, then the lap that repeats; an entry is a gate index,
// or a gate index + plain_gate_offset for a gate that is not a switch point.
extern int* race_gate_sequence;
extern int first_lap_gate_count;
extern int lap_gate_count;
extern int first_lap_switch_point_count;
extern int lap_switch_point_count;
// 45 per switch point of both parts; cleared when the gates are read.
extern racing_line_slot* racing_line_slots;
// 3 per switch point: one block per skill level, the auto pilot's.
extern int* best_line_chains;
// Serial of the learned lines; reset by each successful read.
extern int racing_line_id_counter;

extern float start_positions[max_start_positions][3];
extern float start_angles[max_start_positions];  // radians in [-pi, pi]
extern int start_gate_statues[max_start_positions];
extern int start_position_count;

// Reads the file at path (a track file); without a usable gate section and
// both lap lists the track has no gates. Start places stay either way.
void read_timing_gates(const char* path);
// Writes the current track's "timing_gates"; 1, or 0 when it cannot be opened.
int write_timing_gates();
// The empty slot: no points, no id, no runs, and times of 1000000 that
// make it slower than any recording. The points are not freed.
void clear_racing_line_slot(racing_line_slot& slot);
// Frees the gates, the sequence and the line tables; counts back to 0.
void free_timing_gates();

// An angle moved into [-pi, pi] in single precision.
float wrap_start_angle(float a);
