// Two services for people who run race servers: uploading a file from the
// home folder's "@outgoing/" to the connected server over the reliable
// channel, 256 bytes at a time once the server agrees, and the track
// information file that describes the loaded track for a server's set-up.
#pragma once

struct file_stream;

extern file_stream* upload_file;  // null when idle
extern int upload_ready;           // the server said "sendready"
extern char upload_text[1024];
extern double next_upload_time;

// The console's "sendfile" line, command word included.
void send_file_command(const char* line);
// Once per tick while connected: the next part, or the file's name at its end.
void step_file_upload();
// The server's "senddenied": the upload stops.
void deny_upload();
// "@" + track_dir + ".trackinfo"; nothing without a loaded track.
void save_track_info();
