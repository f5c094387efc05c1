// The current track's folder and its object lists, and the opening of the
// files of a track folder through the file layer.
#pragma once

#include "core/memory.h"

#include <memory>

struct file_stream;
struct billboard;
struct flagger;
struct statue;

inline constexpr int statue_grid_cells = 64;

// Folder name of the current track, without "@"; set by the game flow before
// the track is loaded, null after a failed load.
extern char* track_dir;

// The track objects; each list is created empty (room for 16) when a track
// is loaded. The lists of records are stored beside their record types.
extern dyn_array<billboard> billboards;
extern dyn_array<statue> statues;
extern dyn_array<flagger> flaggers;
extern dyn_array<int> billboard_sort_buffer;
extern dyn_array<int> statue_grid[statue_grid_cells];

// How many statues and billboards existed before the "statues" and
// "billboards" files were read; their writers save only the objects from
// these indices on.
extern int first_saved_statue;
extern int first_saved_billboard;

struct free_memory_deleter {
    void operator()(char* text) const { free_memory(text); }
};
using owned_text = std::unique_ptr<char, free_memory_deleter>;

// directory + "/" + name in a block of exactly its length; out of memory
// ends the program.
owned_text join_track_path(const char* directory, const char* name);
// The data name of a file of the current track, "@" + track_dir + "/" +
// name; track_dir must be set.
owned_text track_file_path(const char* name);

// Opens directory + "/" + name with open_file. When it does not open and
// required is not 0, prints "Can't open '<path>'".
file_stream* open_track_file(const char* directory, const char* name, const char* mode, int required);
