// The game window. Until the window can be opened, this holds only what the
// rest of the library needs of its record: the message pump and the close.
#include "kevo/internal.h"

#include <sched.h>

void kevo_pump_messages(kevo_window* window) {
    if (window && window->threaded) sched_yield();
}

void kevo_close_gl_window(kevo_window* window) {
    if (!window) return;
    kevo_destroy_mutex(window->event_mutex);
    kevo_destroy_mutex(window->frame_mutex);
    delete window;
}
