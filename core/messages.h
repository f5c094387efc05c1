// The message line: every status or error line of the game goes to the log
// and into a ring of the last 1000 lines that the overlay and the message-log
// screen show.
#pragma once

inline constexpr int message_ring_size = 1000;
inline constexpr int message_line_bytes = 128;  // 127 characters and the terminator

extern char message_ring[message_ring_size][message_line_bytes];
extern int message_ring_next;     // the line the next message overwrites
extern int message_lines_shown;   // newest lines shown over the game
extern double message_show_until; // wall_clock time of the next decay step

// Text is one complete line, with or without its trailing newline.
void print_message(const char* text);
// The line on screen and in the ring but not in the log: for a line that a
// flood of outside packets could repeat without end.
void show_message_line(const char* text);
// Formats the line first; the format must be the program's own, never input.
void print_messagef(const char* format, ...) __attribute__((format(printf, 1, 2)));

// While held on the calling thread (a worker's attempt at something that the
// game thread redoes when anything went wrong), messages and log warnings
// are only counted. Returns the count since the hold began.
void hold_messages(bool hold);
int held_message_count();
// Counts one message when held; false when it should be shown.
bool count_held_message();

// Start-up: empties every line of the ring.
void clear_message_ring();
// Once a frame: after the 2 s hold of the newest line, one shown line goes
// every 5 s.
void decay_message_lines();
