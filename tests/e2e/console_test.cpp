// The whole program with the console opened by its key during a race: the
// key's own character stays out of the line, typed commands run, a key file
// and a screenshot land in the home folder, and a toggled setting is
// written at the end.
#include "support/support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

struct script_builder {
    std::string text;
    int tick = 10;

    void key(const std::string& name) {
        text += std::to_string(tick) + ":" + name + ":1," + std::to_string(tick) + ":" + name + ":0,";
        tick += 3;
    }
    // Typed characters, as the platform delivers them after their keys.
    void type(const std::string& line) {
        for (unsigned char c : line) {
            text += std::to_string(tick) + ":char " + std::to_string(c) + ":1,";
            tick += 1;
        }
    }
    std::string finish() { return text + std::to_string(tick + 200) + ":close:1"; }
};

TEST(Console, CommandsTypedInTheConsoleDuringARace) {
    const std::string home = make_scratch_dir("console-e2e");
    const std::string folder = home + "/Brovarra";
    std::filesystem::create_directories(folder);
    write_whole_file(folder + "/config", "video_mode=Windowed\nxres=320\nyres=240\ndraw_fps=0\n");
    script_builder s;
    s.key("esc");  // the main menu closes: the race runs
    s.tick += 100;
    s.key("t");   // the chat key opens the console...
    s.type("t");  // ...and types its character, which the line does not take
    for (const char* command : {"/togglefps", "/addkey", "/writekeys race one", "/nosuch"}) {
        s.type(command);
        s.key("enter");
    }
    s.key("esc");  // the refused line stays; the console closes
    s.tick += 20;
    s.key("s");    // a screenshot of the race
    const std::string script = s.finish();
    const std::string data = program_data_folder(BV_PROGRAM);

    child_result r = run_in_child([&] {
        set_program_child_environment(home, data, script, false);
        execl(BV_PROGRAM, BV_PROGRAM, "--lock-fps", "128", "--nosound", "--track", "hollowmere",
              static_cast<char*>(nullptr));
        _exit(127);
    });
    ASSERT_EQ(r.exit_status, 0) << r.err;

    const std::string log = read_whole_file(folder + "/lastlog.txt");
    for (const char* line : {"FPS display ON\n", "Keyframe added\n", "Camera keys saved\n", "Saved \"screenshot001.png\"\n"})
        EXPECT_NE(log.find(line), std::string::npos) << line << log;
    const std::string keys = read_whole_file(folder + "/keycam/race one");
    EXPECT_EQ(std::count(keys.begin(), keys.end(), '\n'), 1) << keys;
    EXPECT_TRUE(std::filesystem::exists(folder + "/screenshot001.png"));
    EXPECT_NE(read_whole_file(folder + "/config").find("draw_fps=1\n"), std::string::npos);
    std::filesystem::remove_all(home);
}

}  // namespace
