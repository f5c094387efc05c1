// Opening streams (paths with parent-folder creation, the numbered-backup
// mode and the ".gz" fallback; data names through the file index) and every
// read and write operation on them.
#include "core/file_stream.h"

#include "core/data_files.h"
#include "core/memory.h"
#include "core/regular_file.h"
#include "core/search_folders.h"

#include <climits>
#include <cstdarg>
#include <cstring>
#include <new>
#include <sys/stat.h>

namespace {

constexpr size_t path_bytes = 1024;
// A longer path is refused so that its backup name always fits path_bytes: 1000 characters plus
// ".~9999~" (7) and the terminator make 1008.
constexpr size_t backup_path_max = 1000;
constexpr int backup_copies = 9999;
constexpr size_t copy_block = 65536;

// Copies the whole of source into destination in 64 KiB blocks.
bool copy_file(std::FILE* source, std::FILE* destination) {
    auto* block = static_cast<unsigned char*>(allocate_memory(copy_block));
    if (!block) return false;
    bool good = true;
    for (;;) {
        size_t got = std::fread(block, 1, copy_block, source);
        // A short read means either the end of the file or an error, and only ferror tells them
        // apart. A source of exactly 65536 bytes takes a second pass that reads and writes
        // nothing.
        if (got < copy_block && std::ferror(source)) good = false;
        if (good && std::fwrite(block, 1, got, destination) != got) good = false;
        if (!good || got < copy_block) break;
    }
    free_memory(block);
    return good;
}

// Keeps the file at path (when there is one) as path.~N~ with the first free
// N; false when that cannot be done, the file then being left as it was.
bool keep_numbered_backup(const char* path) {
    if (std::strlen(path) > backup_path_max) return false;
    // What the write would refuse (a link, a FIFO) is not copied either.
    struct stat own {};
    if (lstat(path, &own) == 0 && !S_ISREG(own.st_mode)) return false;
    std::FILE* existing = open_regular_file(path, "rb");
    if (!existing) return true;
    char name[path_bytes];
    int n = 1;
    for (; n <= backup_copies; ++n) {
        std::snprintf(name, sizeof name, "%s.~%d~", path, n);
        struct stat info {};
        // lstat does not follow links, so even a dangling link counts as a taken name. When all
        // 9999 names are taken, n ends at 10000 and the function returns false.
        if (lstat(name, &info) != 0) break;
    }
    bool good = false;
    if (n <= backup_copies) {
        // "x": never write through something that appeared under that name meanwhile.
        if (std::FILE* copy = open_regular_file(name, "wbx")) {
            good = copy_file(existing, copy);
            // Buffered bytes may reach the disk only at the close, so a failed fclose makes the
            // backup count as failed too.
            if (std::fclose(copy) != 0) good = false;
        }
    }
    std::fclose(existing);
    return good;
}

// Returns the next byte, or -1 at the stream's limit or the end of its data, without looking at
// the pushback; read_file_char and peek_file_char handle that around it.
int take_byte(file_stream* stream) {
    // Compared as unsigned, a negative position counts as past the limit.
    if (static_cast<unsigned>(stream->position) >= static_cast<unsigned>(stream->size_limit)) return -1;
    int c;
    if (stream->gzip && stream->output_read < stream->inflater.next_out) {
        c = *stream->output_read++;  // most bytes: already inflated
    } else if (stream->gzip) {
        unsigned char byte;
        c = read_gzip_bytes(*stream, &byte, 1) == 1 ? byte : -1;
    } else {
        c = std::fgetc(stream->file);
        if (c == EOF) c = -1;
    }
    // Only a byte really taken moves the position, so a peeked byte is already counted when it
    // goes into pushback.
    if (c >= 0) stream->position += 1;
    return c;
}

}  // namespace

bool is_read_only_mode(const char* mode) {
    // The search covers the whole mode, so a leading "~" does not matter: "rb" is read-only, "r+b"
    // and "~wb" are not.
    return std::strchr(mode, 'r') && !std::strchr(mode, '+');
}

// Takes ownership of file and sets every field but the inflater and the two buffers, so a record
// used before carries no position or pushback over from its last file.
int attach_file_stream(file_stream& stream, std::FILE* file, int base_offset, int size_limit, int gzip) {
    stream.file = file;
    stream.base_offset = base_offset;
    stream.size_limit = size_limit;
    stream.position = 0;
    stream.pushback = -1;
    stream.gzip = gzip;
    stream.gzip_input_limit = 0;
    stream.gzip_input_consumed = 0;
    stream.stream_end = 0;
    stream.output_read = stream.output;
    if (gzip && !start_gzip_stream(stream)) {
        std::fclose(file);
        stream.file = nullptr;
        stream.gzip = 0;
        return 0;
    }
    return 1;
}

int open_file_path(file_stream& stream, const char* path, const char* mode) {
    const bool backup = mode[0] == '~';
    const char* real_mode = backup ? mode + 1 : mode;
    const bool read_only = is_read_only_mode(mode);
    if (!read_only) create_parent_folders(path);
    // The backup must be complete before the open below, since a "w" mode empties the existing
    // file; when it fails, the open is given up and the file keeps its contents.
    if (backup && !keep_numbered_backup(path)) return 0;
    std::FILE* file = open_regular_file(path, real_mode);
    int gzip = 0;
    char packed[path_bytes - 1];  // the ".gz" name: at most 1,022 characters
    if (!file && read_only && join_bounded(packed, path, ".gz")) {
        file = open_regular_file(packed, real_mode);
        gzip = file ? 1 : 0;
    }
    if (!file) return 0;
    // A path opened directly starts at offset 0 and is bounded only by INT_MAX, the largest value
    // position can hold.
    return attach_file_stream(stream, file, 0, INT_MAX, gzip);
}

