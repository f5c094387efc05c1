// The player's settings as menu records, with their defaults.
#include "game/options.h"

#include "core/file_stream.h"
#include "present/hud.h"
#include "sim/bike_info.h"

#include <array>
#include <cstring>

namespace {

// Filled by the video-mode list at start-up; these two always lead it.
const char* const default_video_modes[] = {"Default Fullscreen", "Windowed"};
const char* const texture_sizes[] = {"32x32", "64x64", "128x128", "256x256", "512x512", "1024x1024"};
const char* const compress_strings[] = {"No", "Yes", "Always"};
const char* const render_methods[] = {"Software", "Hardware/Copy", "Hardware/Direct", "Shaders/Copy", "Shaders/Direct"};
const char* const brake_strings[] = {"Normal", "Antilock"};
const char* const wheelie_strings[] = {"No", "Yes", "Front Only"};
const char* const playback_modes[] = {"Playback Only", "Race Against"};

// The bike table's names, in its order.
const std::array<const char*, bike_model_count> bike_model_names = [] {
    // The value-initialised array starts as all nulls and copying stops at the first null table
    // entry, so a table shorter than bike_model_count leaves null names at the end. Code that
    // reads a name has to allow for that. This runs during static initialisation, so
    // bike_info_list must already hold its entries by then.
    std::array<const char*, bike_model_count> names{};
    for (int i = 0; i < bike_model_count && bike_info_list[i]; ++i) names[i] = bike_info_list[i]->name;
    return names;
}();

// Looks the default up by name, so reordering the bike table doesn't change which bike a new
// player starts on. If the name is gone from the table the result is 0, the first bike.
int default_bike_index() {
    for (int i = 0; i < bike_model_count; ++i)
        if (bike_model_names[i] && std::strcmp(bike_model_names[i], "vr250f(2017)") == 0) return i;
    return 0;
}

// The text fields further down edit these buffers in place. Each field's limit is one less than
// its buffer (63 of 64, 3 of 4, 127 of 128), which keeps a byte for the terminating null; change
// the two together.
char name_text[64] = "Player";
char number_text[4] = "999";
char server_text[server_name_bytes] = "race.brovarra.net";

// Takes the numbers in the order default, step, lowest, highest and zeroes the rest of the record.
// Nothing checks the default against the range, so a new entry has to be given one that lies
// inside it.
constexpr menu_slider slider(const char* label, double value, double step, double low, double high) {
    return {label, value, step, low, high, {}, 0, 0};
}

constexpr menu_choice yes_no(const char* label, int current) { return {label, no_yes_strings, 2, current, {}}; }

// The order must follow setup_choice_index, because the aid_ constants index these records through
// bike_setup_choices. There is one record fewer than setup_choice_count since the last aid, the
// lean indicator, lives with the HUD. The fourth number is the default's index: Front Brake 1 is
// "Antilock", Rear Brake 0 is "Normal".
menu_choice aids[setup_choice_count - 1] = {
    {"Arcade Physics", no_yes_strings, 2, 1, {}},
    {"Front Brake", brake_strings, 2, 1, {}},
    {"Rear Brake", brake_strings, 2, 0, {}},
    {"Stop Wheelies", wheelie_strings, 3, 1, {}},
    {"Automatic Shifting", no_yes_strings, 2, 1, {}},
    {"Dab When Stopped", no_yes_strings, 2, 1, {}},
    {"Sticky Sit/Dab", no_yes_strings, 2, 0, {}},
    {"Realign After Fall", no_yes_strings, 2, 1, {}},
    {"Reversed Steering", no_yes_strings, 2, 1, {}},
};

}  // namespace

int config_xres = 640, config_yres = 480;
int draw_fps = 0, draw_time = 0, draw_ping = 1, draw_speed = 0;
int spy_mode = 0;
const char* config_track_name = "hollowmere";
int active_video_mode = 0;
int demo_backups = 0;

// Index 1 has to remain "Windowed", as windowed_video_mode in the header refers to it by number.
menu_choice opt_video_mode = {"Video Mode", default_video_modes, 2, 0, {}};
menu_choice opt_hide_rider = yes_no("Hide 1st Person Rider", 0);
menu_choice opt_rigid_camera = yes_no("Rigid 3rd person camera", 0);
menu_slider opt_fov = slider("Field Of View", 110, 1, 10, 170);
// The step is 1/32, which binary floating point holds exactly, so 32 steps add up to exactly 1
// with no rounding left over.
menu_slider opt_first_person_height = slider("1st Person Height", 0, 0.03125, 0, 1);
menu_slider opt_first_person_angle = slider("1st Person Angle", 0, 1, 0, 40);
menu_slider opt_third_person_height = slider("3rd Person Height", 5, 1, 0, 20);
menu_slider opt_third_person_distance = slider("3rd Person Distance", 10, 1, 5, 40);
menu_slider opt_volume = slider("Volume", 10, 1, 0, 10);
menu_slider opt_comp_volume = slider("Competitor Volume", 8, 1, 0, 10);

