// Loading-screen frames.
#include "present/loading_screen.h"

// Does nothing until the loading screen is drawn.
void show_loading_step(const char*) {}

// Does nothing until the loading screen is drawn.
void show_loading_progress(const char*) {}

// Does nothing until the loading screen is drawn.
void show_loading_done(const char*) {}
