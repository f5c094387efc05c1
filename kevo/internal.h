// Records and helpers shared by the modules of the platform library. Not part
// of the public interface: the game includes kevo.h only.
#pragma once

#include "kevo/kevo.h"

#include <cstdint>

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
};

struct kevo_window {
    kevo_event_queue events;
    kevo_mutex* event_mutex = nullptr;
    kevo_mutex* frame_mutex = nullptr;
    kevo_device* devices = nullptr;
    int threaded = 0;  // the window's messages run on a thread of their own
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