// Start-up sets all twelve to the Compatibility preset before "@config".
menu_slider opt_ground_detail = slider("Ground Geometric Detail", 70, 1, 0, 100);
menu_slider opt_ground_texture_levels = slider("Ground Texture Levels", 9, 1, 0, 10);
menu_choice opt_ground_texture_resolution = {"Ground Texture Resolution", texture_sizes, 6, 1, {}};
menu_choice opt_ground_mipmaps = yes_no("Enable Ground Mipmaps", 1);
menu_choice opt_texture_compress = {"Compress Textures", compress_strings, 3, 0, {}};
menu_choice opt_render_method = {"Terrain Rendering Method", render_methods, 5, 0, {}};
menu_choice opt_use_shader = yes_no("Use Shader Programs", 1);
menu_slider opt_model_detail = slider("Model Geometric Detail", 50, 1, 0, 100);
menu_slider opt_model_texture_detail = slider("Model Texture Detail", 9, 1, 0, 10);
menu_slider opt_roost_density = slider("Roost Density", 1000, 10, 0, 1000);
menu_choice opt_lens_flares = yes_no("Enable Lens Flares", 1);
menu_choice opt_reflections = yes_no("Enable Reflections", 1);
menu_choice opt_use_fbo = yes_no("Use Framebuffer Objects", 0);

menu_choice opt_playback_mode = {"Playback Mode", playback_modes, 2, 0, {}};
menu_choice opt_time_trial_abort = yes_no("Backing Up Aborts Attempt", 1);
menu_text_field opt_server_name = {"Server", server_name_bytes - 1, server_text, 0, 1, {}};
char server_name_history[server_history_size][server_name_bytes] = {};
int server_history_cursor = -1;

// Only entry 0 is compared, so a name that sits further down is added again at the top and its
// older copy stays in the list.
void remember_server_name(const char* name) {
    if (!name || !name[0] || std::strcmp(name, server_name_history[0]) == 0) return;
    // Moves 15 of the 16 entries down by one. Source and destination overlap, which memmove
    // handles and memcpy does not.
    std::memmove(server_name_history[1], server_name_history[0], sizeof server_name_history[0] * (server_history_size - 1));
    // strncpy writes no terminator when the name has 127 characters or more, so the next line sets
    // the last byte itself; longer names are cut to 127.
    std::strncpy(server_name_history[0], name, server_name_bytes - 1);
    server_name_history[0][server_name_bytes - 1] = 0;
    server_history_cursor = -1;
}

// Needs bike_model_names to be built first, which holds because both are in this file and dynamic
// initialisation there runs from top to bottom. The count is the full 68 even if the table is
// shorter; choice_text gives "" for the null names.
menu_choice opt_bike = {"Bike", bike_model_names.data(), bike_model_count, default_bike_index(), {}};
// The last number before the braces selects the typing mode: 1 inserts, as here, and 0 overwrites,
// as in the number field below.
menu_text_field opt_name = {"Name", 63, name_text, 0, 1, {}};
menu_text_field opt_number = {"Number", 3, number_text, 0, 0, {}};
// These records start with no strings and a count of 0, so choice_text returns "" for them until a
// list is attached.
menu_choice opt_gear[2] = {{"Riding Gear", nullptr, 0, 0, {}}, {"Helmet", nullptr, 0, 0, {}}};
menu_choice opt_bike_graphics = {"Bike Graphics", nullptr, 0, 0, {}};
menu_choice opt_wheel_graphics = {"Wheel Graphics", nullptr, 0, 0, {}};
menu_slider opt_stability = slider("Stability", 100, 1, 0, 100);

// Indexed by stability_index, so a slider added or moved here needs the same change in that enum.
// Max Steering Force comes before Direct Steering here, while bike_setup_values has them the other
// way round.
menu_slider stability_options[stability_option_count] = {
    slider("Leveling", 20, 1, 0, 100),
    slider("Roll Damping", 60, 1, 0, 100),
    slider("Roll Limit Angle", 45, 1, 0, 180),
    slider("Roll Limit Factor", 10, 1, 0, 64),
    slider("Steering Damping", 45, 1, 0, 100),
    slider("Steering Strength", 75, 1, 0, 100),
    slider("Max Steering Force", 400, 5, 0, 1000),
    slider("Direct Steering", 1, 0.125, 0, 1),
    slider("Slow Damping Speed", 40, 1, 0, 100),
    slider("Slow Damping Factor", 2, 0.25, 1, 10),
    slider("Landing Damping Falloff", 0.25, 0.0625, 0, 0.5),
    slider("Landing Damping Factor", 2, 0.25, 1, 3),
    slider("Full Lock Speed", 10, 1, 1, 100),
    slider("Restricted Lock Speed", 50, 1, 1, 100),
    slider("Restricted Lock Angle", 7.5, 0.125, 0, 45),
};

