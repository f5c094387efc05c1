// Fuzz target: arbitrary bytes as a "terrain.hf" height field header and,
// for small grids, the inline samples after it.
#include "core/memory.h"
#include "fuzz/fuzz_input.h"
#include "track/terrain_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    file_handle stream = open_fuzz_input(data, size);
    terrain_header header;
    if (!stream || !read_terrain_header(stream.get(), header)) return 0;
    // Larger grids only cost time: their samples are read the same way.
    if (header.inline_samples && header.order <= 6) {
        int n = 2 * (1 << header.order) + 1;
        auto* samples = static_cast<unsigned short*>(allocate_or_die(std::size_t(n) * n * sizeof(unsigned short)));
        read_inline_height_samples(stream.get(), samples, n);
        touch_bytes(reinterpret_cast<unsigned char*>(samples), std::size_t(n) * n * sizeof(unsigned short));
        free_memory(samples);
    }
    return 0;
}
