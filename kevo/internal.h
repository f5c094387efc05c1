// Records and helpers shared by the modules of the platform library. Not part
// of the public interface: the game includes kevo.h only.
#pragma once

#include "kevo/kevo.h"

#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <thread>
#include <vector>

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
    int frame_held = 0;  // the game thread is between kevo_begin_frame and kevo_end_frame
    int may_go_full_screen = 0;
    int full_screen = 0;
    std::atomic<int> hidden{0};  // minimised or unmapped: nothing is drawn
    // The pointer in client pixels from the window's own motion events,
    // which hold on every X server (a server without a desktop may never
    // move the global pointer state); known once the first one arrived.
    std::atomic<int> pointer_x{0}, pointer_y{0}, pointer_known{0};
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

// ---- Audio -------------------------------------------------------------------

#include <span>

// Every driver's record starts as a kevo_audio, every driver's sample record
// as a kevo_sample: the handles the front hands out.
struct kevo_audio {};
struct kevo_sample {};

// A driver: sixteen operations in this order.
struct kevo_audio_driver {
    kevo_audio* (*open)(kevo_window* window);
    kevo_audio* (*open_readback)(kevo_window* window, int rate, int frames_per_fragment);
    void (*close)(kevo_audio* handle);
    int (*poll)(kevo_audio* handle);
    const uint8_t* (*mix_readback)(kevo_audio* handle);
    kevo_sample* (*create_sample)(kevo_audio* handle, std::span<const uint8_t> data, int rate);
    kevo_sample* (*duplicate_sample)(kevo_sample* sample);
    void (*free_sample)(kevo_sample* sample);
    int (*play_sample)(kevo_sample* sample);
    int (*stop_sample)(kevo_sample* sample);
    int (*set_sample_rate)(kevo_sample* sample, int rate);
    int (*set_sample_volume)(kevo_sample* sample, int volume);
    int (*set_sample_pan)(kevo_sample* sample, int pan);
    int (*set_sample_loop)(kevo_sample* sample, int flag);
    int (*get_sample_position)(kevo_sample* sample);
    int (*write_sample)(kevo_sample* sample, std::span<const uint8_t> data, int offset);
};

// Slots the drivers fill alike: a poll with nothing to do (1), and the
// read-back slots of the device drivers (null).
int kevo_audio_nothing_to_poll(kevo_audio* handle);
kevo_audio* kevo_audio_no_readback(kevo_window* window, int rate, int frames_per_fragment);
const uint8_t* kevo_audio_no_mix(kevo_audio* handle);

extern const kevo_audio_driver kevo_dsound_driver;
extern const kevo_audio_driver kevo_waveout_driver;
extern const kevo_audio_driver kevo_readback_driver;

// The driver in use, null while audio is closed.
const kevo_audio_driver* kevo_current_audio_driver();

// Sample data shared by a sample and its duplicates: one allocation of the
// header and the bytes, freed with the last reference.
struct kevo_sample_block {
    int references;
    int length;
    uint8_t* bytes() { return reinterpret_cast<uint8_t*>(this + 1); }
};
kevo_sample_block* kevo_new_sample_block(int length);
void kevo_release_sample_block(kevo_sample_block* block);

// Copies data into target from offset on, wrapping at its end; of data
// longer than target only the last target-size bytes land, where they would
// have landed had all been written.
void kevo_wrapped_write(std::span<uint8_t> target, std::span<const uint8_t> data, int offset);

// Option sound-mixahead (milliseconds) as a count of 1/64 s fragments, 1 .. 32.
int kevo_mixahead_fragments();

// The software mixer of the waveOut and read-back drivers.
struct kevo_mixer : kevo_audio {
    void* output = nullptr;     // the fragment the next mix writes
    int32_t* left = nullptr;    // accumulators, frames entries each;
    int32_t* right = nullptr;   // right only for stereo output
    int voice_budget = 16;      // most channel entries mixed audibly per fragment
    int stereo = 0;
    int output_rate = 0;
    int frames = 0;             // per fragment
    int output_16bit = 0;       // else unsigned 8-bit
};

struct kevo_mixer_voice;

