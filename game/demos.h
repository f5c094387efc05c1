// Demos: every race recorded as a text header (race, track, riders) and a
// chain of chunks carrying the riders' packed states and a few race events,
// and a recorded race played back by feeding those states to the riders'
// histories a little ahead of the race clock, with seeking back and forth.
// A demo is outside input: the reader checks every count, length and name
// it takes from the file.
#pragma once

#include "core/file_stream.h"

#include <span>

inline constexpr int max_demo_riders = 160;
inline constexpr int demo_record_bytes = 44;  // ordinal, tick, packed state
inline constexpr int demo_chunk_head_bytes = 9;

enum demo_chunk_type : int {
    demo_chunk_states = 1,
    demo_chunk_message = 2,
    demo_chunk_erode_command = 3,
    demo_chunk_terrain_edit = 5,
};

// One recorded rider: interned texts, null when absent or refused.
struct demo_rider_entry {
    const char* bike;
    char number[4];
    const char* name;
    const char* riding_gear;
    const char* helmet;
    const char* bike_graphics;
    const char* wheel_graphics;
};
extern demo_rider_entry demo_rider_info[max_demo_riders];
// The slot race set-up gave each recorded rider, -1 for none.
extern int demo_slot_map[max_demo_riders];
extern int recorded_rider_count;      // riders of the demo being played back
extern const char* playback_demo_path;  // the demo the next reset plays, or null

// demo_backups (game/options.h): numbered backups of the default demo, 0..100.
extern char demo_save_name[1024];   // name for the finished default demo, "" for none

// Bytes of one fixed record of the old versions: 26 (4), 39 (5), else 0.
int get_demo_state_size(int version);

// ---- Reading a demo's header ----
struct demo_header {
    int version;
    int rider_count;
    int duration_ticks, extra_laps, start_tick;
    char track[1024];
    demo_rider_entry riders[max_demo_riders];
    int length;  // bytes up to the first chunk or record
};
// Reads the header from the start of the stream. 0, with the reason in
// problem, when it is not a whole header of a version 4, 5 or 6 with at most
// 160 riders. Bike names not in the bike table and skins that are not
// listed skin files are dropped, so they can never name a path.
int read_demo_header(file_stream* f, demo_header& h, const char*& problem);
// Whether the name is one the demo may give a rider: a bike of the table,
// or a skin: "@" and a listed data file ending in ".png" (no material map).
bool is_known_bike_name(const char* name);
bool is_listed_skin_name(const char* name);

// ---- Chunks ----
struct demo_chunk_head {
    unsigned int length;
    int tick;
    int type;
};
// The 9-byte head of a chunk whose payload follows a chunk of previous
// bytes (0 before the first).
void encode_demo_chunk_head(unsigned char (&out)[demo_chunk_head_bytes], const demo_chunk_head& head,
                            unsigned int previous);
demo_chunk_head decode_demo_chunk_head(const unsigned char (&in)[demo_chunk_head_bytes], unsigned int previous);

// ---- Recording ----
void start_demo_recording();
// Samples the local riders every 4 ticks and writes what has gathered
// every 16 ticks; flush forces both.
void write_demo_chunk(int flush);
// Appends a chunk of another type (message, erode command, terrain edit) at
// current_tick, in the same chain; nothing when not recording.
void append_demo_chunk(int type, std::span<const unsigned char> payload);
// Closes the recording; the finished demo replaces the file it was written
// for only now, and takes demo_save_name when one is set.
void finish_demo_recording();
int is_recording_demo();
// The data name being recorded to (the finished demo's name), or null.
const char* recording_demo_name();

// ---- Playback ----
// 1 when the demo was opened and its header read: the race clock then holds
// its duration, laps and start, and the rider information its riders.
int open_demo_playback();
void close_demo_playback();
int is_playing_demo();
int playback_demo_version();
const char* playback_track_name();
// Feeds the histories up to a little ahead of current_tick.
void read_demo_chunks();
// Jumps seconds forward (by racing) or back (by rereading), in pure playback.
void seek_demo(double seconds);
