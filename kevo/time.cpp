// The library's clock: the system's monotonic timer as an unsigned 32-bit
// millisecond count since the machine started, and a sleep that stops a
// millisecond early and spins out the rest for a precise wake-up.
#include "kevo/internal.h"

#include <ctime>
#include <sched.h>

uint32_t kevo_timer_ms() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    uint64_t ms = static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
    return static_cast<uint32_t>(ms);
}

void kevo_split_ms(uint32_t ms, int& seconds, int& microseconds) {
    seconds = static_cast<int>(ms / 1000u);
    microseconds = static_cast<int>((ms % 1000u) * 1000u);
}

int kevo_time_not_later(int a_seconds, int a_microseconds, int b_seconds, int b_microseconds) {
    uint32_t ds = static_cast<uint32_t>(b_seconds) - static_cast<uint32_t>(a_seconds);
    uint32_t dus = static_cast<uint32_t>(b_microseconds) - static_cast<uint32_t>(a_microseconds);
    if (static_cast<int32_t>(dus) < 0) ds -= 1;
    return static_cast<int32_t>(ds) >= 0;
}

int kevo_get_time(int& seconds, int& microseconds) {
    kevo_split_ms(kevo_timer_ms(), seconds, microseconds);
    return 1;
}

void kevo_sleep(int seconds, int microseconds) {
    int start_s = 0, start_us = 0;
    kevo_get_time(start_s, start_us);
    long ms = static_cast<long>(seconds) * 1000 + microseconds / 1000;
    long coarse = ms > 1 ? ms - 1 : ms;
    if (coarse > 0) {
        timespec span{coarse / 1000, (coarse % 1000) * 1000000};
        while (nanosleep(&span, &span) != 0) {
        }
    }
    int deadline_s = start_s + seconds;
    int deadline_us = start_us + microseconds;
    deadline_s += deadline_us / 1000000;
    deadline_us %= 1000000;
    for (;;) {
        int now_s = 0, now_us = 0;
        kevo_get_time(now_s, now_us);
        if (kevo_time_not_later(deadline_s, deadline_us, now_s, now_us)) return;
        sched_yield();
    }
}