// One output channel of a voice: its place in a gain list and its cursor.
struct kevo_mixer_channel {
    kevo_mixer_voice* owner = nullptr;
    kevo_mixer_channel* next = nullptr;
    kevo_mixer_channel* previous = nullptr;
    uint32_t position = 0;  // index of the next data byte
    uint32_t fraction = 0;  // 2^32 is one byte
    int gain = 0;           // 0 .. 31
    int last_gain = 0;      // the gain it was last mixed with
};

enum : unsigned {
    kevo_voice_loop = 1,
    kevo_voice_playing = 2,   // its channels are linked
    kevo_voice_stereo = 4,
    kevo_voice_restart = 8,
    kevo_voice_finished = 16, // stopped: fades out at the next fragment
    kevo_voice_ended = 32,    // reached the end of its data in this fragment
};

struct kevo_mixer_voice : kevo_sample {
    kevo_mixer_channel left;
    kevo_mixer_channel right;
    int output_rate = 0;
    int playback_rate = 0;
    int volume = 0;
    int pan = 0;
    unsigned flags = 0;
    kevo_sample_block* block = nullptr;
};

kevo_mixer_voice* kevo_mixer_create_sample(kevo_mixer& mixer, std::span<const uint8_t> data, int rate);
kevo_mixer_voice* kevo_mixer_duplicate_sample(kevo_mixer_voice& voice);
void kevo_mixer_free_sample(kevo_mixer_voice* voice);
int kevo_mixer_play(kevo_mixer_voice& voice);
int kevo_mixer_stop(kevo_mixer_voice& voice);
int kevo_mixer_set_rate(kevo_mixer_voice& voice, int rate);
int kevo_mixer_set_volume(kevo_mixer_voice& voice, int volume);
int kevo_mixer_set_pan(kevo_mixer_voice& voice, int pan);
int kevo_mixer_set_loop(kevo_mixer_voice& voice, int flag);
int kevo_mixer_get_position(const kevo_mixer_voice& voice);
int kevo_mixer_write(kevo_mixer_voice& voice, std::span<const uint8_t> data, int offset);
void kevo_mix_fragment(kevo_mixer& mixer);

// The open waveOut driver's mixer, null while it is closed.
kevo_mixer* kevo_waveout_mixer();

// Driver slots 5 .. 15 over the mixer. Guard is held for each call; its
// static mixer() gives the driver's mixer for any handle.
template <class Guard>
struct kevo_mixer_slots {
    static kevo_mixer_voice* voice(kevo_sample* sample) { return static_cast<kevo_mixer_voice*>(sample); }
    static kevo_sample* create(kevo_audio* handle, std::span<const uint8_t> data, int rate) {
        [[maybe_unused]] Guard guard;
        return kevo_mixer_create_sample(Guard::mixer(handle), data, rate);
    }
    static kevo_sample* duplicate(kevo_sample* sample) {
        [[maybe_unused]] Guard guard;
        return kevo_mixer_duplicate_sample(*voice(sample));
    }
    static void free(kevo_sample* sample) {
        [[maybe_unused]] Guard guard;
        kevo_mixer_free_sample(voice(sample));
    }
    static int play(kevo_sample* sample) { [[maybe_unused]] Guard guard; return kevo_mixer_play(*voice(sample)); }
    static int stop(kevo_sample* sample) { [[maybe_unused]] Guard guard; return kevo_mixer_stop(*voice(sample)); }
    static int set_rate(kevo_sample* sample, int rate) { [[maybe_unused]] Guard guard; return kevo_mixer_set_rate(*voice(sample), rate); }
    static int set_volume(kevo_sample* sample, int volume) { [[maybe_unused]] Guard guard; return kevo_mixer_set_volume(*voice(sample), volume); }
    static int set_pan(kevo_sample* sample, int pan) { [[maybe_unused]] Guard guard; return kevo_mixer_set_pan(*voice(sample), pan); }
    static int set_loop(kevo_sample* sample, int flag) { [[maybe_unused]] Guard guard; return kevo_mixer_set_loop(*voice(sample), flag); }
    static int get_position(kevo_sample* sample) { [[maybe_unused]] Guard guard; return kevo_mixer_get_position(*voice(sample)); }
    static int write(kevo_sample* sample, std::span<const uint8_t> data, int offset) {
        [[maybe_unused]] Guard guard;
        return kevo_mixer_write(*voice(sample), data, offset);
    }
};

