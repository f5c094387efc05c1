// Demo recording and playback. Least form: no demo is recorded or played.
#pragma once

extern int recorded_rider_count;  // riders of the demo being played back
extern const char* playback_demo_path;

int open_demo_playback();
void close_demo_playback();
void start_demo_recording();
void finish_demo_recording();
void write_demo_chunk(int force);
void read_demo_chunks();
void seek_demo(double seconds);
