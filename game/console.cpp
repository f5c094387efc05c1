// The console: line editing with a history, and the command table.
#include "game/console.h"

#include "core/data_files.h"
#include "core/globals.h"
#include "core/messages.h"
#include "game/camera_keys.h"
#include "game/command_line.h"
#include "game/controls.h"
#include "game/file_upload.h"
#include "game/frame_loop.h"
#include "game/options.h"
#include "game/race_state.h"
#include "game/race_tick.h"
#include "game/reliable_messages.h"
#include "game/rider_controls.h"
#include "game/rider_setup.h"
#include "present/engine_sound.h"
#include "present/hud.h"
#include "present/menus.h"
#include "present/race_info.h"
#include "present/scene.h"
#include "sim/bike.h"
#include "track/billboards.h"
#include "track/globals.h"
#include "track/terrain.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string_view>

// Row 0 holds the line being edited, row 1 the newest line that was run, and higher rows older
// ones.
char console_history[console_history_size][console_line_bytes] = {};
// Counts row 0 as well, so it starts at 1 and never drops below that.
int console_history_count = 1;
// The row now shown in the input; 0 is the draft.
int console_history_cursor = 0;
// The wall_clock value at the last chat line that passed the waiting time in send_chat.
double last_chat_time = 0;

namespace {

constexpr int max_console_scroll = 950;

// Taking the array by reference keeps its full size for sizeof. Longer text is cut to
// console_line_bytes - 1 characters and the result is terminated.
void copy_line(char (&to)[console_line_bytes], const char* from) {
    std::snprintf(to, sizeof to, "%s", from);
}

void show_input(const char* text) {
    set_text_field(console_input, text);
    // Measured on the field's own text, not on the argument, so the caret fits what the field
    // really holds.
    console_input.caret = int(std::strlen(console_input.text));
}

// std::isspace is undefined for negative values, which a plain char above 127 can have; hence the
// cast.
bool is_blank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

const char* skip_blanks(const char* s) {
    while (is_blank(*s)) ++s;
    return s;
}

// Null when viewed_slot is out of range or the slot is empty. A non-null result therefore also
// proves that viewed_slot can be used as an index, which pipe and read_setup rely on.
bike* viewed_bike() {
    return viewed_slot >= 0 && viewed_slot < rider_slot_count ? rider_slots[viewed_slot] : nullptr;
}

void show_toggle(int& flag, const char* name) {
    flag = !flag;
    print_messagef(flag ? "%.60s ON" : "%.60s OFF", name);
}

// ---- Commands: each gets the argument text and returns 0 to refuse ----

int render_stats(const char*) {
    // This command only switches the display on; giving it again starts the maxima afresh.
    draw_render_stats = 1;
    std::fill(std::begin(render_stat_maxima), std::end(render_stat_maxima), 0);
    return 1;
}

// spy_mode, like the four display flags toggled below, is a row of the settings tables, so a
// change made here is written to "@config" at shut-down.
int toggle_spy(const char*) {
    show_toggle(spy_mode, "Spy mode");
    return 1;
}
int toggle_graph(const char*) {
    show_toggle(telemetry_enabled, "Suspension graph");
    return 1;
}
int toggle_keycam(const char*) {
    show_toggle(camera_path_active, "Keycam mode");
    return 1;
}
int toggle_fps(const char*) {
    show_toggle(draw_fps, "FPS display");
    return 1;
}
int toggle_time(const char*) {
    show_toggle(draw_time, "Time display");
    return 1;
}
int toggle_ping(const char*) {
    show_toggle(draw_ping, "Ping display");
    return 1;
}
int toggle_speed(const char*) {
    show_toggle(draw_speed, "Speed display");
    return 1;
}

int billboard_window(const char* argument) {
    // Without a number the setting keeps its value, so the bare command just reports it. The
    // commands for message lines and demo backups work the same way.
    std::sscanf(argument, "%d", &billboard_lookahead);
    print_messagef("Billboard optimization window is now %d", billboard_lookahead);
    return 1;
}

int pipe(const char* argument) {
    bike* b = viewed_bike();
    // Returning 0 makes handle_console_key leave the typed line in the input.
    if (!b) return 0;
    const char* engine_class = get_rider_bike_class(*b);
    // An unknown class (null) gets the same defaults as the classes not named here.
    const bool four_stroke = engine_class && (std::strcmp(engine_class, "250f") == 0 || std::strcmp(engine_class, "450f") == 0);
    float length = four_stroke ? 5.0f : 1.75f, spread = four_stroke ? 0.918f : 0.3f;
    float reflection = four_stroke ? -0.85f : -0.75f;
    int first = 0, last = 15;
    // Values are filled from the left and the rest keep their defaults. "/pipe 4" on a "450f"
    // gives length 4, spread 0.918, reflection -0.85 and the range 0 to 15.
    std::sscanf(argument, "%f %f %f %d %d", &length, &spread, &reflection, &first, &last);
    set_engine_profile_pipe(rider_voices[viewed_slot].profile, length, spread, reflection, first, last);
    print_message("Pipe updated");
    return 1;
}

int aim_camera(const char* argument) {
    if (!viewed_bike()) return 0;
    float yaw = 0, pitch = 0;
    // Both angles are needed. The usage message still returns 1, so the faulty line is cleared and
    // kept in the history, where Up brings it back for correction.
    if (std::sscanf(argument, "%f %f", &yaw, &pitch) < 2) {
        print_message("Usage: camangle <yaw> <pitch>");
        return 1;
    }
    // Degrees to radians: 180 becomes about 3.14159.
    free_camera.yaw = float(yaw * 0.017453292519943295);
    free_camera.pitch = float(pitch * 0.017453292519943295);
    free_camera.yaw_rate = 0;
    free_camera.pitch_rate = 0;
    print_message("Camera aimed");
    return 1;
}

int field_of_view(const char* argument) {
    print_message(set_slider_from_string(opt_fov, argument) ? "fov set" : "Usage: fov <degrees>");
    return 1;
}

int frame_histogram(const char*) {
    char line[message_line_bytes] = "";
    int used = 0;
    // The labels run 128, 64, down to 1 for k from 0 to 7. Each counter is cleared after printing,
    // so the next call shows only what was counted since this one.
    for (int k = 0; k < 8; ++k) {
        used += std::snprintf(line + used, sizeof line - size_t(used), "%d=%d ", 128 >> k, frame_time_histogram[k]);
        // snprintf returns the length it wanted, not what fitted. Without this limit used could
        // pass the buffer size, and the unsigned size in the next round would wrap to a huge
        // number.
        used = std::min(used, int(sizeof line) - 1);
        frame_time_histogram[k] = 0;
    }
    print_message(line);
    return 1;
}

int force_reload(const char*) {
    track_reload_needed = 1;
    print_message("Track will be reloaded on next restart");
    return 1;
}

int read_setup(const char* argument) {
    char name[command_file_name_bytes];
    // The order matters: name is read only after command_file_name has accepted the argument and
    // filled it.
    const bool read = command_file_name("", argument, name) && read_setup_file(name);
    print_message(read ? "Setup updated" : "Error reading setup");
    rider_info_changed = 1;
    bike* b = viewed_bike();
    // b is tested first because it guards the index. The setup is applied at once only when the
    // viewed rider is the local human.
    if (b && rider_slot_modes[viewed_slot] == mode_local_human) apply_bike_setup(*b);
    return 1;
}

int write_setup(const char* argument) {
    char name[command_file_name_bytes];
    const bool written = command_file_name("", argument, name) && write_setup_file(name);
    print_message(written ? "Setup written" : "Error writing setup");
    return 1;
}

int add_key(const char*) {
    add_camera_key();
    print_message("Keyframe added");
    return 1;
}

int delete_key(const char*) {
    delete_camera_key();
    print_message("Keyframe deleted");
    return 1;
}

int clear_keys(const char*) {
    clear_camera_keys();
    print_message("Keyframes cleared");
    return 1;
}

int list_keys(const char*) {
    for (const camera_key& k : camera_keys)
        print_messagef("pos = { %.2f, %.2f, %.2f }, rot = { %.2f, %.2f, %.2f, %.2f }, time = %.2f", k.position[0],
                       k.position[1], k.position[2], k.rotation[0], k.rotation[1], k.rotation[2], k.rotation[3],
                       k.tick * time_step);
    return 1;
}

int read_keys(const char* argument) {
    print_message(read_camera_keys(argument) ? "Camera keys updated" : "Error reading camera keys");
    return 1;
}

int write_keys(const char* argument) {
    print_message(write_camera_keys(argument) ? "Camera keys saved" : "Error saving camera keys");
    return 1;
}

// A search for filter anywhere in text, ignoring case: "MX" finds "omx1".
bool contains_folded(std::string_view text, std::string_view filter) {
    auto same = [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    };
    return std::search(text.begin(), text.end(), filter.begin(), filter.end(), same) != text.end();
}

int list_files(const char* argument) {
    char entry[1024];
    build_file_index();
    // The listing ends at the first index for which describe_file_entry returns 0.
    for (int i = 0; describe_file_entry(i, entry, sizeof entry); ++i)
        if (!*argument || contains_folded(entry, argument)) print_message(entry);
    return 1;
}

int save_info(const char*) {
    save_track_info();
    return 1;
}

int send_file(const char* line) {
    send_file_command(line);
    return 1;
}

int message_lines(const char* argument) {
    std::sscanf(argument, "%d", &message_lines_max);
    print_messagef("Maximum showing messages is now %d", message_lines_max);
    return 1;
}

int keep_demo_backups(const char* argument) {
    std::sscanf(argument, "%d", &demo_backups);
    print_messagef("Now keeping %d demo backups", demo_backups);
    return 1;
}

int scale_map(const char* argument) {
    std::sscanf(argument, "%f", &map_scale);
    // The same limits as for "map_scale" in the settings file, so "/mapscale 20" gives 8.
    map_scale = std::clamp(map_scale, 0.125f, 8.0f);
    print_messagef("Map scale set to %f", double(map_scale));
    return 1;
}

int terrain_volume(const char*) {
    double sum = 0;
    const terrain& ground = *current_terrain;
    if (ground.heights) {
        // Widened before multiplying, so a large grid does not overflow int.
        const size_t n = size_t(ground.grid_size) * size_t(ground.grid_size);
        for (size_t i = 0; i < n; ++i) sum += ground.heights[i];
    }
    print_messagef("%f\n", sum);
    return 1;
}

// exact allows nothing after the name. prefix takes whatever follows, even without a blank, so
// "/fov90" works. word allows blanks before the name and needs a blank or the end after it.
enum match_kind { exact, prefix, word };

struct console_command {
    const char* name;
    match_kind match;
    int (*run)(const char* argument);
    bool whole_line = false;  // run gets the whole line instead of the argument
};

// Matched in this order; the first match runs.
const console_command commands[] = {
    {"savetrackinfo", exact, save_info},
    {"renderstats", exact, render_stats},
    {"togglespy", exact, toggle_spy},
    {"togglegraph", exact, toggle_graph},
    {"bbopt", prefix, billboard_window},
    {"pipe", prefix, pipe},
    {"camangle", prefix, aim_camera},
    {"fov", prefix, field_of_view},
    {"fpshist", prefix, frame_histogram},
    {"forcereload", exact, force_reload},
    {"readsetup", prefix, read_setup},
    {"writesetup", prefix, write_setup},
    {"addkey", exact, add_key},
    {"deletekey", exact, delete_key},
    {"rmkey", exact, delete_key},
    {"clearkeys", exact, clear_keys},
    {"listkeys", exact, list_keys},
    {"readkeys", prefix, read_keys},
    {"writekeys", prefix, write_keys},
    {"togglekeycam", exact, toggle_keycam},
    {"togglefps", exact, toggle_fps},
    {"toggletime", exact, toggle_time},
    {"toggleping", exact, toggle_ping},
    {"togglespeed", exact, toggle_speed},
    {"sendfile", word, send_file, true},
    {"listfiles", word, list_files},
    {"messagelines", word, message_lines},
    {"demobackups", word, keep_demo_backups},
    {"mapscale", word, scale_map},
    {"hfvol", exact, terrain_volume},
};

// The argument of text for the command, or null when it does not match.
const char* match_command(const console_command& command, const char* text) {
    const size_t n = std::strlen(command.name);
    switch (command.match) {
    // On a match this points at the terminator, so the command gets an empty argument, not null.
    case exact: return std::strcmp(text, command.name) == 0 ? text + n : nullptr;
    // The argument keeps its leading blank: "fov 90" hands on " 90". For the sscanf commands that
    // makes no difference.
    case prefix: return std::strncmp(text, command.name, n) == 0 ? text + n : nullptr;
    case word: {
        const char* s = skip_blanks(text);
        // "listfilesx" is refused here, while " listfiles  abc" yields "abc".
        if (std::strncmp(s, command.name, n) != 0 || (s[n] && !is_blank(s[n]))) return nullptr;
        return skip_blanks(s + n);
    }
    }
    return nullptr;
}

int send_chat(const char* line) {
    // A line is refused until more than 2.0 has passed on wall_clock. The 0 returned keeps the
    // text in the input, so it can be sent again.
    if (wall_clock <= last_chat_time + 2.0) {
        print_message("No one likes a spammer");
        return 0;
    }
    // Set before the connection is checked, so a line typed while not connected starts the wait
    // too.
    last_chat_time = wall_clock;
    if (net_socket == -1)
        print_message("Not connected to server");
    else
        queue_chat_line(line);
    return 1;
}

}  // namespace

