// The physics library's message, debug and error handlers.
#include "sim/physics_messages.h"

#include "kevo/kevo.h"

#include <ode/ode.h>

#include <cstdarg>
#include <cstdio>

namespace {

// Routes the physics library's three callbacks through one formatter into the log. Ordinary
// messages are counted and cut off at a bound, while errors take the same path without it.
// Installing the handlers zeroes both counters, which the getters then report.
constexpr int logged_message_limit = 64;
int seen = 0;
int logged = 0;

void log_physics_text(const char* kind, int number, const char* format, va_list args) {
    char text[512];
    // A null format becomes an empty text, and anything past 511 characters is cut.
    std::vsnprintf(text, sizeof text, format ? format : "", args);
    kevo_log("Physics %s %d: %s\n", kind, number, text);
}

void on_message(int number, const char* format, va_list args) {
    seen += 1;
    if (logged >= logged_message_limit) return;
    logged += 1;
    log_physics_text("message", number, format, args);
    // Reached once, on the 64th logged message; later ones only raise seen.
    if (logged == logged_message_limit) kevo_log("Further physics messages are not logged\n");
}

// The library ends the program when these return.
void on_debug(int number, const char* format, va_list args) { log_physics_text("internal error", number, format, args); }
void on_error(int number, const char* format, va_list args) { log_physics_text("error", number, format, args); }

}  // namespace

void install_physics_message_handlers() {
    seen = logged = 0;
    dSetMessageHandler(on_message);
    dSetDebugHandler(on_debug);
    dSetErrorHandler(on_error);
}

int physics_messages_logged() { return logged; }
int physics_messages_seen() { return seen; }
