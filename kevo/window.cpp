// The game window over SDL: opening and closing it, windowed and full-screen
// presentation, the optional message thread, and the window's SDL events
// turned into the time-stamped events of its queue. SDL pumps events only on
// the thread that made the window, so with the option "threaded" that thread
// is the message thread and the game thread's pump merely yields.
#include "kevo/internal.h"

#include <SDL.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <new>
#include <sched.h>
#include <semaphore>
#include <system_error>

namespace {

constexpr int key_code_base = 0x1000;
constexpr int mouse_button_base = 0x2000;
constexpr int close_request_code = 0xDEAD;
constexpr int go_full_screen_message = 0x8006;
constexpr int go_windowed_message = 0x8007;

// The private messages to the window travel as one registered SDL event
// type, so they are run wherever the window's events are pumped.
Uint32 window_message_type() {
    static const Uint32 type = SDL_RegisterEvents(1);
    return type;
}

// The SDL event ranges the window takes. Joystick, controller, audio-device
// and sensor events stay queued for the modules that read them; the other
// ranges nobody reads are emptied, so they cannot fill SDL's queue.
struct event_range {
    Uint32 first, last;
};
constexpr event_range window_event_ranges[] = {
    {SDL_QUIT, SDL_JOYAXISMOTION - 1},
    {SDL_FINGERDOWN, SDL_AUDIODEVICEADDED - 1},
    {SDL_RENDER_TARGETS_RESET, SDL_POLLSENTINEL - 1},
};

bool options_read = false;
int threaded_option = 0;
bool high_dpi_aware = false;

void read_window_options() {
    if (options_read) return;
    options_read = true;
    kevo_get_option_flag("fullscreen", 0);  // validated only: the open flags decide
    threaded_option = kevo_get_option_flag("threaded", 0);
    kevo_log("Options:\n");
    kevo_log("%10s [%s]\n", "threaded:", threaded_option ? "on" : "off");
}

// Ctrl+C and SIGTERM become the window's close request, so the game's own
// shut-down runs and writes its files. The handler only raises a flag; the
// next pump posts the event.
volatile std::sig_atomic_t close_signalled = 0;
int close_signal_users = 0;
struct sigaction previous_interrupt_action {};
struct sigaction previous_terminate_action {};

void on_close_signal(int) {
    close_signalled = 1;
}

void catch_close_signals() {
    if (close_signal_users++ > 0) return;
    close_signalled = 0;
    struct sigaction action {};
    action.sa_handler = on_close_signal;
    action.sa_flags = SA_RESTART;  // reads and waits elsewhere carry on
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &previous_interrupt_action);
    sigaction(SIGTERM, &action, &previous_terminate_action);
}

void release_close_signals() {
    if (--close_signal_users > 0) return;
    sigaction(SIGINT, &previous_interrupt_action, nullptr);
    sigaction(SIGTERM, &previous_terminate_action, nullptr);
}

// SDL stamps an event with its own millisecond count, whose ticks fall at
// other moments than the library clock's, so no conversion afterwards keeps
// the events in order or after a clock reading taken before them. The
// watch runs as SDL queues an event and puts the library clock in its place.
int SDLCALL stamp_with_library_clock(void*, SDL_Event* event) {
    switch (event->type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    case SDL_TEXTINPUT:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        event->common.timestamp = kevo_timer_ms();
        break;
    default:
        break;
    }
    return 0;
}

void get_desktop_size(SDL_Window* handle, int& width, int& height) {
    int display = handle ? SDL_GetWindowDisplayIndex(handle) : 0;
    SDL_DisplayMode mode{};
    if (SDL_GetDesktopDisplayMode(display < 0 ? 0 : display, &mode) == 0) {
        width = mode.w;
        height = mode.h;
    } else {
        width = 640;
        height = 480;
    }
}

int kevo_go_full_screen(kevo_window* window, int width, int height) {
    if (!window->may_go_full_screen) return 0;
    window->full_screen = 0;
    kevo_change_display_mode(window, width, height);
    if (SDL_SetWindowFullscreen(window->handle, SDL_WINDOW_FULLSCREEN) != 0) {
        kevo_log("Can't go full screen: %s\n", SDL_GetError());
        return 0;
    }
    window->full_screen = 1;
    return 1;
}

