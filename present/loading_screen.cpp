// The loading screen, least form: a cleared frame per report, the step
// logged, the progress dots at most every 0.125 s.
#include "present/loading_screen.h"

#include "core/globals.h"
#include "kevo/kevo.h"

#include <GL/gl.h>

namespace {

double last_progress_time = -1.0;

double now_seconds() {
    int s = 0, us = 0;
    kevo_get_time(s, us);
    return s + us * 1e-6;
}

// One whole frame, when the window can be drawn.
void draw_frame(const char* text) {
    if (!game_window) return;
    if (!kevo_begin_frame(game_window)) return;
    draw_loading_screen(text);
    kevo_end_frame(game_window);
}

void step(const char* text) {
    if (text && *text) kevo_log("%s\n", text);
    last_progress_time = -1.0;
    draw_frame(text);
}

void progress(const char* text) {
    double now = now_seconds();
    if (last_progress_time >= 0 && now - last_progress_time <= 0.125) return;
    last_progress_time = now;
    draw_frame(text);
}

void done(const char* text) { draw_frame(text); }

const loading_screen_view screen = {step, progress, done};

}  // namespace

void install_loading_screen() { set_loading_screen_view(&screen); }

void draw_loading_screen(const char*) { glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT); }
