// Reading the track's object files ("timing_gates", "statues", "billboards",
// "flaggers", "cameras"): a cursor over an open file that takes the items of
// their formats (literals, numbers, names, whole lines), counts lines, and
// reports a bad line once with the file and the line number. After a report
// every further read fails, so the reader ends where the file went wrong.
#pragma once

#include "core/file_stream.h"

#include <functional>
#include <span>

inline constexpr int object_line_bytes = 1024;  // a line holds at most 1023 bytes
inline constexpr int object_name_bytes = 1024;

struct object_reader {
    file_stream* stream;
    const char* file;  // the file's name in messages
    int line = 0;      // number of the line in text, 1-based once read
    int item_line = 0; // where the item being read began; reports name it
    bool item_open = false;  // an item ends with its line
    char text[object_line_bytes] = {};
    int cursor = 0;    // next unread byte of text
    bool ended = false;   // the input has no more lines
    bool failed = false;  // a problem ended the reading
    // Off: a problem is reported and its line ignored, and reading goes on.
    bool stop_on_problem = true;

    object_reader(file_stream* s, const char* name) : stream(s), file(name) {}

    // Prints "<file> line <n>: <problem>"; unless told otherwise every later
    // read fails.
    void report(const char* problem);
    void reportf(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // Skips white space, across lines between items but not inside one;
    // false at the end of the input or of the item's line (or after a
    // failure).
    bool skip_space();
    // The next byte after white space, or -1.
    int peek_item();
    // Starts an item after white space, on this line or a later one: false
    // at the end of the input.
    bool begin_item();
    // After white space: the character c, taken.
    bool literal(char c);
    // After white space: a decimal number. False, with nothing taken, when
    // no number stands there; a number that is not finite is reported.
    bool number(float& value);
    // After white space: a base-10 integer; one beyond the int range is
    // reported.
    bool integer(int& value);
    // After white space: a run of non-blank bytes into out (terminated).
    bool word(std::span<char> out);
    // A word that is used as a file name: "null" gives an empty name; a
    // name that would lead outside the game's folders is reported.
    bool name(std::span<char> out);
    // The rest of the current line from the cursor, or the next line when
    // the current one is used up (its line end removed); false at the end.
    const char* rest_of_line();
    // Moves past whatever is left of the current line.
    void drop_line();
    // Moves the cursor back or forth to p, a place in the current line.
    void move_to(const char* p) { cursor = static_cast<int>(p - text); }

    bool next_line();
};

// Names taken from files stay inside the game's folders: the name without a
// leading "!" and "@".
bool is_acceptable_object_name(const char* name);

// A name just read: "null" becomes the empty name; one that would lead
// outside the game's folders is reported (false).
bool check_object_name(object_reader& in, char* name);
// The word at text, ended by white space or the end of the text.
bool begins_with_word(const char* text, const char* word);

// "[ x y z ]" after white space.
bool read_bracketed_triple(object_reader& in, float (&v)[3]);

// Reads a track object file (a track path) item by item under the loading
// screen's step: item reads one and returns false to end the file. A
// missing file reads nothing and shows nothing.
void read_object_items(const char* path, const char* file, const char* step,
                       const std::function<bool(object_reader&)>& item);
