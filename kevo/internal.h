// Records and helpers shared by the modules of the platform library. Not part
// of the public interface: the game includes kevo.h only.
#pragma once

#include "kevo/kevo.h"

#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <thread>

// The 256-entry time-ordered ring of input events inside each window.
struct kevo_event_queue {
    int head = 0;
    int count = 0;
    uint32_t code[256] = {};  // event code in bits 0..30, bit 31 set for a release
    int32_t seconds[256] = {};
    int32_t microseconds[256] = {};
};

// An input device of the window's device list; devices that buffer their
// state are polled when events are fetched.
struct kevo_device {
    kevo_device* next = nullptr;
    int needs_poll = 0;
    void (*poll)(kevo_device* device) = nullptr;

    // ---- Input devices: identity, counts and the other operations ----
    kevo_window* window = nullptr;
    const char* name = nullptr;
    int code_base = 0;        // event code of button 0; only bits 16..30 set
    int axis_open_count = 0;  // open kevo_axis handles on this device
    int button_count = 0;
    int axis_count = 0;
    int (*enable_buttons)(kevo_device* device) = nullptr;  // result becomes needs_poll
    int (*open_axes)(kevo_device* device) = nullptr;
    void (*close_axes)(kevo_device* device) = nullptr;
    int (*read_axis)(kevo_device* device, int index) = nullptr;
    void (*destroy)(kevo_device* device) = nullptr;  // releases everything and frees the record
};

// An opened analog input: one axis of one device.
struct kevo_axis {
    kevo_device* device = nullptr;
    int index = 0;
};

struct kevo_gl_context;
struct SDL_Window;

// The pixel format asked for with an OpenGL window: channel sizes in bits.
struct kevo_gl_format {
    int red = 0, green = 0, blue = 0, alpha = 0;
    int depth = 0, stencil = 0, accumulation = 0;
};

struct kevo_window {
    kevo_event_queue events;
    kevo_mutex* event_mutex = nullptr;
    kevo_mutex* frame_mutex = nullptr;
    kevo_device* devices = nullptr;
    int threaded = 0;  // the window's messages run on a thread of their own

    SDL_Window* handle = nullptr;
    kevo_frame frame;
    int requested_width = 0, requested_height = 0;  // kept equal to the client size
    int full_screen_width = 0, full_screen_height = 0;
    std::string title;
    std::thread::id creating_thread, window_thread;
    std::thread message_thread;
    kevo_array* axis_name_builder = nullptr;  // only while the window opens
    const char** axis_names = nullptr;        // null-terminated, interned names
    std::atomic<int> close_flag{0};
    int suspended = 0;  // under the frame mutex: a mode switch is in progress
    int may_go_full_screen = 0;
    int full_screen = 0;
    std::atomic<int> hidden{0};  // minimised or unmapped: nothing is drawn
    const kevo_gl_format* gl_format = nullptr;  // set while an OpenGL window is created
    kevo_gl_context* gl = nullptr;
};

// Time helpers over the unsigned 32-bit millisecond timer.
void kevo_split_ms(uint32_t ms, int& seconds, int& microseconds);
uint32_t kevo_timer_ms();
// 1 when time a is not later than time b, in wrap-around arithmetic.
int kevo_time_not_later(int a_seconds, int a_microseconds, int b_seconds, int b_microseconds);

// The log's "[h:mm:ss.cc] " prefix; hours are not wrapped at 24.
void kevo_format_time_stamp(char* buffer, int size, int seconds, int microseconds);

void kevo_push_event(kevo_event_queue& queue, int code, int pressed, int seconds, int microseconds);
void kevo_push_event_now(kevo_event_queue& queue, int code, int pressed);
int kevo_pop_event(kevo_event_queue& queue, int& code, int& pressed, int& seconds, int& microseconds);
int kevo_pop_event_before(kevo_event_queue& queue, int& code, int& pressed, int seconds, int microseconds);
void kevo_poll_devices(kevo_device* first);

// ---- Key scan codes ---------------------------------------------------------

#include <SDL_scancode.h>

// The PC set-1 make code of an SDL key, with bit 8 for the extended keys
// (key events carry 0x1000 plus it); 0 for a key the PC keyboard lacks.
int kevo_scan_code_from_sdl(SDL_Scancode scancode);
// The SDL key of a set-1 make code (0..0x1ff); SDL_SCANCODE_UNKNOWN for none.
SDL_Scancode kevo_sdl_from_scan_code(int scan_code);

// ---- Game window and OpenGL context ------------------------------------------

// kevo_open_window for a window that an OpenGL context can draw into.
kevo_window* kevo_open_window_with_format(const char* title, int width, int height, int flags,
                                          const kevo_gl_format* format);
// The format for the open flags' colour depth (32 asks for 24) and the given sizes.
kevo_gl_format kevo_choose_gl_format(int flags, int alpha_bits, int depth_bits, int stencil_bits,
                                     int accumulation_bits);
// Hands the format to SDL; runs on the window's thread before the window is made.
void kevo_apply_gl_format(const kevo_gl_format& format);
void kevo_set_dpi_awareness();

// ---- Input names, codes and aliases ----

void kevo_build_key_names();
// Splits "<device>.<bracket_word>[<n>]" or "<device> <spaced_word> <n>" into
// the device name and the item number; 0 when the name has neither form.
int kevo_parse_device_item(const char* name, const char* bracket_word, const char* spaced_word,
                           char (&device)[64], int& index);

// ---- Input devices and analog axes ----

kevo_device* kevo_find_device(kevo_window* window, const char* name);
int kevo_add_device(kevo_window* window, kevo_device* device);
int kevo_assign_code_base(kevo_window* window, const char* name);
int kevo_add_axis_name(kevo_window* window, const char* name);
void kevo_destroy_devices(kevo_window* window);
int kevo_add_cursor_device(kevo_window* window);
// Game controllers (and, with dinputsticksonly off, the mouse) as devices.
int kevo_open_dinput_devices(kevo_window* window);
void kevo_poll_dinput_device(kevo_device* device);
// The queue stamp (ms) of a device event stamped item_ms when the clock
// reads now_ms; a stamp ahead of the clock raises the device's adjustment.
uint32_t kevo_stamp_device_event(uint32_t item_ms, uint32_t now_ms, int& adjustment);

// ---- Display modes ----

// A mode as the system reports it, with its refresh rate.
struct kevo_raw_display_mode {
    int width = 0;
    int height = 0;
    int bits_per_pixel = 0;
    int refresh_rate = 0;
};

// Writes the list (desktop mode first, unlisted depths and repeats left out,
// then the all-zero entry) into room for modes.size() + 2 entries; returns
// the number of modes listed.
int kevo_build_display_modes(const kevo_raw_display_mode* desktop, std::span<const kevo_raw_display_mode> modes,
                             kevo_display_mode* list);
// The smallest listed mode (by width + height, the first on ties) at least
// width x height; 0 when there is none.
int kevo_choose_display_mode(const kevo_display_mode* list, int width, int height, int& chosen_width,
                             int& chosen_height);

int kevo_change_display_mode(kevo_window* window, int width, int height);
int kevo_get_desktop_size(int& width, int& height);
