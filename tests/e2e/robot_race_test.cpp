// The whole program from the main menu to a race against computer riders
// and its results: keys open New Race and press Start with five robots in
// the line-up, the robots ride a lap of the default track on their shipped
// lines while the HUD is drawn, and the race ends with every one of them in
// the results file.
#include "support/support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

// Key presses 64 ticks apart (4 frames at 8 frames per second, 16 ticks
// each), then the close request at last_tick.
std::string script_of(const std::vector<std::string>& keys, int last_tick) {
    std::string s;
    int tick = 32;
    for (const std::string& k : keys) {
        s += std::to_string(tick) + ":" + k + ":1," + std::to_string(tick + 16) + ":" + k + ":0,";
        tick += 64;
    }
    return s + std::to_string(last_tick) + ":close:1";
}

struct robot_race_case {
    const char* track;
    const char* name;  // as the log names it
};

class RobotRace : public ::testing::TestWithParam<robot_race_case> {};

TEST_P(RobotRace, FromTheMainMenuToTheResultsOfARaceOfRobots) {
    const robot_race_case& c = GetParam();
    const std::string home = make_scratch_dir(std::string("robot-race-") + c.track);
    const std::string folder = home + "/Brovarra";
    std::filesystem::create_directories(folder);
    // The default line-up has robots at gates 18, 19, 21, 22 and 23 and the
    // player at gate 20: a race of robots alone.
    write_whole_file(folder + "/config", std::string("video_mode=Windowed\nxres=160\nyres=120\nslot19=Empty\nlaps=1\n") +
                                             "track=" + c.track + "\n");
    const int last_tick = 240 * 128;
    const std::string script = script_of({"enter", "down", "enter"}, last_tick);  // New Race, Start
    const std::string data = program_data_folder(BV_PROGRAM);

    child_result r = run_in_child([&] {
        set_program_child_environment(home, data, script, false);
        execl(BV_PROGRAM, BV_PROGRAM, "--lock-fps", "8", "--nosound", static_cast<char*>(nullptr));
        _exit(127);
    });
    ASSERT_EQ(r.exit_status, 0) << r.err;

    const std::string log = read_whole_file(folder + "/lastlog.txt");
    EXPECT_NE(log.find(std::string("New race on ") + c.name + ": 0 minutes, 1 laps, robot skill 0, 5 riders\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("auto pilot personality"), std::string::npos) << log;

    // Every robot finished its lap and is listed with its time.
    const std::string results = read_whole_file(folder + "/results.txt");
    ASSERT_FALSE(results.empty()) << "no results: the race did not end\n" << log;
    EXPECT_NE(results.find(std::string("|Laps=1|Track=") + c.track + "|"), std::string::npos) << results;
    std::istringstream in(results);
    int listed = 0;
    double first = 0, last = 0;
    for (std::string line; std::getline(in, line);) {
        char number[8], bike[32];
        int laps = 0, minutes = 0, seconds = 0, ms = 0;
        if (std::sscanf(line.c_str(), "%7s | %31s | %d | %d:%d.%d", number, bike, &laps, &minutes, &seconds, &ms) != 6)
            continue;
        EXPECT_EQ(laps, 1) << line;
        const double total = minutes * 60 + seconds + ms / 1000.0;
        if (listed == 0) first = total;
        last = total;
        ++listed;
    }
    EXPECT_EQ(listed, 5) << results;
    EXPECT_GT(first, 20.0) << "a lap takes its time\n" << results;
    EXPECT_LT(last, first * 1.5) << "the last robot is not far behind the first\n" << results;
    std::filesystem::remove_all(home);
}

INSTANTIATE_TEST_SUITE_P(DefaultTracks, RobotRace,
                         ::testing::Values(robot_race_case{"hollowmere", "Hollowmere"},
                                           robot_race_case{"redcut", "Redcut Quarry"}),
                         [](const auto& info) { return std::string(info.param.track); });

}  // namespace
