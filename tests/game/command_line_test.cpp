// The command-line walk in a fresh process per case: values after a blank or
// "=", "--", the errors with their messages and statuses, and the settings.
#include "game/command_line.h"

#include "core/globals.h"
#include "core/span_blenders.h"
#include "game/demos.h"
#include "game/frame_loop.h"
#include "game/net_client.h"
#include "game/options.h"
#include "game/race_state.h"
#include "sim/globals.h"
#include "support/support.h"
#include "track/globals.h"
#include "track/track_directory.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

// Walks the arguments in a child; the child prints what the probe reports.
child_result walk(std::vector<std::string> args, const std::function<std::string()>& probe) {
    // The walk writes its settings into globals, so each case must leave them behind in its own
    // process; nothing one row sets can reach the next.
    return run_in_child([&] {
        // The program name takes place 0 as in main, so the tables below list just the arguments
        // after it.
        args.insert(args.begin(), "brovarra");
        std::vector<char*> argv;
        // The pointers lead into the strings of args, so args may not grow or change from here on;
        // that is why the program name went in first.
        for (std::string& a : args) argv.push_back(a.data());
        // The closing null is not part of the count passed on, which is args.size().
        argv.push_back(nullptr);
        int end = walk_command_line(int(args.size()), argv.data());
        // A result has the form status, bar, probe text: "0|..." for a walk that reached the end,
        // "1|..." for one that an error stopped. The probe runs in both cases, after the walk.
        std::printf("%d|%s", end, probe().c_str());
        // _exit does not flush stdio, so without this the buffered result could be lost and the
        // parent would read an empty string.
        std::fflush(stdout);
        _exit(0);
    });
}

// A std::string may not be built from a null pointer, so a setting that was never given shows up
// as "(null)".
std::string text(const char* s) { return s ? s : "(null)"; }

TEST(MatchOption, FlagsAndValues) {
    char a0[] = "--lod-bias", a1[] = "-1", a2[] = "--lod-bias=-2", a3[] = "--", a4[] = "--warp", a5[] = "--track";
    char* args[] = {a0, a1, a2, a3, a4, a5};
    // The cursor starts with six arguments left and its options not ended; each match takes what
    // it used off the front.
    argument_cursor c{6, args, 0};
    const char* v = nullptr;
    // A failed match takes nothing, since "--lod-bias" is still at the front for the next line.
    // The null third argument asks for an option without a value.
    EXPECT_EQ(match_option(c, "--warp", nullptr), 0);
    // The separate form uses up two arguments, 6 to 4, and "-1" counts as the value in spite of
    // its dash.
    ASSERT_EQ(match_option(c, "--lod-bias", &v), 1);
    EXPECT_STREQ(v, "-1");
    // The "=" form uses up one argument, 4 to 3, and the value starts right after the sign.
    ASSERT_EQ(match_option(c, "--lod-bias", &v), 1);
    EXPECT_STREQ(v, "-2");
    EXPECT_EQ(match_option(c, "--lod-bias", &v), 0);  // "--" ends the options
    EXPECT_EQ(c.options_ended, 1);
    // Six less two, one and one for "--" itself leaves "--warp" and "--track".
    EXPECT_EQ(c.left, 2);
    EXPECT_EQ(match_option(c, "--warp", nullptr), 0);  // nothing matches after it
    // A fresh cursor over the last argument alone; assigning it also sets options_ended back to 0,
    // without which nothing would match.
    c = {1, args + 5, 0};
    ASSERT_EQ(match_option(c, "--track", &v), 1);
    EXPECT_EQ(v, nullptr) << "the last argument has no value";
    EXPECT_EQ(c.left, 0);
}

