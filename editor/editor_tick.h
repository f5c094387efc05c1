// The editor's per-tick step: change detection for the undo ring, the panel
// hover, panning with the right button, slider drags on the panel, and the
// tool of the current mode while the left button is held on the map: the
// terrain brushes (Raise, Lower, Smooth, Smudge and the gradient brushes),
// which reshape a soft-edged capsule along the stroke measured against the
// backup heights of the last checkpoint, and Snap, which sets one coarse
// cell back onto the plane of its corners.
#pragma once

void update_editor();

// One application of the brush of current_editor_mode (modes 0-3, 5-8),
// when the stroke's tick counter says so.
void apply_editor_brush();
// One application of Snap, when the stroke's tick counter says so.
void apply_editor_snap();
