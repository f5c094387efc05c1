// Engine sound profiles: the riders' engine voices, the three built-in
// profiles, and the sound description files (".braap") with their sound
// tables ("SOUNDTABLE") and raw sample files, which give a bike its sound.
#pragma once

#include "core/memory.h"

struct bike;
struct file_stream;
struct kevo_sample;

inline constexpr float speed_of_sound = 1140.63f;  // feet per second
inline constexpr int synthesis_rate = 44100;
inline constexpr int voice_ring_length = 32768;
inline constexpr int pipe_tap_count = 16;
inline constexpr int sound_list_capacity = 100;  // bias and scale entries

// Caps on what a sound table file may ask for.
inline constexpr int max_sound_table_cells = 4096;
inline constexpr int max_remap_entries = 65536;
inline constexpr int max_sample_file_samples = 1 << 22;  // cursor positions are 22.10 fixed point

struct sound_table_cell {
    float* samples;  // -1 .. 1
    int sample_count;
    int cycles;  // engine cycles the samples hold, one after another
    unsigned* remap;  // the n-th firing plays cycle remap[n mod remap count]; null: cycle n
    int remap_count;
    float row_value;     // engine speed, rpm
    float column_value;  // load, 0 .. 1
};

struct engine_sound_table {
    engine_sound_table* next;  // loaded tables, newest first
    const char* name;          // the path it was read from, or a built-in name
    sound_table_cell* cells;   // rows x columns, row-major
    int rows, columns;
};

struct engine_sound_profile {
    const engine_sound_table* sound_table;
    float firings_per_revolution;  // 0.5 four-stroke, 1 two-stroke
    float low_torque, high_torque;  // engine torque at load 0 and load 1
    float unused_a, unused_b;
    float minimum_rpm;
    int tap_delays[pipe_tap_count];  // 32768 - the tap's delay in samples
    float tap_gains[pipe_tap_count];
    float bias[sound_list_capacity];
    float scale[sound_list_capacity];
    int bias_count, scale_count;
};

// Plays one cell's current cycle into the voice.
struct voice_cursor {
    const float* samples;
    int sample_count;  // what samples holds: reads past it are silent
    float weight;
    unsigned position;  // 22.10 fixed point: sample index x 1024
    unsigned step;      // per synthesised sample
};

struct rider_voice {
    kevo_sample* sample;  // the looping stream; null without audio
    engine_sound_profile profile;
    float ring[voice_ring_length];
    int write_index;
    int phase;  // inside the current engine cycle, units of 2^-24 cycle
    int cycle_counter;  // firings so far
    float firing_frequency;  // Hz
    float last_rpm;
    voice_cursor cursors[4];
};

extern rider_voice rider_voices[160];

struct loaded_sound_sample {
    const char* path;  // interned
    float* samples;
    int sample_count;
};
extern engine_sound_table* loaded_sound_tables;
extern dyn_array<loaded_sound_sample> loaded_sound_samples;

// Prepares the voice for a bike; both may be null. The voice's old stream,
// if any, is freed first.
void setup_rider_engine_sound(rider_voice& voice, const bike* b, const char* skin_path);
// The same by engine class text ("450f", "125", ...; null for no bike) and
// the name the sound description file is looked for beside (null: the class
// default).
void setup_engine_voice(rider_voice& voice, const char* engine_class, const char* sound_name);
// Frees the voice's stream and leaves it closed.
void free_rider_voice(rider_voice& voice);

// The class default sound description file, opened; null for any other class.
file_stream* open_default_braap(const bike* b);
file_stream* open_class_default_braap(const char* engine_class);

// Computes taps first .. last of the profile's exhaust-pipe resonator.
void set_engine_profile_pipe(engine_sound_profile& profile, float length, float spread, float reflection, int first,
                             int last);
// Reads a sound description file into the profile; its taps, lists and
// table change only as its lines say.
void read_sound_description(engine_sound_profile& profile, file_stream* stream);
// The loaded table read from path (reused when already loaded), or null
// after the reason was shown.
const engine_sound_table* load_sound_table(const char* path);

// The built-in profiles: 0 four-stroke, 1 two-stroke, 2 50 cc.
const engine_sound_profile& builtin_engine_profile(int which);

// Shut-down, after every voice is freed: the loaded tables and samples.
void free_engine_sound_profiles();
