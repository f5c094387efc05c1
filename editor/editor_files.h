// The editor's own files in the track folder: "edinfo", which keeps the
// gradients, and the ray-tracer scene "track.pov".
//
// Least form: "edinfo" is neither read nor written yet (a track keeps no
// gradients), and no scene is exported.
#pragma once

// Reads the gradients of the current track's "edinfo"; a missing file
// leaves the track without gradients.
void read_edinfo();
// Writes the current track's "edinfo": 1, or 0 when it cannot be written.
int write_edinfo();
// Writes the current track's "track.pov".
void export_track_pov();
