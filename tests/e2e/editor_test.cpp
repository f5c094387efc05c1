// The editor in the whole program: "--editor" opens the top view on the
// track; a raise held on the map and 's' save the shaped ground into the
// home folder's copy of the track, every file whole; and the track then
// rides without the editor.
#include "support/support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

// Only the human in the line-up; a window as large as the virtual screen,
// so the pointer (which the display starts in its middle) lies over the
// map.
const char* const config =
    "video_mode=Windowed\nxres=1280\nyres=1024\nslot17=Empty\nslot18=Empty\nslot20=Empty\nslot21=Empty\nslot22=Empty\n";

child_result run_brovarra(const std::string& home, const std::string& script, bool editor) {
    const std::string data = program_data_folder(BV_PROGRAM);
    return run_in_child([&] {
        set_program_child_environment(home, data, script, true);
        if (editor)
            execl(BV_PROGRAM, BV_PROGRAM, "--editor", "--track", "hollowmere", "--lock-fps", "8", "--nosound",
                  static_cast<char*>(nullptr));
        else
            execl(BV_PROGRAM, BV_PROGRAM, "--lock-fps", "128", "--nosound", static_cast<char*>(nullptr));
        _exit(127);
    });
}

// The folder of the home's copy of the track that a save wrote.
std::string saved_track(const std::string& folder) {
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (std::filesystem::exists(entry.path() / "terrain.hf")) return entry.path().string();
    return "";
}

TEST(Editor, ShapeSaveAndRideTheTrack) {
    const std::string home = make_scratch_dir("editor-e2e");
    const std::string folder = home + "/Brovarra";
    std::filesystem::create_directories(folder);
    write_whole_file(folder + "/config", config);

    // The track as loaded, saved unchanged.
    child_result r = run_brovarra(home, "8:char 115:1,16:close:1", true);
    ASSERT_EQ(r.exit_status, 0) << r.err;
    const std::string track = saved_track(folder);
    ASSERT_FALSE(track.empty()) << read_whole_file(folder + "/lastlog.txt");
    const std::string before = read_whole_file(track + "/terrain.png");
    for (const char* file : {"billboards", "timing_gates", "statues", "terrain.hf", "shading.ppm", "shadingx2.ppm", "tilemap"})
        EXPECT_TRUE(std::filesystem::exists(track + "/" + file)) << file;

    // A second of Raise under the pointer, then Save.
    r = run_brovarra(home, "8:cursor-left:1,136:cursor-left:0,144:char 115:1,152:close:1", true);
    ASSERT_EQ(r.exit_status, 0) << r.err;
    const std::string after = read_whole_file(track + "/terrain.png");
    EXPECT_NE(after, before);
    for (const auto& entry : std::filesystem::directory_iterator(track))
        EXPECT_NE(entry.path().extension(), ".saving") << entry.path();

    // Without the editor New Race, Start races on the saved track and the bike rides.
    r = run_brovarra(home, "1:enter:1,1:enter:0,4:down:1,4:down:0,7:enter:1,7:enter:0,10:x:1,400:close:1", false);
    ASSERT_EQ(r.exit_status, 0) << r.err;
    const std::string log = read_whole_file(folder + "/lastlog.txt");
    EXPECT_NE(log.find("Loading terrain"), std::string::npos) << log;
    EXPECT_EQ(log.find("Can't"), std::string::npos) << log;
    double start[3] = {}, end[3] = {};
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) {
        int tick = 0, race = 0;
        double p[3];
        const std::size_t at = line.find("trace ");
        if (at == std::string::npos) continue;
        const std::size_t where = line.find(" at ");
        if (std::sscanf(line.c_str() + at, "trace %d race %d", &tick, &race) != 2 || where == std::string::npos ||
            std::sscanf(line.c_str() + where, " at %lf %lf %lf", &p[0], &p[1], &p[2]) != 3)
            continue;
        if (tick == 50) std::copy(p, p + 3, start);
        if (tick == 399) std::copy(p, p + 3, end);
    }
    EXPECT_GT(std::hypot(end[0] - start[0], end[2] - start[2]), 5.0) << log;
}

}  // namespace
