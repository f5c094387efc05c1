// Loading messages, handed to the loading screen the presentation installed.
#include "core/loading_messages.h"

namespace {
// Keeps one pointer to the installed record and passes each report to its matching callback; the
// record is not copied, and a missing record or a null entry makes the report do nothing.
const loading_screen_view* installed_view = nullptr;
}

void set_loading_screen_view(const loading_screen_view* view) { installed_view = view; }

void show_loading_step(const char* text) {
    if (installed_view && installed_view->step) installed_view->step(text);
}

void show_loading_progress(const char* text) {
    if (installed_view && installed_view->progress) installed_view->progress(text);
}

void show_loading_done(const char* text) {
    if (installed_view && installed_view->done) installed_view->done(text);
}
