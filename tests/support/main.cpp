// Test program entry: quiet, display-free defaults for the platform library
// before any test runs.
#include <gtest/gtest.h>

#include <cstdlib>

// The code under test handles a null from the allocator; let ASan return one.
extern "C" const char* __asan_default_options() {
    return "allocator_may_return_null=1";
}

// The system's session-bus library, which SDL's video start-up uses, keeps
// a read buffer of its own beyond SDL's shut-down.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n";
}

extern "C" const char* __lsan_default_options() {
    return "print_suppressions=0";
}

int main(int argc, char** argv) {
    setenv("KEVO_OPTIONS", "[messagebox:off]", 0);  // a modal box would wait forever
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
