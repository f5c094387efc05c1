// The library's log: naming, open modes, the two first lines, the time stamp
// and closing. Every case runs in a fresh process, as opening happens once.
#include "kevo/internal.h"
#include "support/support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <string>

namespace {

// A name in the environment wins over the naming message, so one inherited from the shell would
// send the log of a test elsewhere.
void clear_log_environment() {
    unsetenv("KEVO_LOGFILE");
    unsetenv("KEVO_LOGFILE_FLAGS");
}

// True when the line starts with a "[h:mm:ss.cc] " stamp.
bool has_stamp(const std::string& line) {
    // The hours may have more than one digit, so the other fields are measured from the first
    // colon. The shortest stamp, "[3:04:05.67] ", has 13 characters, and a colon before index 2
    // would leave no room for an hour.
    size_t colon = line.find(':');
    if (line.size() < 13 || line[0] != '[' || colon == std::string::npos || colon < 2) return false;
    const std::string tail = line.substr(colon, 10);  // ":mm:ss.cc]"
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    // The length is tested first, so the indexes after it stay inside the tail.
    return tail.size() == 10 && digit(tail[1]) && digit(tail[2]) && tail[3] == ':' && digit(tail[4]) &&
           digit(tail[5]) && tail[6] == '.' && digit(tail[7]) && digit(tail[8]) && tail[9] == ']' &&
           line[colon + 10] == ' ';
}

// Works line by line, keeping each newline, so that texts can be compared without their times:
// "[0:00:01.50] value 42" becomes "value 42". Lines without a stamp, such as contents from before
// the log was opened, pass unchanged.
std::string strip_stamps(const std::string& text) {
    std::string out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start + 1);
        out += has_stamp(line) ? line.substr(line.find("] ") + 2) : line;
        // A last line without a newline has been added by now, and there is no next start to go on
        // from.
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return out;
}

TEST(KevoLog, NoNameMeansNoLogAndNoError) {
    std::string dir = make_scratch_dir("log-none");
    child_result r = run_in_child([&] {
        clear_log_environment();
        chdir(dir.c_str());
        kevo_log("hello %d\n", 1);
    });
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "");
}

TEST(KevoLog, NamingMessageOpensAndIsNotWritten) {
    std::string dir = make_scratch_dir("log-naming");
    std::string path = dir + "/lastlog.txt";
    write_whole_file(path, "old contents\n");
    child_result r = run_in_child([&] {
        clear_log_environment();
        // The message that names the file is used up by the opening and does not appear in the
        // log.
        kevo_log("KEVO_LOGFILE=%s", path.c_str());
        kevo_log("value %d\n", 42);
    });
    ASSERT_EQ(r.exit_status, 0);
    std::string text = read_whole_file(path);
    // The old contents are gone, so a name without a mode mark truncates the file. The two opening
    // lines come before the first message.
    EXPECT_EQ(strip_stamps(text), "Logfile \"" + path + "\" opened\nKEVO 0.31\nvalue 42\n");
    EXPECT_TRUE(has_stamp(text));
}

TEST(KevoLog, DoubleAngleAppendsSingleTruncates) {
    std::string dir = make_scratch_dir("log-modes");
    std::string path = dir + "/log.txt";
    write_whole_file(path, "kept\n");
    run_in_child([&] {
        clear_log_environment();
        // The marks choose the mode and are not part of the name, as the "opened" line shows.
        kevo_log("KEVO_LOGFILE=>>%s", path.c_str());
        kevo_log("appended\n");
    });
    EXPECT_EQ(strip_stamps(read_whole_file(path)), "kept\nLogfile \"" + path + "\" opened\nKEVO 0.31\nappended\n");

    // A second child, because the log is opened once per process. It starts from the file the
    // first child left, so ">" has to remove that child's lines as well.
    run_in_child([&] {
        clear_log_environment();
        kevo_log("KEVO_LOGFILE=>%s", path.c_str());
        kevo_log("fresh\n");
    });
    EXPECT_EQ(strip_stamps(read_whole_file(path)), "Logfile \"" + path + "\" opened\nKEVO 0.31\nfresh\n");
}

TEST(KevoLog, EnvironmentNameAndFlagsWin) {
    std::string dir = make_scratch_dir("log-env");
    std::string env_path = dir + "/env.txt";
    std::string game_path = dir + "/game.txt";
    write_whole_file(env_path, "before\n");
    run_in_child([&] {
        setenv("KEVO_LOGFILE", env_path.c_str(), 1);
        // The flag "a" appends, which is why "before" is still there at the end.
        setenv("KEVO_LOGFILE_FLAGS", "a", 1);
        // With the name already given by the environment, this message neither opens its own file
        // nor shows up in the log.
        kevo_log("KEVO_LOGFILE=%s", game_path.c_str());
        kevo_log("line\n");
    });
    EXPECT_EQ(strip_stamps(read_whole_file(env_path)), "before\nLogfile \"" + env_path + "\" opened\nKEVO 0.31\nline\n");
    EXPECT_FALSE(std::filesystem::exists(game_path));
}

TEST(KevoLog, ControlByteMessagesAndCloseDropLines) {
    std::string dir = make_scratch_dir("log-drop");
    std::string path = dir + "/log.txt";
    run_in_child([&] {
        clear_log_environment();
        setenv("KEVO_LOGFILE", path.c_str(), 1);
        // The escape ends at "q", which is not a hexadecimal digit. A word beginning with a to f
        // would be drawn into the number.
        kevo_log("\x13quiet\n");  // opens the file but is not written
        kevo_log("shown\n");
        // A null format closes the log. The next message does not open it again, although the
        // environment still names the file.
        kevo_log(nullptr);
        kevo_log("after close\n");
    });
    EXPECT_EQ(strip_stamps(read_whole_file(path)), "Logfile \"" + path + "\" opened\nKEVO 0.31\nshown\n");
}

