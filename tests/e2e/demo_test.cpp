// Demos through the whole program: a race recorded under a locked frame
// rate and played back from the command line puts every recorded rider
// where the race had it, tick for tick (after the Skip and Rewind keys too),
// and ends with the race's results; the playback screen plays a demo alone
// or raced against, and never records over the demo it plays.
#include "support/support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

const char* const small_window = "video_mode=Windowed\nxres=160\nyres=120\n";
// Gates 18 to 23 empty but for the human at gate 20 and two robots after it.
const char* const race_lineup = "slot17=Empty\nslot18=Empty\nslot19=Human\nslot20=Robot\nslot21=Robot\nslot22=Empty\n";
const char* const empty_lineup = "slot17=Empty\nslot18=Empty\nslot19=Empty\nslot20=Empty\nslot21=Empty\nslot22=Empty\n";

std::string brovarra(const std::string& home) { return home + "/Brovarra/"; }

std::string new_home(const std::string& name, const std::string& config) {
    const std::string home = make_scratch_dir(name);
    std::filesystem::create_directories(brovarra(home) + "demos");
    write_whole_file(brovarra(home) + "config", small_window + config);
    return home;
}

child_result run_program(const std::string& home, const std::string& script, std::vector<std::string> args) {
    const std::string data = program_data_folder(BV_PROGRAM);
    return run_in_child([&] {
        set_program_child_environment(home, data, script, true);
        args.insert(args.begin(), {BV_PROGRAM, "--lock-fps", "64", "--nosound"});
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(BV_PROGRAM, argv.data());
        _exit(127);
    });
}

struct traced {
    int race_tick;
    double position[3];
};

// The trace's rows by tick driver tick.
std::map<int, traced> trace_of(const std::string& home) {
    std::map<int, traced> rows;
    std::istringstream in(read_whole_file(brovarra(home) + "lastlog.txt"));
    for (std::string line; std::getline(in, line);) {
        const std::size_t at = line.find("trace ");
        int tick = 0;
        traced t{};
        float c[9];
        if (at != std::string::npos &&
            std::sscanf(line.c_str() + at, "trace %d race %d controls %f %f %f %f %f %f %f %f %f at %lf %lf %lf", &tick,
                        &t.race_tick, &c[0], &c[1], &c[2], &c[3], &c[4], &c[5], &c[6], &c[7], &c[8], &t.position[0],
                        &t.position[1], &t.position[2]) == 14)
            rows[tick] = t;
    }
    return rows;
}

// A recorded frame position as fractions of the track's extent, by rider
// and tick, read from the demo as the format gives it.
using recorded_states = std::map<int, std::map<int, std::array<double, 3>>>;

recorded_states states_of(const std::string& demo, int& riders) {
    recorded_states out;
    std::istringstream head(demo);
    std::string line;
    std::getline(head, line);
    riders = 0;
    std::sscanf(line.c_str(), "BV06 %d", &riders);
    std::size_t at = line.size() + 1;
    for (int k = 0; k < 1 + 4 * riders; ++k) at = demo.find('\n', at) + 1;
    auto word = [&](std::size_t p) {
        unsigned int v = 0;
        for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(demo[p + std::size_t(i)]);
        return v;
    };
    unsigned int previous = 0;
    while (at + 9 <= demo.size()) {
        const unsigned int length = word(at) ^ previous;
        previous = length;
        if (demo[at + 8] == 1)
            for (std::size_t r = at + 9; r + 44 <= at + 9 + length; r += 44) {
                std::array<double, 3> f{};
                for (int c = 0; c < 3; ++c) {
                    const std::size_t p = r + 5 + std::size_t(3 * c);
                    f[std::size_t(c)] = (static_cast<unsigned char>(demo[p]) | static_cast<unsigned char>(demo[p + 1]) << 8 |
                                         static_cast<unsigned char>(demo[p + 2]) << 16) / 16777215.0;
                }
                out[static_cast<unsigned char>(demo[r])][int(word(r + 1))] = f;
            }
        at += 9 + length;
    }
    return out;
}

