// Fuzz target: arbitrary bytes as a track's "tileinfo" file.
#include "fuzz/fuzz_tile_types.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    read_tile_types_input(read_tileinfo, data, size);
    return 0;
}
