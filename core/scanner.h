// scan_file: the game's own scanf-style reader over any file_stream.
#pragma once

#include "core/file_stream.h"

// Returns the number of conversions stored, or -1 when the input ended before
// the first conversion, as scanf does.
int scan_file(file_stream* stream, const char* pattern, ...);
