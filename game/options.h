// The player's settings for the whole run, as the menu records the setup
// screens edit: read_config fills them at start, the menus change them in
// place, write_config saves them at shut-down. The race settings are the
// new race screen's records (present/menus.h).
#pragma once

#include "present/menus.h"

struct file_stream;

inline constexpr int windowed_video_mode = 1;  // "Video Mode" index of "Windowed"

// Window, HUD and view settings of "@config".
extern int config_xres, config_yres;       // window size of the windowed mode
extern int draw_fps, draw_time, draw_ping, draw_speed;
extern int spy_mode;
extern const char* config_track_name;     // directory of the track to select at start
extern int active_video_mode;              // the video mode the window was opened in
extern int demo_backups;                   // numbered demo backups kept

// The graphics and sound screen.
extern menu_choice opt_video_mode;         // "Default Fullscreen", "Windowed", then the modes
extern menu_choice opt_hide_rider;
extern menu_choice opt_rigid_camera;
extern menu_slider opt_fov;
extern menu_slider opt_first_person_height;
extern menu_slider opt_first_person_angle;
extern menu_slider opt_third_person_height;
extern menu_slider opt_third_person_distance;
extern menu_slider opt_volume;
extern menu_slider opt_comp_volume;

// The twelve graphics settings of the advanced screen, in its order.
extern menu_slider opt_ground_detail;
extern menu_slider opt_ground_texture_levels;
extern menu_choice opt_ground_texture_resolution;
extern menu_choice opt_ground_mipmaps;
extern menu_choice opt_texture_compress;
extern menu_choice opt_render_method;      // "Terrain Rendering Method"
extern menu_choice opt_use_shader;
extern menu_slider opt_model_detail;
extern menu_slider opt_model_texture_detail;
extern menu_slider opt_roost_density;
extern menu_choice opt_lens_flares;
extern menu_choice opt_reflections;
// "Use Framebuffer Objects": only old files name it.
extern menu_choice opt_use_fbo;

// Settings of the playback, time trial and multiplayer screens.
extern menu_choice opt_playback_mode;      // "Playback Only", "Race Against"
extern menu_choice opt_time_trial_abort;   // "Backing Up Aborts Attempt"
inline constexpr int server_history_size = 16;
inline constexpr int server_name_bytes = 128;
extern menu_text_field opt_server_name;    // "Server", 127 characters
extern char server_name_history[server_history_size][server_name_bytes];  // newest first
extern int server_history_cursor;          // -1: the field holds the player's own text
// A server name typed or given: unless empty or already the newest entry it
// becomes entry 0 and the older ones move down (the oldest is lost).
void remember_server_name(const char* name);

// The rider and the bike setup.
inline constexpr int bike_model_count = 68;
extern menu_choice opt_bike;               // the bike models, in the table's order
extern menu_text_field opt_name;           // 63 characters, insert mode
extern menu_text_field opt_number;         // 3 characters, overwrite mode
extern menu_choice opt_gear[2];            // 0 "Riding Gear", 1 "Helmet"
extern menu_choice opt_bike_graphics;
extern menu_choice opt_wheel_graphics;
extern menu_slider opt_stability;          // 0..100, the summary of the fifteen below

enum stability_index : int {
    stab_leveling, stab_roll_damping, stab_roll_limit_angle, stab_roll_limit_factor, stab_steering_damping,
    stab_steering_strength, stab_max_steering_force, stab_direct_steering, stab_slow_damping_speed,
    stab_slow_damping_factor, stab_landing_damping_falloff, stab_landing_damping_factor, stab_full_lock_speed,
    stab_restricted_lock_speed, stab_restricted_lock_angle, stability_option_count,
};
extern menu_slider stability_options[stability_option_count];  // angles in degrees

// The bike setup screen's four tuning sliders, then the suspension and
// gearing screen's twenty in its order.
enum setup_option_index : int {
    setup_auto_clutch_rpm, setup_front_brake_torque, setup_rear_brake_torque, setup_max_dab_speed,
    setup_fork_hs_compression, setup_fork_ls_compression, setup_fork_hs_rebound, setup_fork_ls_rebound,
    setup_fork_spring_rate, setup_fork_preload, setup_fork_oil_level, setup_shock_hs_compression,
    setup_shock_ls_compression, setup_shock_hs_rebound, setup_shock_ls_rebound, setup_shock_spring_rate,
    setup_shock_preload, setup_countershaft_sprocket, setup_rear_sprocket, setup_rider_vertical_spring,
    setup_rider_vertical_damping, setup_rider_forward_spring, setup_rider_forward_damping,
    setup_rider_mass_distribution, setup_option_count,
};
extern menu_slider bike_setup_options[setup_option_count];

// The riding aids in the order of the bike setup screen.
enum setup_choice_index : int {
    aid_arcade_physics, aid_front_brake, aid_rear_brake, aid_stop_wheelies, aid_automatic_shifting,
    aid_dab_when_stopped, aid_sticky_sit_dab, aid_realign_after_fall, aid_reversed_steering, aid_lean_indicator,
    setup_choice_count,
};
// The lean indicator's record is the HUD's.
extern menu_choice* const bike_setup_choices[setup_choice_count];

// The setup as the bike takes it: one plain record from the menu records.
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
bike_setup_values current_bike_setup();

// The chosen string, or "" for an index out of range.
const char* choice_text(const menu_choice& choice);
// Writes a slider's "key=value\n" line of a settings file. The reader takes
// "%f" into a float, so the value is written as that float: a line written,
// read and written again gives the same bytes.
void write_slider_line(file_stream* file, const char* key, const menu_slider& slider);
