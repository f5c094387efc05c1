// The file index: every loose file under the search folders and every member
// of every data archive (".wqa"), sorted by data name; loose files win over
// archive members, and the archive whose name sorts first wins.
#pragma once

#include "core/file_stream.h"

#include <functional>
#include <string_view>

struct file_entry {
    char* owned;           // the string this entry frees
    const char* path;      // the file to open
    const char* name;      // the data name lookups compare with
    int offset;
    int size;
    int priority;          // lower wins
};

int build_file_index();
int scan_search_folder(const char* folder, int prefix_length, int folder_index);
int compare_file_entries(const void* a, const void* b);
int find_index_entry(const char* name);
int open_data_file(file_stream& stream, const char* name, const char* mode);
// Null-terminated, sorted, each name once; valid until free_file_index.
const char* const* list_data_files();
int describe_file_entry(int index, char* buffer, int size);
// Renames a file of the home folder onto another, its data synced to the
// disk first: 1 when renamed.
int rename_home_file(const char* from, const char* to);
// Writes the whole of the home file of a data name: write fills the file
// name + suffix beside it, which is renamed into place only when write, the
// flush and the close all succeeded, so a crash or a full disk leaves the
// previous file as it was. 1 when written; 0 when writing or renaming
// failed (the part file is gone); -1 when the part file could not be opened.
int write_home_file_whole(const char* name, const char* suffix, const std::function<bool(file_stream*)>& write);
// The same for bytes, beside as name + ".part": 0 when that failed.
int replace_home_file(const char* name, std::string_view bytes);
// Removes the file of a data name ("@" + a safe relative name) in the home
// folder, such as the part-written files of a save that failed: 1 when it
// was there and is gone, else 0. Names without "@" or leading outside the
// home folder, and every name while there is no home folder, are never
// touched.
int remove_home_file(const char* name);
// Frees the entries and the list of names; a later lookup builds the index
// again over whatever search folders there are then (none after
// free_file_index).
void release_file_index();

// True when name (a data name without its "@") is a relative path that stays
// inside the folder it is joined to: not empty, no leading "/", no "\", no
// drive prefix ("c:"), no ".." component and no NUL byte. Names taken from
// files or packets are checked with it before they become paths.
bool is_safe_data_name(std::string_view name);
// Prints the one line with which an unsafe data name is refused.
void report_unsafe_data_name(std::string_view name);