// Back to a window of the given client size; 0 x 0 is the desktop's size.
void go_windowed(kevo_window* window, int width, int height) {
    window->full_screen = 0;
    if (!window->may_go_full_screen) return;
    SDL_SetWindowFullscreen(window->handle, 0);
    if (width == 0 || height == 0) get_desktop_size(window->handle, width, height);
    SDL_SetWindowSize(window->handle, width, height);
    SDL_SetWindowPosition(window->handle, 0, 0);
    SDL_ShowWindow(window->handle);
}

// Taking the frame mutex makes a switch wait for a frame in progress.
void kevo_set_suspended(kevo_window* window, int value) {
    kevo_lock_mutex(window->frame_mutex);
    window->suspended = value;
    kevo_unlock_mutex(window->frame_mutex);
}

int kevo_bring_to_front(kevo_window* window) {
    SDL_RaiseWindow(window->handle);
    return 1;
}

void run_window_message(kevo_window* window, const SDL_UserEvent& message) {
    int width = static_cast<int>(reinterpret_cast<intptr_t>(message.data1));
    int height = static_cast<int>(reinterpret_cast<intptr_t>(message.data2));
    kevo_set_suspended(window, 1);
    if (message.code == go_full_screen_message)
        kevo_go_full_screen(window, width, height);
    else if (message.code == go_windowed_message)
        go_windowed(window, width, height);
    kevo_set_suspended(window, 0);
}

void handle_resize(kevo_window* window) {
    int width = 0, height = 0;
    SDL_GL_GetDrawableSize(window->handle, &width, &height);
    kevo_lock_mutex(window->frame_mutex);
    window->requested_width = width;
    window->requested_height = height;
    kevo_unlock_mutex(window->frame_mutex);
    kevo_log("WM_SIZE message %dx%d\n", width, height);
}

void handle_window_event(kevo_window* window, const SDL_WindowEvent& event) {
    switch (event.event) {
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        handle_resize(window);
        break;
    case SDL_WINDOWEVENT_MINIMIZED:
    case SDL_WINDOWEVENT_HIDDEN:
        window->hidden = 1;
        break;
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED:
        window->hidden = 0;
        break;
    case SDL_WINDOWEVENT_CLOSE:
        // The window stays open: the game decides.
        kevo_post_event_now(window, close_request_code, 1);
        break;
    default:
        break;
    }
}

// The characters that text input does not deliver but a PC types.
int typed_from_key(SDL_Scancode scancode) {
    switch (scancode) {
    case SDL_SCANCODE_BACKSPACE: return 8;
    case SDL_SCANCODE_TAB: return 9;
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER: return 13;
    case SDL_SCANCODE_ESCAPE: return 27;
    default: return -1;
    }
}

// The Latin-1 characters of a UTF-8 text, one event each. Control
// characters come only from key-downs, so Delete types nothing; anything
// beyond Latin-1 and malformed bytes are skipped.
void post_text(kevo_window* window, const char* text, int seconds, int microseconds) {
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p) {
        unsigned code = *p;
        int length = 1;
        if (code >= 0xc0 && code < 0xe0) {
            length = 2;
            code &= 0x1f;
        } else if (code >= 0x80) {
            ++p;  // not a character this range can hold; resynchronise
            continue;
        }
        int i = 1;
        for (; i < length && (p[i] & 0xc0) == 0x80; ++i) code = (code << 6) | (p[i] & 0x3f);
        if (i < length || (length == 2 && code < 0x80)) {
            ++p;
            continue;
        }
        p += length;
        if ((code >= 0x20 && code < 0x7f) || (code >= 0xa0 && code <= 0xff))
            kevo_post_event(window, static_cast<int>(code), 1, seconds, microseconds);
    }
}

void handle_event(kevo_window* window, const SDL_Event& event) {
    if (event.type == SDL_DROPFILE || event.type == SDL_DROPTEXT) {
        SDL_free(event.drop.file);
        return;
    }
    if (window->close_flag) return;
    int seconds = 0, microseconds = 0;
    kevo_split_ms(event.common.timestamp, seconds, microseconds);
    switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        int scan_code = kevo_scan_code_from_sdl(event.key.keysym.scancode);
        int pressed = event.type == SDL_KEYDOWN;
        if (scan_code) kevo_post_event(window, key_code_base + scan_code, pressed, seconds, microseconds);
        int typed = pressed ? typed_from_key(event.key.keysym.scancode) : -1;
        if (typed >= 0) kevo_post_event(window, typed, 1, seconds, microseconds);
        break;
    }
    case SDL_TEXTINPUT:
        post_text(window, event.text.text, seconds, microseconds);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (event.button.button >= SDL_BUTTON_LEFT && event.button.button <= SDL_BUTTON_RIGHT) {
            kevo_post_event(window, mouse_button_base + event.button.button - SDL_BUTTON_LEFT,
                            event.type == SDL_MOUSEBUTTONDOWN, seconds, microseconds);
        }
        break;
    case SDL_MOUSEMOTION:
        if (event.motion.which != SDL_TOUCH_MOUSEID && window->handle &&
            event.motion.windowID == SDL_GetWindowID(window->handle)) {
            window->pointer_x = event.motion.x;
            window->pointer_y = event.motion.y;
            window->pointer_known = 1;
        }
        break;
    case SDL_WINDOWEVENT:
        handle_window_event(window, event.window);
        break;
    case SDL_QUIT:
        kevo_post_event_now(window, close_request_code, 1);
        break;
    default:
        if (event.type == window_message_type()) run_window_message(window, event.user);
        break;
    }
}

