// Fuzz target: arbitrary bytes as the "tilemap" of a small track: one tile
// type per byte, short files padded, unknown types clamped.
#include "fuzz/fuzz_track.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    load_fuzz_track("tilemap", data, size, [](const terrain& ground) {
        const int tiles = 1 << ground.grid_order;  // per side
        for (int k = 0; k < tiles * tiles; ++k)
            if (ground.tile_map[k] >= ground.tile_count) __builtin_trap();
    });
    return 0;
}
