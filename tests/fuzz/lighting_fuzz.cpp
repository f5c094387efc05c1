// Fuzz target: arbitrary bytes as a track's "lighting" file: sun, ambient,
// fog, clip planes, sky faces and lens flares.
#include "core/textures.h"
#include "fuzz/fuzz_input.h"
#include "track/lighting.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    read_lighting(fuzz_input_path(data, size));
    touch_bytes(&lighting, sizeof lighting);
    if (flares.count > 0) touch_bytes(flares.data, sizeof(flare) * static_cast<std::size_t>(flares.count));
    purge_textures(1);
    return 0;
}
