// The views of the frame loop: the projection and the camera views, and the
// HUD and the race information drawn over them.
#pragma once

#include "present/camera_views.h"
#include "present/hud.h"
#include "present/projection.h"
#include "present/race_info.h"