TEST(KevoLog, FormatIsNotTakenFromThePath) {
    std::string dir = make_scratch_dir("log-percent");
    // If the path were used as a format, "%s" would read an argument that was not passed and "%n"
    // would write through one. The name must come out letter for letter.
    std::string path = dir + "/100%s%n.txt";
    run_in_child([&] {
        clear_log_environment();
        kevo_log("KEVO_LOGFILE=%s", path.c_str());
    });
    EXPECT_EQ(strip_stamps(read_whole_file(path)), "Logfile \"" + path + "\" opened\nKEVO 0.31\n");
}

TEST(KevoLog, OnlyARegularFileIsWrittenAndNeverThroughALink) {
    std::string dir = make_scratch_dir("log-planted");
    const std::string outside = dir + "/outside";
    // Sets up one path of each refused kind: a FIFO, a link to a file, a link to nothing and a
    // folder.
    ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0);
    std::filesystem::create_symlink(outside, dir + "/link");
    std::filesystem::create_symlink(dir + "/nowhere", dir + "/dangling");
    std::filesystem::create_directories(dir + "/folder");
    struct planted_case {
        const char* name;
        const char* prefix;  // the naming message's mode marks
        const char* reason;
    };
    for (const planted_case& c : {planted_case{"link", "", "it is a symbolic link"},
                                  planted_case{"link", ">>", "it is a symbolic link"},
                                  planted_case{"dangling", "", "it is a symbolic link"},
                                  planted_case{"fifo", "", "it is not a regular file"},
                                  planted_case{"folder", ">>", "it is not a regular file"}}) {
        // Written anew for each case, so that damage done in one case is not counted again in the
        // next.
        write_whole_file(outside, "kept\n");
        const std::string path = dir + "/" + c.name;
        // A child, so that an open that waits on the FIFO is cut off instead of hanging the run.
        child_result r = run_in_child([&] {
            // Opening a FIFO for writing can wait until somebody reads from it. The alarm signal
            // then ends the child, and its exit status shows the failure.
            alarm(20);
            clear_log_environment();
            kevo_log("KEVO_LOGFILE=%s%s", c.prefix, path.c_str());
            kevo_log("line\n");
        });
        EXPECT_EQ(r.exit_status, 0) << c.name;
        // The whole error output is compared, so the refusal is reported once and the second
        // message adds nothing. The program itself goes on and exits with 0.
        EXPECT_EQ(r.err, "Log file \"" + path + "\" not opened: " + c.reason + "\n") << c.name << c.prefix;
        EXPECT_EQ(read_whole_file(outside), "kept\n") << c.name << c.prefix;
    }
    // Opening for writing through the dangling link would have created its target.
    EXPECT_FALSE(std::filesystem::exists(dir + "/nowhere"));
}

TEST(KevoLog, TimeStampFields) {
    // Hours run on past a day, so 30 hours stay 30. Hundredths are cut and not rounded: 999999
    // microseconds give 99, which keeps the seconds from having to carry.
    struct {
        int seconds, microseconds;
        const char* expected;
    } cases[] = {{3 * 3600 + 4 * 60 + 5, 670000, "[3:04:05.67] "}, {30 * 3600, 0, "[30:00:00.00] "}, {59, 999999, "[0:00:59.99] "}};
    for (auto& c : cases) {
        char stamp[48];
        kevo_format_time_stamp(stamp, sizeof stamp, c.seconds, c.microseconds);
        EXPECT_STREQ(stamp, c.expected);
    }
}

TEST(KevoTime, SplitsTheUnsignedMillisecondTimer) {
    // The last two values lie above the signed range, where a signed division would give negative
    // seconds. 0x80000001 is 2147483649 ms, hence 2147483 seconds and 649000 microseconds.
    struct {
        uint32_t ms;
        int seconds, microseconds;
    } cases[] = {{0, 0, 0}, {11045670, 11045, 670000}, {0x80000001u, 2147483, 649000}, {0xffffffffu, 4294967, 295000}};
    for (auto& c : cases) {
        // Started at -1 so that a value the call fails to write cannot pass for a 0.
        int s = -1, us = -1;
        kevo_split_ms(c.ms, s, us);
        EXPECT_EQ(s, c.seconds);
        EXPECT_EQ(us, c.microseconds);
    }
}

TEST(KevoTime, SleepWaitsAtLeastTheSpan) {
    for (int us : {500, 3000, 20000}) {
        int s0, us0, s1, us1;
        kevo_get_time(s0, us0);
        // The unsigned difference of the two readings stays right even if the timer wraps in
        // between. For 500 microseconds the required count is 0, so that case rests on the time
        // comparison alone.
        uint32_t before = kevo_timer_ms();
        kevo_sleep(0, us);
        uint32_t after = kevo_timer_ms();
        kevo_get_time(s1, us1);
        // The timer has 1 ms resolution: the elapsed count covers the span.
        EXPECT_GE(after - before, static_cast<uint32_t>(us / 1000)) << us;
        EXPECT_TRUE(kevo_time_not_later(s0, us0, s1, us1));
    }
}

}  // namespace
