// A small game window with its OpenGL context current and the driver's
// capabilities detected, for tests that draw (label gl).
#pragma once

struct kevo_window;

// Windowed, 24 colour bits, 16 depth bits; null when no display is there.
kevo_window* open_test_gl_window(int width = 64, int height = 64);
void close_test_gl_window(kevo_window* window);
