// The panel's gradient actions: Set From Terrain, Copy Gradient and Snap to
// Gradient, on the selected gradient (and statue).
//
// Least form: only Copy Gradient's refusal without a selected gradient is
// built; the actions themselves do nothing yet.
#pragma once

void set_gradient_from_terrain();
void copy_gradient();
void snap_statue_to_gradient();
