// The whole program on the virtual display: start-up and shut-down in
// order, the exit statuses, 128 ticks per simulated second at any locked
// frame rate, key events in the tick they belong to, SIGTERM, and a
// scripted ride that moves the bike and repeats exactly.
#include "support/support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// A small window, no controllers of the machine, only the human in the
// line-up (gate 20 is slot 19), no message boxes.
const char* const windowed_config =
    "video_mode=Windowed\nxres=160\nyres=120\nslot17=Empty\nslot18=Empty\nslot20=Empty\nslot21=Empty\nslot22=Empty\n";

struct program_run {
    std::string home;  // the Brovarra folder inside it holds "@config" and the log
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    bool display = true;
};

std::string brovarra_folder(const std::string& home) { return home + "/Brovarra"; }

const std::string& data_folder() { return program_data_folder(BV_PROGRAM); }

std::string new_home(const std::string& name, const char* config = windowed_config) {
    data_folder();  // made here, before any child starts
    std::string home = make_scratch_dir(name);
    std::filesystem::create_directories(brovarra_folder(home));
    if (config) write_whole_file(brovarra_folder(home) + "/config", config);
    return home;
}

void prepare_child(const program_run& run) {
    setenv("XDG_DATA_HOME", run.home.c_str(), 1);
    setenv("KEVO_OPTIONS", "[messagebox:off]", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    unsetenv("KEVO_LOGFILE");
    unsetenv("KEVO_LOGFILE_FLAGS");
    setenv("BV_HOME", data_folder().c_str(), 1);
    unsetenv("BV_TEST_SCRIPT");
    unsetenv("BV_TEST_TRACE");
    if (!run.display) unsetenv("DISPLAY");
    for (const auto& [k, v] : run.env) setenv(k.c_str(), v.c_str(), 1);
}

std::vector<char*> argv_of(const program_run& run, std::vector<std::string>& storage) {
    storage = run.args;
    storage.insert(storage.begin(), BV_PROGRAM);
    std::vector<char*> argv;
    for (std::string& s : storage) argv.push_back(s.data());
    argv.push_back(nullptr);
    return argv;
}

child_result run_program(const program_run& run) {
    return run_in_child([&] {
        prepare_child(run);
        std::vector<std::string> storage;
        std::vector<char*> argv = argv_of(run, storage);
        execv(BV_PROGRAM, argv.data());
        _exit(127);
    });
}

std::string log_of(const std::string& home) { return read_whole_file(brovarra_folder(home) + "/lastlog.txt"); }

// The log's lines without their time stamps.
std::vector<std::string> log_lines(const std::string& home) {
    std::vector<std::string> lines;
    std::istringstream in(log_of(home));
    for (std::string line; std::getline(in, line);) {
        std::size_t end = line.find("] ");
        lines.push_back(end == std::string::npos ? line : line.substr(end + 2));
    }
    return lines;
}

// Every wanted line appears, in this order.
void expect_in_order(const std::vector<std::string>& lines, const std::vector<std::string>& wanted) {
    std::size_t at = 0;
    for (const std::string& w : wanted) {
        while (at < lines.size() && lines[at] != w) ++at;
        ASSERT_LT(at, lines.size()) << "missing or out of order: " << w;
        ++at;
    }
}

const std::vector<std::string> shutdown_steps = {
    "Deallocating bikes", "Finished deallocating bikes", "Freeing memory (1)", "Closing input devices",
    "Closing audio",      "Writing config files",        "Freeing memory (2)", "Freeing memory (3)",
    "Freeing file list",  "Freeing memory (4)",          "Deleting textures",  "Deleting models",
};

struct trace_tick {
    int race_tick;
    float controls[9];
    double position[3];
    double facing[2];  // x and z of the bike's forward axis
};

// The traced ticks by their number, and the ticks run after each frame.
struct trace {
    std::map<int, trace_tick> ticks;
    std::map<int, int> ticks_after_frame;
};

trace read_trace(const std::string& home) {
    trace t;
    for (const std::string& line : log_lines(home)) {
        int tick = 0, race = 0, frame = 0, count = 0;
        trace_tick row{};
        float* c = row.controls;
        double* p = row.position;
        double* f = row.facing;
        if (std::sscanf(line.c_str(), "trace %d race %d controls %f %f %f %f %f %f %f %f %f at %lf %lf %lf facing %lf %lf",
                        &tick, &race, &c[0], &c[1], &c[2], &c[3], &c[4], &c[5], &c[6], &c[7], &c[8], &p[0], &p[1], &p[2],
                        &f[0], &f[1]) == 16)
        {
            row.race_tick = race;
            t.ticks[tick] = row;
        } else if (std::sscanf(line.c_str(), "frame %d ticks %d", &frame, &count) == 2)
            t.ticks_after_frame[frame] = count;
    }
    return t;
}

// The main menu is open at start with no track loaded: New Race, Start
// starts the player's race at this tick. The menu takes one key a frame:
// 16 ticks apart, each has a frame of its own at 8 frames a second.
constexpr int race_start_tick = 33;
const char* const start_race_keys = "1:enter:1,1:enter:0,17:down:1,17:down:0,33:enter:1,33:enter:0,";

program_run traced_run(const std::string& name, const std::string& script, const std::string& lock_fps) {
    program_run run{new_home(name), {"--lock-fps", lock_fps, "--nosound"}, {}};
    run.env["BV_TEST_SCRIPT"] = start_race_keys + script;
    run.env["BV_TEST_TRACE"] = "1";
    return run;
}

// Runs the script under the trace; the trace of the run.
trace run_traced(const std::string& name, const std::string& script, const std::string& lock_fps, int last_tick) {
    program_run run = traced_run(name, script, lock_fps);
    child_result r = run_program(run);
    EXPECT_EQ(r.exit_status, 0) << r.err;
    trace t = read_trace(run.home);
    EXPECT_TRUE(t.ticks.count(last_tick)) << "the run reached tick " << last_tick;
    // The race starts in the frame the key falls in.
    bool bike_seen = false;
    for (int tick = race_start_tick + 1; tick <= race_start_tick + 17; ++tick)
        bike_seen = bike_seen || t.ticks[tick].position[0] != 0.0;
    EXPECT_TRUE(bike_seen) << "the player's bike is there from the start\n" << log_of(run.home);
    return t;
}

TEST(Program, StartsUpAndShutsDownInOrder) {
    program_run run{new_home("order"), {"--lock-fps", "64", "--nosound"}, {{"BV_TEST_SCRIPT", "64:close:1"}}};
    child_result r = run_program(run);
    ASSERT_EQ(r.exit_status, 0) << r.err;
    std::vector<std::string> startup = {"Brovarra version 0.1.0", "GL_VENDOR: ", "Entering the frame loop"};
    std::vector<std::string> lines = log_lines(run.home);
    for (std::string& line : lines)
        if (line.rfind("GL_VENDOR: ", 0) == 0) line = "GL_VENDOR: ";
    std::vector<std::string> wanted = startup;
    wanted.insert(wanted.end(), shutdown_steps.begin(), shutdown_steps.end());
    expect_in_order(lines, wanted);
    // A plain start loads no track: the main menu opens over its backdrop.
    for (const char* step : {"Resetting", "Loading terrain", "Loading bikes"})
        EXPECT_EQ(std::find(lines.begin(), lines.end(), step), lines.end()) << step;
    // The settings went back to the file, the window size among them.
    std::string config = read_whole_file(brovarra_folder(run.home) + "/config");
    EXPECT_NE(config.find("xres=160\n"), std::string::npos) << config;
    EXPECT_NE(config.find("video_mode=Windowed\n"), std::string::npos) << config;
    EXPECT_NE(config.find("slot19=Human\n"), std::string::npos) << config;
}

TEST(Program, TheTrackOptionStartsARobotRaceUnderTheMenu) {
    program_run run{new_home("track"), {"--lock-fps", "64", "--nosound", "--track", "redcut"},
                    {{"BV_TEST_SCRIPT", "64:close:1"}, {"BV_TEST_TRACE", "1"}}};
    child_result r = run_program(run);
    ASSERT_EQ(r.exit_status, 0) << r.err;
    std::vector<std::string> lines = log_lines(run.home);
    expect_in_order(lines, {"Resetting", "Loading bikes", "Entering the frame loop"});
    const bool delay_logged = std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.rfind("Max loading delay was ", 0) == 0;
    });
    EXPECT_TRUE(delay_logged);
    EXPECT_NE(read_trace(run.home).ticks[2].position[0], 0.0) << "a rider is on show";
    EXPECT_NE(read_whole_file(brovarra_folder(run.home) + "/config").find("track=redcut\n"), std::string::npos);
}

