// The player's settings for the whole run: the option records that the
// menus will edit, kept here as plain values until the menu records exist.
// read_config fills them at start, write_config saves them at shut-down.
#pragma once

inline constexpr int lineup_gate_count = 40;
inline constexpr int windowed_video_mode = 1;  // "Video Mode" index of "Windowed"

// A choice option: its strings and the chosen index.
struct option_choice {
    const char* const* strings;
    int count;
    int value;
};

// Race, view and sound settings of "@config".
extern int config_xres, config_yres;       // window size of the windowed mode
extern int draw_fps, draw_time, draw_ping, draw_speed;
extern int spy_mode;
extern const char* config_track_name;     // directory of the track to select at start
extern option_choice opt_track;           // the tracks' long names (the start-up track list)
extern option_choice opt_video_mode;       // "Default Fullscreen", "Windowed", then the modes
extern option_choice opt_record_demo;      // "No", "Yes"
extern option_choice opt_skill;            // "Novice", "Amateur", "Expert"
extern option_choice opt_lineup[lineup_gate_count];  // "Gate 1" .. "Gate 40"
extern double opt_minutes;                 // 0..60
extern double opt_laps;                    // 0..50
extern option_choice opt_rigid_camera;     // "No", "Yes"
extern double opt_fov;                     // "Field Of View", 10..170
extern double opt_third_person_height;     // 0..20
extern double opt_third_person_distance;   // 5..40
extern double opt_volume;                  // 0..10
extern double opt_competitor_volume;       // 0..10
extern int active_video_mode;              // the video mode the window was opened in

// The rider and the bike setup.
extern const char* opt_bike;  // the chosen bike's name
extern char opt_name[64];
extern char opt_number[4];
extern double opt_stability;  // 0..100

struct bike_setup_values {
    // Stability values (angles in degrees).
    double leveling, roll_damping, roll_limit_angle, roll_limit_factor;
    double steering_damping, steering_strength, direct_steering, max_steering_force;
    double slow_damping_speed, slow_damping_factor;
    double landing_damping_falloff, landing_damping_factor;
    double full_lock_speed, restricted_lock_speed, restricted_lock_angle;
    // Tuning.
    double auto_clutch_rpm, front_brake_torque, rear_brake_torque, max_dab_speed_mph;
    // Suspension and gearing, 0..100 unless noted.
    double fork_hs_compression, fork_ls_compression, fork_hs_rebound, fork_ls_rebound;
    double fork_spring_rate, fork_preload, fork_oil_level;
    double shock_hs_compression, shock_ls_compression, shock_hs_rebound, shock_ls_rebound;
    double shock_spring_rate, shock_preload;
    double countershaft_sprocket, rear_sprocket;  // -2..2
    double rider_vertical_spring, rider_vertical_damping, rider_forward_spring, rider_forward_damping;
    double rider_mass_distribution;  // 0.33..0.5
    // Riding aids: choice indices.
    int arcade_physics, front_brake, rear_brake, stop_wheelies, automatic_shifting;
    int dab_when_stopped, sticky_sit_dab, realign_after_fall, reversed_steering;
};
extern bike_setup_values bike_setup;

// The fifteen stability values of a Stability setting (0..100, used as its
// integer part); returns the table column below it, 0..4.
int apply_stability_level(int stability);

// The index of the string in the choice, or -1.
int find_choice(const option_choice& choice, const char* text);
const char* choice_text(const option_choice& choice);
