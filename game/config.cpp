// The settings file, least form: the settings that exist before the menus.
#include "game/config.h"

#include "core/file_stream.h"
#include "core/globals.h"
#include "core/memory.h"
#include "game/controls.h"
#include "game/options.h"
#include "track/track_directory.h"
#include "track/track_folder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

struct int_setting {
    const char* key;
    int* value;
};
const int_setting int_settings[] = {
    {"xres", &config_xres},         {"yres", &config_yres},           {"draw_fps", &draw_fps},
    {"draw_time", &draw_time},       {"draw_ping", &draw_ping},         {"draw_speed", &draw_speed},
    {"spy", &spy_mode},              {"message_lines", &message_lines_max},
};

struct number_setting {
    const char* key;
    double* value;
    double low, high;
};
const number_setting number_settings[] = {
    {"minutes", &opt_minutes, 0, 60},
    {"laps", &opt_laps, 0, 50},
    {"fov", &opt_fov, 10, 170},
    {"third_person_height", &opt_third_person_height, 0, 20},
    {"third_person_distance", &opt_third_person_distance, 5, 40},
    {"volume", &opt_volume, 0, 10},
    {"comp_volume", &opt_competitor_volume, 0, 10},
};

struct choice_setting {
    const char* key;
    option_choice* choice;
};
const choice_setting choice_settings[] = {
    {"record", &opt_record_demo},
    {"skill", &opt_skill},
    {"rigid_camera", &opt_rigid_camera},
    {"video_mode", &opt_video_mode},
};

void set_choice(option_choice& choice, const char* text) {
    int i = find_choice(choice, text);
    if (i >= 0) choice.value = i;
}

// The slider rule: clamped, not snapped; no number leaves it.
void set_number(const number_setting& s, const char* text) {
    double v = 0;
    if (std::sscanf(text, "%lf", &v) == 1) *s.value = std::clamp(v, s.low, s.high);
}

// Directory of the chosen track, else the one read at start.
const char* chosen_track_directory() {
    if (track_dir_list && opt_track.value >= 0 && opt_track.value < track_list_count)
        return track_dir_list[opt_track.value];
    return config_track_name ? config_track_name : "";
}

void write_binding(file_stream* f, const char* key, const control_binding& b) {
    if (b.key_name)
        print_to_file(f, "%s=(k)%s\n", key, b.key_name);
    else if (b.axis_name)
        print_to_file(f, "%s=(%f,%f)%s\n", key, b.axis_low, b.axis_high, b.axis_name);
}

}  // namespace

int apply_config_line(const char* key, const char* value) {
    for (const int_setting& s : int_settings)
        if (std::strcmp(key, s.key) == 0) {
            int v = 0;
            if (std::sscanf(value, "%d", &v) == 1) *s.value = v;
            return 1;
        }
    if (std::strcmp(key, "track") == 0) {
        config_track_name = intern_string(value);
        return 1;
    }
    for (const number_setting& s : number_settings)
        if (std::strcmp(key, s.key) == 0) {
            set_number(s, value);
            return 1;
        }
    for (const choice_setting& s : choice_settings)
        if (std::strcmp(key, s.key) == 0) {
            set_choice(*s.choice, value);
            return 1;
        }
    for (int i = 0; i < binding_count; ++i)
        if (std::strcmp(key, binding_config_keys[i]) == 0) return parse_axis_range(control_bindings[i], value);
    int gate = 0;
    char end = 0;
    if (std::strncmp(key, "slot", 4) == 0 && std::strlen(key) == 6 && std::sscanf(key + 4, "%2d%c", &gate, &end) == 1 &&
        gate >= 0 && gate < lineup_gate_count) {
        set_choice(opt_lineup[gate], value);
        return 1;
    }
    return 0;
}

void read_config() {
    file_handle f(open_file("@config", "rb"));
    if (!f) return;
    char line[1024];
    while (read_file_line(f.get(), line)) {
        char* eq = std::strchr(line, '=');
        if (!eq) continue;
        *eq = 0;
        char* value = eq + 1;
        std::size_t n = std::strlen(value);
        while (n > 0 && (value[n - 1] == '\n' || value[n - 1] == '\r')) value[--n] = 0;
        apply_config_line(line, value);
    }
}

void write_config() {
    file_handle f(open_file("@config", "wb"));
    if (!f) return;
    for (int i = 0; i < 7; ++i) print_to_file(f.get(), "%s=%d\n", int_settings[i].key, *int_settings[i].value);
    print_to_file(f.get(), "track=%s\n", chosen_track_directory());
    print_to_file(f.get(), "record=%s\n", choice_text(opt_record_demo));
    print_to_file(f.get(), "skill=%s\n", choice_text(opt_skill));
    print_to_file(f.get(), "minutes=%f\n", opt_minutes);
    print_to_file(f.get(), "laps=%f\n", opt_laps);
    for (int g = 0; g < lineup_gate_count; ++g) print_to_file(f.get(), "slot%02d=%s\n", g, choice_text(opt_lineup[g]));
    print_to_file(f.get(), "video_mode=%s\n", choice_text(opt_video_mode));
    print_to_file(f.get(), "rigid_camera=%s\n", choice_text(opt_rigid_camera));
    for (int i = 2; i < 7; ++i) print_to_file(f.get(), "%s=%f\n", number_settings[i].key, *number_settings[i].value);
    print_to_file(f.get(), "message_lines=%d\n", message_lines_max);
    for (int i = 0; i < binding_count; ++i) write_binding(f.get(), binding_config_keys[i], control_bindings[i]);
}