TEST(Program, ExitStatuses) {
    struct row {
        std::vector<std::string> args;
        bool display;
        int status;
        std::string err;
    };
    const row rows[] = {
        {{"--nonsense"}, true, 1, "bad option '--nonsense'\n"},
        {{"--editor=1"}, true, 1, "bad option '--editor=1'\n"},
        {{"--lock-fps", "fast"}, true, 1, "Bad arg for --lock-fps\n"},
        {{"--chase-center", "1,2"}, true, 1, "Bad arg for --chase-center\n"},
        {{"one.bvdemo", "two.bvdemo"}, true, 1, "Too many files!\n"},
        {{"--nosound"}, false, 1, ""},  // no window without a display
    };
    for (const row& w : rows) {
        program_run run{new_home("status"), w.args, {{"BV_TEST_SCRIPT", "1:close:1"}}, w.display};
        child_result r = run_program(run);
        EXPECT_EQ(r.exit_status, w.status) << w.args[0];
        if (!w.err.empty()) {
            EXPECT_EQ(r.err.substr(0, w.err.size()), w.err) << w.args[0];
        }
        if (w.status == 1 && w.display) {
            EXPECT_EQ(read_whole_file(brovarra_folder(run.home) + "/config"), windowed_config)
                << "nothing is saved after a command-line error";
        }
    }
}

