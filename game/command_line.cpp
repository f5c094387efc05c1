// The command-line walk: each argument is offered to the options in table
// order; an unknown one beginning with '-' before "--" is an error, a plain
// one the demo to play.
#include "game/command_line.h"

#include "core/globals.h"
#include "core/memory.h"
#include "core/search_folders.h"
#include "core/span_blenders.h"
#include "game/demos.h"
#include "game/frame_loop.h"
#include "game/net_client.h"
#include "game/options.h"
#include "game/race_state.h"
#include "kevo/kevo.h"
#include "sim/globals.h"
#include "track/globals.h"
#include "track/track_directory.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Turns the program's arguments into settings, most of them globals that keep their defaults when
// an option is absent. walk_command_line offers the argument under the cursor to match_option once
// per known name, and a match moves the cursor on. What no name claims is either refused or taken
// as the one demo to play. The walk gives 0 when all arguments are used up, 1 after an error
// message and -1 when it has opened the home folder instead.
int flat_shading = 0;
int learn_lines = 0;
int accurate_skip = 0;
int print_orientation = 0;
int lineup_rotation = 0;
int draw_render_stats = 0;
float fake_lag = 0;
int fake_loss = 0;
const char* server_password = nullptr;
const char* command_line_track = nullptr;

// With a null value pointer the option is a bare flag and must match exactly. Otherwise both
// "--name value" and "--name=value" are taken. On a mismatch the cursor stays put, so the next
// name can be tried on the same argument.
int match_option(argument_cursor& cursor, const char* name, const char** value) {
    if (cursor.left <= 0 || cursor.options_ended) return 0;
    const char* arg = *cursor.next;
    auto take = [&] {
        cursor.left -= 1;
        cursor.next += 1;
    };
    if (!value) {
        if (std::strcmp(arg, name) != 0) return 0;
        take();
        return 1;
    }
    // Only the lookups that take a value consume "--", and they still report no match. Every later
    // lookup then fails at once, so in "-- -x" the text "-x" falls through to the demo branch
    // within the same turn of the loop.
    if (std::strcmp(arg, "--") == 0) {
        cursor.options_ended = 1;
        take();
        return 0;
    }
    if (std::strcmp(arg, name) == 0) {
        // The argument after the name is taken whatever it looks like, even if it begins with '-'.
        // At the end of the line the value stays null, so callers must be ready for that.
        take();
        *value = nullptr;
        if (cursor.left > 0) {
            *value = *cursor.next;
            take();
        }
        return 1;
    }
    const std::size_t n = std::strlen(name);
    // The '=' must follow the whole name, so "--detail=2" matches "--detail" but a longer option
    // with the same beginning does not. Nothing after the '=' gives an empty value, not null.
    if (std::strncmp(arg, name, n) == 0 && arg[n] == '=') {
        take();
        *value = arg + n + 1;
        return 1;
    }
    return 0;
}

namespace {

// A value that must hold a number; false after the option's message.
bool must_parse(const char* option, const char* value, const char* pattern, void* out) {
    // The pattern has to suit what out points to, "%d" for an int and "%f" for a float, since the
    // compiler cannot check it through void*. Text after the number is ignored, so "3x" reads as
    // 3.
    if (value && std::sscanf(value, pattern, out) == 1) return true;
    std::fprintf(stderr, "Bad arg for %s\n", option);
    return false;
}

// A missing or unreadable value leaves the setting as it was, unlike leading_int, which yields 0
// for both.
void lenient_int(const char* value, int& setting) {
    int v = 0;
    if (value && std::sscanf(value, "%d", &v) == 1) setting = v;
}

int leading_int(const char* value) { return value ? std::atoi(value) : 0; }

}  // namespace

