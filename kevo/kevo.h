// KEVO: the platform library between the game and the operating system.
// This is its one public header; the game reaches the library only through
// the kevo_ functions declared here and reads none of its data. Nothing in
// the library knows the game.
#pragma once

#include <cstdint>

// Opaque handles. Their records live inside the library.
struct kevo_window;
struct kevo_audio;
struct kevo_mutex;
struct kevo_device;
struct kevo_axis;

// A growable array in the shared layout {data, capacity, count, element size}.
// The library keeps its own lists in it and allocates them with the standard
// allocator.
struct kevo_array {
    void* data = nullptr;
    int capacity = 0;
    int count = 0;
    int element_size = 0;
};

// ---- Log, options, message box and small utilities ------------------------

// One time-stamped line to the log file. The first call opens the file (see
// log.cpp); a null format closes it for the rest of the run.
int kevo_log(const char* format, ...) __attribute__((format(printf, 1, 2)));
void kevo_log_error(const char* text);
void kevo_close_log();

int kevo_get_option_flag(const char* name, int default_value);
int kevo_get_option_int(const char* name, int default_value);

// Shows the message (at most 1023 characters) to the user and returns when
// it was acknowledged. Always written to standard error as well.
int kevo_show_message_box(const char* title, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Sets up an empty array of 16 elements of the given size; 0 when out of memory.
int kevo_init_array(kevo_array& array, int element_size);
// Appends a copy of the element (zeros when null); 0 when the array cannot grow.
int kevo_append_array(kevo_array& array, const void* element);
void kevo_free_array(kevo_array& array);

const char* kevo_intern_string(const char* text);
int kevo_compare_names(const char* a, const char* b);

kevo_mutex* kevo_create_mutex();
int kevo_lock_mutex(kevo_mutex* mutex);
void kevo_unlock_mutex(kevo_mutex* mutex);
void kevo_destroy_mutex(kevo_mutex* mutex);

// ---- Time and the input event queue ---------------------------------------

// Seconds and microseconds of the system millisecond timer (time since the
// machine started). Always returns 1.
int kevo_get_time(int& seconds, int& microseconds);
void kevo_sleep(int seconds, int microseconds);
void kevo_pump_messages(kevo_window* window);
// Takes the oldest queued event: 1 when one was taken, 0 when none is queued.
int kevo_get_event(kevo_window* window, int& code, int& pressed);
// As kevo_get_event, but only an event stamped no later than the given time.
int kevo_get_event_before(kevo_window* window, int& code, int& pressed, int seconds, int microseconds);
void kevo_post_event(kevo_window* window, int code, int pressed, int seconds, int microseconds);
void kevo_post_event_now(kevo_window* window, int code, int pressed);

// ---- Game window and OpenGL context ----------------------------------------

// The frame being drawn, valid from kevo_begin_frame to kevo_end_frame.
struct kevo_frame {
    void* pixels = nullptr;  // always null: frames are drawn with OpenGL
    int width = 0;           // the client area in pixels
    int height = 0;
    int pitch = 0;
    int spare = 0;
};

// Open flags: bits 0..7 the colour depth in bits per pixel, and these.
inline constexpr int kevo_never_full_screen = 0x100;
inline constexpr int kevo_start_full_screen = 0x200;

// A width or height of 0 asks for the desktop's size.
kevo_window* kevo_open_window(const char* title, int width, int height, int flags);
void kevo_close_window(kevo_window* window);
// Asks for full screen (flags with kevo_start_full_screen) or a window of the
// given client size (0 x 0: the desktop's); the switch happens when the
// window's messages next run. Returns 1.
int kevo_set_window_mode(kevo_window* window, int width, int height, int flags);
const char* const* kevo_get_axis_names(kevo_window* window);

// The window with a double-buffered OpenGL context current on the calling
// thread; null when either cannot be made.
kevo_window* kevo_open_gl_window(const char* title, int width, int height, int flags, int alpha_bits,
                                 int depth_bits, int stencil_bits, int accumulation_bits);
void kevo_close_gl_window(kevo_window* window);
// Null: draw nothing this frame and do not call kevo_end_frame. Otherwise
// the frame mutex is held until kevo_end_frame.
kevo_frame* kevo_begin_frame(kevo_window* window);
// Swaps the buffers and releases the frame mutex; 0 when the swap failed.
int kevo_end_frame(kevo_window* window);
// An OpenGL entry point of the current context's driver, null when missing.
void* kevo_gl_get_proc_address(const char* name);

// ---- Input names, codes and aliases ----------------------------------------

// Event codes: typed characters 0..255, keys 0x1000 + scan code (+0x100 for
// extended keys), mouse buttons 0x2000..0x2002, the close request 0xDEAD,
// device buttons at their device's code base. A release is the same code
// delivered with pressed 0.
using kevo_event_code = int;

int kevo_find_key_code(int& code, const char* name);
int kevo_find_input_code(kevo_window* window, int& code, const char* name);
// The readable name of a code (interned), or null when it has none.
const char* kevo_get_input_name(kevo_window* window, int code);
int kevo_add_alias(const char* name, const char* target);
const char* kevo_lookup_alias(const char* name);

// ---- Input devices and analog axes ------------------------------------------

kevo_axis* kevo_open_axis(kevo_window* window, const char* name);
void kevo_close_axis(kevo_axis* axis);
int kevo_read_axis(kevo_axis* axis);

// ---- Display modes ------------------------------------------------------------

struct kevo_display_mode {
    int width = 0;
    int height = 0;
    int bits_per_pixel = 0;
};

// The monitor's modes, the desktop mode first; the list ends with an
// all-zero entry. Built once and kept for the run; null when out of memory.
const kevo_display_mode* kevo_list_display_modes();

// ---- Audio ------------------------------------------------------------------

#include <span>

// A sound or a streamed voice of 8-bit unsigned samples (128 is silence),
// made by the driver that is open.
struct kevo_sample;

// Opens the first driver that works: DirectSound, then waveOut (options
// dsnd and waveout). Null when a driver is already open or none works.
kevo_audio* kevo_open_audio(kevo_window* window);
// Opens the read-back driver, which plays nothing and mixes one fragment of
// the given number of frames each time it is asked; null when a driver is
// already open or it cannot be set up.
kevo_audio* kevo_open_audio_readback(kevo_window* window, int rate, int frames_per_fragment);
void kevo_close_audio(kevo_audio* handle);
// The once-per-frame hook; 1.
int kevo_poll_audio(kevo_audio* handle);
// The read-back driver's next fragment: frames x 2 bytes of unsigned 8-bit
// stereo, valid until the next call. Null from the other drivers.
const uint8_t* kevo_mix_audio_readback(kevo_audio* handle);

// The calls below go to the open driver and must only be made while one is.
// rate 0 makes a variable-rate stream whose rate the caller sets.
kevo_sample* kevo_create_sample(kevo_audio* handle, std::span<const uint8_t> data, int rate);
kevo_sample* kevo_duplicate_sample(kevo_sample* sample);
void kevo_free_sample(kevo_sample* sample);
// Starts the sample from its beginning (restarts it when playing).
int kevo_play_sample(kevo_sample* sample);
int kevo_stop_sample(kevo_sample* sample);
int kevo_set_sample_rate(kevo_sample* sample, int rate);
// 0 .. 0x7fff, linear.
int kevo_set_sample_volume(kevo_sample* sample, int volume);
// -0x7fff full left .. 0x7fff full right.
int kevo_set_sample_pan(kevo_sample* sample, int pan);
int kevo_set_sample_loop(kevo_sample* sample, int flag);
// The play position in bytes from the start of the data.
int kevo_get_sample_position(kevo_sample* sample);
// Copies the bytes into the sample's data from the byte offset on, wrapping
// at its end; of a write longer than the sample only the last bytes land.
int kevo_write_sample(kevo_sample* sample, std::span<const uint8_t> data, int offset);
