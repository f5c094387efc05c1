// Fuzz target: arbitrary bytes as a four-channel image file, the way
// textures and fonts read it (PNG first, then Z6 or Z7).
#include "core/image.h"
#include "core/memory.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    if (read_image_rgba(fuzz_input_path(data, size), pixels, w, h)) {
        touch_bytes(pixels, mipmap_chain_bytes(w, h, 4));
        free_memory(pixels);
    }
    return 0;
}
