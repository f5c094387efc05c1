// The game's file object: one stream over a plain file, a member of a data
// archive or a gzip-compressed file or member, inflated on the fly. A name
// that begins with "@" is a data name, searched in the search folders and the
// archives; any other name is a path.
#pragma once

#include <zlib.h>

#include <cstdio>
#include <memory>
#include <span>

struct file_stream {
    std::FILE* file = nullptr;
    int base_offset = 0;           // where the stream's bytes begin in the file
    int size_limit = 2147483647;   // bytes readable from base_offset
    int position = 0;              // bytes taken so far, a pushback byte included
    int pushback = -1;             // one byte read ahead, or -1
    int gzip = 0;                  // 1 when the stream delivers inflated data
    int gzip_input_limit = 0;      // compressed bytes available
    int gzip_input_consumed = 0;
    int stream_end = 0;            // 1 once inflation has ended
    z_stream inflater{};
    unsigned char input[16384];
    unsigned char output[16384];           // inflated in blocks, handed out from here
    unsigned char* output_read = nullptr;  // next inflated byte not yet delivered
};

// Mode is an fopen mode, optionally preceded by "~" (keep a numbered backup
// of an existing file). Null on failure; the file layer prints nothing.
file_stream* open_file(const char* name, const char* mode);
void close_file(file_stream* stream);
int release_file_stream(file_stream* stream);
int open_file_path(file_stream& stream, const char* path, const char* mode);
// A mode with "r" and without "+": nothing is written, and a missing file
// may be found in its ".gz" form.
bool is_read_only_mode(const char* mode);
// Fills a caller-provided record for an open file whose stream bytes start at
// base_offset (where the file stands now) and run for size_limit bytes, and
// starts the gzip layer when gzip is 1. On failure the file is closed and 0
// is returned.
int attach_file_stream(file_stream& stream, std::FILE* file, int base_offset, int size_limit, int gzip);
int start_gzip_stream(file_stream& stream);
int read_gzip_bytes(file_stream& stream, unsigned char* buffer, int n);

int read_file_char(file_stream* stream);   // 0..255, or -1 at the end
int peek_file_char(file_stream* stream);   // the byte stays to be read again
// Up to buffer.size() - 1 bytes ending after a kept newline; null at the end.
char* read_file_line(file_stream* stream, std::span<char> buffer);
// One whole line, as read_file_line: 1 when it fits the buffer (it ends in
// its newline or at the end of the file); -1 when it is longer, read to its
// end and dropped (the buffer is left empty); 0 at the end.
int read_bounded_line(file_stream* stream, std::span<char> buffer);
int read_file_bytes(file_stream* stream, std::span<unsigned char> buffer);

int write_file_char(file_stream* stream, int byte);
int write_file_string(file_stream* stream, const char* text);
int write_file_bytes(file_stream* stream, std::span<const unsigned char> bytes);
int print_to_file(file_stream* stream, const char* format, ...) __attribute__((format(printf, 2, 3)));
int flush_file(file_stream* stream);
int seek_file(file_stream* stream, int offset);

// Owns an open stream and closes it when it goes out of scope.
struct file_stream_closer {
    void operator()(file_stream* stream) const { close_file(stream); }
};
using file_handle = std::unique_ptr<file_stream, file_stream_closer>;