TEST(Program, OpenHomeAloneEndsWithZeroWithoutALog) {
    program_run run{new_home("open-home", nullptr), {"--open-home"}, {{"PATH", "/nonexistent"}}};
    child_result r = run_program(run);
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_FALSE(std::filesystem::exists(brovarra_folder(run.home) + "/lastlog.txt"));
}

TEST(Program, RunsExactly128TicksPerSimulatedSecondAtAnyLockedRate) {
    for (const char* rate : {"30", "64", "200"}) {
        const int f = std::atoi(rate);
        trace t = run_traced("rates", std::to_string(3 * 128 + 1) + ":close:1", rate, 3 * 128 + 1);
        for (int seconds = 1; seconds <= 3; ++seconds) {
            ASSERT_TRUE(t.ticks_after_frame.count(seconds * f)) << rate;
            const int ticks = t.ticks_after_frame[seconds * f];
            if (f == 64) {
                EXPECT_EQ(ticks, 128 * seconds);  // 1/64 s adds up exactly
            } else {
                EXPECT_NEAR(ticks, 128 * seconds, 1) << rate << " fps, " << seconds << " s";
            }
        }
        // Every frame runs the ticks of 1/F s, at most one more or fewer.
        int previous = 0;
        for (const auto& [frame, ticks] : t.ticks_after_frame) {
            EXPECT_NEAR(ticks - previous, 128.0 / f, 1.0) << rate << " fps, frame " << frame;
            previous = ticks;
        }
    }
}