int walk_command_line(int argc, char** argv) {
    // The program's own name in argv[0] is skipped.
    argument_cursor c{argc - 1, argv + 1, 0};
    if (argc < 1) return 0;
    // Each turn uses up at least one argument, either by a match or in the last branch, so the
    // loop comes to an end.
    while (c.left > 0) {
        const char* v = nullptr;
        int i = 0;
        float f = 0;
        if (match_option(c, "--fugly", nullptr)) flat_shading = 1;
        else if (match_option(c, "--nosound", nullptr)) loop.no_sound = 1;
        else if (match_option(c, "--novertexarrays", nullptr)) no_vertex_arrays = 1;
        else if (match_option(c, "--learn", nullptr)) learn_lines = 1;
        else if (match_option(c, "--nolearn", nullptr)) learn_lines = 0;
        else if (match_option(c, "--nommx", nullptr)) {
            if (has_mmx) kevo_log("Ignoring MMX\n");
            has_mmx = 0;
        } else if (match_option(c, "--debug", nullptr)) debug_level = 1;
        else if (match_option(c, "--super-debug", nullptr)) debug_level = 2;
        else if (match_option(c, "--practice", nullptr)) practice_mode = 1;
        else if (match_option(c, "--warp", nullptr)) loop.warp = 1;
        else if (match_option(c, "--texture-detail", &v)) {
            if (!must_parse("--texture-detail", v, "%d", &i)) return 1;
            // Sets the ground level too, so "--ground-texture-detail" has to come later on the
            // line to differ from it.
            texture_detail = terrain_first_ring_level = std::clamp(i, 0, 4);
        } else if (match_option(c, "--ground-texture-detail", &v)) {
            if (!must_parse("--ground-texture-detail", v, "%d", &i)) return 1;
            terrain_first_ring_level = std::clamp(i, 0, 4);
        } else if (match_option(c, "--roostfrequency", &v)) {
            if (!must_parse("--roostfrequency", v, "%d", &i)) return 1;
            roost_frequency = std::clamp(i, 0, 1000);
        } else if (match_option(c, "--erode", &v)) {
            if (!must_parse("--erode", v, "%f", &f)) return 1;
            // Stored in steps of 1/1024 and rounded down: 0.5 becomes 512, and the upper limit of
            // 100 becomes 102400.
            start_erode_rate = int(std::floor(std::clamp(f, 0.0f, 100.0f) * 1024));
        } else if (match_option(c, "--detail", &v)) {
            if (!must_parse("--detail", v, "%f", &f)) return 1;
            terrain_detail_scale = f;
        } else if (match_option(c, "--max-detail-distance", &v)) {
            if (!must_parse("--max-detail-distance", v, "%f", &f)) return 1;
        } else if (match_option(c, "--lod-scale", &v)) {
            if (!must_parse("--lod-scale", v, "%f", &f)) return 1;
            // The lower bound keeps the scale above zero.
            model_lod_scale = std::clamp(f, 0.000001f, 1000000.0f);
        } else if (match_option(c, "--lod-bias", &v)) {
            if (!must_parse("--lod-bias", v, "%f", &f)) return 1;
            model_lod_bias = f;
        } else if (match_option(c, "--lock-fps", &v)) {
            if (!must_parse("--lock-fps", v, "%f", &f)) return 1;
            loop.lock_fps = f;
        } else if (match_option(c, "--fake-lag", &v)) {
            if (!must_parse("--fake-lag", v, "%f", &f)) return 1;
            // Scaled by a thousandth and then limited, so 250 becomes 0.25 and anything over 1000
            // becomes 1.
            fake_lag = std::clamp(f * 0.001f, 0.0f, 1.0f);
        } else if (match_option(c, "--fake-loss", &v)) {
            if (!must_parse("--fake-loss", v, "%d", &i)) return 1;
            fake_loss = std::clamp(i, 0, 100);
        } else if (match_option(c, "--record-audio", &v)) loop.record_audio_path = v;
        else if (match_option(c, "--record-video", nullptr)) loop.record_video = 1;
        else if (match_option(c, "--rotate-lineup", &v)) lenient_int(v, lineup_rotation);
        else if (match_option(c, "--editor", nullptr)) editor_enabled = 1;
        else if (match_option(c, "--hidden-pause", nullptr)) loop.pause_text_shown = 0;
        else if (match_option(c, "--hidden-hud", nullptr)) loop.hud_shown = 0;
        else if (match_option(c, "--bikes", &v)) std::fprintf(stderr, "--bikes doesn't do anything anymore\n");
        else if (match_option(c, "--width", &v)) lenient_int(v, config_xres);
        else if (match_option(c, "--height", &v)) lenient_int(v, config_yres);
        else if (match_option(c, "--depth", &v)) loop.colour_depth = leading_int(v);
        else if (match_option(c, "--zdepth", &v)) loop.depth_buffer_depth = leading_int(v);
        else if (match_option(c, "--draw-fps", &v)) draw_fps = leading_int(v);
        else if (match_option(c, "--draw-time", &v)) draw_time = leading_int(v);
        else if (match_option(c, "--draw-ping", &v)) draw_ping = leading_int(v);
        else if (match_option(c, "--draw-speed", &v)) draw_speed = leading_int(v);
        else if (match_option(c, "--draw-render-stats", &v)) draw_render_stats = leading_int(v);
        else if (match_option(c, "--accurate-skip", nullptr)) accurate_skip = 1;
        else if (match_option(c, "--track", &v)) command_line_track = v ? intern_string(v) : nullptr;
        else if (match_option(c, "--connect", &v)) {
            // Drops the nine characters of the prefix, so the option text and net_server_address
            // both hold the bare address.
            if (v && std::strncmp(v, "brovarra:", 9) == 0) v += 9;
            set_text_field(opt_server_name, v);
            remember_server_name(opt_server_name.text);
            net_server_address = v ? intern_string(v) : nullptr;
        } else if (match_option(c, "--password", &v)) server_password = v ? intern_string(v) : nullptr;
        else if (match_option(c, "--chase-center", &v)) {
            // Read into locals first, so a value with fewer than three numbers leaves chase_center
            // untouched.
            float x = 0, y = 0, z = 0;
            if (!v || std::sscanf(v, "%f,%f,%f", &x, &y, &z) != 3) {
                std::fprintf(stderr, "Bad arg for --chase-center\n");
                return 1;
            }
            loop.chase_center[0] = x;
            loop.chase_center[1] = y;
            loop.chase_center[2] = z;
        } else if (match_option(c, "--open-home", nullptr)) {
            open_home_folder();
            // Ends the walk at once; arguments after this one are not looked at.
            return -1;
        } else if (match_option(c, "--glfinish", nullptr)) loop.gl_finish = 1;
        else if (match_option(c, "--print-orientation", nullptr)) print_orientation = 1;
        else if (c.left > 0) {
            const char* arg = *c.next;
            c.left -= 1;
            c.next += 1;
            // After "--" a leading '-' is allowed, which lets a demo have such a name.
            if (arg[0] == '-' && !c.options_ended) {
                std::fprintf(stderr, "bad option '%s'\n", arg);
                return 1;
            }
            // Only one demo can be played, so a second plain argument is an error, not a
            // replacement.
            if (playback_demo_path) {
                std::fprintf(stderr, "Too many files!\n");
                return 1;
            }
            playback_demo_path = intern_string(arg);
        }
    }
    return 0;
}
