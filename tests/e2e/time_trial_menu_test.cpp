// A time trial started from the menus by keys: the player alone, set down
// before the lap line on a clock long past the start, rides off on the
// throttle, and backing up puts the bike back where the attempt began.
#include "support/scripted_program.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>

namespace {

struct traced_tick {
    int race = 0;
    double x = 0, y = 0, z = 0;
};

std::map<int, traced_tick> trace_of(const std::string& log) {
    std::map<int, traced_tick> ticks;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) {
        const std::size_t at = line.find("trace ");
        const std::size_t pos = line.find(" at ");
        int tick = 0;
        traced_tick t;
        if (at == std::string::npos || pos == std::string::npos ||
            std::sscanf(line.c_str() + at, "trace %d race %d", &tick, &t.race) != 2 ||
            std::sscanf(line.c_str() + pos, " at %lf %lf %lf", &t.x, &t.y, &t.z) != 3)
            continue;
        ticks[tick] = t;
    }
    return ticks;
}

double distance(const traced_tick& a, const traced_tick& b) { return std::hypot(a.x - b.x, a.z - b.z); }

TEST(TimeTrialMenu, StartedFromTheMenuAndAbortedByBackingUp) {
    const std::string home = new_program_home("time-trial-menu", "video_mode=Windowed\nxres=320\nyres=240\n");
    // Time Trial, then Start.
    const std::vector<std::string> keys = {"down", "down", "down", "enter", "down", "enter"};
    const int started = 10 + 3 * int(keys.size() - 1);
    const std::string script = menu_key_script(keys, 10) + "100:x:1,500:x:0,600:b:1,603:b:0," + close_request_at(700);
    const child_result r = run_scripted_program(BV_PROGRAM, home, script);
    ASSERT_EQ(r.exit_status, 0) << r.err;
    const std::string log = read_whole_file(home + "/Brovarra/lastlog.txt");
    EXPECT_NE(log.find("Time trial on Hollowmere\n"), std::string::npos) << log;
    const std::map<int, traced_tick> ticks = trace_of(log);
    ASSERT_TRUE(ticks.count(started + 20) && ticks.count(599) && ticks.count(620)) << log;
    const traced_tick& set_down = ticks.at(started + 20);
    EXPECT_GE(set_down.race, 38400) << "the clock runs from long past the start";
    EXPECT_GT(distance(ticks.at(599), set_down), 20) << "the throttle took the bike away";
    EXPECT_LT(distance(ticks.at(620), set_down), 2) << "backing up put it back";
}

}  // namespace
