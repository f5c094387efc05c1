// The three-dimensional world drawn once for one camera: the start-line
// flaggers brought up to date, the sky box, fog, sun light, terrain, riders,
// statues, billboards sorted back to front, faded riders, the learned
// racing lines when debugging, and the lens flares.
#pragma once

#include "core/globals.h"
#include "present/menu_widgets.h"

struct billboard;

// The material alpha of statues and riders: 1, or a fading rider's fade.
inline float& model_opacity = environment_map_flag;
// Billboards drawn by the last scene.
extern int drawn_billboard_count;
// "billboard_optimize_lookahead": how far ahead the billboard pass looks
// for a board of the same texture to draw next (1 or less: plain order).
extern int billboard_lookahead;
// "Ghost Fade Distance" (feet, the time trial screen's slider).
extern menu_slider opt_ghost_fade_distance;

// Draws the scene for the camera at eye with the camera matrix (nine floats
// row by row, columns right, up and backward) and the field of view in
// degrees; onboard_slot is the rider carrying the camera, or -1.
void render_scene(const float eye[3], const float matrix[9], float field_of_view, int onboard_slot);

// The rider fade of one slot for the local human's slot (-1 for none):
// offline, a rider played back from its history fades out within the ghost
// fade distance of the local human; a ghost has fade 0; others 1.
float compute_rider_fade(int slot, int local_human);

// The half size of the sky box around the eye: 2886, or less when the far
// plane would cut off the box's corners.
float sky_box_scale(float far_plane);

// The sort key of a distance along the camera's backward axis.
int billboard_depth_key(float distance);
// Sorts a list of billboard indices by their sort keys, ascending (the
// farthest first), with a stable four-pass byte radix sort; scratch holds
// count ints.
void sort_billboard_list(int* list, int* scratch, int count, const billboard* boards);
