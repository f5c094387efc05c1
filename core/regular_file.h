// Opening files only when they are regular files, and flushing a file's
// data to the disk before it is renamed into place.
#pragma once

#include <cstdio>

// fopen, except that only a regular file is ever opened: never a folder,
// FIFO or device, and never waiting on one. A mode that writes does not
// follow a symbolic link in the last component (a link planted there could
// send the write outside the game's folders), and truncates only once the
// file is known to be regular. Kept apart from file_stream.h, whose
// file_handle would meet the system's struct of that name in <fcntl.h>.
std::FILE* open_regular_file(const char* path, const char* mode);

// Flushes an open file's buffered and cached data to the disk (fflush, then
// fsync): a file renamed into place after it cannot turn out empty after a
// power loss. 0 when either failed.
int sync_file_to_disk(std::FILE* file);
// The same for the file or folder at path (a folder's sync makes the renames
// inside it last); 0 when it cannot be opened or synced.
int sync_path_to_disk(const char* path);
