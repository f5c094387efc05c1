// The settings file: every setting of "@config" with its key, read by key
// and written in the file's fixed order.
#include "game/config.h"

#include "core/data_files.h"
#include "core/file_stream.h"
#include "core/globals.h"
#include "core/memory.h"
#include "core/messages.h"
#include "game/controls.h"
#include "game/options.h"
#include "game/rider_setup.h"
#include "present/hud.h"
#include "present/scene.h"
#include "track/track_directory.h"
#include "track/track_folder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>

namespace {

// One setting of the file: an int, a choice (written as its string) or a
// slider (clamped, not snapped).
struct setting {
    const char* key;
    // One of these three pointers is set and the other two are null. Both apply_setting and
    // write_settings test integer, then choice, and take slider without a test, so a row with all
    // three null would be dereferenced there.
    int* integer;
    menu_choice* choice;
    menu_slider* slider;
};
constexpr setting int_key(const char* key, int* v) { return {key, v, nullptr, nullptr}; }
constexpr setting choice_key(const char* key, menu_choice* c) { return {key, nullptr, c, nullptr}; }
constexpr setting slider_key(const char* key, menu_slider* s) { return {key, nullptr, nullptr, s}; }

// The file's first lines.
const setting head_settings[] = {
    int_key("xres", &config_xres),     int_key("yres", &config_yres),   int_key("draw_fps", &draw_fps),
    int_key("draw_time", &draw_time),  int_key("draw_ping", &draw_ping), int_key("draw_speed", &draw_speed),
    int_key("spy", &spy_mode),
};
// These lines follow "track=" in the file, and the "slotNN" lines follow them.
const setting race_settings[] = {
    choice_key("record", &opt_record),
    choice_key("skill", &opt_skill),
    slider_key("minutes", &opt_minutes),
    slider_key("laps", &opt_laps),
};
// After the line-up.
const setting time_trial_settings[] = {
    slider_key("ghost_fade_distance", &opt_ghost_fade_distance),
    choice_key("time_trial_abort", &opt_time_trial_abort),
};
// After the rider setup.
const setting video_mode_setting[] = {choice_key("video_mode", &opt_video_mode)};
// After the server names.
const setting graphics_settings[] = {
    slider_key("ground_detail", &opt_ground_detail),
    slider_key("ground_texture_detail", &opt_ground_texture_levels),
    choice_key("ground_texture_dim", &opt_ground_texture_resolution),
    choice_key("ground_mipmaps", &opt_ground_mipmaps),
    choice_key("texture_compress", &opt_texture_compress),
    choice_key("render_texture", &opt_render_method),
    choice_key("use_shader", &opt_use_shader),
    slider_key("roost_density", &opt_roost_density),
    choice_key("lens_flare", &opt_lens_flares),
    choice_key("reflections", &opt_reflections),
    choice_key("hide_rider", &opt_hide_rider),
    choice_key("rigid_camera", &opt_rigid_camera),
    slider_key("model_detail", &opt_model_detail),
    slider_key("model_texture_detail", &opt_model_texture_detail),
    slider_key("fov", &opt_fov),
    slider_key("first_person_height", &opt_first_person_height),
    slider_key("first_person_angle", &opt_first_person_angle),
    slider_key("third_person_height", &opt_third_person_height),
    slider_key("third_person_distance", &opt_third_person_distance),
    slider_key("volume", &opt_volume),
    slider_key("comp_volume", &opt_comp_volume),
    choice_key("playback_mode", &opt_playback_mode),
    int_key("billboard_optimize_lookahead", &billboard_lookahead),
    int_key("message_lines", &message_lines_max),
    int_key("demo_backups", &demo_backups),
};

struct setting_table {
    const setting* first;
    std::size_t count;
};
// The row count is deduced from the array, so a row added to a table needs no other edit to be
// read and written.
template <std::size_t n>
constexpr setting_table table(const setting (&t)[n]) {
    return {t, n};
}
// find_config_key reads these tables, while write_config_lines names each table by itself. A new
// table has to be added in both places, or its keys would be written but not read, or the reverse.
const setting_table setting_tables[] = {table(head_settings), table(race_settings), table(time_trial_settings),
                                        table(video_mode_setting), table(graphics_settings)};

void apply_setting(const setting& s, const char* value) {
    if (s.integer) {
        int v = 0;
        // The number goes through a local, so text that does not start with one leaves the setting
        // unchanged. Digits followed by other text count: "12abc" sets 12.
        if (std::sscanf(value, "%d", &v) == 1) *s.integer = v;
    } else if (s.choice) {
        set_choice_by_name(*s.choice, value);
    } else {
        set_slider_from_string(*s.slider, value);
    }
}

// One line per row in table order, in the form that apply_setting takes back.
void write_settings(file_stream* f, const setting_table& t) {
    for (std::size_t i = 0; i < t.count; ++i) {
        const setting& s = t.first[i];
        if (s.integer)
            print_to_file(f, "%s=%d\n", s.key, *s.integer);
        else if (s.choice)
            print_to_file(f, "%s=%s\n", s.key, choice_text(*s.choice));
        else
            write_slider_line(f, s.key, *s.slider);
    }
}

// Directory of the chosen track, else the one read at start.
const char* chosen_track_directory() {
    // The list can be absent and the choice can lie outside it. In both cases the name from the
    // settings file is written back, so the player's track is not lost.
    if (track_dir_list && opt_track.current >= 0 && opt_track.current < track_list_count)
        return track_dir_list[opt_track.current];
    return config_track_name ? config_track_name : "";
}

// A key is written as "(k)name" and an axis as "(low,high)name". The key wins when both names are
// set, and a binding with neither gets no line.
void write_binding(file_stream* f, const char* key, const control_binding& b) {
    if (b.key_name)
        print_to_file(f, "%s=(k)%s\n", key, b.key_name);
    else if (b.axis_name)
        print_to_file(f, "%s=(%f,%f)%s\n", key, b.axis_low, b.axis_high, b.axis_name);
}

// The number of a "<prefix>NN" key with exactly two digits, or -1.
int two_digit_index(const char* key, const char* prefix) {
    const std::size_t n = std::strlen(prefix);
    // The exact length is checked before the digits are looked at, so d[0] and d[1] exist. With
    // the prefix "slot", "slot07" gives 7, while "slot7" and "slot007" give -1. The writer's
    // "%02d" produces the accepted form.
    if (std::strncmp(key, prefix, n) != 0 || std::strlen(key) != n + 2) return -1;
    const char* d = key + n;
    if (d[0] < '0' || d[0] > '9' || d[1] < '0' || d[1] > '9') return -1;
    return (d[0] - '0') * 10 + (d[1] - '0');
}

// Every fixed key of the file with what it sets, looked up in one step; a
// key named twice keeps its first meaning.
struct config_key {
    // target is set for table_setting alone, and index has a meaning for binding alone;
    // apply_config_line switches on kind before using either.
    enum kind_t : unsigned char { table_setting, track, server_name, ignored, use_fbo, map_scale, binding } kind;
    const setting* target;
    int index;
};

const config_key* find_config_key(const char* key) {
    // Built on the first call and constant afterwards, so the returned pointers stay valid. The
    // map holds views of the key strings, not copies, so every key put in must outlive it.
    static const std::unordered_map<std::string_view, config_key> keys = [] {
        std::unordered_map<std::string_view, config_key> m;
        // emplace leaves an existing entry alone, so the order of insertion decides between equal
        // keys: table rows first, then the single keys, then the bindings.
        for (const setting_table& t : setting_tables)
            for (std::size_t i = 0; i < t.count; ++i)
                m.emplace(t.first[i].key, config_key{config_key::table_setting, &t.first[i], 0});
        m.emplace("track", config_key{config_key::track, nullptr, 0});
        m.emplace("server_name", config_key{config_key::server_name, nullptr, 0});
        // Still recognised as a key, but its value is dropped and no table writes it back.
        m.emplace("ground_texture_distance", config_key{config_key::ignored, nullptr, 0});
        m.emplace("use_fbo", config_key{config_key::use_fbo, nullptr, 0});
        m.emplace("map_scale", config_key{config_key::map_scale, nullptr, 0});
        for (int i = 0; i < binding_count; ++i)
            m.emplace(binding_config_keys[i], config_key{config_key::binding, nullptr, i});
        return m;
    }();
    const auto it = keys.find(key);
    return it == keys.end() ? nullptr : &it->second;
}

// The callback that write_config hands to write_settings_file. The order of these calls is the
// order of the lines in the file.
void write_config_lines(file_stream* f) {
    write_settings(f, table(head_settings));
    print_to_file(f, "track=%s\n", chosen_track_directory());
    write_settings(f, table(race_settings));
    for (int g = 0; g < lineup_gate_count; ++g) print_to_file(f, "slot%02d=%s\n", g, choice_text(lineup_options[g]));
    write_settings(f, table(time_trial_settings));
    write_rider_setup(f);
    write_settings(f, table(video_mode_setting));
    print_to_file(f, "server_name=%s\n", opt_server_name.text);
    for (int i = 0; i < server_history_size; ++i)
        print_to_file(f, "server_name_hist%02d=%s\n", i, server_name_history[i]);
    write_settings(f, table(graphics_settings));
    print_to_file(f, "map_scale=%f\n", double(map_scale));
    for (int i = 0; i < binding_count; ++i) write_binding(f, binding_config_keys[i], control_bindings[i]);
}

}  // namespace

