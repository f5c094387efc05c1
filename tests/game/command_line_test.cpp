// The command-line walk in a fresh process per case: values after a blank or
// "=", "--", the errors with their messages and statuses, and the settings.
#include "game/command_line.h"

#include "core/globals.h"
#include "game/demos.h"
#include "game/frame_loop.h"
#include "game/options.h"
#include "game/race_state.h"
#include "sim/globals.h"
#include "support/support.h"
#include "track/globals.h"
#include "track/track_directory.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Walks the arguments in a child; the child prints what the probe reports.
child_result walk(std::vector<std::string> args, const std::function<std::string()>& probe) {
    return run_in_child([&] {
        args.insert(args.begin(), "brovarra");
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        int end = walk_command_line(int(args.size()), argv.data());
        std::printf("%d|%s", end, probe().c_str());
        std::fflush(stdout);
        _exit(0);
    });
}

std::string text(const char* s) { return s ? s : "(null)"; }

TEST(MatchOption, FlagsAndValues) {
    char a0[] = "--lod-bias", a1[] = "-1", a2[] = "--lod-bias=-2", a3[] = "--", a4[] = "--warp", a5[] = "--track";
    char* args[] = {a0, a1, a2, a3, a4, a5};
    argument_cursor c{6, args, 0};
    const char* v = nullptr;
    EXPECT_EQ(match_option(c, "--warp", nullptr), 0);
    ASSERT_EQ(match_option(c, "--lod-bias", &v), 1);
    EXPECT_STREQ(v, "-1");
    ASSERT_EQ(match_option(c, "--lod-bias", &v), 1);
    EXPECT_STREQ(v, "-2");
    EXPECT_EQ(match_option(c, "--lod-bias", &v), 0);  // "--" ends the options
    EXPECT_EQ(c.options_ended, 1);
    EXPECT_EQ(c.left, 2);
    EXPECT_EQ(match_option(c, "--warp", nullptr), 0);  // nothing matches after it
    c = {1, args + 5, 0};
    ASSERT_EQ(match_option(c, "--track", &v), 1);
    EXPECT_EQ(v, nullptr) << "the last argument has no value";
    EXPECT_EQ(c.left, 0);
}

TEST(CommandLine, ErrorsEndTheWalkWithTheirMessage) {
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
        {{"a.bvdemo", "b.bvdemo"}, "Too many files!\n"},
        {{"--", "-x.bvdemo", "-y"}, "Too many files!\n"},
    };
    for (const row& r : rows) {
        child_result c = walk(r.args, [] { return std::string(); });
        EXPECT_EQ(c.err, r.err) << r.args[0];
        EXPECT_EQ(c.out, "1|") << r.args[0];
    }
}

TEST(CommandLine, OptionsSetTheirSettings) {
    child_result c = walk({"--texture-detail", "9", "--roostfrequency", "-5", "--erode", "200", "--lock-fps", "30",
                           "--warp", "--fake-lag", "5000", "--track", "--editor", "--chase-center=1,2.5,3", "--nosound",
                           "--rotate-lineup", "x", "--width", "800", "--bikes", "4", "--", "-demo.bvdemo"},
                          [] {
                              char out[512];
                              std::snprintf(out, sizeof out, "%d %d %d %d %g %d %g %s %d %g,%g,%g %d %d %d %s",
                                            texture_detail, terrain_first_ring_level, roost_frequency, start_erode_rate,
                                            loop.lock_fps, loop.warp, double(fake_lag), text(command_line_track).c_str(),
                                            editor_enabled, double(loop.chase_center[0]), double(loop.chase_center[1]),
                                            double(loop.chase_center[2]), loop.no_sound, lineup_rotation, config_xres,
                                            text(playback_demo_path).c_str());
                              return std::string(out);
                          });
    EXPECT_EQ(c.out, "0|4 4 0 102400 30 1 1 --editor 0 1,2.5,3 1 0 800 -demo.bvdemo");
    EXPECT_EQ(c.err, "--bikes doesn't do anything anymore\n");
}

}  // namespace
