// Race set-up: reset_race builds a race from a line-up (track load, riders
// from the line-up and the robot roster, start places, bikes settled on the
// ground, the clock and the classification), and free_race_bikes releases
// the race at shut-down.
#pragma once

// lineup: 160 line-up codes, null for a time trial; duration in ticks (0:
// laps only); laps: the laps run after the time; skill 0..2. Returns 0 when
// the track does not load (the race then has no bikes).
int reset_race(const int* lineup, int play_demo, int record_demo, int duration_ticks, int laps, int skill);
void free_race_bikes();
// Bike names that have since become one model year: the current name.
const char* current_bike_name(const char* name);

// Where slot s of an offline grid starts: start place s mod P, row s div P
// behind it; without start places a line across the middle of the terrain.
struct grid_place {
    float x, z, heading;
};
grid_place offline_grid_place(int slot, int start_places, const float (*positions)[3], const float* headings,
                              float terrain_size);

// The robot roster.
struct robot_rider {
    const char* number;
    const char* personality;
    const char* bike;
    const char* riding_gear;  // "-" in the roster: null
    const char* helmet;
    const char* bike_graphics;
    const char* wheel_graphics;
};
inline constexpr int robot_count = 80;
extern const robot_rider robot_riders[robot_count];
