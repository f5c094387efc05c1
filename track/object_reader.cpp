// The cursor over the track's object files.
#include "track/object_reader.h"

#include "core/data_files.h"
#include "core/file_stream.h"
#include "core/messages.h"
#include "core/loading_messages.h"
#include "track/track_folder.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

// Reads object files as a stream of items, holding one line at a time and moving a cursor through
// it. Between items the cursor crosses line ends freely, but once begin_item has opened an item,
// its tokens must come from the same line. The token readers return false when the text does not
// fit, and report a message only for text that has the right form but an unusable value. With
// stop_on_problem set, the first report makes later reads fail, so callers can chain them and test
// once.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Keeps strtof from taking words such as "nan" or "inf" as numbers. A signed "+inf" passes this
// test and is caught by the finite check in number().
bool starts_number(char c, bool allow_point) {
    return (c >= '0' && c <= '9') || c == '+' || c == '-' || (allow_point && c == '.');
}

// The name as a message shows it: control bytes masked, at most 64 bytes.
void shown_name(const char* name, char (&shown)[72]) {
    size_t n = 0;
    for (; name[n] && n < 64; ++n) {
        unsigned char c = static_cast<unsigned char>(name[n]);
        shown[n] = c < 32 || c == 127 ? '?' : static_cast<char>(c);
    }
    // Text is left over only if the name was cut at 64 bytes. With the dots and the terminator
    // that takes 68 of the 72 bytes.
    if (name[n]) {
        std::memcpy(shown + n, "...", 3);
        n += 3;
    }
    shown[n] = '\0';
}

}  // namespace

bool is_acceptable_object_name(const char* name) {
    std::string_view relative = name;
    // At most one of each mark is skipped, and only in this order: "!@a" is tested as "a", but
    // "@!a" as "!a". The caller's name keeps its marks.
    if (!relative.empty() && relative.front() == '!') relative.remove_prefix(1);
    if (!relative.empty() && relative.front() == '@') relative.remove_prefix(1);
    return is_safe_data_name(relative);
}

void object_reader::report(const char* problem) {
    if (failed) return;
    // An open item is reported at the line where it began, otherwise the current line is named.
    print_messagef("%s line %d: %s", file, item_line > 0 ? item_line : line, problem);
    failed = stop_on_problem;
}

void object_reader::reportf(const char* format, ...) {
    char problem[112];
    va_list args;
    va_start(args, format);
    std::vsnprintf(problem, sizeof problem, format, args);
    va_end(args);
    report(problem);
}

bool object_reader::next_line() {
    // The line is emptied even on failure, so the cursor does not point into old text.
    text[0] = '\0';
    cursor = 0;
    if (failed || ended) return false;
    int length = 0;
    int c = read_file_char(stream);
    // The end is noticed before the line is counted, so a final newline does not add an empty
    // line.
    if (c < 0) {
        ended = true;
        return false;
    }
    line += 1;
    const char* problem = nullptr;
    for (; c >= 0 && c != '\n'; c = read_file_char(stream)) {
        // After a problem the rest of the line is still consumed, so that the next read starts at
        // a fresh line.
        if (problem) continue;
        if (c == 0)
            problem = "NUL byte in the line";
        else if (length == object_line_bytes - 1)
            problem = "line too long";
        else
            text[length++] = static_cast<char>(c);
    }
    // A last line without a newline is still delivered; only the following call returns false.
    if (c < 0) ended = true;
    if (problem) {
        // The whole line is dropped; the reading ends unless told to go on.
        item_line = 0;
        report(problem);
        length = 0;
        if (failed) return false;
    }
    if (length > 0 && text[length - 1] == '\r') length -= 1;
    text[length] = '\0';
    return true;
}

bool object_reader::skip_space() {
    if (failed) return false;
    for (;;) {
        while (text[cursor] && is_blank(text[cursor])) cursor += 1;
        if (text[cursor]) return true;
        // An open item may not continue on the next line, so running out of text ends the read
        // here.
        if (item_open || !next_line()) return false;
    }
}

