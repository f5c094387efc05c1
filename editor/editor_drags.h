// The drags of the object modes (Gradient Placement to Decals): what the
// left button, held on the map, does to the grabbed object every tick.
//
// Least form: the object drags are not built yet and do nothing.
#pragma once

// One tick of the drag of current_editor_mode (modes 9 to 15).
void drag_editor_object();
