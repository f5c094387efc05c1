// The views of the frame loop: projection, the riding, chase and track-side
// views, the HUD and the race information. Least form: the scene is not
// drawn yet; each view clears the frame to the sky colour.
#pragma once

void set_projection(int width, int height, float field_of_view);
void render_onboard_view(int slot);
void render_look_at_view(const float eye[3], const float target[3]);
void render_main_view();
void draw_hud(int slot);
void draw_race_info(int slot);
