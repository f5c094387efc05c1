// Camera helpers: a smoothed ground height that keeps moving cameras above
// the terrain, the free camera, and the aiming of a track-side camera.
#pragma once

struct terrain;
struct trackside_camera;

// The camera the player flies in the track-side view.
extern trackside_camera free_camera;

// Turns the camera toward the target (p, moving at v); snap after a switch
// of camera. Least form: the camera keeps its pose until the views land.
void aim_trackside_camera(trackside_camera& camera, const float* controls, const float p[3], const float v[3],
                          int snap);

// The weighted mean of the height samples within radius r of (x, z), with
// a one-sample fall-off beyond it.
float average_terrain_height_near(const terrain& ground, float x, float z, float r);