// The unsigned conversion keeps bytes above 127 distinct from the -1 that means nothing is left.
int object_reader::peek_item() { return skip_space() ? static_cast<unsigned char>(text[cursor]) : -1; }

bool object_reader::begin_item() {
    // Closing the previous item first is what lets skip_space move to another line. Text left on
    // the current line starts the next item.
    item_open = false;
    if (!skip_space()) return false;
    item_open = true;
    item_line = line;
    return true;
}

bool object_reader::literal(char c) {
    // A mismatch consumes only blanks, so the caller can try another reading at the same place.
    if (!skip_space() || text[cursor] != c) return false;
    cursor += 1;
    return true;
}

bool object_reader::number(float& value) {
    if (!skip_space() || !starts_number(text[cursor], true)) return false;
    const char* start = text + cursor;
    char* end = nullptr;
    float v = std::strtof(start, &end);
    if (end == start) return false;
    cursor += static_cast<int>(end - start);
    // An overflow such as 1e50 becomes infinite and is reported. The cursor has passed the number
    // by then, but value is untouched.
    if (!std::isfinite(v)) {
        report("not a finite number");
        return false;
    }
    value = v;
    return true;
}

bool object_reader::integer(int& value) {
    if (!skip_space() || !starts_number(text[cursor], false)) return false;
    const char* start = text + cursor;
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it, so an old ERANGE would look like a new
    // one.
    errno = 0;
    long v = std::strtol(start, &end, 10);
    if (end == start) return false;
    cursor += static_cast<int>(end - start);
    if (errno == ERANGE || v < INT_MIN || v > INT_MAX) {
        report("number out of range");
        return false;
    }
    value = static_cast<int>(v);
    return true;
}

bool object_reader::word(std::span<char> out) {
    if (!skip_space()) return false;
    size_t n = 0;
    while (text[cursor] && !is_blank(text[cursor])) {
        // One byte is kept for the terminator. After a failure out is not terminated and must not
        // be used.
        if (n + 1 >= out.size()) {
            report("name too long");
            return false;
        }
        out[n++] = text[cursor++];
    }
    out[n] = '\0';
    return true;
}

bool object_reader::name(std::span<char> out) { return word(out) && check_object_name(*this, out.data()); }

bool check_object_name(object_reader& in, char* name) {
    // The word "null" stands for no file: it succeeds with an empty name, written over the
    // caller's buffer.
    if (std::strcmp(name, "null") == 0) {
        name[0] = '\0';
        return true;
    }
    if (is_acceptable_object_name(name)) return true;
    char shown[72];
    shown_name(name, shown);
    in.reportf("refused file name \"%s\"", shown);
    return false;
}

bool begins_with_word(const char* text, const char* word) {
    const size_t n = std::strlen(word);
    // The word must end where the match ends, so "tree" fits "tree 1" but not "trees".
    return std::strncmp(text, word, n) == 0 && (text[n] == '\0' || is_blank(text[n]));
}

const char* object_reader::rest_of_line() {
    if (failed) return nullptr;
    item_line = 0;
    item_open = false;
    // At the end of a line the following one is taken. The returned pointer refers to the line
    // buffer and holds only until another line is read.
    if (!text[cursor] && !next_line()) return nullptr;
    const char* rest = text + cursor;
    cursor += static_cast<int>(std::strlen(rest));
    return rest;
}

void object_reader::drop_line() { cursor += static_cast<int>(std::strlen(text + cursor)); }

bool read_bracketed_triple(object_reader& in, float (&v)[3]) {
    // The chain stops at the first mismatch, so v may be partly overwritten when the result is
    // false.
    return in.literal('[') && in.number(v[0]) && in.number(v[1]) && in.number(v[2]) && in.literal(']');
}

void read_object_items(const char* path, const char* file, const char* step,
                       const std::function<bool(object_reader&)>& item) {
    file_handle stream(open_file(path, "rb"));
    if (!stream) return;
    show_loading_step(step);
    object_reader in(stream.get(), file);
    do show_loading_progress(step);
    while (in.begin_item() && item(in));
    show_loading_done(step);
}

