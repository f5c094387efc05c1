// The loading screen. Loads report to it through core/loading_messages.h.
// Least form: each report clears a frame and logs the step; the text is not
// drawn until the fonts' screen lands.
#pragma once

#include "core/loading_messages.h"

// Installs the screen behind the loading messages.
void install_loading_screen();
// Draws the screen with the text (the no-track view passes an empty one).
void draw_loading_screen(const char* text);
