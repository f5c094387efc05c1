// The console: the line typed under the message log, its history of entered
// lines, the message log's scrolling, and the lines it runs: chat to the
// race server, or a command after "/" or "\".
#pragma once

inline constexpr int console_history_size = 100;
inline constexpr int console_line_bytes = 120;  // 119 characters and the terminator

// Entry 0 holds the line being edited while the user browses the history;
// entries 1 and up the accepted lines, newest first.
extern char console_history[console_history_size][console_line_bytes];
extern int console_history_count;   // 1..100
extern int console_history_cursor;  // the entry shown in the input
extern double last_chat_time;       // wall_clock of the last chat line sent

// A key pressed while the message log is open.
void handle_console_key(int event);
// Runs one line: 1 when it was accepted (it enters the history), 0 when it
// was refused (the input keeps it).
int run_console_command(const char* line);
