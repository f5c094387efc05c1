// The tests' scratch folders go when the test program ends, so that nothing
// is left under the build folder for the game to index as its data.
#include "support/support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Only in the copy of this program that the test starts: makes scratch
// folders, one in a forked child too, records where, and ends the program
// as a finished run of tests does.
class LeaveSomeBehind : public ::testing::Environment {
    void SetUp() override {
        const char* record = std::getenv("BV_SCRATCH_RECORD");
        if (!record) return;
        std::string made = make_scratch_dir("left-behind");
        write_whole_file(made + "/deep/file", "x");
        std::string from_child = text_from_child([] { return make_scratch_dir("left-by-child"); });
        write_whole_file(record, made + "\n" + from_child + "\n");
        std::exit(0);
    }
};
[[maybe_unused]] ::testing::Environment* const leave_some_behind = ::testing::AddGlobalTestEnvironment(new LeaveSomeBehind);

TEST(ScratchFolders, GoWhenTheProgramEnds) {
    const std::string record = make_scratch_dir("scratch-record") + "/record";
    child_result r = run_in_child([&] {
        setenv("BV_SCRATCH_RECORD", record.c_str(), 1);
        // Started as a program of its own, not as a part of this test.
        unsetenv("BV_TEST_RUN_FOLDER");
        execl("/proc/self/exe", "scratch", "--gtest_filter=ScratchFolders.*", static_cast<char*>(nullptr));
        _exit(127);
    });
    ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
    const std::string made = read_whole_file(record);
    const size_t end = made.find('\n');
    ASSERT_NE(end, std::string::npos) << made;
    const std::string first = made.substr(0, end), second = made.substr(end + 1, made.find('\n', end + 1) - end - 1);
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    EXPECT_FALSE(fs::exists(first)) << first;
    EXPECT_FALSE(fs::exists(second)) << second;
    // This program's own folders are still there until it ends.
    EXPECT_TRUE(fs::exists(record));
}

}  // namespace