// Runs the window's pending events; returns how many there were.
int pump_window_events(kevo_window* window) {
    SDL_PumpEvents();
    int handled = 0;
    if (close_signalled) {
        close_signalled = 0;
        kevo_post_event_now(window, close_request_code, 1);
        handled += 1;
    }
    SDL_Event batch[32];
    auto take = [&](Uint32 first, Uint32 last) {
        int count = 0;
        while ((count = SDL_PeepEvents(batch, 32, SDL_GETEVENT, first, last)) > 0) {
            for (int i = 0; i < count; ++i) handle_event(window, batch[i]);
            handled += count;
        }
    };
    for (const event_range& range : window_event_ranges) take(range.first, range.last);
    take(window_message_type(), window_message_type());
    return handled;
}

int kevo_create_window(kevo_window* window) {
    window->window_thread = std::this_thread::get_id();
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // Video stays up for the rest of the run once a window was made: closing
    // the display would unload the GL driver, and the next window is as
    // cheap to make.
    if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        kevo_log("%s\n", SDL_GetError());
        kevo_log_error("Can't register window class\n");
        return 0;
    }
    kevo_build_key_names();
    if (window->requested_width == 0 || window->requested_height == 0)
        get_desktop_size(nullptr, window->requested_width, window->requested_height);

    Uint32 flags = SDL_WINDOW_HIDDEN;
    if (high_dpi_aware) flags |= SDL_WINDOW_ALLOW_HIGHDPI;
    if (window->may_go_full_screen) flags |= SDL_WINDOW_RESIZABLE;
    kevo_log("Creating window\n");
    if (window->gl_format) {
        // The X visual, and with it the pixel format, is fixed when the
        // window is made.
        kevo_log("Choosing pixel format\n");
        kevo_apply_gl_format(*window->gl_format);
        flags |= SDL_WINDOW_OPENGL;
    }
    window->handle = SDL_CreateWindow(window->title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                      window->requested_width, window->requested_height, flags);
    if (!window->handle) {
        kevo_log("%s\n", SDL_GetError());
        kevo_log_error("Can't create window!\n");
        return 0;
    }

    SDL_AddEventWatch(stamp_with_library_clock, window);

    window->frame_mutex = kevo_create_mutex();
    window->event_mutex = kevo_create_mutex();
    if (!window->frame_mutex || !window->event_mutex) return 0;

    bool start_full_screen = window->full_screen;
    window->full_screen = 0;
    if (start_full_screen) kevo_go_full_screen(window, window->requested_width, window->requested_height);
    SDL_ShowWindow(window->handle);
    SDL_DisableScreenSaver();  // not while the window lives
    SDL_StartTextInput();
    kevo_bring_to_front(window);
    return 1;
}

void kevo_destroy_window(kevo_window* window) {
    kevo_destroy_mutex(window->frame_mutex);
    kevo_destroy_mutex(window->event_mutex);
    window->frame_mutex = nullptr;
    window->event_mutex = nullptr;
    std::free(window->axis_names);
    window->axis_names = nullptr;
    if (window->devices) {
        kevo_log("Closing input devices\n");
        kevo_destroy_devices(window);
    }
    if (window->handle) {
        // A full-screen window takes its display mode with it.
        kevo_log("Destroying window\n");
        SDL_DelEventWatch(stamp_with_library_clock, window);
        SDL_DestroyWindow(window->handle);
        window->handle = nullptr;
        SDL_EnableScreenSaver();
    }
    kevo_log("Window shutdown complete\n");
}

