// Key names of the system's layout in a process that opened a window on a
// virtual X display: taken when video is up, however early names were
// looked up before.
#include "kevo/internal.h"
#include "support/support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

TEST(KeyNamesWithAWindow, TheLayoutsNamesResolve) {
    for (const char* options : {"[messagebox:off]", "[messagebox:off][threaded:on]"}) {
        SCOPED_TRACE(options);
        child_result child = run_in_new_process([&] {
            setenv("KEVO_OPTIONS", options, 1);
            // A lookup before video is up, as reading the configuration does.
            int code = 0;
            if (!kevo_find_key_code(code, "Esc") || code != 0x1001) _exit(2);
            kevo_window* window = kevo_open_window("names", 320, 200, 0x100);
            if (!window) _exit(3);
            if (!kevo_find_key_code(code, "Escape") || code != 0x1001) _exit(4);
            if (!kevo_find_key_code(code, "Return") || code != 0x101c) _exit(5);
            if (std::string(kevo_get_input_name(window, 0x101c)) != "Return") _exit(6);
            kevo_close_window(window);
        });
        EXPECT_EQ(child.exit_status, 0) << child.err;
    }
}

}  // namespace
