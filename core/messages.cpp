// print_message and the ring of recent lines, with the overlay's decay rule.
#include "core/messages.h"

#include "core/globals.h"
#include "kevo/kevo.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

// Sends each line to the log and copies it into a fixed ring. print_messagef formats and calls
// print_message, which stops early if the calling thread is only counting. show_message_line fills
// the next ring slot and restarts the timer that decay_message_lines checks. The hold state is per
// thread; the ring and timer are shared without a lock.
char message_ring[message_ring_size][message_line_bytes];
int message_ring_next = 0;
int message_lines_shown = 0;
double message_show_until = 0.0;

namespace {
thread_local bool holding = false;
thread_local int held = 0;
}  // namespace

void hold_messages(bool hold) {
    holding = hold;
    // Ending a hold clears the count too, so held_message_count has to be read before the release.
    held = 0;
}

int held_message_count() { return held; }

bool count_held_message() {
    if (holding) held += 1;
    return holding;
}

void print_message(const char* text) {
    if (count_held_message()) return;
    const size_t length = std::strlen(text);
    // A line with a colour escape gets the terminal reset after it.
    const char* reset = std::strchr(text, '\033') ? "\033[0m" : "";
    if (length > 0 && text[length - 1] == '\n')
        kevo_log("%s%s", text, reset);
    else
        kevo_log("%s%s\n", text, reset);
    show_message_line(text);
}

void show_message_line(const char* text) {
    const size_t length = std::strlen(text);
    int i = message_ring_next;
    message_ring_next = i + 1 == message_ring_size ? 0 : i + 1;
    std::memset(message_ring[i], 0, message_line_bytes);
    // At most 127 bytes are copied over the zeroed slot, so a terminator remains; a 200-byte line
    // keeps its first 127.
    std::memcpy(message_ring[i], text, length < message_line_bytes - 1 ? length : message_line_bytes - 1);

    if (message_lines_shown < message_lines_max) message_lines_shown += 1;
    message_show_until = wall_clock + 2.0;
}

void print_messagef(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    // The measuring pass uses up its argument list, so it gets a copy and args stays fresh for the
    // real formatting.
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    if (n > 0) std::vsnprintf(text.data(), text.size() + 1, format, args);
    va_end(args);
    print_message(text.c_str());
}

void clear_message_ring() {
    std::memset(message_ring, 0, sizeof message_ring);
}

void decay_message_lines() {
    if (message_lines_shown > 0 && wall_clock > message_show_until) {
        message_lines_shown -= 1;
        message_show_until = wall_clock + 5.0;
    }
}