// The sound card that the DirectSound driver hands its buffers to: an SDL
// audio device whose callback mixes every playing buffer with its own
// volume, pan and frequency.
struct kevo_sound_buffer;
struct kevo_sound_card {
    uint32_t device = 0;  // SDL audio device id; 0 when mixed by hand
    int rate = 44100;     // output frames per second, stereo
    kevo_sound_buffer* buffers = nullptr;
};

// A secondary buffer: 8-bit mono data with its play state. Levels are in
// hundredths of a decibel: volume -10000 .. 0, pan -10000 (right silent) ..
// 10000 (left silent).
struct kevo_sound_buffer {
    kevo_sound_card* card = nullptr;  // null once the card is gone
    kevo_sound_buffer* next = nullptr;
    kevo_sound_buffer* previous = nullptr;
    kevo_sample_block* memory = nullptr;  // shared with duplicates
    int format_rate = 0;
    int frequency = 0;
    int frequency_control = 0;
    int volume = 0;
    int pan = 0;
    float left_gain = 1.0f;
    float right_gain = 1.0f;
    int playing = 0;
    int looping = 0;
    uint32_t position = 0;  // play cursor in bytes
    uint32_t fraction = 0;  // 2^32 is one byte
};

// Each call takes the card's device lock; 0 reports a refused call.
kevo_sound_buffer* kevo_create_sound_buffer(kevo_sound_card& card, int length, int rate, int frequency_control);
kevo_sound_buffer* kevo_duplicate_sound_buffer(kevo_sound_buffer& source);
void kevo_release_sound_buffer(kevo_sound_buffer* buffer);
int kevo_set_sound_buffer_position(kevo_sound_buffer& buffer, int position);
int kevo_play_sound_buffer(kevo_sound_buffer& buffer, int looping);
int kevo_stop_sound_buffer(kevo_sound_buffer& buffer);
// 0 restores the data's own rate; needs frequency control.
int kevo_set_sound_buffer_frequency(kevo_sound_buffer& buffer, int frequency);
int kevo_set_sound_buffer_volume(kevo_sound_buffer& buffer, int volume);
int kevo_set_sound_buffer_pan(kevo_sound_buffer& buffer, int pan);
int kevo_get_sound_buffer_position(kevo_sound_buffer& buffer);
int kevo_write_sound_buffer(kevo_sound_buffer& buffer, std::span<const uint8_t> data, int offset);
// Adds every playing buffer into interleaved stereo frames of -1 .. 1 and
// advances it; the caller holds the device lock.
void kevo_mix_sound_buffers(kevo_sound_card& card, std::span<float> frames);
// Lets go of the card's buffers when it closes.
void kevo_detach_sound_buffers(kevo_sound_card& card);

// The DirectSound driver's record: the card and the callback's mixing room.
struct kevo_dsound_record : kevo_audio {
    kevo_sound_card card;
    std::vector<float> scratch;  // one device buffer of stereo frames
};
// The card's device callback (SDL's audio callback), exposed for the tests.
void kevo_dsound_fill_device(void* record, uint8_t* stream, int length);

// The DirectSound driver's sample record.
struct kevo_dsound_sample : kevo_sample {
    kevo_audio* driver = nullptr;
    kevo_sound_buffer* buffer = nullptr;
    kevo_sample_block* data = nullptr;  // private copy, shared with duplicates
    int volume = 0;                     // 0 .. 0x7fff
    int pan = 0;                        // -0x7fff .. 0x7fff
    uint8_t flags = 0;                  // bit 0 loop
};

// Hundredths of a decibel for a linear amplitude 0 .. 0x7fff.
int kevo_dsound_db(int amplitude);
// The buffer volume and pan for a sample's volume and pan.
void kevo_dsound_levels(int volume, int pan, int& volume_value, int& pan_value);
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

// Takes the system's key names once video is up; until then there are none
// and the built-in table names every key.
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
