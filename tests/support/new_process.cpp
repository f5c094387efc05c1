// Test helper: a piece of a test run in a new process of the test program,
// started afresh with only the current test.
#include "support/support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

constexpr const char* marker_variable = "BV_NEW_PROCESS";
constexpr const char* scratch_variable = "BV_SCRATCH_ID";
// The new process starts with its standard output on standard error, so the
// test program's own lines stay out of the child's output; the body's
// standard output is this descriptor.
constexpr int body_output = 3;

}  // namespace

std::string scratch_id() {
    const char* inherited = std::getenv(scratch_variable);
    return inherited ? inherited : std::to_string(getpid());
}

child_result run_in_new_process(const std::function<void()>& body) {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string name = std::string(test->test_suite_name()) + "." + test->name();
    // The calls of one test are told apart by their order.
    static std::string counted;
    static int calls = 0;
    if (counted != name) {
        counted = name;
        calls = 0;
    }
    const std::string marker = name + "#" + std::to_string(calls++);

    if (const char* wanted = std::getenv(marker_variable)) {
        // The new process: run the wanted call's body and end; the calls
        // before it are the parent's.
        if (marker == wanted) {
            std::fflush(stdout);
            dup2(body_output, 1);
            close(body_output);
            body();
            std::fflush(nullptr);
            _exit(0);
        }
        return {0, "", ""};
    }

    // Everything the child needs is made before the fork.
    std::vector<std::string> texts;
    for (char** entry = environ; *entry; ++entry) {
        std::string text = *entry;
        if (!text.starts_with(std::string(marker_variable) + "=") && !text.starts_with(std::string(scratch_variable) + "="))
            texts.push_back(text);
    }
    texts.push_back(std::string(marker_variable) + "=" + marker);
    texts.push_back(std::string(scratch_variable) + "=" + scratch_id());
    std::vector<char*> environment;
    for (std::string& text : texts) environment.push_back(text.data());
    environment.push_back(nullptr);
    std::string program = "/proc/self/exe", filter = "--gtest_filter=" + name;
    char* arguments[] = {program.data(), filter.data(), nullptr};

    return run_forked([&] {
        dup2(1, body_output);
        dup2(2, 1);
        execve(program.c_str(), arguments, environment.data());
        _exit(127);
    });
}
