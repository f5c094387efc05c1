// Where the game's files live: the writable home folder first, then the
// read-only data folder; finding the game data by the digest of its archive.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

// The folder (ending in "/") or null when index is outside the list. The
// list is built on the first call and never changes afterwards.
const char* get_search_folder(int index);
int search_folder_count();
// Search folder 0 when it is the per-user home folder, else null: every file
// the game writes goes there, and nothing is written without it.
const char* get_home_folder();
// first + second with "\" turned to "/" and runs of "/" collapsed; the
// caller frees it with free_memory. Null when either is null.
char* join_folder_path(const char* first, const char* second);
// Creates the home folder and shows it in the desktop's file manager.
void open_home_folder();
// The stored digest of the game data: RIPEMD-160 of the first MiB of the
// data archive that the build generated, as 40 hex digits.
extern const char expected_game_data_digest[];

// Names "lastlog.txt" in the home folder as the log file, then tests every
// search folder's "zzzz.wqa": 1 when one has the expected digest.
int init_log_and_find_game_data();
// The test of init_log_and_find_game_data against a given digest (40 hex
// digits): 1 when any search folder's "zzzz.wqa" passes.
int find_game_data(const char* expected_digest);
// Digests the first 1,048,576 bytes of the file (all of a shorter one);
// 0 when it cannot be opened as a regular file.
int digest_archive_head(const char* path, unsigned char digest[20]);
// Logs the working-set range for the machine's physical memory.
void tune_working_set();
void tune_working_set_for(uint64_t total_bytes);
// Shut-down: frees the search folders and the file index; nothing of the
// file layer is used afterwards.
void free_file_index();
// Makes every folder named by the text before each "/" of path (errors are
// ignored); nothing for a path longer than 1,023 characters.
void create_parent_folders(const char* path);
// first + second, zero-terminated, into buffer; false when that does not
// fit, so that a long name fails instead of being cut into another name.
bool join_bounded(std::span<char> buffer, std::string_view first, std::string_view second);
