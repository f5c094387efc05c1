// The views of the frame loop: the projection and the camera views, and the
// HUD and the race information drawn over them. Least form of the overlays:
// they draw nothing yet.
#pragma once

#include "present/camera_views.h"
#include "present/projection.h"

void draw_hud(int slot);
void draw_race_info(int slot);
