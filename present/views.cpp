// Views, least form: a plain clear of the frame.
#include "present/views.h"

#include <GL/gl.h>

namespace {
void clear_frame() { glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT); }
}  // namespace

void set_projection(int width, int height, float) { glViewport(0, 0, width, height); }
void render_onboard_view(int) { clear_frame(); }
void render_look_at_view(const float*, const float*) { clear_frame(); }
void render_main_view() { clear_frame(); }
void draw_hud(int) {}
void draw_race_info(int) {}
