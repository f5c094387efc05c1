// Fuzz target: arbitrary bytes as a font image, whose marker texels lay out
// the glyph cells: read as the main font and as both digit fonts, then
// measured and painted into a number plate.
#include "core/fonts.h"
#include "core/image.h"
#include "core/memory.h"
#include "fuzz/fuzz_input.h"

#include <vector>

namespace {

char printable[95];

void check_font(const bitmap_font& font) {
    if (!font.pixels) return;
    touch_bytes(font.pixels, mipmap_chain_bytes(font.width, font.height, 4));
    for (const float (&box)[4] : font.glyph_boxes)
        for (float v : box)
            if (!(v >= 0.0f && v <= 1.0f)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    for (int c = '!'; c <= '~'; ++c) printable[c - '!'] = char(c);
    const char* path = fuzz_input_path(data, size);
    load_font(main_font, path, printable);
    check_font(main_font);
    touch_bytes(main_font.advances, sizeof main_font.advances);
    volatile float width = measure_text("Lap 1/3\tA-B ~");
    (void)width;
    for (bitmap_font* digits : {&numbers_font, &condensed_numbers_font}) {
        load_font(*digits, path, "0123456789");
        check_font(*digits);
    }
    std::vector<unsigned char> plate(mipmap_chain_bytes(128, 128, 4));
    for (const char* number : {"7", "42", "1234567890"}) render_text_to_image(plate.data(), 128, 128, 0, 0, 0, 1, number);
    touch_bytes(plate.data(), plate.size());
    free_fonts();
    return 0;
}
