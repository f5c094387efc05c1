// The whole program driven by keys through the controls and bike setup
// screens: a new throttle key and a changed bike setup are written at the
// end, read at the next start (where the new key drives the throttle) and
// written back unchanged.
#include "support/scripted_program.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

// Key presses each in a frame of their own; "wait:N" lets N ticks pass.
struct script_builder {
    std::string text;
    int tick = 10;
    void press(const std::string& key, int n = 1) {
        for (int i = 0; i < n; ++i) {
            text += std::to_string(tick) + ":" + key + ":1," + std::to_string(tick) + ":" + key + ":0,";
            tick += 3;
        }
    }
    void hold(const std::string& key, int ticks) {
        text += std::to_string(tick) + ":" + key + ":1," + std::to_string(tick + ticks) + ":" + key + ":0,";
        tick += ticks + 3;
    }
    void wait(int ticks) { tick += ticks; }
    std::string close() { return text + std::to_string(tick + 100) + ":close:1"; }
};

child_result run_program(const std::string& home, const std::string& script) {
    return run_scripted_program(BV_PROGRAM, home, script);
}

// The throttle control of every traced tick, by tick.
std::vector<std::pair<int, float>> throttle_trace(const std::string& log) {
    std::vector<std::pair<int, float>> out;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) {
        int tick = 0, race = 0;
        float steer = 0, throttle = 0;
        const std::size_t at = line.find("trace ");
        if (at == std::string::npos ||
            std::sscanf(line.c_str() + at, "trace %d race %d controls %f %f", &tick, &race, &steer, &throttle) != 4)
            continue;
        out.emplace_back(tick, throttle);
    }
    return out;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Read at the start and written back: the same lines, numbers alike to the
// single precision the sliders read them in.
void expect_same_settings(const std::string& again, const std::string& first) {
    const std::vector<std::string> a = lines_of(again), b = lines_of(first);
    ASSERT_EQ(a.size(), b.size()) << again;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] == b[i]) continue;
        const std::size_t eq = b[i].find('=');
        ASSERT_EQ(a[i].substr(0, eq + 1), b[i].substr(0, eq + 1));
        EXPECT_NEAR(std::stod(a[i].substr(eq + 1)), std::stod(b[i].substr(eq + 1)), 1e-5) << b[i];
    }
}

TEST(SettingsSession, ABindingAndTheBikeSetupChangedInTheMenusAreThereAtTheNextStart) {
    const std::string home = make_scratch_dir("settings-session");
    const std::string folder = home + "/Brovarra";
    std::filesystem::create_directories(folder);
    write_whole_file(folder + "/config", "video_mode=Windowed\nxres=320\nyres=240\n");

    script_builder first;
    first.press("down", 7);  // Customize Controls
    first.press("enter");
    first.press("down");     // Throttle
    first.press("enter");    // <<PRESS A KEY>>
    first.press("q");
    first.wait(60);          // bound a quarter second after the press
    first.press("up");
    first.press("enter");    // back to the main menu
    first.press("down", 5);  // Bike Setup
    first.press("enter");
    first.press("down", 3);  // Bike
    first.press("right");    // the next model
    first.press("down", 7);  // Stability
    first.press("left");     // 99
    first.press("down");     // Auto Clutch RPMs
    first.press("left");     // 4900
    child_result r = run_program(home, first.close());
    ASSERT_EQ(r.exit_status, 0) << r.err;
    const std::string config = read_whole_file(folder + "/config");
    for (const char* line : {"throttle_key=(k)Q\n", "bike=250trf(2017)\n", "stability=99.000000\n",
                             "roll_damping=79.7", "auto_clutch_rpms=4900.000000\n", "front_brake_key=(k)c\n"})
        EXPECT_NE(config.find(line), std::string::npos) << line << config;
    EXPECT_FALSE(std::filesystem::exists(folder + "/config.saving"));

    script_builder second;
    second.press("enter");  // New Race
    second.press("down");
    second.press("enter");  // Start: into the race
    second.wait(20);
    const int held_from = second.tick;
    second.hold("q", 40);
    r = run_program(home, second.close());
    ASSERT_EQ(r.exit_status, 0) << r.err;
    expect_same_settings(read_whole_file(folder + "/config"), config);
    int throttle_ticks = 0, before = 0;
    for (const auto& [tick, throttle] : throttle_trace(read_whole_file(folder + "/lastlog.txt"))) {
        if (tick > held_from && tick < held_from + 40 && throttle == 1.0f) ++throttle_ticks;
        if (tick < held_from && throttle != 0.0f) ++before;
    }
    EXPECT_GE(throttle_ticks, 35) << "the new key opens the throttle";
    EXPECT_EQ(before, 0);
    std::filesystem::remove_all(home);
}

}  // namespace
