// The camera views the frame loop chooses between, each ending in one scene:
// the riding view fixed to a rider's body, the look-at view of the chase
// camera, and the main view (a recorded camera path, or a track-side camera
// with its running-order board and lap flag). Also the smoothed ground
// height that keeps moving cameras above the terrain, and the aiming of a
// track-side camera.
#pragma once

#include "core/globals.h"
#include "core/memory.h"

#include <ode/ode.h>

struct terrain;
struct trackside_camera;

// One key of a recorded camera path; the rotation is stored x, y, z, w.
struct camera_key {
    float position[3];
    float rotation[4];
    float fov;  // degrees
    int tick;
};

// Keys sorted by tick; the main view follows them while the path is active.
extern dyn_array<camera_key> camera_keys;
extern int camera_path_active;

// The camera the player flies in the track-side view.
extern trackside_camera free_camera;

// The free camera 5 ft above the body, where a new race shows it first.
void place_free_camera_above(dBodyID body);

// The riding eye in the rider body's coordinates at a height setting.
void onboard_eye_offset(float height, float offset[3]);

void render_onboard_view(dBodyID body, int slot);
void render_look_at_view(const float eye[3], const float target[3]);
void render_main_view();

// The camera path at a tick: position, camera matrix and field of view.
// There must be at least one key.
void compute_camera_path(int tick, float position[3], float matrix[9], float& fov);

// The weighted mean of the height samples within radius r of (x, z), with
// a one-sample fall-off beyond it.
float average_terrain_height_near(const terrain& ground, float x, float z, float r);

// One tick of a track-side camera toward the target (p, moving at v) with
// limited angular acceleration, or the player's pan and tilt from the nine
// controls when the camera does not follow; snap after a switch of camera.
void aim_trackside_camera(trackside_camera& camera, const float* controls, const float p[3], const float v[3],
                          int snap);

// The board's 21.5-wide entries drawn from start_x until one ends past
// width; 1 when the width is not a number.
int running_order_board_entries(float start_x, float width);
// The running-order board and the lap flag over the track-side view.
void draw_running_order_board();
void draw_lap_flag();
