// The editor's own files in the track folder: "edinfo", which keeps the
// gradients from one editing run to the next, and the ray-tracer scene
// "track.pov" of the ground, the statues and the billboards; and the Save
// of the whole track.
#pragma once

struct file_stream;

// Reads the gradients of the current track's "edinfo"; a missing file
// leaves the track without gradients. A malformed line is skipped with a
// message naming it; the last gradient read stays selected.
void read_edinfo();
// Writes the current track's "edinfo" whole: 1, or 0 when it cannot be
// written (the previous file then stays).
int write_edinfo();
// The editor's Save: "billboards", "timing_gates", the terrain files,
// "statues" and "edinfo" written and put in place as one, so that a failure
// or a kill at any moment leaves either the previous track or the new one.
// 1 when saved; 0 after the message of the first file that failed.
int save_track_files();
// Writes the current track's "track.pov": declarations of the statue
// models, the statues, the billboards and the ground mesh, and, unless the
// including scene declares track_pov_included, a camera and sun of its own
// so that the file renders alone.
void export_track_pov();
// The scene identifier of a resource name: base name without extension,
// every character not a letter or digit as "_", "_" before a leading digit.
void write_pov_identifier(file_stream* stream, const char* name);
