// Test program entry: quiet, display-free defaults for the platform library
// before any test runs.
#include <gtest/gtest.h>

#include <cstdlib>

// The code under test handles a null from the allocator; let ASan return one.
extern "C" const char* __asan_default_options() {
    return "allocator_may_return_null=1";
}

// What the desktop-bus library keeps from SDL's connection attempts is its
// own, not ours.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n";
}

int main(int argc, char** argv) {
    setenv("KEVO_OPTIONS", "[messagebox:off]", 0);  // a modal box would wait forever
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    // Test programs share one virtual display, where another program's
    // window may hold the focus: controllers must still report to ours.
    setenv("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1", 0);
#ifdef BV_LEARNED_LINES_DIR
    // The learned lines this build's data set rode: the default data the
    // tests write takes them from there instead of riding them again.
    setenv("BV_LEARNED_LINES", BV_LEARNED_LINES_DIR, 0);
#endif
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
