// The three font images of the default data, rendered from a TrueType face
// with FreeType: "@font.png" (white glyphs of "!" to "~" over transparent
// white) and the plate digits "@numbers.png" and "@numbers-condensed.png"
// (black digits over transparent black). Cells are marked as the font
// loader's glyph finder expects: the separator colour at texel (0, 0), at
// the top of column 0 where each row starts, and in each row's top line
// where each cell starts; a row ends where the next one starts.
#pragma once

#include <string>
#include <vector>

struct font_image {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgba;
};

// Empty images when the face cannot be loaded.
font_image make_main_font_image();
font_image make_numbers_font_image(bool condensed);

inline constexpr unsigned char font_separator[4] = {255, 0, 255, 255};