// Indexed by setup_option_index: entries 0 to 3 are the tuning sliders and 4 to 23 the suspension
// and gearing screen. The two sprocket sliders are offsets around 0, not percentages like most of
// their neighbours.
menu_slider bike_setup_options[setup_option_count] = {
    slider("Auto Clutch RPMs", 5000, 100, 0, 5000),
    slider("Braking Torque (Front)", 500, 10, 0, 500),
    slider("Braking Torque (Rear)", 250, 10, 0, 500),
    slider("Max Dab Speed (MPH)", 60, 1, 5, 60),
    slider("Fork High Speed Compression Damping", 50, 1, 0, 100),
    slider("Fork Low Speed Compression Damping", 50, 1, 0, 100),
    slider("Fork High Speed Rebound Damping", 50, 1, 0, 100),
    slider("Fork Low Speed Rebound Damping", 50, 1, 0, 100),
    slider("Fork Spring Rate", 50, 1, 0, 100),
    slider("Fork Preload", 50, 1, 0, 100),
    slider("Fork Oil Level", 50, 1, 0, 100),
    slider("Shock High Speed Compression Damping", 75, 1, 0, 100),
    slider("Shock Low Speed Compression Damping", 50, 1, 0, 100),
    slider("Shock High Speed Rebound Damping", 75, 1, 0, 100),
    slider("Shock Low Speed Rebound Damping", 50, 1, 0, 100),
    slider("Shock Spring Rate", 50, 1, 0, 100),
    slider("Shock Preload", 50, 1, 0, 100),
    slider("Countershaft Sprocket", 0, 1, -2, 2),
    slider("Rear Sprocket", 0, 1, -2, 2),
    slider("Rider Vertical Spring", 50, 1, 0, 100),
    slider("Rider Vertical Damping", 50, 1, 0, 100),
    slider("Rider Forward Spring", 50, 1, 0, 100),
    slider("Rider Forward Damping", 50, 1, 0, 100),
    slider("Rider Mass Distribution", 0.33, 0.01, 0.33, 0.5),
};

// Holds pointers rather than copies, so a choice changed in a menu is what current_bike_setup
// reads next, and the HUD's lean indicator can sit in the same list as the aids.
menu_choice* const bike_setup_choices[setup_choice_count] = {
    &aids[0], &aids[1], &aids[2], &aids[3], &aids[4], &aids[5], &aids[6], &aids[7], &aids[8], &opt_lean_indicator,
};

// Takes a snapshot: later menu changes don't reach a record already returned, so the caller has to
// fetch and apply a new one.
bike_setup_values current_bike_setup() {
    auto s = [](int i) { return stability_options[i].value; };
    auto o = [](int i) { return bike_setup_options[i].value; };
    auto c = [](int i) { return bike_setup_choices[i]->current; };
    // The values are matched to bike_setup_values by position alone. Two doubles swapped here
    // would still compile and give the bike the wrong settings, so keep this list in step with the
    // struct, where direct steering precedes max steering force. The lean indicator is left out
    // because the struct has no field for it.
    return {
        s(stab_leveling), s(stab_roll_damping), s(stab_roll_limit_angle), s(stab_roll_limit_factor),
        s(stab_steering_damping), s(stab_steering_strength), s(stab_direct_steering), s(stab_max_steering_force),
        s(stab_slow_damping_speed), s(stab_slow_damping_factor), s(stab_landing_damping_falloff),
        s(stab_landing_damping_factor), s(stab_full_lock_speed), s(stab_restricted_lock_speed),
        s(stab_restricted_lock_angle),
        o(setup_auto_clutch_rpm), o(setup_front_brake_torque), o(setup_rear_brake_torque), o(setup_max_dab_speed),
        o(setup_fork_hs_compression), o(setup_fork_ls_compression), o(setup_fork_hs_rebound), o(setup_fork_ls_rebound),
        o(setup_fork_spring_rate), o(setup_fork_preload), o(setup_fork_oil_level),
        o(setup_shock_hs_compression), o(setup_shock_ls_compression), o(setup_shock_hs_rebound),
        o(setup_shock_ls_rebound), o(setup_shock_spring_rate), o(setup_shock_preload),
        o(setup_countershaft_sprocket), o(setup_rear_sprocket),
        o(setup_rider_vertical_spring), o(setup_rider_vertical_damping), o(setup_rider_forward_spring),
        o(setup_rider_forward_damping), o(setup_rider_mass_distribution),
        c(aid_arcade_physics), c(aid_front_brake), c(aid_rear_brake), c(aid_stop_wheelies), c(aid_automatic_shifting),
        c(aid_dab_when_stopped), c(aid_sticky_sit_dab), c(aid_realign_after_fall), c(aid_reversed_steering),
    };
}

const char* choice_text(const menu_choice& choice) {
    // The index is tested before it is used, and the string itself is tested after that, since a
    // list may hold null entries inside its count.
    const bool valid = choice.strings && choice.current >= 0 && choice.current < choice.count;
    return valid && choice.strings[choice.current] ? choice.strings[choice.current] : "";
}

void write_slider_line(file_stream* file, const char* key, const menu_slider& slider) {
    // "%f" prints six decimals, so 7.5 is written as 7.500000 and 0.33 as 0.330000.
    print_to_file(file, "%s=%f\n", key, double(float(slider.value)));
}
