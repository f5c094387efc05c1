// KEVO_OPTIONS lookups: flags, integers, defaults and unrecognised values.
#include "kevo/kevo.h"
#include "support/support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each row puts one options string in front of one lookup and states the value and the log line it
// must give. The test runs every row in a child process, so its environment settings end with that
// child. The child reports through its exit status, and the parent then reads that row's own log
// file.
struct lookup {
    const char* options;
    const char* name;
    bool is_flag;
    int default_value;
    int expected;
    bool logs_unrecognised;
};

TEST(KevoOptions, TableOfLookups) {
    const lookup cases[] = {
        {"", "dsnd", true, 1, 1, false},
        {"[dsnd:off]", "dsnd", true, 1, 0, false},
        {"[threaded:on][sound-rate:44100]", "threaded", true, 0, 1, false},
        {"[threaded:yes]", "threaded", true, 0, 1, false},
        {"[waveout:no]", "waveout", true, 1, 0, false},
        {"[dsnd:maybe]", "dsnd", true, 1, 1, true},
        {"[dsnd:On]", "dsnd", true, 0, 0, true},
        {"[threaded:on][sound-rate:44100]", "sound-rate", false, 22050, 44100, false},
        {"[sound-rate:]", "sound-rate", false, 22050, 22050, true},
        {"[sound-rate:11025]", "sound-rate", false, 22050, 11025, false},
        {"[sound-mixahead: -40]", "sound-mixahead", false, 125, -40, false},
        {"[sound-channels:abc]", "sound-channels", false, 16, 16, true},
        {"[sound-channels:99999999999]", "sound-channels", false, 16, 16, true},
        {"[sound-rate:8000][sound-rate:48000]", "sound-rate", false, 22050, 8000, false},
        {"[xsound-rate:8000]", "sound-rate", false, 22050, 22050, false},
    };
    std::string dir = make_scratch_dir("options");
    int index = 0;
    for (const lookup& c : cases) {
        std::string path = dir + "/log" + std::to_string(index++) + ".txt";
        child_result r = run_in_child([&] {
            setenv("KEVO_OPTIONS", c.options, 1);
            setenv("KEVO_LOGFILE", path.c_str(), 1);
            // An inherited value must not change what gets logged.
            unsetenv("KEVO_LOGFILE_FLAGS");
            int value = c.is_flag ? kevo_get_option_flag(c.name, c.default_value)
                                  : kevo_get_option_int(c.name, c.default_value);
            // A mismatch shows in the status: a flag that came back 1 instead of 0 exits with 11.
            // std::exit also flushes open C streams before the parent reads the log.
            std::exit(value == c.expected ? 0 : 10 + value % 100);
        });
        EXPECT_EQ(r.exit_status, 0) << c.options << " " << c.name;
        std::string log = read_whole_file(path);
        // Searching through the newline pins the whole name, so a message about a longer name
        // doesn't count.
        bool logged = log.find(std::string("unrecognized setting for ") + c.name + "\n") != std::string::npos;
        EXPECT_EQ(logged, c.logs_unrecognised) << c.options;
    }
}

}  // namespace