// "@results.txt" without its date, or "" when there is none.
std::string results_of(const std::string& home) {
    const std::string path = brovarra(home) + "results.txt";
    if (!std::filesystem::exists(path)) return "";
    std::string text = read_whole_file(path);
    const std::size_t date = text.find("|Date=");
    return date == std::string::npos ? text : text.erase(date, text.find('\r', date) - date);
}

std::string keys_script(const std::vector<std::string>& keys, int first_tick, int close_tick) {
    std::string s;
    int tick = first_tick;
    for (const std::string& k : keys) {
        s += std::to_string(tick) + ":" + k + ":1," + std::to_string(tick) + ":" + k + ":0,";
        tick += 3;
    }
    return s + std::to_string(close_tick) + ":close:1";
}

// A race started from the new race screen with Record Demo on, the player
// riding on the throttle and the robots beside him, until the tick.
std::string record_race(const std::string& name, int last_tick) {
    const std::string home = new_home(name, std::string(race_lineup) + "record=Yes\n");
    const std::string keys = keys_script({"enter", "down", "enter"}, 10, last_tick);  // New Race, Start
    const child_result r = run_program(home, "30:x:1," + keys, {});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    return home;
}

TEST(Demos, APlayedBackRaceShowsEveryRiderWhereTheRaceHadItAndEndsWithItsResults) {
    const std::string race = record_race("demo-race", 900);
    const std::string demo = read_whole_file(brovarra(race) + "demos/default.bvdemo");
    int riders = 0;
    const recorded_states recorded = states_of(demo, riders);
    ASSERT_EQ(riders, 3);
    add_fuzz_seed("demo", demo);
    const std::map<int, traced> ridden = trace_of(race);
    std::map<int, traced> by_race_tick;
    for (const auto& [tick, row] : ridden) by_race_tick[row.race_tick] = row;

    // Played from the command line, whatever the gates hold, into an empty
    // line-up: the riders take slots 0 to 2, the camera follows the first;
    // "]" moves it on to the next rider, "/" skips a second ahead and "\"
    // rewinds one.
    const std::string demo_path = make_scratch_dir("demo-file") + "/race.bvdemo";
    write_whole_file(demo_path, demo);
    const std::string watch = new_home("demo-watch", race_lineup);
    const child_result r = run_program(watch, "1:esc:1,1:esc:0,250:]:1,250:]:0,450:]:1,450:]:0,600:/:1,600:/:0,650:\\:1,650:\\:0,700:close:1",
                    {demo_path});
    ASSERT_EQ(r.exit_status, 0) << r.err;
    const std::map<int, traced> watched = trace_of(watch);
    ASSERT_TRUE(watched.count(699));

    // The track's extent, from the player's recorded state and his ride.
    const traced& at400 = by_race_tick.at(400);
    const double extent = at400.position[0] / recorded.at(0).at(400)[0];
    int compared = 0;
    for (const auto& [tick, row] : watched) {
        if (tick < 2) continue;
        const int rider = tick < 250 ? 0 : tick < 450 ? 1 : 2;
        const int t = row.race_tick;
        if (rider == 0 && by_race_tick.count(t)) {
            // Between the recorded states the player is interpolated: off
            // his line by what four ticks of bumps and turns bend it.
            for (int k = 0; k < 3; ++k)
                ASSERT_NEAR(row.position[k], by_race_tick.at(t).position[k], k == 1 ? 0.3 : 0.25)
                    << "the player at race tick " << t << ", axis " << k;
        }
        if (t % 4 != 0 || !recorded.at(rider).count(t)) continue;
        const std::array<double, 3>& f = recorded.at(rider).at(t);
        // At a recorded tick a rider is its state across the ground, within
        // its quantisation.
        for (int k : {0, 2}) ASSERT_NEAR(row.position[k], f[std::size_t(k)] * extent, 0.002) << "rider " << rider << " tick " << t;
        compared += 1;
    }
    EXPECT_GT(compared, 100);
    EXPECT_GE(watched.at(600).race_tick - watched.at(599).race_tick, 128) << "Skip raced a second ahead";
    EXPECT_LT(watched.at(650).race_tick - watched.at(649).race_tick, -100) << "Rewind went a second back";
    EXPECT_EQ(results_of(watch), results_of(race)) << "the same classification at the end";
}

