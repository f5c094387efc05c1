// Two instances of the program race each other through the test race
// server on loopback: each is started with "--connect", rides by its
// BV_TEST_SCRIPT, and its trace shows the other's bike moving.
#include "core/fonts.h"
#include "core/globals.h"
#include "core/memory.h"
#include "support/gl_window.h"
#include "support/race_server_peer.h"
#include "support/support.h"
#include "track/billboards.h"
#include "track/statues.h"
#include "track/track_directory.h"
#include "track/track_folder.h"
#include "game/track_list.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

const std::string& data_folder() { return program_data_folder(BV_PROGRAM); }

// The default track's hash as the game computes it on loading.
std::string default_track_hash() {
    data_folder();
    const std::string home = make_scratch_dir("online-hash");
    return text_from_child([&] {
        setenv("XDG_DATA_HOME", home.c_str(), 1);
        setenv("BV_HOME", data_folder().c_str(), 1);
        kevo_window* window = open_test_gl_window(64, 64);
        if (!window) return std::string();
        game_window = window;
        for (dyn_array<int>& buffer : statue_query_buffers) buffer.init();
        trackside_cameras.init();
        if (!scan_tracks()) return std::string();
        track_dir = const_cast<char*>(intern_string("hollowmere"));
        if (!load_track()) return std::string();
        return std::string(reinterpret_cast<const char*>(track_hash), 20);
    });
}

struct game_process {
    std::string home;
    pid_t pid = -1;
    int status = -1;
};

game_process start_game(const std::string& name, const std::string& server, const std::string& script) {
    game_process g;
    g.home = make_scratch_dir(name);
    std::filesystem::create_directories(g.home + "/Brovarra");
    write_whole_file(g.home + "/Brovarra/config", "video_mode=Windowed\nxres=160\nyres=120\n");
    const std::string data = data_folder();
    std::vector<std::string> args = {BV_PROGRAM, "--connect", server, "--nosound", "--lock-fps", "32"};
    g.pid = fork();
    if (g.pid == 0) {
        set_program_child_environment(g.home, data, script, true);
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(BV_PROGRAM, argv.data());
        _exit(127);
    }
    return g;
}

bool ended(game_process& g) {
    if (g.pid < 0) return true;
    int status = 0;
    if (waitpid(g.pid, &status, WNOHANG) != g.pid) return false;
    g.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    g.pid = -1;
    return true;
}

std::vector<std::string> log_lines(const std::string& home) {
    std::vector<std::string> lines;
    std::istringstream in(read_whole_file(home + "/Brovarra/lastlog.txt"));
    for (std::string line; std::getline(in, line);) {
        const std::size_t end = line.find("] ");
        lines.push_back(end == std::string::npos ? line : line.substr(end + 2));
    }
    return lines;
}

struct ride_trace {
    std::map<int, std::map<int, std::array<double, 3>>> remote;  // slot -> tick -> position
    std::map<int, std::array<double, 3>> own;                     // tick -> viewed bike
    bool racing = false, refused = false;
};

ride_trace read_ride(const std::string& home) {
    ride_trace t;
    for (const std::string& line : log_lines(home)) {
        int tick = 0, slot = 0, race = 0;
        double p[3];
        if (std::sscanf(line.c_str(), "trace %d remote %d at %lf %lf %lf", &tick, &slot, &p[0], &p[1], &p[2]) == 5)
            t.remote[slot][tick] = {p[0], p[1], p[2]};
        else if (std::sscanf(line.c_str(), "trace %d race %d controls %*f %*f %*f %*f %*f %*f %*f %*f %*f at %lf %lf %lf",
                             &tick, &race, &p[0], &p[1], &p[2]) == 5)
            t.own[tick] = {p[0], p[1], p[2]};
        if (line == "3 laps") t.racing = true;
        if (line.starts_with("Client track modified") || line.starts_with("Can't find track")) t.refused = true;
    }
    return t;
}

// How far the rider's bike went along the ground between the first and
// the last of its traced positions from tick first on.
double travelled(const std::map<int, std::array<double, 3>>& positions, int first) {
    auto a = positions.lower_bound(first);
    if (a == positions.end()) return 0;
    const auto& p = a->second;
    const auto& q = positions.rbegin()->second;
    return std::hypot(q[0] - p[0], q[2] - p[2]);
}

TEST(Online, TwoInstancesRaceThroughTheServerAndSeeEachOtherMove) {
    const std::string hash = default_track_hash();
    ASSERT_EQ(hash.size(), 20u) << "the default track loads";
    race_server_peer peer;
    ASSERT_TRUE(peer.ok());
    peer.track = "hollowmere";
    std::memcpy(peer.track_hash, hash.data(), 20);
    peer.expected_riders = 2;
    peer.start_tick = 1024;  // 8 s after the race information
    peer.laps = 3;
    // Backing up from 14 s of loop time, after the start, to the close: a
    // bike resting against its start gate holds the gate up, so riding
    // forward from the grid is not what this test is about.
    const std::string script = std::to_string(14 * 128) + ":b:1," + std::to_string(22 * 128) + ":close:1";
    game_process games[2] = {start_game("online-a", peer.address(), script),
                             start_game("online-b", peer.address(), script)};
    const bool done = peer.poll_until([&] { return ended(games[0]) && ended(games[1]); }, 240);
    for (game_process& g : games)
        if (g.pid > 0) kill(g.pid, SIGKILL);
    ASSERT_TRUE(done) << "both games ended";
    for (const game_process& g : games) EXPECT_EQ(g.status, 0);
    ASSERT_EQ(peer.restart_requests, 0);
    for (int i = 0; i < 2; ++i) {
        const ride_trace t = read_ride(games[i].home);
        SCOPED_TRACE("game " + std::to_string(i));
        std::string story;  // the log without its trace, every 128th traced tick kept
        for (const std::string& line : log_lines(games[i].home)) {
            int tick = 0;
            if (line.starts_with("frame ")) continue;
            if (std::sscanf(line.c_str(), "trace %d", &tick) == 1 && tick % 128 != 0) continue;
            story += line + "\n";
        }
        EXPECT_TRUE(t.racing) << story;
        EXPECT_FALSE(t.refused);
        EXPECT_GT(travelled(t.own, 14 * 128), 10.0) << "the rider rode\n" << story;
        ASSERT_EQ(t.remote.size(), 1u) << "the other rider is in the race";
        EXPECT_GT(travelled(t.remote.begin()->second, 16 * 128), 10.0) << "and its bike is seen moving";
    }
}

}  // namespace
