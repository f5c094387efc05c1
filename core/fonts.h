// Bitmap fonts and text: the one font in which the game draws all its text,
// and two fonts of digits that paint rider numbers into number-plate
// textures. Text is drawn with one text line one unit high (the first line
// from y = 0 to 1, each further line one unit lower; the caller's modelview
// matrix places and scales it) and may hold terminal colour escapes:
// ESC "[" n;n;... "m" with 0 (the caller's colour), 1 (bright), 22 (normal),
// 30..37 (palette colour) and, in shadow mode, 40..47.
//
// What a font image must look like. The files are "@font.png" (the main
// font: the 94 characters "!" to "~" in code order), "@numbers.png" and
// "@numbers-condensed.png" (each "0123456789"), read as RGBA (a PNG, or a
// Z7 image under that name):
// - Texel (0, 0) holds the marker colour, compared in all four bytes; pick
//   one no glyph uses, such as opaque magenta (255, 0, 255, 255).
// - Rows of cells: the first row starts at the top; every further marker
//   texel in column 0 starts the next row, which reaches down to the next
//   marker in column 0 (the last row to the bottom of the image). Column 0
//   holds no other marker texels. The row's height is one line of text.
// - Cells: in the first texel line of a row, x = 0 and every marker texel
//   start a cell that ends at the next marker; whatever follows the last
//   marker of that line is no cell, so a row of n cells has n + 1 markers
//   in its first line, the last one closing the last cell. That line holds
//   no other marker texels. A cell's width is how far the pen moves after
//   its character: a cell w wide in a row h high advances w / h lines.
// - The characters take the cells in reading order (along the first row,
//   then the next); with fewer cells than characters they wrap to the first
//   row again. A space advances as far as "-"; characters without a cell
//   advance 2/3 of a line and draw an empty quad.
// - Each glyph fills its whole cell, from the cell's left edge and top
//   line; the loader turns the marker texels transparent, so leave the rest
//   of each cell's first column and first line transparent too.
// - The main font is white with the glyph coverage in alpha (drawing
//   multiplies it by the text colour); its sides should be powers of two,
//   as it is mipmapped.
// - The digit fonts are copied 1:1 into a 128 x 128 plate: black digits
//   with the coverage in alpha on a fully transparent ground (black becomes
//   the plate's foreground colour). A row is the digits' height in plate
//   texels. The condensed digits are narrower, for numbers wider than 9/8
//   of the plate in the normal digits.
#pragma once

#include <span>

struct bitmap_font {
    unsigned int texture;        // 0 = none
    unsigned char* pixels;       // RGBA chain, owned, or null
    int width, height;           // level 0
    float glyph_boxes[256][4];   // s0, t0, s1, t1: left, top, right, bottom as fractions of the image
    float advances[256];         // pen advance in line heights
};

extern bitmap_font main_font;               // texture only
extern bitmap_font numbers_font;            // pixels only
extern bitmap_font condensed_numbers_font;  // pixels only

// Drawing modes: bits 0..2 the palette colour, then these bits.
inline constexpr int text_mode_bright = 8;
inline constexpr int text_mode_caller_colour = 16;
inline constexpr int text_mode_background = 32;  // shadows: the colour follows 40..47

// Start-up, with the window's context current; shut-down.
void load_fonts();
// One font image; a font that cannot be read stays clear (no pixels).
void load_font(bitmap_font& font, const char* name, const char* character_set);
void free_fonts();

// Colour components 0..1. Text of nothing but white space draws nothing and
// touches no OpenGL state; otherwise blending and texturing are left on.
void draw_text_ex(float r, float g, float b, float a, const char* text, int mode);
// Width of the text's last line in line heights, by the main font.
float measure_text(const char* text);

// Paints a number text centred into level 0 of an RGBA buffer with the
// digit fonts (the condensed one when the text is too wide).
void render_text_to_image(unsigned char* pixels, int width, int height, float r, float g, float b, float a,
                          const char* text);
// A number-plate texture: the number in the foreground colour over the
// background colour, fading out at the edges of every level.
unsigned int make_number_texture(const char* text, int width, int height, std::span<const unsigned char, 3> background_rgb,
                                 std::span<const unsigned char, 3> foreground_rgb);

void draw_text_color(float r, float g, float b, float a, const char* text);
void draw_text_white(const char* text);
// A drop shadow (half the alpha, offset by 1/16 right and down), then the text.
void draw_text_shadow(float r, float g, float b, float a, const char* text);
void draw_text_grey_shadow(const char* text);
// Centred between x0 and x1.
void draw_text_centered(float r, float g, float b, float a, float x0, float x1, const char* text);
void draw_text_centered_shadow(float r, float g, float b, float a, float x0, float x1, const char* text);
// Right edge at x.
void draw_text_right_shadow(float r, float g, float b, float a, float x, const char* text);
