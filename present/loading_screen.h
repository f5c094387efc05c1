// The loading screen: long loads report each step and its progress here, and
// each call draws one whole frame.
#pragma once

// Starts a step: draws the text, logs it when it is not empty and restarts
// the progress dots.
void show_loading_step(const char* text);
// At most every 0.125 s: draws the text (at most 64 characters) with 0 to 3
// cycling dots.
void show_loading_progress(const char* text);
// Ends a step: draws the text (at most 64 characters) followed by "...done".
void show_loading_done(const char* text);
