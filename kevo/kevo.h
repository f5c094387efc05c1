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

void kevo_close_gl_window(kevo_window* window);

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
