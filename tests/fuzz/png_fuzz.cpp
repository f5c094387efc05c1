// Fuzz target: arbitrary bytes as a PNG texture and as a PNG height map.
#include "core/image.h"
#include "core/memory.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const char* path = fuzz_input_path(data, size);
    unsigned char* pixels = nullptr;
    char* info = nullptr;
    int w = 0, h = 0, channels = 0;
    if (read_png_texture(path, pixels, w, h, channels, info)) {
        touch_bytes(pixels, mipmap_chain_bytes(w, h, channels));
        free_memory(pixels);
        free_memory(info);
    }
    std::uint16_t* samples = nullptr;
    if (read_png_gray16(path, samples, w, h)) {
        touch_bytes(samples, std::size_t(w) * h * 2);
        free_memory(samples);
    }
    return 0;
}
