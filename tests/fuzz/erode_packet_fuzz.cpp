// Fuzz target: arbitrary bytes as an erode packet, queued and applied to a
// small flat field.
#include "fuzz/fuzz_input.h"
#include "game/globals.h"
#include "track/erode_queue.h"
#include "track/terrain.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // 65 x 65 samples, one foot apart, with the default erosion of tile type 0.
    static std::vector<float> heights(2 * 65 * 65, 10.0f);
    static std::vector<unsigned char> shading_bits(65 * 65 / 8 + 1), tiles(32 * 32);
    static std::vector<int> stamps(1);
    terrain& g = *current_terrain;
    if (!g.heights) {
        g.grid_order = 5;
        g.grid_size = 65;
        g.spacing = 1.0f;
        g.double_spacing = 2.0f;
        g.size = 64.0f;
        g.heights = heights.data();
        g.reference_heights = heights.data() + 65 * 65;
        g.shading_dirty_bits = shading_bits.data();
        g.block_dirty_stamps = stamps.data();
        g.tile_map = tiles.data();
        tile_erode_params& e = g.tile_erode[0];
        e = tile_erode_params{1, 50, 150, 2, 4, 0.125f, 2, -0.5f, 0.5f, 10, 15, 0, 5, 1, 1.5f, 0, {0, 1}, {1, 0}, {1, 0}, 2};
    }
    std::fill(heights.begin(), heights.begin() + 65 * 65, 10.0f);
    reset_erode_queue();
    queue_erode_packet(data, static_cast<int>(std::min<std::size_t>(size, 1 << 20)));
    while (erode_queue_count > 0) process_erode_queue(nullptr, 1024.0f);
    return 0;
}