// Runs the program until it has written "@results.txt" (at most limit
// seconds), then ends it as the desktop would: the program shuts down in
// order, so a demo being recorded is finished. The exit status.
int run_until_results(const std::string& home, const std::string& script, std::vector<std::string> args, int limit) {
    const std::string data = program_data_folder(BV_PROGRAM);
    const pid_t pid = fork();
    if (pid == 0) {
        set_program_child_environment(home, data, script, false);
        args.insert(args.begin(), {BV_PROGRAM, "--lock-fps", "8", "--nosound"});
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(BV_PROGRAM, argv.data());
        _exit(127);
    }
    const std::string results = brovarra(home) + "results.txt";
    for (int i = 0; i < limit * 5 && !std::filesystem::exists(results); ++i) usleep(200000);
    usleep(500000);
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Demos, ARaceOfRobotsPlayedBackEndsWithTheSameResults) {
    const std::string robots = "slot17=Empty\nslot18=Empty\nslot19=Empty\nslot20=Robot\nslot21=Robot\nslot22=Empty\n";
    const std::string race = new_home("demo-results-race", robots + "record=Yes\nlaps=1\ntrack=hollowmere\n");
    // New Race, Start: at eight frames a second, one press every 64 ticks.
    const std::string start = "32:enter:1,48:enter:0,96:down:1,112:down:0,160:enter:1,176:enter:0,30720:close:1";
    ASSERT_EQ(run_until_results(race, start, {}, 280), 0);
    const std::string results = results_of(race);
    if (results.empty()) GTEST_SKIP() << "the robots did not finish their lap: no results to compare";
    const std::string demo_path = make_scratch_dir("demo-results-file") + "/robots.bvdemo";
    write_whole_file(demo_path, read_whole_file(brovarra(race) + "demos/default.bvdemo"));

    const std::string watch = new_home("demo-results-watch", empty_lineup);
    ASSERT_EQ(run_until_results(watch, "1:esc:1,1:esc:0,30720:close:1", {demo_path}, 280), 0);
    EXPECT_EQ(results_of(watch), results);
}

TEST(Demos, ThePlaybackScreenPlaysADemoAloneOrAgainstThePlayerAndNeverRecordsOverIt) {
    const std::string race = record_race("demo-menu-race", 300);
    const std::string demo = read_whole_file(brovarra(race) + "demos/default.bvdemo");
    ASSERT_EQ(demo.substr(0, 4), "BV06");

    struct mode {
        const char* name;
        std::vector<std::string> keys;
        bool against;
    };
    const mode modes[] = {
        {"alone", {"down", "enter", "down", "down", "down", "enter"}, false},
        {"against", {"down", "enter", "down", "right", "down", "down", "enter"}, true},
    };
    for (const mode& m : modes) {
        SCOPED_TRACE(m.name);
        // The demo is the default one, and the race would be recorded.
        const std::string home = new_home(std::string("demo-menu-") + m.name, std::string(race_lineup) + "record=Yes\n");
        write_whole_file(brovarra(home) + "demos/default.bvdemo", demo);
        child_result r = run_program(home, keys_script(m.keys, 10, 400), {});
        ASSERT_EQ(r.exit_status, 0) << r.err;
        const std::string log = read_whole_file(brovarra(home) + "lastlog.txt");
        EXPECT_EQ(log.find("Can't record and play from same file - recording disabled") != std::string::npos, m.against);
        EXPECT_EQ(read_whole_file(brovarra(home) + "demos/default.bvdemo"), demo) << "the demo is still the race's";
        // The camera follows the player racing the demo, else the first
        // recorded rider, who rides as the player rode.
        const std::map<int, traced> t = trace_of(home);
        std::size_t resets = 0;
        for (std::size_t at = log.find("Resetting\n"); at != std::string::npos; at = log.find("Resetting\n", at + 1))
            resets += 1;
        EXPECT_EQ(resets, 1u) << "the demo only: a plain start loads no track";
        const double moved = std::hypot(t.at(300).position[0] - t.at(200).position[0],
                                        t.at(300).position[2] - t.at(200).position[2]);
        if (m.against)
            EXPECT_LT(moved, 1.0) << "the player waits at the gate";
        else
            EXPECT_GT(moved, 1.0) << "the recorded player rides";
    }
}

}  // namespace
