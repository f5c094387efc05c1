// The overlays over the views, least form.
#include "present/views.h"

void draw_hud(int) {}
void draw_race_info(int) {}
