// Modal message box for fatal errors. The text always goes to standard
// error, so it is seen without a display; an SDL box follows when a display
// is there, unless KEVO_OPTIONS holds [messagebox:off] (a modal box under a
// virtual display in tests would wait forever).
#include "kevo/kevo.h"

#include <SDL.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool display_available() {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

}  // namespace

int kevo_show_message_box(const char* title, const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);

    size_t length = std::strlen(text);
    std::fprintf(stderr, "%s: %s%s", title, text, length && text[length - 1] == '\n' ? "" : "\n");
    std::fflush(stderr);

    if (!display_available() || !kevo_get_option_flag("messagebox", 1)) return 1;
    return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title, text, nullptr) == 0 ? 1 : 0;
}
