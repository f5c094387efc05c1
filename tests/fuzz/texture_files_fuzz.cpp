// Fuzz target: arbitrary bytes as a texture file (LINK, ANIM1, the raw image
// formats, PNG) and as a CPU image. With an OpenGL context a texture that
// loads is cached: the second load is the cache's hit, and an animation is
// run through its sequence. A full purge after each input forgets it all,
// as the next input comes under the same name.
#include "core/image.h"
#include "core/textures.h"
#include "fuzz/fuzz_gl.h"
#include "fuzz/fuzz_input.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    open_fuzz_gl_context();
    const char* path = fuzz_input_path(data, size);
    if (const unsigned int id = load_texture(path)) {
        if (load_texture(path) != id) __builtin_trap();
        if (const char* name = get_texture_name(id)) touch_bytes(name, std::strlen(name));
        if (const char* info = get_texture_info(id)) touch_bytes(info, std::strlen(info));
        start_texture_animation(id, 100);
        for (int time : {0, 100, 131, 132, 1000, 100000, 0x7fffffff}) animate_textures(time);
        stop_texture_animation(id);
    }
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    if (load_image(path, pixels, w, h)) touch_bytes(pixels, mipmap_chain_bytes(w, h, 4));
    purge_textures(1);
    return 0;
}