TEST(Program, WarpRunsAHundredTicksAFrame) {
    program_run run = traced_run("warp", "601:close:1", "0");
    run.args = {"--warp", "--nosound"};
    child_result r = run_program(run);
    ASSERT_EQ(r.exit_status, 0) << r.err;
    trace t = read_trace(run.home);
    for (int frame = 1; frame <= 6; ++frame) EXPECT_EQ(t.ticks_after_frame[frame], 100 * frame) << frame;
}

TEST(Program, AKeyEventLandsInTheTickItBelongsTo) {
    // 16 fps: eight ticks a frame, so the events fall inside frames. A press
    // and a release within one tick leave that tick's control at 0.
    trace t = run_traced("key-tick", "203:x:1,206:x:0,300:c:1,300:c:0,320:close:1", "16", 320);
    for (int tick = 195; tick <= 210; ++tick)
        EXPECT_EQ(t.ticks[tick].controls[1], tick >= 203 && tick < 206 ? 1.0f : 0.0f) << "throttle at tick " << tick;
    for (int tick = 295; tick <= 305; ++tick) EXPECT_EQ(t.ticks[tick].controls[2], 0.0f) << "front brake at " << tick;
}

TEST(Program, UnderTheMenuOrPausedTheRaceStandsStill) {
    // Escape opens the main menu and closes it again; Pause holds the race
    // and Step runs one race tick while it is held.
    trace t = run_traced("standstill", "100:esc:1,100:esc:0,200:esc:1,300:pause:1,310:.:1,320:pause:1,330:close:1",
                         "128", 330);
    // A tick's trace shows the race ticks run before it.
    const int before = t.ticks[100].race_tick;
    EXPECT_EQ(t.ticks[99].race_tick, before - 1) << "the race runs";
    EXPECT_EQ(t.ticks[101].race_tick, before) << "the tick that opened the menu ran no race tick";
    EXPECT_EQ(t.ticks[200].race_tick, before);
    EXPECT_EQ(t.ticks[201].race_tick, before + 1) << "closed again: the race goes on at once";
    const int paused = t.ticks[301].race_tick;
    EXPECT_EQ(t.ticks[300].race_tick, paused);
    EXPECT_EQ(t.ticks[309].race_tick, paused);
    EXPECT_EQ(t.ticks[310].race_tick, paused + 1) << "one step, while the tick's events are taken";
    EXPECT_EQ(t.ticks[320].race_tick, paused + 1);
    EXPECT_EQ(t.ticks[321].race_tick, paused + 2) << "unpaused";
}

TEST(Program, SigtermShutsDownNormally) {
    program_run run{new_home("sigterm"), {"--lock-fps", "32", "--nosound"}, {}};
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        prepare_child(run);
        std::vector<std::string> storage;
        std::vector<char*> argv = argv_of(run, storage);
        execv(BV_PROGRAM, argv.data());
        _exit(127);
    }
    bool running = false;
    for (int i = 0; i < 600 && !running; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        running = log_of(run.home).find("Entering the frame loop") != std::string::npos;
    }
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(running);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    expect_in_order(log_lines(run.home), shutdown_steps);
}

TEST(Program, HeldThrottleRidesForwardTheSameWayEveryRun) {
    const std::string script = "50:x:1,512:close:1";
    trace runs[2];
    for (trace& t : runs) t = run_traced("ride", script, "128", 512);
    const trace_tick& start = runs[0].ticks[50];
    const trace_tick& end = runs[0].ticks[512];
    const double dx = end.position[0] - start.position[0], dz = end.position[2] - start.position[2];
    const double ahead = dx * start.facing[0] + dz * start.facing[1];
    const double aside = dz * start.facing[0] - dx * start.facing[1];
    EXPECT_GT(ahead, 20) << "the bike rode forward from its start place";
    EXPECT_LT(std::abs(aside), ahead / 4) << "and kept to its line";
    for (const auto& [tick, row] : runs[0].ticks)
        for (int k = 0; k < 3; ++k) ASSERT_EQ(row.position[k], runs[1].ticks[tick].position[k]) << "tick " << tick;
}

}  // namespace