TEST(CommandLine, ErrorsEndTheWalkWithTheirMessage) {
    // Each row holds the whole text expected on stderr. A flag given a value, as in "--warp=1", is
    // named with that value as a bad option, while an option with a missing or unreadable value is
    // named without it. After "--" the dash loses its meaning, so "-x.bvdemo" is the one file
    // allowed and "-y" is one too many.
    struct row {
        std::vector<std::string> args;
        std::string err;
    } rows[] = {
        {{"--bogus"}, "bad option '--bogus'\n"},
        {{"-"}, "bad option '-'\n"},
        {{"--editor=yes"}, "bad option '--editor=yes'\n"},
        {{"--texture-detail", "x"}, "Bad arg for --texture-detail\n"},
        {{"--erode"}, "Bad arg for --erode\n"},
        {{"--lock-fps=abc"}, "Bad arg for --lock-fps\n"},
        {{"--fake-loss", "many"}, "Bad arg for --fake-loss\n"},
        {{"--chase-center", "1,2"}, "Bad arg for --chase-center\n"},
        {{"--ground-texture-detail=x"}, "Bad arg for --ground-texture-detail\n"},
        {{"--roostfrequency", ""}, "Bad arg for --roostfrequency\n"},
        {{"--detail", "fine"}, "Bad arg for --detail\n"},
        {{"--max-detail-distance"}, "Bad arg for --max-detail-distance\n"},
        {{"--lod-scale", "big"}, "Bad arg for --lod-scale\n"},
        {{"--lod-bias", "none"}, "Bad arg for --lod-bias\n"},
        {{"--fake-lag", "-"}, "Bad arg for --fake-lag\n"},
        {{"--chase-center=1,x,2"}, "Bad arg for --chase-center\n"},
        {{"--warp=1"}, "bad option '--warp=1'\n"},
        {{"--Warp"}, "bad option '--Warp'\n"},
        {{"--nosound", "-x"}, "bad option '-x'\n"},
        {{"a.bvdemo", "b.bvdemo"}, "Too many files!\n"},
        {{"--", "-x.bvdemo", "-y"}, "Too many files!\n"},
    };
    for (const row& r : rows) {
        // The probe returns nothing, so the output is the bare status, "1|".
        child_result c = walk(r.args, [] { return std::string(); });
        EXPECT_EQ(c.err, r.err) << r.args[0];
        EXPECT_EQ(c.out, "1|") << r.args[0];
    }
}

TEST(CommandLine, OptionsSetTheirSettings) {
    // Several values lie outside their range and are held to it: detail 9 becomes 4, frequency -5
    // becomes 0, and a lag of 5000 milliseconds becomes 1 second. Erode 200 is held to 100 and
    // stored times 1024, which gives 102400. "--track" takes the next argument whatever it looks
    // like, so "--editor" becomes the track and the editor stays off.
    child_result c = walk({"--texture-detail", "9", "--roostfrequency", "-5", "--erode", "200", "--lock-fps", "30",
                           "--warp", "--fake-lag", "5000", "--track", "--editor", "--chase-center=1,2.5,3", "--nosound",
                           "--rotate-lineup", "x", "--width", "800", "--bikes", "4", "--", "-demo.bvdemo"},
                          [] {
                              char out[512];
                              // The order of these values is the order of the expected string
                              // below; a new setting has to be added to both.
                              std::snprintf(out, sizeof out, "%d %d %d %d %g %d %g %s %d %g,%g,%g %d %d %d %s",
                                            texture_detail, terrain_first_ring_level, roost_frequency, start_erode_rate,
                                            loop.lock_fps, loop.warp, double(fake_lag), text(command_line_track).c_str(),
                                            editor_enabled, double(loop.chase_center[0]), double(loop.chase_center[1]),
                                            double(loop.chase_center[2]), loop.no_sound, lineup_rotation, config_xres,
                                            text(playback_demo_path).c_str());
                              return std::string(out);
                          });
    EXPECT_EQ(c.out, "0|4 4 0 102400 30 1 1 --editor 0 1,2.5,3 1 0 800 -demo.bvdemo");
    // "--bikes" only reports itself: it takes its "4" and the walk goes on, ending with status 0.
    EXPECT_EQ(c.err, "--bikes doesn't do anything anymore\n");
}

