// Loading messages: long loads report each step and its progress here. The
// presentation installs the loading screen that shows them; until it does,
// the reports are dropped.
#pragma once

// Starts a step: the screen draws the text, logs it when it is not empty and
// restarts the progress dots.
void show_loading_step(const char* text);
// At most every 0.125 s: the screen draws the text (at most 64 characters)
// with 0 to 3 cycling dots.
void show_loading_progress(const char* text);
// Ends a step: the screen draws the text (at most 64 characters) followed by
// "...done".
void show_loading_done(const char* text);

// The screen behind the three reports; any entry may be null.
struct loading_screen_view {
    void (*step)(const char* text);
    void (*progress)(const char* text);
    void (*done)(const char* text);
};
// Installs the screen (null removes it); the record must outlive its use.
void set_loading_screen_view(const loading_screen_view* view);
