// STAND-IN: loads nothing, so every texture and image counts as missing.
#include "track/texture_standin.h"

unsigned int load_texture(const char*) { return 0; }

int load_image(const char*, unsigned char*& pixels, int& width, int& height) {
    pixels = nullptr;
    width = 0;
    height = 0;
    return 0;
}
