// Demos, least form: nothing opens, nothing is written.
#include "game/demos.h"

int recorded_rider_count = 0;
const char* playback_demo_path = nullptr;

int open_demo_playback() { return 0; }
void close_demo_playback() {}
void start_demo_recording() {}
void finish_demo_recording() {}
void write_demo_chunk(int) {}
void read_demo_chunks() {}
void seek_demo(double) {}
