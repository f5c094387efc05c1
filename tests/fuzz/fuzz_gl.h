// An OpenGL context for fuzz targets whose readers end in texture uploads:
// SDL's offscreen driver needs no display, so textures load and are cached
// as they are in the game.
#pragma once

#include "core/gl_extensions.h"
#include "kevo/kevo.h"

#include <cstdio>
#include <cstdlib>

// Opens the context once per process; false, with one line to standard
// error, where none can be made (textures then fail after their files are
// read).
inline bool open_fuzz_gl_context() {
    static int state = -1;
    if (state < 0) {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("KEVO_OPTIONS", "[messagebox:off]", 0);
        kevo_window* window = kevo_open_gl_window("fuzz", 64, 64, kevo_never_full_screen | 24, 0, 16, 0, 0);
        if (window)
            init_gl_extensions();
        else
            std::fprintf(stderr, "No OpenGL context: textures fail after their files are read\n");
        state = window != nullptr;
    }
    return state != 0;
}
