// The loading screen: long loads draw one whole frame per status message
// (the title image filling the window, the step's text, the version text in
// a corner), keep the input quiet and measure which step took longest. The
// lower layers report through core/loading_messages.h; the same screen
// without text is the view when no track is loaded.
#pragma once

#include "core/loading_messages.h"

// The title image (the start-up loads it) and the program's version text.
extern unsigned int splash_texture;
extern const char* program_version_text;

// The current step's text and the one that stayed longest (at most 79
// characters each), the longest time a step stayed on screen, and the
// timing of the steps and the progress dots.
extern char loading_step_text[80];
extern char slowest_loading_step[80];
extern double max_loading_delay;
extern double last_loading_time;
extern int loading_dots;
extern double last_progress_time;

// Installs the screen behind the loading messages.
void install_loading_screen();

// One loading-screen frame with the text, and the step timing.
void show_loading_message(const char* text);
// The drawing itself, into the current frame.
void draw_loading_screen(const char* text);
// One textured quad, (0, 0) of the texture at (x0, y0).
void draw_splash_quad(unsigned int texture, float x0, float y0, float x1, float y1);