file_stream* open_file(const char* name, const char* mode) {
    if (!name || !mode) return nullptr;
    void* memory = allocate_memory(sizeof(file_stream));
    if (!memory) return nullptr;
    auto* stream = new (memory) file_stream;
    if (!open_data_file(*stream, name, mode)) {
        // The record holds only plain data, so it needs no destructor call before its memory goes
        // back.
        free_memory(memory);
        return nullptr;
    }
    return stream;
}

// Closes the file but leaves the record's memory to its owner, so it also serves records that
// open_file did not allocate. The result is that of fclose, where a late write error shows up.
int release_file_stream(file_stream* stream) {
    if (stream->gzip) inflateEnd(&stream->inflater);
    stream->gzip = 0;
    int result = std::fclose(stream->file);
    stream->file = nullptr;
    return result;
}

void close_file(file_stream* stream) {
    if (!stream) return;
    // The close result is dropped here; a writer that must know whether its data got out has to
    // flush and check first, or call release_file_stream itself.
    release_file_stream(stream);
    free_memory(stream);
}

int read_file_char(file_stream* stream) {
    if (stream->pushback >= 0) {
        int c = stream->pushback;
        stream->pushback = -1;
        return c;
    }
    return take_byte(stream);
}

int peek_file_char(file_stream* stream) {
    // At the end pushback stays -1, so a later peek or read asks the source again.
    if (stream->pushback < 0) stream->pushback = take_byte(stream);
    return stream->pushback;
}

// A line longer than the buffer comes out in pieces: with 4 bytes of room, "abcdef" and a newline
// arrive as "abc", "def" and the newline alone. A last line without a newline is still returned;
// null comes only when not one byte was left.
char* read_file_line(file_stream* stream, std::span<char> buffer) {
    if (buffer.empty()) return nullptr;
    size_t stored = 0;
    while (stored + 1 < buffer.size()) {
        int c = read_file_char(stream);
        if (c < 0) {
            if (stored == 0) {
                buffer[0] = '\0';
                return nullptr;
            }
            break;
        }
        buffer[stored++] = static_cast<char>(c);
        if (c == '\n') break;
    }
    buffer[stored] = '\0';
    return buffer.data();
}

int read_bounded_line(file_stream* stream, std::span<char> buffer) {
    if (!read_file_line(stream, buffer)) return 0;
    // A line without its newline in the buffer fits only if the file ends right there. With 4
    // bytes, "abc" at the end of the file fits, but "abc" plus a newline needs 5 and is dropped.
    if (std::strchr(buffer.data(), '\n') || peek_file_char(stream) < 0) return 1;
    int c;
    while ((c = read_file_char(stream)) >= 0 && c != '\n') {
    }
    buffer[0] = '\0';
    return -1;
}

int read_file_bytes(file_stream* stream, std::span<unsigned char> buffer) {
    // The count is returned as an int, so one call delivers at most INT_MAX bytes.
    size_t wanted = buffer.size() < INT_MAX ? buffer.size() : INT_MAX;
    size_t total = 0;
    // A peeked byte comes first, or it would be lost behind the block read. It was counted in
    // position when it was peeked and is not added again.
    if (wanted > 0 && stream->pushback >= 0) {
        buffer[0] = static_cast<unsigned char>(stream->pushback);
        stream->pushback = -1;
        total = 1;
    }
    unsigned position = static_cast<unsigned>(stream->position), limit = static_cast<unsigned>(stream->size_limit);
    size_t room = position < limit ? limit - position : 0;
    // Keeps a member's read inside its own bytes: with a limit of 100 and position 90, a request
    // for 64 bytes is cut to 10.
    size_t request = wanted - total < room ? wanted - total : room;
    if (request == 0) return static_cast<int>(total);
    size_t got = stream->gzip ? static_cast<size_t>(read_gzip_bytes(*stream, buffer.data() + total, static_cast<int>(request)))
                              : std::fread(buffer.data() + total, 1, request, stream->file);
    stream->position += static_cast<int>(got);
    return static_cast<int>(total + got);
}

int write_file_char(file_stream* stream, int byte) {
    return std::fputc(byte, stream->file) == EOF ? 0 : 1;
}

int write_file_string(file_stream* stream, const char* text) {
    // The result follows fputs, negative on failure, unlike the 0 or 1 of write_file_char.
    return std::fputs(text, stream->file);
}

int write_file_bytes(file_stream* stream, std::span<const unsigned char> bytes) {
    return static_cast<int>(std::fwrite(bytes.data(), 1, bytes.size(), stream->file));
}

int print_to_file(file_stream* stream, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int written = std::vfprintf(stream->file, format, args);
    va_end(args);
    return written;
}

int flush_file(file_stream* stream) {
    return std::fflush(stream->file);
}

int seek_file(file_stream* stream, int offset) {
    // An inflated stream cannot be repositioned. The unsigned comparison refuses negative offsets
    // as well as those at or beyond the limit.
    if (stream->gzip || static_cast<unsigned>(offset) >= static_cast<unsigned>(stream->size_limit)) return 0;
    // A byte peeked at the old place would otherwise be the first one read at the new place.
    stream->pushback = -1;
    stream->position = offset;
    // Offsets count from the stream's own start: offset 20 in a member that begins at 5000 goes to
    // byte 5020 of the file.
    return std::fseek(stream->file, static_cast<long>(stream->base_offset) + offset, SEEK_SET) == 0 ? 1 : 0;
}
