// The drags of the object modes (Gradient Placement to Decals): what the
// left button, held on the map, does every tick to what the press grabbed
// (editor_pick_state): moving a gradient, its end or a profile point,
// moving or turning a timing gate, a statue or the current decal, laying
// billboard copies and stamping decals along the path, and painting tiles
// along the stroke.
#pragma once

// One tick of the drag of current_editor_mode (modes 9 to 15).
void drag_editor_object();
