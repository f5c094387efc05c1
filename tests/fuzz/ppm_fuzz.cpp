// Fuzz target: arbitrary bytes as an RGB image file (PPM, Z6, Z7) and as a
// PGM file.
#include "core/image.h"
#include "core/memory.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    if (file_handle stream = open_fuzz_input(data, size); stream && read_image_rgb(stream.get(), pixels, w, h)) {
        touch_bytes(pixels, mipmap_chain_bytes(w, h, 3));
        free_memory(pixels);
    }
    if (file_handle stream = open_fuzz_input(data, size); stream && read_pgm(stream.get(), pixels, w, h)) {
        touch_bytes(pixels, std::size_t(w) * h);
        free_memory(pixels);
    }
    return 0;
}