// The input devices add their axis names through the builder while the
// window opens; the window keeps the null-terminated array.
void build_axis_names(kevo_window* window) {
    kevo_array names;
    if (!kevo_init_array(names, sizeof(const char*))) return;
    window->axis_name_builder = &names;
    kevo_open_dinput_devices(window);
    kevo_add_cursor_device(window);
    kevo_append_array(names, nullptr);
    window->axis_name_builder = nullptr;
    void* shrunk = std::realloc(names.data, sizeof(const char*) * static_cast<size_t>(names.count));
    if (shrunk) names.data = shrunk;
    window->axis_names = static_cast<const char**>(names.data);
}

// The devices start on the thread that pumps the window's events, before it
// pumps: SDL's joystick subsystem must not start while events are pumped.
void kevo_run_message_thread(kevo_window* window, std::binary_semaphore* created, int* created_ok) {
    *created_ok = kevo_create_window(window);
    bool running = *created_ok;
    if (running) build_axis_names(window);
    created->release();
    while (running && !window->close_flag) {
        if (pump_window_events(window) == 0) {
            timespec pause{0, 1000000};  // the events' stamps are good to a millisecond
            nanosleep(&pause, nullptr);
        }
    }
    kevo_destroy_window(window);
}

void free_window(kevo_window* window) {
    release_close_signals();
    delete window;
}

}  // namespace

void kevo_set_dpi_awareness() {
    if (high_dpi_aware) return;
    high_dpi_aware = true;
    // Windows are made with a drawable in physical pixels.
    kevo_log("Display scaling disabled via SDL_WINDOW_ALLOW_HIGHDPI\n");
}

kevo_window* kevo_open_window_with_format(const char* title, int width, int height, int flags,
                                          const kevo_gl_format* format) {
    auto* window = new (std::nothrow) kevo_window;
    kevo_set_dpi_awareness();
    read_window_options();
    if (!window) return nullptr;

    window->requested_width = width;
    window->requested_height = height;
    window->title = title ? title : "";
    window->may_go_full_screen = (flags & kevo_never_full_screen) == 0;
    window->threaded = threaded_option;
    window->full_screen = (flags & kevo_start_full_screen) != 0;
    window->creating_thread = std::this_thread::get_id();
    window->gl_format = format;
    catch_close_signals();

    if (window->threaded) {
        kevo_log("Starting message processing thread\n");
        std::binary_semaphore created{0};
        int created_ok = 0;
        try {
            window->message_thread = std::thread(kevo_run_message_thread, window, &created, &created_ok);
        } catch (const std::system_error&) {
            kevo_log_error("Can't create thread!\n");
            free_window(window);
            return nullptr;
        }
        created.acquire();
        if (!created_ok) {
            window->message_thread.join();
            free_window(window);
            return nullptr;
        }
    } else if (!kevo_create_window(window)) {
        kevo_destroy_window(window);
        free_window(window);
        return nullptr;
    } else {
        build_axis_names(window);
    }
    window->gl_format = nullptr;
    kevo_add_alias("cursor-left", "Mouse Left");
    kevo_add_alias("cursor-middle", "Mouse Middle");
    kevo_add_alias("cursor-right", "Mouse Right");
    return window;
}

kevo_window* kevo_open_window(const char* title, int width, int height, int flags) {
    return kevo_open_window_with_format(title, width, height, flags, nullptr);
}

void kevo_close_window(kevo_window* window) {
    if (!window) return;
    if (window->threaded) {
        kevo_log("Setting close flag\n");
        window->close_flag = 1;
        if (window->message_thread.joinable()) window->message_thread.join();
        kevo_log("Message processing thread done\n");
    } else {
        window->close_flag = 1;
        kevo_destroy_window(window);
    }
    free_window(window);
}

int kevo_set_window_mode(kevo_window* window, int width, int height, int flags) {
    SDL_Event message{};
    message.type = window_message_type();
    message.user.code = (flags & kevo_start_full_screen) ? go_full_screen_message : go_windowed_message;
    message.user.data1 = reinterpret_cast<void*>(static_cast<intptr_t>(width));
    message.user.data2 = reinterpret_cast<void*>(static_cast<intptr_t>(height));
    if (window) SDL_PushEvent(&message);
    return 1;
}

const char* const* kevo_get_axis_names(kevo_window* window) {
    return window ? window->axis_names : nullptr;
}

void kevo_pump_messages(kevo_window* window) {
    if (!window) return;
    if (window->threaded)
        sched_yield();  // the message thread pumps; let it run
    else if (window->handle)
        pump_window_events(window);
}
