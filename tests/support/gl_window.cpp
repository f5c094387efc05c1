// The drawing tests' window.
#include "support/gl_window.h"

#include "core/gl_extensions.h"
#include "kevo/kevo.h"

// Opens the drawing tests' window and loads the GL extensions once it is open; a failed open skips
// that and returns null.
kevo_window* open_test_gl_window(int width, int height) {
    kevo_window* window = kevo_open_gl_window("Brovarra", width, height, kevo_never_full_screen | 24, 0, 16, 0, 0);
    if (window) init_gl_extensions();
    return window;
}

void close_test_gl_window(kevo_window* window) {
    kevo_close_gl_window(window);
}
