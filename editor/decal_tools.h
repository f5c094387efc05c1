// The Decals mode's tools: the press tool, stamping, the layer a copy goes
// to, the selection group and its transforms, and deleting decals near the
// pointer.
#pragma once

struct decal;

// Grabs the decal (or its rotation handle) under the pointer, else stamps
// a copy of the current decal there.
void press_decal_tool();
// spaced 0: at the pointer; 1: one spacing step toward it.
void stamp_decal(int spaced);
// Where a copy of decal index goes in the drawing order, by the Level.
int get_decal_insert_index(int index);
// Moves and turns every selected decal from the pose from to the pose to;
// scale spreads or draws together their positions only.
void transform_decal_selection(const decal& from, const decal& to, float scale);
// Adds the decals near the pointer to the group; toggle takes those already
// in it out again.
void pick_decal(int toggle, float radius);
// Radius 0: the pick radius.
void delete_decals_at_pointer(float radius);
