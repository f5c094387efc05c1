// Opening files only when they are regular files.
#pragma once

#include <cstdio>

// fopen, except that only a regular file is ever opened: never a folder,
// FIFO or device, and never waiting on one. A mode that writes does not
// follow a symbolic link in the last component (a link planted there could
// send the write outside the game's folders), and truncates only once the
// file is known to be regular. Kept apart from file_stream.h, whose
// file_handle would meet the system's struct of that name in <fcntl.h>.
std::FILE* open_regular_file(const char* path, const char* mode);
