// Scripted input and the tick trace of the end-to-end tests.
#include "game/test_script.h"

#include "core/globals.h"
#include "game/race_state.h"
#include "kevo/kevo.h"
#include "sim/bike.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct scripted_event {
    int tick;
    int code;
    int pressed;
};
// Sorted by tick once loaded; next_event is the index of the first event not yet posted and only
// moves forward.
std::vector<scripted_event> script;
std::size_t next_event = 0;
kevo_window* script_window = nullptr;
bool tracing = false;

}  // namespace

void load_test_script(kevo_window* window) {
    script_window = window;
    // Set before the early return below, so tracing works without a script.
    tracing = std::getenv("BV_TEST_TRACE") != nullptr;
    const char* text = std::getenv("BV_TEST_SCRIPT");
    if (!text) return;
    std::string all(text);
    std::size_t start = 0;
    // An end of text puts start one past the size, which ends the loop after the last item. An
    // empty script makes one empty item, which is skipped for want of a colon.
    while (start <= all.size()) {
        std::size_t end = all.find(',', start);
        if (end == std::string::npos) end = all.size();
        std::string item = all.substr(start, end - start);
        start = end + 1;
        // Taking the first and the last colon lets a key name contain colons itself. In
        // "12:space:1" they are at 2 and 8, so the name is the five characters from 3.
        std::size_t a = item.find(':'), b = item.rfind(':');
        if (a == std::string::npos || b == a) continue;
        std::string name = item.substr(a + 1, b - a - 1);
        int code = 0;
        // "char N": the typed character N (0..255) rather than a key.
        if (name.rfind("char ", 0) == 0 && std::atoi(name.c_str() + 5) >= 0 && std::atoi(name.c_str() + 5) <= 255) {
            code = std::atoi(name.c_str() + 5);
        } else if (!kevo_find_input_code(window, code, name.c_str())) {
            kevo_log("test script: no key '%s'\n", name.c_str());
            continue;
        }
        // atoi stops at the first colon, so the whole item serves to read the tick.
        script.push_back({std::atoi(item.c_str()), code, std::atoi(item.c_str() + b + 1) ? 1 : 0});
    }
    // Posting stops at the first event still to come, so the order by tick is required. The stable
    // sort keeps a press and release of the same tick in the order written.
    std::stable_sort(script.begin(), script.end(),
                     [](const scripted_event& x, const scripted_event& y) { return x.tick < y.tick; });
}

void post_scripted_events(double now, double target_time) {
    while (next_event < script.size() && script[next_event].tick * time_step <= target_time) {
        const scripted_event& e = script[next_event++];
        // Simulated time is mapped to real time by the same offset as tick_deadline. With now
        // 10.0, target 2.0 and an event at 1.5 simulated seconds, the stamp is 9.5, posted as 9 s
        // and 500000 microseconds.
        double stamp = now - (target_time - e.tick * time_step);
        double whole = std::floor(stamp);
        kevo_post_event(script_window, e.code, e.pressed, int(whole), int((stamp - whole) * 1e6));
    }
}

void trace_tick(int tick, const float (&c)[9]) {
    if (!tracing) return;
    // Without a viewed bike the line is still logged, with zeros for position and facing.
    const bike* b = viewed_slot >= 0 && viewed_slot < rider_slot_count ? rider_slots[viewed_slot] : nullptr;
    double p[3] = {}, facing[2] = {};
    if (b) {
        const dReal* q = dBodyGetPosition(b->bodies[frame_body]);
        const dReal* r = dBodyGetRotation(b->bodies[frame_body]);
        p[0] = q[0];
        p[1] = q[1];
        p[2] = q[2];
        // Bikes face along their frame's -z axis.
        facing[0] = -r[2];
        // The rotation is stored in rows of four, so elements 2 and 10 are the x and z parts of
        // the frame's z axis.
        facing[1] = -r[10];
    }
    kevo_log("trace %d race %d controls %g %g %g %g %g %g %g %g %g at %.6f %.6f %.6f facing %.6f %.6f\n", tick,
             current_tick, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8], p[0], p[1], p[2], facing[0], facing[1]);
    // Online, where the other riders are seen, every 32 ticks.
    if (net_socket == -1 || tick % 32 != 0) return;
    for (int s = 0; s < rider_slot_count; ++s) {
        // The local rider and empty slots are left out.
        if (s == local_rider_slot || !rider_slots[s]) continue;
        const dReal* q = dBodyGetPosition(rider_slots[s]->bodies[frame_body]);
        kevo_log("trace %d remote %d at %.3f %.3f %.3f\n", tick, s, q[0], q[1], q[2]);
    }
}

void trace_frame(int frame, int ticks) {
    if (tracing) kevo_log("frame %d ticks %d\n", frame, ticks);
}
