// The Statues mode's tools: picking a statue or its rotation handle,
// deleting, duplicating and interpolating statues.
#pragma once

// The statue under the pointer (or whose rotation handle is) becomes the
// selected one; a body wins over any handle, the first in order over later.
void pick_statue();
// Removes one saved statue under the pointer; start-gate statues stay.
void delete_statue_under_mouse();
// Copies the selected statue to the pointer, at the end of the list.
void duplicate_statue_at_mouse();
// Spaces the statues between the selected one and the last evenly on the
// line between them. Sets editor_message to "Bad match for interpolate!"
// when a statue after the selected one differs in model or texture.
void interpolate_statues();