// Each option alone with what it sets, as the probe prints it.
TEST(CommandLine, EveryOptionSetsItsSetting) {
    struct row {
        std::vector<std::string> args;
        std::function<std::string()> probe;
        std::string expected;
    };
    // std::to_string prints floating values with six decimals, which is why 60 is expected as
    // "60.000000" and an int as plain digits.
    auto n = [](auto v) { return std::to_string(v); };
    // Probes run in the child after the walk, but the expected texts are built here in the parent,
    // where no option was walked. So the row for "--ground-texture-detail" expects texture_detail
    // to keep its starting value, while "--texture-detail" sets both levels. Width, height and
    // depth options take what number they find without an error: "24bits" gives 24.
    const row rows[] = {
        {{"--fugly"}, [&] { return n(flat_shading); }, "1"},
        {{"--novertexarrays"}, [&] { return n(no_vertex_arrays); }, "1"},
        {{"--learn"}, [&] { return n(learn_lines); }, "1"},
        {{"--learn", "--nolearn"}, [&] { return n(learn_lines); }, "0"},
        {{"--nommx"}, [&] { return n(has_mmx); }, "0"},
        {{"--debug"}, [&] { return n(debug_level); }, "1"},
        {{"--super-debug"}, [&] { return n(debug_level); }, "2"},
        {{"--practice"}, [&] { return n(practice_mode); }, "1"},
        {{"--ground-texture-detail", "3"}, [&] { return n(terrain_first_ring_level) + n(texture_detail); }, "3" + n(texture_detail)},
        {{"--texture-detail=-2"}, [&] { return n(texture_detail) + n(terrain_first_ring_level); }, "00"},
        {{"--roostfrequency", "5000"}, [&] { return n(roost_frequency); }, "1000"},
        {{"--erode", "0.5"}, [&] { return n(start_erode_rate); }, "512"},
        {{"--detail", "-3.5"}, [&] { return n(terrain_detail_scale); }, "-3.500000"},
        {{"--max-detail-distance", "9"}, [&] { return std::string("ok"); }, "ok"},
        {{"--lod-scale", "0"}, [&] { return n(model_lod_scale); }, "0.000001"},
        {{"--lod-scale", "1e9"}, [&] { return n(model_lod_scale); }, "1000000.000000"},
        {{"--lod-bias", "-1"}, [&] { return n(model_lod_bias); }, "-1.000000"},
        {{"--lod-bias=-1"}, [&] { return n(model_lod_bias); }, "-1.000000"},
        {{"--fake-lag", "250"}, [&] { return n(fake_lag); }, "0.250000"},
        {{"--fake-loss", "150"}, [&] { return n(fake_loss); }, "100"},
        {{"--record-audio", "out.raw"}, [&] { return text(loop.record_audio_path); }, "out.raw"},
        {{"--record-video"}, [&] { return n(loop.record_video); }, "1"},
        {{"--rotate-lineup=7"}, [&] { return n(lineup_rotation); }, "7"},
        {{"--editor"}, [&] { return n(editor_enabled); }, "1"},
        {{"--hidden-pause"}, [&] { return n(loop.pause_text_shown); }, "0"},
        {{"--hidden-hud"}, [&] { return n(loop.hud_shown); }, "0"},
        {{"--height", "600"}, [&] { return n(config_yres); }, "600"},
        {{"--height", "tall"}, [&] { return n(config_yres); }, "480"},
        {{"--depth", "24bits"}, [&] { return n(loop.colour_depth); }, "24"},
        {{"--zdepth", "x"}, [&] { return n(loop.depth_buffer_depth); }, "0"},
        {{"--draw-fps", "1"}, [&] { return n(draw_fps); }, "1"},
        {{"--draw-time", "1"}, [&] { return n(draw_time); }, "1"},
        {{"--draw-ping", "0"}, [&] { return n(draw_ping); }, "0"},
        {{"--draw-speed", "2"}, [&] { return n(draw_speed); }, "2"},
        {{"--draw-render-stats", "1"}, [&] { return n(draw_render_stats); }, "1"},
        {{"--accurate-skip"}, [&] { return n(accurate_skip); }, "1"},
        {{"--track="}, [&] { return "[" + text(command_line_track) + "]"; }, "[]"},
        {{"--password", "sesame"}, [&] { return text(server_password); }, "sesame"},
        {{"--glfinish"}, [&] { return n(loop.gl_finish); }, "1"},
        {{"--print-orientation"}, [&] { return n(print_orientation); }, "1"},
        {{"--lock-fps", "60"}, [&] { return n(loop.lock_fps); }, "60.000000"},
    };
    for (const row& r : rows) {
        child_result c = walk(r.args, r.probe);
        EXPECT_EQ(c.out, "0|" + r.expected) << r.args[0];
        EXPECT_EQ(c.err, "") << r.args[0];
    }
}

TEST(CommandLine, ConnectSetsTheServerAndItsHistoryOnce) {
    // The parts are joined by single blanks, so an empty history entry shows as two blanks in a
    // row.
    auto probe = [] {
        return text(net_server_address) + " " + opt_server_name.text + " " + server_name_history[0] + " " +
               server_name_history[1] + " " + std::to_string(server_history_cursor);
    };
    // The "brovarra:" in front of the host is dropped before the name is stored anywhere.
    child_result c = walk({"--connect", "brovarra:race.example.org"}, probe);
    EXPECT_EQ(c.out, "0|race.example.org race.example.org race.example.org  -1");
    // The last address wins, and the history runs newest first: a, then b before a, and the second
    // b changes nothing.
    c = walk({"--connect", "a.example.org", "--connect", "b.example.org", "--connect=b.example.org"}, probe);
    EXPECT_EQ(c.out, "0|b.example.org b.example.org b.example.org a.example.org -1")
        << "the newest entry is not repeated";
}

}  // namespace
