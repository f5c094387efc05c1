// Helpers for the texture and font tests: image files written from pixels,
// font images laid out cell by cell, and texture levels read back from the
// driver.
#pragma once

#include <string>
#include <vector>

using texel_bytes = std::vector<unsigned char>;

// A w x h image of c (3 or 4) channels, level 0 only, as a PNG file.
void write_png_file(const std::string& path, const texel_bytes& pixels, int w, int h, int c);
// The same as a Z7 (c = 4) or Z6 (c = 3) file.
void write_predictive_file(const std::string& path, const texel_bytes& pixels, int w, int h, int c);

// w x h texels of one colour (c bytes of rgba).
texel_bytes solid_texels(int w, int h, int c, const unsigned char (&rgba)[4]);

// A font image: rows of cells, each row row_height texels high; a cell is
// its width and the colour that fills it. Marker texels are opaque magenta;
// every row's first line closes its last cell with one more marker, and the
// image is width texels wide (room for the markers) and as high as the rows.
struct font_cell {
    int width;
    unsigned char rgba[4];
};
inline constexpr unsigned char font_marker[4] = {255, 0, 255, 255};
texel_bytes font_image(const std::vector<std::vector<font_cell>>& rows, int row_height, int width);

// Level of the texture bound to GL_TEXTURE_2D, read back as RGBA.
struct texture_level {
    int width = 0, height = 0;
    texel_bytes rgba;
};
texture_level read_texture_level(unsigned int id, int level);
// How many levels the texture has (levels of width 0 end it).
int texture_level_count(unsigned int id);