// The result tells whether the key was known, not whether the value was accepted: "laps=abc" still
// returns 1 if the slider refuses it. Bindings differ, since they return what parse_axis_range
// returns.
int apply_config_line(const char* key, const char* value) {
    // The rider setup is asked first, so a key it claims never reaches the map or the numbered
    // keys below.
    if (apply_setup_key(key, value)) return 1;
    if (const config_key* k = find_config_key(key)) {
        switch (k->kind) {
        case config_key::table_setting: apply_setting(*k->target, value); return 1;
        // When called from read_settings_file, value points into a line buffer that the next line
        // overwrites, so the bare pointer must not be kept.
        case config_key::track: config_track_name = intern_string(value); return 1;
        case config_key::server_name: return set_text_field(opt_server_name, value), 1;
        case config_key::ignored: return 1;
        // An accepted value also sets the rendering method, to 2 when the choice is nonzero and to
        // 1 otherwise. The key "render_texture" sets the same option, so whichever line comes
        // later in the file decides.
        case config_key::use_fbo:
            // Files from before the rendering method keep their meaning.
            if (set_choice_by_name(opt_use_fbo, value)) opt_render_method.current = opt_use_fbo.current ? 2 : 1;
            return 1;
        case config_key::map_scale: {
            float v = 0;
            // "%f" also reads "nan", which std::clamp would let through because its comparisons
            // are false; v == v rejects it. Other numbers are brought into range: "20" becomes 8
            // and "0" becomes 0.125.
            if (std::sscanf(value, "%f", &v) == 1 && v == v) map_scale = std::clamp(v, 0.125f, 8.0f);
            return 1;
        }
        case config_key::binding: return parse_axis_range(control_bindings[k->index], value);
        }
    }
    const int gate = two_digit_index(key, "slot");
    // A number past the last gate is not taken here; it falls through to the final return 0 like
    // an unknown key.
    if (gate >= 0 && gate < lineup_gate_count) return set_choice_by_name(lineup_options[gate], value), 1;
    const int entry = two_digit_index(key, "server_name_hist");
    if (entry >= 0 && entry < server_history_size) {
        // strcpy has no bound of its own, so the length is tested first. A name that is too long
        // is dropped whole, not cut, and the entry keeps its old text.
        if (std::strlen(value) < server_name_bytes - 1) std::strcpy(server_name_history[entry], value);
        return 1;
    }
    return 0;
}

