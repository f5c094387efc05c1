// Fuzz target: arbitrary bytes as a texture file (LINK, ANIM1, the raw image
// formats, PNG) and as a CPU image. It runs without a GL context, where GL
// calls do nothing, so every texture fails after its file was read and
// nothing but the links and images is cached; a full purge after each input
// forgets those, as the next input comes under the same name.
#include "core/image.h"
#include "core/textures.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const char* path = fuzz_input_path(data, size);
    load_texture(path);
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    if (load_image(path, pixels, w, h)) touch_bytes(pixels, mipmap_chain_bytes(w, h, 4));
    purge_textures(1);
    return 0;
}
