// The current track's folder and its object lists, and the opening of the
// files of a track folder through the file layer.
#pragma once

#include "core/file_stream.h"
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

// Writing files of the current track whole: each is written beside its
// target under the suffix ".saving" and put in place only once every file of
// the save is complete, as one commit (commit_home_files), so a failed save,
// a full disk or a kill at any moment leaves either the previous files or
// the new ones. Part-written files go when the save ends without its commit.
// While a track_save_group is open, a commit hands its files to the group,
// which puts the files of all its saves in place as one.
struct track_file_save {
    const char* written[8] = {};
    int count = 0;

    track_file_save() = default;
    track_file_save(const track_file_save&) = delete;
    track_file_save& operator=(const track_file_save&) = delete;
    ~track_file_save();

    // The data name a file is written under until the commit.
    static owned_text saving_name(const char* name);
    // Notes a file that may now lie beside its target.
    void add(const char* name);
    // Opens the file beside name's target; null after "Can't open '<name>'".
    file_handle create(const char* name);
    // Closes a file that create opened; false after "Can't write '<name>'"
    // when a write or the close failed.
    static bool finish(file_handle stream, bool wrote_all, const char* name);
    // Puts every written file in place (or hands them to the open group);
    // false after "Can't write '<name>'" when they cannot be.
    bool commit();
};

// The files of several track_file_saves (the editor's Save) committed as one:
// opened before the first writer, committed after the last. Without its
// commit, every file handed to it goes when it ends.
struct track_save_group {
    const char* written[16] = {};
    int count = 0;

    track_save_group();
    track_save_group(const track_save_group&) = delete;
    track_save_group& operator=(const track_save_group&) = delete;
    ~track_save_group();

    bool commit();
};