int read_settings_file(const char* name, int (*apply)(const char* key, const char* value)) {
    // Opened as binary, so a "\r\n" line end can arrive with its "\r"; the loop below cuts both
    // characters.
    file_handle f(open_file(name, "rb"));
    if (!f) return 0;
    char line[1024];
    // A result of 0 ends the loop and a negative one marks a line that is too long. number also
    // counts the skipped lines, so messages give the line's real place in the file.
    for (int number = 1, read; (read = read_bounded_line(f.get(), line)) != 0; ++number) {
        if (read < 0) {
            // Read in pieces, its tail could pass for a setting of its own.
            print_messagef("%.60s line %d is too long: skipped", name, number);
            continue;
        }
        std::size_t n = std::strlen(line);
        while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) line[--n] = 0;
        // Blanks are kept on both sides: "laps =5" yields the key "laps " with its blank, which
        // does not match "laps". A value may itself contain "=".
        char* eq = std::strchr(line, '=');
        if (!eq) {
            // An empty line is passed over without a message.
            if (n > 0) print_messagef("%.60s line %d has no '=': skipped", name, number);
            continue;
        }
        *eq = 0;
        // The result is ignored, so an unknown key passes silently and the reading goes on.
        apply(line, eq + 1);
    }
    return 1;
}

int write_settings_file(const char* name, void (*write)(file_stream* file)) {
    // write returns nothing, so the lambda reports success every time; failure can show only in
    // the result of write_home_file_whole, where anything but 1 becomes 0 here.
    return write_home_file_whole(name, ".saving", [write](file_stream* file) {
               write(file);
               return true;
           }) == 1;
}

// The result is dropped: without a file the settings simply keep the values they had.
void read_config() { read_settings_file("@config", apply_config_line); }

void write_config() {
    if (!write_settings_file("@config", write_config_lines)) print_messagef("Can't write '%s'", "@config");
}
