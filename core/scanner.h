// scan_file: the game's own scanf-style reader over any file_stream, with its
// own rules for results, failures and decimal numbers.
#pragma once

#include "core/file_stream.h"

#include <span>

// Returns the number of values stored; -1 when the input ended before the
// first value or a literal pattern character did not match.
int scan_file(file_stream* stream, const char* pattern, ...);
// Fast paths for runs of numbers: the same values and result as a pattern of
// values.size() "%f" (or "%d") directives.
int scan_floats(file_stream* stream, std::span<float> values);
int scan_ints(file_stream* stream, std::span<int> values);
// The next "%d" integer, or -2,147,483,648 when none could be read.
int scan_int_or_min(file_stream* stream);
// Skips blank space and lines beginning with "#".
void skip_comment_lines(file_stream* stream);
