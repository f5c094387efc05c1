// Fuzz target: arbitrary bytes as the "decals" list of a small track: one
// placed picture per line ("@track/mark.ppm" loads), then the decal grid
// asked for the whole field and for single cells.
#include "fuzz/fuzz_track.h"
#include "track/decals.h"

#include <array>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    load_fuzz_track("decals", data, size, [](terrain& ground) {
        if (ground.decals.count > 0) touch_bytes(ground.decals.data, sizeof(decal) * std::size_t(ground.decals.count));
        const float extent = ground.size;
        for (const std::array<float, 4>& query : {std::array{-1e9f, -1e9f, 1e9f, 1e9f},
                                                  std::array{0.0f, 0.0f, extent, extent}, std::array{1.0f, 1.0f, 1.0f, 1.0f}}) {
            if (const dyn_array<int>* found = query_decal_grid(ground, query[0], query[1], query[2], query[3]))
                for (int k = 0; k < found->count; ++k)
                    if ((*found)[k] < 0 || (*found)[k] >= ground.decals.count) __builtin_trap();
        }
    });
    return 0;
}
