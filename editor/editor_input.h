// The editor's input: every key and pointer-button event of the editor view
// passes through handle_editor_key first (hover test over the panel, the
// left and right pointer buttons on the map and on the panel, the map's
// keys), and activate_editor_row performs the panel row under the pointer.
#pragma once

// 1 when the event was consumed, 0 when the tick driver goes on with it.
int handle_editor_key(int code, int pressed);
// Applies one event to the panel row editor_row_under_mouse.
void activate_editor_row(int code);
// Makes mode the current one, first taking a pending undo checkpoint when
// the mode really changes.
void select_editor_mode(int mode);
// Writes the track's files; "Saved!" when every file was written.
void save_editor_track();
// Recomputes editor_row_under_mouse when the pointer moved.
void update_editor_hover();
// The billboard within the pick radius of (x, z), searched cyclically from
// the one after editor_selected_billboard; -1 when none.
int find_billboard_near(float x, float z, float radius);
// A copy of the selected billboard at (x, z); its index, or -1 without a
// valid selected billboard.
int place_billboard_copy(float x, float z);
