// The whole program driven by keys from the main menu through the new race
// screen and the track chooser to a started race: the chosen track, laps
// and line-up reach the race (its log line and the settings written at the
// end) and the race runs.
#include "support/support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

std::string script_of(const std::vector<std::string>& keys, int first_tick) {
    std::string s;
    int tick = first_tick;
    for (const std::string& k : keys) {
        s += std::to_string(tick) + ":" + k + ":1," + std::to_string(tick) + ":" + k + ":0,";
        tick += 3;  // each press in a frame of its own
    }
    return s + std::to_string(tick + 400) + ":close:1";
}

std::vector<std::string> repeat(const std::string& key, int n) { return std::vector<std::string>(std::size_t(n), key); }

TEST(NewRaceMenu, KeysFromTheMainMenuStartTheChosenRace) {
    const std::string home = make_scratch_dir("new-race-menu");
    const std::string folder = home + "/Brovarra";
    std::filesystem::create_directories(folder);
    write_whole_file(folder + "/config", "video_mode=Windowed\nxres=320\nyres=240\n");
    std::vector<std::string> keys = {"enter"};              // New Race
    for (const auto& k : repeat("down", 2)) keys.push_back(k);  // Track
    keys.push_back("enter");                                // the chooser, "Cancel" selected
    for (const auto& k : repeat("down", 3)) keys.push_back(k);  // its second row
    keys.push_back("enter");                                // back, "Back to Main Menu" selected
    for (const auto& k : repeat("down", 6)) keys.push_back(k);  // Laps
    keys.push_back("left");
    keys.push_back("left");                                 // 3 laps
    keys.push_back("down");                                 // Gate 1
    keys.push_back("right");                                // Human
    for (const auto& k : repeat("down", 19)) keys.push_back(k);  // Gate 20
    keys.push_back("left");                                 // Empty
    for (const auto& k : {"down", "down", "left", "left"}) keys.push_back(k);  // Gate 22 Empty
    for (const auto& k : repeat("up", 40)) keys.push_back(k);   // to the top, clamped
    keys.push_back("down");                                 // Start
    keys.push_back("enter");
    const std::string script = script_of(keys, 10);
    const std::string data = program_data_folder(BV_PROGRAM);

    child_result r = run_in_child([&] {
        set_program_child_environment(home, data, script, true);
        execl(BV_PROGRAM, BV_PROGRAM, "--lock-fps", "128", "--nosound", static_cast<char*>(nullptr));
        _exit(127);
    });
    ASSERT_EQ(r.exit_status, 0) << r.err;

    const std::string log = read_whole_file(folder + "/lastlog.txt");
    // Gates 18, 19, 21 and 23 keep their robots, gate 1 has the human.
    EXPECT_NE(log.find("New race on Redcut Quarry: 0 minutes, 3 laps, robot skill 0, 5 riders\n"), std::string::npos) << log;
    // The race runs after the start: race ticks follow the tick of the start.
    const int start_tick = 10 + 3 * (int(keys.size()) - 1);
    int race_before = -1, race_after = -1;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) {
        int tick = 0, race = 0;
        const std::size_t at = line.find("trace ");
        if (at == std::string::npos || std::sscanf(line.c_str() + at, "trace %d race %d", &tick, &race) != 2) continue;
        if (tick == start_tick) race_before = race;
        if (tick == start_tick + 200) race_after = race;
    }
    EXPECT_EQ(race_before, 0) << "the world stood still under the menu";
    EXPECT_GE(race_after, 190) << "the started race runs\n" << log;

    const std::string config = read_whole_file(folder + "/config");
    for (const char* line : {"track=redcut\n", "laps=3.000000\n", "slot00=Human\n", "slot19=Empty\n", "slot21=Empty\n",
                             "slot17=Robot\n"})
        EXPECT_NE(config.find(line), std::string::npos) << line << config;
    std::filesystem::remove_all(home);
}

}  // namespace
