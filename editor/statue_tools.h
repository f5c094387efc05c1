// The Statues mode's tools: picking a statue or its rotation handle,
// deleting, duplicating and interpolating statues.
//
// Least form: the press picks nothing and the keys change nothing yet.
#pragma once

void pick_statue();
void delete_statue_under_mouse();
void duplicate_statue_at_mouse();
// Sets editor_message to "Bad match for interpolate!" when it refuses.
void interpolate_statues();
