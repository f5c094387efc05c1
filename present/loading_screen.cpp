// The loading screen and the loading messages.
#include "present/loading_screen.h"

#include "core/fonts.h"
#include "core/globals.h"
#include "game/controls.h"
#include "game/options.h"
#include "kevo/kevo.h"
#include "present/menus.h"
#include "present/projection.h"

#include <GL/gl.h>

#include <cstdio>
#include <cstring>

// Reports loading progress by drawing complete frames from inside the load itself. The load calls
// in through a table of three functions, for a step, its progress and its end, and all of them
// arrive at show_message, which discards input, draws the text and measures the time since the
// previous report. The text and time of that previous report stay in globals, so a long gap can be
// charged to the step that was running during it.
unsigned int splash_texture = 0;
const char* program_version_text = "";
char loading_step_text[80] = "";
char slowest_loading_step[80] = "";
double max_loading_delay = 0;
double last_loading_time = 0;
int loading_dots = 0;
double last_progress_time = 0;

namespace {

double now_seconds() {
    int s = 0, us = 0;
    kevo_get_time(s, us);
    return s + us * 1e-6;
}

// Null becomes an empty string, and longer text is cut to 79 characters.
void copy_text(char (&to)[80], const char* text) { std::snprintf(to, sizeof to, "%s", text ? text : ""); }

// Empties the event queue and zeroes the control values, so keys pressed during a load do not act
// once it ends.
void quiet_input() {
    if (game_window) {
        int code = 0, pressed = 0;
        while (kevo_get_event(game_window, code, pressed)) {
        }
    }
    for (control_map_entry& row : control_map) row.value = 0;
    pointer_seen = 0;
}

// Without draw, the frame on screen already shows the text: only the input
// and the timing are seen to.
void show_message(const char* text, bool draw) {
    quiet_input();
    if (!game_window) return;
    if (draw) {
        kevo_frame* frame = kevo_begin_frame(game_window);
        // Without a frame the timing is left alone too, so the next report measures from the last
        // one that was shown.
        if (!frame) return;
        set_projection(float(frame->width), float(frame->height), float(opt_fov.value));
        draw_loading_screen(text);
        kevo_end_frame(game_window);
    }
    const double now = now_seconds();
    const double delay = now - last_loading_time;
    if (delay > max_loading_delay) {
        max_loading_delay = delay;
        // The delay belongs to the text shown until now, so the old loading_step_text must be
        // copied before the new text replaces it below.
        copy_text(slowest_loading_step, loading_step_text);
    }
    last_loading_time = now;
    copy_text(loading_step_text, text);
}

void show_step(const char* text) {
    show_loading_message(text);
    if (text && *text) kevo_log("%s\n", text);
    // The next progress report of this step starts again without dots.
    loading_dots = 0;
}

void show_progress(const char* text) {
    const double now = now_seconds();
    // Limits progress frames to eight a second; a last time of zero means none was shown yet and
    // lets the first one through.
    if (last_progress_time != 0 && now - last_progress_time < 0.125) return;
    static const char* const dots[4] = {"", ".", "..", "..."};
    char line[80];
    // At most 64 characters of text leave room in the 80 for the dots and the terminator.
    std::snprintf(line, sizeof line, "%.64s%s", text ? text : "", dots[loading_dots]);
    loading_dots = (loading_dots + 1) % 4;
    // A step's first report, without dots, repeats the frame on screen.
    show_message(line, std::strcmp(line, loading_step_text) != 0);
    // The clock is read again so that the interval counts from the end of the drawing, not its
    // start.
    last_progress_time = now_seconds();
}

void show_done(const char* text) {
    char line[80];
    std::snprintf(line, sizeof line, "%.64s...done", text ? text : "");
    show_loading_message(line);
}

const loading_screen_view screen = {show_step, show_progress, show_done};

}  // namespace

void install_loading_screen() { set_loading_screen_view(&screen); }

void show_loading_message(const char* text) { show_message(text, true); }

// The texture's v = 0 edge goes to y0, so callers pass the top of the image first. Texturing and
// blending are off afterwards.
void draw_splash_quad(unsigned int texture, float x0, float y0, float x1, float y1) {
    glDisable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
    glBindTexture(GL_TEXTURE_2D, texture);
    glColor4f(1, 1, 1, 1);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex3f(x0, y0, 0);
    glTexCoord2f(0, 1);
    glVertex3f(x0, y1, 0);
    glTexCoord2f(1, 1);
    glVertex3f(x1, y1, 0);
    glTexCoord2f(1, 0);
    glVertex3f(x1, y0, 0);
    glEnd();
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
}

void draw_loading_screen(const char* text) {
    const float hw = view_half_width, hh = view_half_height;
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_ALPHA_TEST);
    glPushMatrix();
    glTranslatef(0, 0, -1);
    // The title image covers the whole view and replaces what lies below it
    // (decal, no blending), so the black quad only shows without one; on a
    // software renderer each full-view fill costs milliseconds per step.
    if (!splash_texture) draw_overlay_quad(0, 0, 0, 1, -hw, -hh, hw, hh);
    // The image is kept at 2:1 and cropped to fill the view. With hw = 1.33 and hh = 1 it spans -2
    // to 2 across and loses its sides; a view wider than 2:1 loses top and bottom instead.
    if (splash_texture && hw > 2 * hh)
        draw_splash_quad(splash_texture, -hw, hw / 2, hw, -hw / 2);
    else if (splash_texture)
        draw_splash_quad(splash_texture, -2 * hh, hh, 2 * hh, -hh);
    glPopMatrix();
    if (text && *text) {
        begin_overlay_lines(25);
        draw_text_color(1, 1, 1, 1, text);
        end_overlay_lines();
    }
    glLoadIdentity();
    // Puts the origin in the lower right corner with 32 text lines to the view height, and the
    // version text ends there.
    glTranslatef(hw, -hh, -1);
    glScalef(hh / 16, hh / 16, hh / 16);
    draw_text_right_shadow(0.75f, 0.75f, 0.75f, 1, 0, program_version_text);
}
