// The window's time-ordered input event queue. Producers stamp each event
// with the moment it happened, so the game can take a key press in the tick
// it belongs to rather than the frame in which it was noticed.
#include "kevo/internal.h"

#include <utility>

void kevo_push_event(kevo_event_queue& queue, int code, int pressed, int seconds, int microseconds) {
    if (queue.count == 256) return;
    int slot = (queue.head + queue.count) % 256;
    queue.code[slot] = (static_cast<uint32_t>(code) & 0x7fffffffu) | (pressed ? 0u : 0x80000000u);
    queue.seconds[slot] = seconds;
    queue.microseconds[slot] = microseconds;
    queue.count += 1;
    // Events arrive almost in order; move the new one back past any later ones.
    while (slot != queue.head) {
        int before = (slot + 255) % 256;
        if (kevo_time_not_later(queue.seconds[before], queue.microseconds[before], seconds, microseconds)) break;
        std::swap(queue.code[slot], queue.code[before]);
        std::swap(queue.seconds[slot], queue.seconds[before]);
        std::swap(queue.microseconds[slot], queue.microseconds[before]);
        slot = before;
    }
}

void kevo_push_event_now(kevo_event_queue& queue, int code, int pressed) {
    int seconds = 0, microseconds = 0;
    kevo_get_time(seconds, microseconds);
    kevo_push_event(queue, code, pressed, seconds, microseconds);
}

int kevo_pop_event(kevo_event_queue& queue, int& code, int& pressed, int& seconds, int& microseconds) {
    if (queue.count == 0) return 0;
    uint32_t word = queue.code[queue.head];
    code = static_cast<int>(word & 0x7fffffffu);
    pressed = (word & 0x80000000u) ? 0 : 1;
    seconds = queue.seconds[queue.head];
    microseconds = queue.microseconds[queue.head];
    queue.head = (queue.head + 1) % 256;
    queue.count -= 1;
    return 1;
}

int kevo_pop_event_before(kevo_event_queue& queue, int& code, int& pressed, int seconds, int microseconds) {
    if (queue.count == 0) return 0;
    if (!kevo_time_not_later(queue.seconds[queue.head], queue.microseconds[queue.head], seconds, microseconds))
        return 0;
    int s = 0, us = 0;
    return kevo_pop_event(queue, code, pressed, s, us);
}

void kevo_poll_devices(kevo_device* first) {
    for (kevo_device* device = first; device; device = device->next)
        if (device->needs_poll && device->poll) device->poll(device);
}

void kevo_post_event(kevo_window* window, int code, int pressed, int seconds, int microseconds) {
    kevo_lock_mutex(window->event_mutex);
    kevo_push_event(window->events, code, pressed, seconds, microseconds);
    kevo_unlock_mutex(window->event_mutex);
}

void kevo_post_event_now(kevo_window* window, int code, int pressed) {
    kevo_lock_mutex(window->event_mutex);
    kevo_push_event_now(window->events, code, pressed);
    kevo_unlock_mutex(window->event_mutex);
}

namespace {

// Fetch shared by both readers: pump, pop, and when nothing was queued poll
// the devices once (their buffered buttons become events) and pop again.
template <typename Pop>
int fetch_event(kevo_window* window, Pop pop) {
    kevo_pump_messages(window);
    kevo_lock_mutex(window->event_mutex);
    int taken = pop(window->events);
    kevo_unlock_mutex(window->event_mutex);
    if (taken) return 1;
    kevo_poll_devices(window->devices);
    kevo_lock_mutex(window->event_mutex);
    taken = pop(window->events);
    kevo_unlock_mutex(window->event_mutex);
    return taken;
}

}  // namespace

int kevo_get_event(kevo_window* window, int& code, int& pressed) {
    return fetch_event(window, [&](kevo_event_queue& queue) {
        int s = 0, us = 0;
        return kevo_pop_event(queue, code, pressed, s, us);
    });
}

int kevo_get_event_before(kevo_window* window, int& code, int& pressed, int seconds, int microseconds) {
    return fetch_event(window, [&](kevo_event_queue& queue) {
        return kevo_pop_event_before(queue, code, pressed, seconds, microseconds);
    });
}