// A nonzero result lets handle_console_key store the line and clear the input; 0 leaves both as
// they are. An unknown command returns 0 without a message.
int run_console_command(const char* line) {
    // An empty line is neither chat nor a command.
    if (!line[0]) return 0;
    if (line[0] != '/' && line[0] != '\\') return send_chat(line);
    const char* text = line + 1;
    // The first match ends the search, even when its command refuses. A prefix command therefore
    // hides later entries whose names begin with its own; the longer name must stand first.
    for (const console_command& command : commands)
        if (const char* argument = match_command(command, text)) return command.run(command.whole_line ? line : argument);
    return 0;
}

void handle_console_key(int event) {
    if (event == ui_keys[ui_enter] || event == ui_keys[ui_keypad_enter]) {
        char line[console_line_bytes];
        // A copy, so the history gets the line as typed even if the command changes the input
        // field.
        copy_line(line, console_input.text);
        if (!run_console_command(line)) return;
        console_history_count = std::min(console_history_count + 1, console_history_size);
        // Runs from the oldest row down so that each row is copied before it is overwritten; at
        // the limit the oldest line drops out. After the first command the count is 2, the loop
        // does nothing and row 1 takes the line. Repeated lines are stored again.
        for (int i = console_history_count - 1; i >= 2; --i) copy_line(console_history[i], console_history[i - 1]);
        copy_line(console_history[1], line);
        console_history[0][0] = '\0';
        console_history_cursor = 0;
        show_input("");
        return;
    }
    if (event == ui_keys[ui_up] || event == ui_keys[ui_down]) {
        // The text on show is saved to its row before moving, so a half-typed draft comes back
        // with Down. Edits to an older row are kept in the history too.
        copy_line(console_history[console_history_cursor], console_input.text);
        // Stops at both ends: with a count of 1, Up stays on row 0.
        console_history_cursor = event == ui_keys[ui_up] ? std::min(console_history_cursor + 1, console_history_count - 1)
                                                         : std::max(console_history_cursor - 1, 0);
        show_input(console_history[console_history_cursor]);
        return;
    }
    if (event == ui_keys[ui_page_up]) {
        console_scroll = std::min(console_scroll + 1, max_console_scroll);
        return;
    }
    if (event == ui_keys[ui_page_down]) {
        console_scroll = std::max(console_scroll - 1, 0);
        return;
    }
    handle_text_field_key(console_input, event);
}
