// Lens flares: for each flare of the track's lighting, how visible its light
// is in the finished frame (its image in view, a bright pixel there, nothing
// nearer in the depth buffer, faded at the window's edges), then its glow
// elements drawn additively along the line through the window centre.
#pragma once

// The last pass of the scene, with the identity modelview, the scene's
// projection and the depth function ALWAYS in place: eye and the camera
// matrix (camera to world, row by row). Writes each flare's image position
// and visibility; nothing happens without flares or with "Enable Lens
// Flares" off.
void draw_lens_flares(const float eye[3], const float matrix[9]);

// The visibility the edge fade leaves for a light imaged at (x, y) on the
// view plane: 1 inside, falling to 0 over the last 1/32 of the smaller half
// extent before each window edge.
float flare_edge_fade(float x, float y, float half_width, float half_height);
