// The panel's gradient actions: Set From Terrain, Copy Gradient and Snap to
// Gradient, on the selected gradient (and statue).
#pragma once

struct statue;

// Replaces the selected profile by a compact one sampled from the backup
// heights under the gradient.
void set_gradient_from_terrain();
// Duplicates the selected gradient 10 units to its side and selects the copy.
void copy_gradient();
// Moves and turns the selected statue onto the selected gradient's axis or
// onto the circle of its nearest profile distance around the start.
void snap_statue_to_gradient();

// Turns a statue to the heading theta, keeping its kind of orientation: a
// level one stays level; a camera-facing statue is left as it is (false).
bool turn_statue_to(statue& s, float theta);
