// Starting the program: from its build folder it finds the generated data
// and names its log in the home folder (and, without a display to open its
// window on, ends with status 1); without the data it says so and ends with
// status 0.
#include "support/support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

// Runs the program with a fresh home folder and the given data folder
// (empty: the program's own folder).
child_result run_program(const std::string& home, const std::string& data) {
    return run_in_child([&] {
        setenv("XDG_DATA_HOME", home.c_str(), 1);
        unsetenv("KEVO_LOGFILE");
        unsetenv("KEVO_LOGFILE_FLAGS");
        unsetenv("DISPLAY");
        if (data.empty())
            unsetenv("BV_HOME");
        else
            setenv("BV_HOME", data.c_str(), 1);
        execl(BV_PROGRAM, BV_PROGRAM, static_cast<char*>(nullptr));
        _exit(127);
    });
}

TEST(Startup, FindsTheGeneratedDataAndLogsInTheHomeFolder) {
    std::string home = make_scratch_dir("startup-home");
    child_result r = run_program(home, "");
    EXPECT_EQ(r.exit_status, 1) << r.err;
    std::string log_path = home + "/Brovarra/lastlog.txt";
    std::string log = read_whole_file(log_path);
    EXPECT_NE(log.find("Logfile \"" + log_path + "\" opened"), std::string::npos) << log;
    EXPECT_NE(log.find("Brovarra version "), std::string::npos) << log;
}

TEST(Startup, RefusesAFolderWithoutTheData) {
    std::string home = make_scratch_dir("startup-empty-home");
    std::string data = make_scratch_dir("startup-empty-data");
    child_result r = run_program(home, data);
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.err, "Problem starting Brovarra: Can't find game data\n");
}

TEST(Startup, RefusesAnArchiveWithOtherContent) {
    std::string home = make_scratch_dir("startup-other-home");
    std::string data = make_scratch_dir("startup-other-data");
    write_whole_file(data + "/zzzz.wqa", "1 x\n-\ny");
    child_result r = run_program(home, data);
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.err, "Problem starting Brovarra: Can't find game data\n");
}

}  // namespace
