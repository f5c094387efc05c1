// The Decals mode's tools: the press tool, stamping, the selection group
// and its transforms, and deleting decals near the pointer.
//
// Least form: the tools are not built yet and change nothing.
#pragma once

struct decal;

void press_decal_tool();
// spaced 0: at the pointer; 1: one spacing step toward it.
void stamp_decal(int spaced);
// Moves and turns every selected decal from the pose from to the pose to.
void transform_decal_selection(const decal& from, const decal& to, float scale);
void pick_decal(int toggle, float radius);
// Radius 0: the pick radius.
void delete_decals_at_pointer(float radius);
