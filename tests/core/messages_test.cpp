// The message line: what reaches the log, the ring's wrap and cut, the
// overlay's line count and its decay times.
#include "core/messages.h"
#include "game/globals.h"
#include "kevo/kevo.h"
#include "support/support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Log lines without their time stamps.
std::vector<std::string> log_lines(const std::string& path) {
    std::vector<std::string> lines;
    std::string text = read_whole_file(path);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start + 1);
        // The cut is at the first "] ", so anything in front of the stamp goes with it; a line
        // without one is kept whole.
        size_t stamp = line.find("] ");
        lines.push_back(stamp == std::string::npos ? line : line.substr(stamp + 2));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

TEST(PrintMessage, LogsOneLineWithResetAfterEscapes) {
    std::string dir = make_scratch_dir("messages-log");
    std::string path = dir + "/log.txt";
    // The environment and the log file are changed in a child, so this process and its other tests
    // keep their own.
    child_result r = run_in_child([&] {
        unsetenv("KEVO_LOGFILE");
        unsetenv("KEVO_LOGFILE_FLAGS");
        kevo_log("KEVO_LOGFILE=%s", path.c_str());
        print_message("plain");
        print_message("plain\n");
        print_message("\033[31mred\033[0m");
        print_message("\033[31mred\n");
        print_message(std::string(300, 'x').c_str());
    });
    ASSERT_EQ(r.exit_status, 0);
    std::vector<std::string> lines = log_lines(path);
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[2], "plain\n");
    EXPECT_EQ(lines[3], "plain\n");
    // Text without a newline gets a reset and then a newline, even when it already ends with a
    // reset.
    EXPECT_EQ(lines[4], "\033[31mred\033[0m\033[0m\n");
    EXPECT_EQ(lines[5], "\033[31mred\n");  // the reset follows on the next line
    EXPECT_EQ(lines[6], std::string(300, 'x') + "\n");  // logged whole
    // Checked in the raw text, because log_lines drops this reset along with the stamp after it.
    EXPECT_NE(read_whole_file(path).find("red\n\033[0m["), std::string::npos);
}

TEST(MessageRing, CutsAt127AndWraps) {
    clear_message_ring();
    message_ring_next = 0;
    std::string long_text(300, 'y');
    print_message(long_text.c_str());
    EXPECT_EQ(std::string(message_ring[0]), std::string(127, 'y'));
    print_message("short\n");
    EXPECT_STREQ(message_ring[1], "short\n");
    // Slots 0 and 1 are taken above; these 998 messages fill slots 2 to 999, which brings the next
    // slot back to 0.
    for (int i = 2; i < 1000; ++i) print_message("filler");
    EXPECT_EQ(message_ring_next, 0);
    print_message("the 1001st");
    EXPECT_STREQ(message_ring[0], "the 1001st");
    EXPECT_EQ(message_ring_next, 1);
}

TEST(MessageRing, ShownCountStopsAtTheSetting) {
    message_lines_max = 5;
    message_lines_shown = 0;
    for (int i = 0; i < 6; ++i) print_message("line");
    EXPECT_EQ(message_lines_shown, 5);

    message_lines_max = 0;
    message_lines_shown = 0;
    // Read before printing, since print_message moves the ring on.
    int next = message_ring_next;
    print_message("still kept");
    EXPECT_EQ(message_lines_shown, 0);
    EXPECT_STREQ(message_ring[next], "still kept");
    message_lines_max = 5;
}

TEST(MessageRing, NewestLineHoldsTwoSecondsThenOneGoesEveryFive) {
    message_lines_max = 5;
    message_lines_shown = 0;
    wall_clock = 100.0;
    print_message("a");
    print_message("b");
    EXPECT_DOUBLE_EQ(message_show_until, 102.0);

    struct step {
        double clock;
        int shown;
    } steps[] = {{101.0, 2}, {102.0, 2}, {102.01, 1}, {106.0, 1}, {107.02, 0}, {200.0, 0}};
    // At 102.0 the deadline is reached but not passed, so both lines stay; 102.01 drops one. 106.0
    // is less than five seconds after that and 107.02 is more, so the last one goes. At 200.0 the
    // count stays at 0.
    for (const step& s : steps) {
        wall_clock = s.clock;
        decay_message_lines();
        EXPECT_EQ(message_lines_shown, s.shown) << "at " << s.clock;
    }
    wall_clock = 0.0;
}

}  // namespace
