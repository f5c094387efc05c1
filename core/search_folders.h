// Where the game's files live: the writable home folder first, then the
// read-only data folder; finding the game data by the digest of its archive.
#pragma once

// The folder (ending in "/") or null when index is outside the list.
const char* get_search_folder(int index);
int search_folder_count();
// first + second with "\" turned to "/" and runs of "/" collapsed; the
// caller frees it with free_memory. Null when either is null.
char* join_folder_path(const char* first, const char* second);
void open_home_folder();
int init_log_and_find_game_data();
void tune_working_set();
void free_file_index();
// Makes every folder named by the text before each "/" of path.
void create_parent_folders(const char* path);
