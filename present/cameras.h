// The camera helpers live with the camera views.
#pragma once

#include "present/camera_views.h"
