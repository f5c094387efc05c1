// Fuzz target: arbitrary bytes as a camera key file "@keycam/<name>", read
// and then flown through by the key-frame camera at, between and beyond
// every key's tick.
#include "fuzz/fuzz_input.h"
#include "game/camera_keys.h"

#include <climits>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz_input_linked_as("keycam/fuzz", data, size);
    read_camera_keys("fuzz");
    if (camera_keys.count == 0) return 0;  // the key-frame view needs a key
    std::vector<int> ticks = {INT_MIN, 0, INT_MAX};
    for (int k = 0; k < camera_keys.count && k < 64; ++k) {
        const long long t = camera_keys[k].tick;
        for (long long d : {-1LL, 0LL, 1LL})
            if (t + d >= INT_MIN && t + d <= INT_MAX) ticks.push_back(int(t + d));
        if (k + 1 < camera_keys.count) ticks.push_back(int((t + camera_keys[k + 1].tick) / 2));
    }
    float position[3], matrix[9], fov = 0;
    unsigned sum = 0;
    for (int tick : ticks) {
        compute_camera_path(tick, position, matrix, fov);
        sum += unsigned(fov == fov);
    }
    fuzz_sink = sum;
    clear_camera_keys();
    return 0;
}
