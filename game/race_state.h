// The race: the race clock, the 160 rider slots with their bikes and modes,
// the running order, who the camera follows, the per-slot rider identity and
// a few race-wide flags. Race set-up fills them, the race tick advances
// them; the game thread alone touches them.
#pragma once

#include "core/globals.h"

struct bike;

inline constexpr int rider_slot_count = 160;
inline constexpr int no_slot = 160;

enum slot_mode : int {
    mode_local_human = 0,
    mode_history = 1,  // remote, playback or ghost rider, and every empty slot
    mode_auto_pilot = 2,
};

// Line-up codes.
enum lineup_code : int {
    lineup_empty = 0,
    lineup_human = 1,
    lineup_robot = 2,
    lineup_robot_125 = 3,
    lineup_robot_250 = 4,
    lineup_remote = 5,
    lineup_series_robot = 1000,  // + the robot's number
};

// The race clock (current_tick is the simulation's, core/globals.h).
extern int start_signal_ticks;
extern int race_start_tick;
extern int race_duration_ticks;
extern int race_extra_laps;
extern int half_time_leader_lap;
extern int race_lap_count;

extern bike* rider_slots[rider_slot_count];
extern int rider_slot_modes[rider_slot_count];
extern int current_lineup[rider_slot_count];

struct running_order_row {
    int slot;
    int gates_passed;
    int last_gate_tick;
};
extern running_order_row running_order[rider_slot_count];
extern int running_order_count;
extern running_order_row final_running_order[rider_slot_count];
extern int race_finished;

extern int viewed_slot;
extern int local_rider_slot;
extern int online_start_place;
extern int net_socket;  // -1 offline

extern int time_trial_mode;
extern int time_trial_best_ticks, time_trial_last_ticks;
extern int false_start_hold;
extern float false_start_origin[3];
extern int erode_rate;        // per 1024 per tick
extern int start_erode_rate;  // "--erode", installed by each offline reset
extern float off_course_bias, off_course_scale;
extern int track_reload_needed;
extern int practice_mode;

// Rider identity, per slot.
struct rider_identity {
    int online_lineup;
    const char* bike;
    char number[4];
    const char* name;
    const char* riding_gear;
    const char* helmet;
    const char* bike_graphics;
    const char* wheel_graphics;
    unsigned int last_state_tick;
    int ping;
};
extern rider_identity rider_identities[rider_slot_count];

// The start-gate drop of each start place: 1.0 up, falling to 0.
extern float start_gate_drop[160];
extern float start_gate_drop_speed[160];

// Ticks of a span of seconds, by truncation.
inline int ticks_of_seconds(double seconds) { return int(seconds / time_step); }

// Hands the race clock, the gates and the leader to the bike simulation.
void sync_bike_race_view();
