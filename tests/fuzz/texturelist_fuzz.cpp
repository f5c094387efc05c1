// Fuzz target: arbitrary bytes as a track's older "texturelist" file.
#include "fuzz/fuzz_tile_types.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    read_tile_types_input(read_texturelist, data, size);
    return 0;
}
