// Opening files for reading only when they are regular files.
#pragma once

#include <cstdio>

// fopen, except that a mode beginning with "r" opens only a regular file:
// never a folder, FIFO or device, and never waits on one. Kept apart from
// file_stream.h, whose file_handle would meet the system's struct of that
// name in <fcntl.h>.
std::FILE* open_regular_file(const char* path, const char* mode);
