// The player's settings with their defaults, and the stability level that
// sets the fifteen stability values from one number.
#include "game/options.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

const char* const no_yes[] = {"No", "Yes"};
const char* const skills[] = {"Novice", "Amateur", "Expert"};
const char* const lineup_codes[] = {"Empty", "Human", "Robot", "Robot (2 stroke)", "Robot (4 stroke)"};
// Filled by the video-mode list at start-up; these two always lead it.
const char* const default_video_modes[] = {"Default Fullscreen", "Windowed"};

constexpr option_choice choice_of(const char* const* strings, int count, int value) { return {strings, count, value}; }

}  // namespace

int config_xres = 640, config_yres = 480;
int draw_fps = 0, draw_time = 0, draw_ping = 1, draw_speed = 0;
int spy_mode = 0;
const char* config_track_name = "hollowmere";
option_choice opt_track = {nullptr, 0, 0};
option_choice opt_video_mode = choice_of(default_video_modes, 2, 0);
option_choice opt_record_demo = choice_of(no_yes, 2, 0);
option_choice opt_skill = choice_of(skills, 3, 0);
option_choice opt_lineup[lineup_gate_count] = {};
double opt_minutes = 0;
double opt_laps = 5;
option_choice opt_rigid_camera = choice_of(no_yes, 2, 0);
double opt_fov = 110;
double opt_third_person_height = 5;
double opt_third_person_distance = 10;
double opt_volume = 10;
double opt_competitor_volume = 8;
int active_video_mode = 0;

const char* opt_bike = "vr250f(2017)";
char opt_name[64] = "Player";
char opt_number[4] = "999";
double opt_stability = 100;

bike_setup_values bike_setup = {
    20, 60, 45, 10, 45, 75, 1, 400, 40, 2, 0.25, 2, 10, 50, 7.5,
    5000, 500, 250, 60,
    50, 50, 50, 50, 50, 50, 50,
    75, 50, 75, 50, 50, 50,
    0, 0,
    50, 50, 50, 50,
    0.33,
    1, 1, 0, 1, 1, 1, 0, 1, 1,
};

namespace {

// Gate 20 the human, gates 18, 19, 21, 22 and 23 robots.
struct lineup_defaults {
    lineup_defaults() {
        for (int g = 0; g < lineup_gate_count; ++g) opt_lineup[g] = choice_of(lineup_codes, 5, 0);
        opt_lineup[19].value = 1;
        for (int g : {17, 18, 20, 21, 22}) opt_lineup[g].value = 2;
    }
} const set_lineup_defaults;

// Columns for Stability 0, 20, 40, 60, 80 and 100, in the order of the
// values in bike_setup_values.
constexpr double stability_table[15][6] = {
    {20, 20, 20, 20, 20, 20},         {40, 50, 60, 70, 75, 80},
    {90, 45, 45, 45, 45, 45},         {0, 5, 10, 32, 32, 32},
    {45, 45, 45, 45, 50, 60},         {75, 75, 75, 75, 75, 75},
    {1, 1, 1, 1, 1, 0.125},           {400, 400, 400, 400, 400, 400},
    {40, 40, 40, 40, 40, 40},         {1, 1, 1.5, 2, 2, 2},
    {0, 0.125, 0.25, 0.25, 0.25, 0.25}, {1, 1.5, 2, 2, 2, 2},
    {10, 10, 10, 10, 10, 10},         {50, 50, 50, 50, 50, 50},
    {45, 15, 10, 5, 2.5, 1},
};

}  // namespace

int apply_stability_level(int stability) {
    float x = std::clamp(float(stability) * 5 * 0.01f, 0.0f, 5.0f);
    int level = std::clamp(int(std::floor(x)), 0, 4);
    float f = x - float(level);
    double* values[15] = {
        &bike_setup.leveling,           &bike_setup.roll_damping,           &bike_setup.roll_limit_angle,
        &bike_setup.roll_limit_factor,  &bike_setup.steering_damping,       &bike_setup.steering_strength,
        &bike_setup.direct_steering,    &bike_setup.max_steering_force,     &bike_setup.slow_damping_speed,
        &bike_setup.slow_damping_factor, &bike_setup.landing_damping_falloff, &bike_setup.landing_damping_factor,
        &bike_setup.full_lock_speed,    &bike_setup.restricted_lock_speed,  &bike_setup.restricted_lock_angle,
    };
    for (int i = 0; i < 15; ++i) {
        const double* row = stability_table[i];
        *values[i] = row[level] + (row[level + 1] - row[level]) * f;
    }
    return level;
}

int find_choice(const option_choice& choice, const char* text) {
    for (int i = 0; i < choice.count; ++i)
        if (std::strcmp(choice.strings[i], text) == 0) return i;
    return -1;
}

const char* choice_text(const option_choice& choice) {
    return choice.value >= 0 && choice.value < choice.count ? choice.strings[choice.value] : "";
}
