// Bitmap fonts: the glyph finder over the font images, text drawn from
// client arrays in batches of quads with the colour escapes applied, text
// measuring, and the number painter for number-plate textures.
#include "core/fonts.h"

#include "core/image.h"
#include "core/memory.h"
#include "core/messages.h"
#include "core/textures.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

// The fonts are held in two ways after load_fonts: main_font keeps only its texture, for
// draw_text_ex, while the two number fonts keep only their pixels, for render_text_to_image. Each
// user tests the part it needs and draws nothing when that part is absent.
bitmap_font main_font;
bitmap_font numbers_font;
bitmap_font condensed_numbers_font;

namespace {

// The advance of a byte that has no cell in the font image, in units of the line height.
constexpr float no_cell_advance = 2.0f / 3.0f;
constexpr int escape_numbers_max = 64;
constexpr int batch_quads = 256;

// White rather than black under zero alpha, so that averaging with neighbouring texels brings no
// dark colour into glyph edges.
const unsigned char transparent_white[4] = {255, 255, 255, 0};

// Indexed by mode & 15, with the first eight in the order of the codes 30 to 37 and 40 to 47: code
// 33 without the bright bit picks entry 3, a yellow of 0.75.
const float palette[16][3] = {
    {0, 0, 0},       {0.75f, 0, 0},    {0, 0.75f, 0},    {0.75f, 0.75f, 0}, {0, 0, 0.75f}, {0.75f, 0, 0.75f},
    {0, 0.75f, 0.75f}, {0.75f, 0.75f, 0.75f}, {0, 0, 0},   {1, 0, 0},         {0, 1, 0},     {1, 1, 0},
    {0, 0, 1},       {1, 0, 1},        {0, 1, 1},        {1, 1, 1},
};

// Forgets the texture and the pixels without releasing them, so whoever calls it on a loaded font
// must have freed both first, as free_fonts does.
void clear_font(bitmap_font& font) {
    font.texture = 0;
    font.pixels = nullptr;
    font.width = 0;
    font.height = 0;
    std::memset(font.glyph_boxes, 0, sizeof font.glyph_boxes);
    std::fill(std::begin(font.advances), std::end(font.advances), no_cell_advance);
}

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

void apply_colour_codes(int& mode, const int* numbers, int count) {
    // A sequence without numbers resets the colour just as the number 0 does.
    if (count == 0) mode = text_mode_caller_colour;
    for (int i = 0; i < count; ++i) {
        const int n = numbers[i];
        // The numbers act in order on the mode left by the one before: "1;31" first sets the
        // bright bit, which the 31 then keeps while it replaces the colour. Choosing a palette
        // colour also drops the caller-colour bit. Codes 30 to 37 count only while the background
        // bit is off, 40 to 47 only while it is on; other numbers are ignored.
        if (n == 0) mode = text_mode_caller_colour;
        else if (n == 1) mode |= text_mode_bright;
        else if (n == 22) mode &= ~text_mode_bright;
        else if (n >= 30 && n <= 37 && !(mode & text_mode_background)) mode = (mode & text_mode_bright) + n - 30;
        else if (n >= 40 && n <= 47 && (mode & text_mode_background))
            mode = (mode & (text_mode_bright | text_mode_background)) + n - 40;
    }
}

// p is at an ESC. Returns the byte after the sequence (ESC, an optional
// "[", then up to and including the first byte of "@" to "~"), or null
// when the text ends inside it. With a mode, a sequence ESC "[" numbers
// "m" is applied to it.
const char* skip_escape(const char* p, int* mode) {
    const char* q = p + 1;
    const bool bracket = *q == '[';
    int numbers[escape_numbers_max];
    int count = 0;
    if (bracket) {
        // The bracket has to be stepped over, because it lies between "@" and "~" itself and would
        // be taken for the end of the sequence.
        q += 1;
        // Reads the numbers ahead without moving q, so the search for the final byte below works
        // the same however the numbers look. "1;31m" gives 1 and 31; numbers after the 64th are
        // not read.
        for (const char* n = q; count < escape_numbers_max;) {
            char* end = nullptr;
            const long value = std::strtol(n, &end, 10);
            if (end == n) break;
            numbers[count++] = int(value);
            if (*end != ';') break;
            n = end + 1;
        }
    }
    while (*q && !(*q >= '@' && *q <= '~')) ++q;
    if (!*q) return nullptr;
    if (mode && bracket && *q == 'm') apply_colour_codes(*mode, numbers, count);
    return q + 1;
}

// Calls on_byte for every byte of the text that is not part of an escape
// sequence; stops where a sequence runs into the end of the text.
template <typename F>
void walk_text(const char* text, int* mode, F&& on_byte) {
    // Measuring, drawing and number painting all go through this walk, so they agree on which
    // bytes are visible. A sequence changes *mode before the next byte is handed out, and a null
    // mode skips sequences without applying them.
    for (const char* p = text; *p;) {
        if (*p == 27) {
            p = skip_escape(p, mode);
            if (!p) return;
            continue;
        }
        // Handed out as unsigned, so that bytes above 127 index the 256-entry tables from 128 up
        // instead of below zero.
        on_byte(static_cast<unsigned char>(*p++));
    }
}

// The next multiple of eight spaces strictly after x.
float next_tab_stop(float x) {
    const float stop = 8.0f * main_font.advances[static_cast<unsigned char>(' ')];
    // With a space 0.5 wide the stops are 4 apart: x = 3 goes to 4, and x = 4 goes on to 8.
    return stop * (std::floor(x / stop) + 1.0f);
}

// ---- Drawing ---------------------------------------------------------------

struct glyph_batch {
    // Each quad takes four vertices, of three position, two texture and four colour floats, and
    // six indices, so glyphs of different colours share one draw call.
    float vertices[batch_quads * 4 * 3];
    float texture_coordinates[batch_quads * 4 * 2];
    float colours[batch_quads * 4 * 4];
    unsigned int indices[batch_quads * 6];
    int count = 0;
};

// One batch serves every call: the game thread draws all text.
glyph_batch batch;

void draw_glyph_quads(int count, const float* vertices, const float* texture_coordinates, const unsigned int* indices,
                      const float* colours) {
    // OpenGL keeps only the addresses here and reads the arrays during glDrawElements, so they
    // must stay unchanged until that call returns.
    glVertexPointer(3, GL_FLOAT, 0, vertices);
    glTexCoordPointer(2, GL_FLOAT, 0, texture_coordinates);
    glColorPointer(4, GL_FLOAT, 0, colours);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glDrawElements(GL_TRIANGLES, 6 * count, GL_UNSIGNED_INT, indices);
    // Client arrays left enabled would be read by later draws that set up no pointers of their
    // own.
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
}

void flush(glyph_batch& quads) {
    if (quads.count == 0) return;
    draw_glyph_quads(quads.count, quads.vertices, quads.texture_coordinates, quads.indices, quads.colours);
    quads.count = 0;
}

// Corners 1..4: top left, top right, bottom left, bottom right; triangles
// (3, 2, 1) and (3, 4, 2), both counter-clockwise.
void append_quad(glyph_batch& quads, float x, float y, float advance, const float (&box)[4], const float (&rgba)[4]) {
    // Nothing here checks for room: count must be below batch_quads on entry, which draw_text_ex
    // ensures by flushing as soon as the batch is full.
    const int q = quads.count;
    const float corners[4][2] = {{x, y + 1}, {x + advance, y + 1}, {x, y}, {x + advance, y}};
    // Image rows run downwards while y runs upwards, so the upper corners take box[1], the top of
    // the cell.
    const float coordinates[4][2] = {{box[0], box[1]}, {box[2], box[1]}, {box[0], box[3]}, {box[2], box[3]}};
    for (int k = 0; k < 4; ++k) {
        float* v = quads.vertices + (q * 4 + k) * 3;
        v[0] = corners[k][0];
        v[1] = corners[k][1];
        v[2] = 0.0f;
        std::memcpy(quads.texture_coordinates + (q * 4 + k) * 2, coordinates[k], sizeof coordinates[k]);
        std::memcpy(quads.colours + (q * 4 + k) * 4, rgba, sizeof rgba);
    }
    const unsigned int base = unsigned(q) * 4;
    // The same two triangles counted from zero and shifted by the quad's first vertex: the third
    // quad has base 8 and gets 10, 9, 8, 10, 11, 9.
    const unsigned int order[6] = {2, 1, 0, 2, 3, 1};
    for (int k = 0; k < 6; ++k) quads.indices[q * 6 + k] = base + order[k];
    quads.count += 1;
}

// The caller's colour is lightened by 0.25 when bright, capped at 1, so 0.9 becomes 1. A palette
// colour replaces the caller's red, green and blue entirely.
void quad_colour(float r, float g, float b, float a, int mode, float (&rgba)[4]) {
    if (mode & text_mode_caller_colour) {
        const float lift = (mode & text_mode_bright) ? 0.25f : 0.0f;
        rgba[0] = std::min(r + lift, 1.0f);
        rgba[1] = std::min(g + lift, 1.0f);
        rgba[2] = std::min(b + lift, 1.0f);
    } else {
        const float* entry = palette[mode & 15];
        rgba[0] = entry[0];
        rgba[1] = entry[1];
        rgba[2] = entry[2];
    }
    // Alpha comes from the caller in both cases, so escapes change the colour of a faded text or
    // shadow but not how transparent it is.
    rgba[3] = a;
}

void draw_with_shadow(float r, float g, float b, float a, float shadow_alpha, const char* text) {
    glPushMatrix();
    // The shadow lies a sixteenth of a line to the right and below. It is drawn first, because the
    // text must blend over it.
    glTranslatef(1.0f / 16.0f, -1.0f / 16.0f, 0.0f);
    draw_text_ex(0.0f, 0.0f, 0.0f, shadow_alpha, text, text_mode_caller_colour | text_mode_background);
    glPopMatrix();
    draw_text_ex(r, g, b, a, text, text_mode_caller_colour);
}

// ---- Number painting -------------------------------------------------------

int scaled_texel(float fraction, int size) {
    // Cuts towards zero. Measuring and painting both convert through this function, so the width
    // summed in advance is the width painted.
    return int(fraction * float(size));
}

struct texel_size {
    int width = 0, height = 0;
};

// Adds up the cell widths and takes the tallest cell as the height, on one line. A byte without a
// cell has an all-zero box and adds nothing.
texel_size measure_in_texels(const bitmap_font& font, const char* text) {
    texel_size size;
    walk_text(text, nullptr, [&](unsigned char c) {
        const float* box = font.glyph_boxes[c];
        size.width += scaled_texel(box[2], font.width) - scaled_texel(box[0], font.width);
        size.height = std::max(size.height, scaled_texel(box[3], font.height) - scaled_texel(box[1], font.height));
    });
    return size;
}

unsigned char to_byte(float value) {
    // Clamped first, because converting a float outside the range of the type is undefined.
    return static_cast<unsigned char>(std::clamp(value, 0.0f, 255.0f));
}

// Blends a gw x gh cell of the font at (gx, gy) onto the buffer at (x, y),
// clipped to both images.
void blend_glyph(unsigned char* pixels, int width, int height, const bitmap_font& font, int gx, int gy, int gw, int gh,
                 int x, int y, const float (&rgba)[4]) {
    // Cutting off the left part moves the start inside the font by the same amount: x = -3 with a
    // 10 texel cell becomes x = 0, gx + 3 and 7 texels. The top edge works alike.
    if (x < 0) {
        gx -= x;
        gw += x;
        x = 0;
    }
    if (y < 0) {
        gy -= y;
        gh += y;
        y = 0;
    }
    gw = std::min({gw, width - x, font.width - gx});
    gh = std::min({gh, height - y, font.height - gy});
    // A cell wholly outside the image ends up with a width or height of zero or less.
    if (gw <= 0 || gh <= 0) return;
    for (int row = 0; row < gh; ++row) {
        const unsigned char* s = font.pixels + (std::size_t(gy + row) * font.width + gx) * 4;
        unsigned char* d = pixels + (std::size_t(y + row) * width + x) * 4;
        for (int column = 0; column < gw; ++column, s += 4, d += 4) {
            const float alpha = float(s[3]) / 255.0f * rgba[3];
            for (int k = 0; k < 3; ++k)
                d[k] = to_byte((float(d[k]) / 255.0f * (1.0f - alpha) + float(s[k]) / 255.0f * rgba[k] * alpha) * 255.0f);
            // Alpha is weighted by itself like the colours, as blending with GL_SRC_ALPHA and
            // GL_ONE_MINUS_SRC_ALPHA does: 0.5 over a clear texel leaves 0.25.
            d[3] = to_byte((alpha * alpha + float(d[3]) / 255.0f * (1.0f - alpha)) * 255.0f);
        }
    }
}

void fill_texels(unsigned char* texel, std::size_t count, const unsigned char (&value)[4]) {
    for (std::size_t i = 0; i < count; ++i, texel += 4) std::memcpy(texel, value, 4);
}

}  // namespace

// The top left texel defines the separator colour. Separators in column 0 mark where rows of cells
// begin, and those in the top line of a row mark where its cells begin; characters take the cells
// in reading order. If the image cannot be used, the font stays cleared, with default advances and
// nothing to draw.
void load_font(bitmap_font& font, const char* name, const char* character_set) {
    clear_font(font);
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    const bool read = read_image_rgba(name, pixels, width, height);
    if (!read || width < 1 || height < 1) {
        if (read) free_memory(pixels);  // a raw image may declare no texels
        print_messagef("Can't open font '%.512s'", name);
        return;
    }
    unsigned char separator[4];
    // A copy is needed, since the texel it comes from is itself overwritten at the end.
    std::memcpy(separator, pixels, 4);
    auto texel = [&](int x, int y) { return pixels + (std::size_t(y) * width + x) * 4; };
    auto is_separator = [&](int x, int y) { return std::memcmp(texel(x, y), separator, 4) == 0; };
    // The first separator at or after x in line y, or the width.
    auto next_in_line = [&](int x, int y) {
        while (x < width && !is_separator(x, y)) ++x;
        // The start may already lie past the width, after a cell that reached the right edge; the
        // result is then still the width.
        return std::min(x, width);
    };
    auto next_row = [&](int y) {
        while (y < height && !is_separator(0, y)) ++y;
        return y;
    };

    int x0 = 0, y0 = 0, x1 = next_in_line(1, 0), y1 = next_row(1);
    for (const char* p = character_set; *p; ++p) {
        // The stretch after a row's last separator is not a cell: with separators at 0, 10 and 20,
        // the row holds 0 to 10 and 10 to 20, and the next character starts a new row.
        if (x1 == width) {
            // After the last row the search returns to the first, so surplus characters share the
            // cells at the top of the image.
            y0 = y1 == height ? 0 : y1;
            x0 = 0;
            x1 = next_in_line(1, y0);
            y1 = next_row(y0 + 1);
        }
        const unsigned char c = static_cast<unsigned char>(*p);
        font.glyph_boxes[c][0] = float(x0) / float(width);
        font.glyph_boxes[c][1] = float(y0) / float(height);
        font.glyph_boxes[c][2] = float(x1) / float(width);
        font.glyph_boxes[c][3] = float(y1) / float(height);
        // Text is one unit high, so the advance is the cell's width over its height: 12 by 24
        // texels give 0.5. The next row begins at least one line below y0, so the divisor is never
        // zero.
        font.advances[c] = float(x1 - x0) / float(y1 - y0);
        x0 = x1;
        x1 = next_in_line(x0 + 1, y0);
    }
    // The space has no cell in the sets loaded here and takes the width of "-", or the default
    // advance where "-" has no cell either.
    font.advances[static_cast<unsigned char>(' ')] = font.advances[static_cast<unsigned char>('-')];

    // Only texels still to be compared lie ahead of each change, and (0, 0)
    // goes last.
    for (int y = 0; y < height; y = next_row(y + 1)) {
        for (int x = next_in_line(1, y); x < width; x = next_in_line(x + 1, y)) std::memcpy(texel(x, y), transparent_white, 4);
        if (y > 0) std::memcpy(texel(0, y), transparent_white, 4);
    }
    std::memcpy(texel(0, 0), transparent_white, 4);
    // The smaller levels are averaged from these texels, so the separators must be gone by now or
    // their colour would show in them.
    build_mipmaps(pixels, width, height, 4, 0);

    // From here the font owns the pixels, until load_fonts or free_fonts frees them.
    font.pixels = pixels;
    font.width = width;
    font.height = height;
}

void load_fonts() {
    // The 94 characters from "!" (33) to "~" (126) and the terminator.
    char printable[95];
    for (int c = '!'; c <= '~'; ++c) printable[c - '!'] = char(c);
    printable[94] = '\0';
    load_font(main_font, "@font.png", printable);
    if (main_font.pixels) {
        main_font.texture = make_texture(main_font.pixels, main_font.width, main_font.height, 4);
        free_memory(main_font.pixels);
        // Cleared because free_fonts passes this pointer to free_memory as well.
        main_font.pixels = nullptr;
    }
    load_font(numbers_font, "@numbers.png", "0123456789");
    load_font(condensed_numbers_font, "@numbers-condensed.png", "0123456789");
}

void free_fonts() {
    for (bitmap_font* font : {&main_font, &numbers_font, &condensed_numbers_font}) {
        // Deleting textures needs the OpenGL context to be still current. Afterwards the cleared
        // handles make drawing do nothing until the fonts are loaded again.
        if (font->texture) glDeleteTextures(1, &font->texture);
        free_memory(font->pixels);
        clear_font(*font);
    }
}

void draw_text_ex(float r, float g, float b, float a, const char* text, int mode) {
    const char* p = text;
    while (*p && is_blank(*p)) ++p;
    // Text of blanks alone returns before any OpenGL state is touched. Otherwise blending and
    // texturing stay enabled, and the font stays bound, after the call.
    if (!*p || !main_font.texture) return;

    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glBindTexture(GL_TEXTURE_2D, main_font.texture);

    batch.count = 0;
    float x = 0.0f, y = 0.0f;
    // The walk updates the local mode, which the lambda reads by reference, so an escape colours
    // the glyphs after it and ends with this call.
    walk_text(text, &mode, [&](unsigned char c) {
        switch (c) {
        case ' ': x += main_font.advances[static_cast<unsigned char>(' ')]; break;
        case '\r': x = 0.0f; break;
        case '\n':
            x = 0.0f;
            y -= 1.0f;
            break;
        case '\t': x = next_tab_stop(x); break;
        default: {
            float rgba[4];
            quad_colour(r, g, b, a, mode, rgba);
            const float advance = main_font.advances[c];
            append_quad(batch, x, y, advance, main_font.glyph_boxes[c], rgba);
            // Emptied as soon as it is full, so the next glyph has room: 600 glyphs go out as 256,
            // 256 and 88.
            if (batch.count == batch_quads) flush(batch);
            x += advance;
        }
        }
    });
    flush(batch);
}

float measure_text(const char* text) {
    float width = 0.0f;
    walk_text(text, nullptr, [&](unsigned char c) {
        // Follows the pen as draw_text_ex moves it, so the result is where the last line ends and
        // not the widest line; text that ends in a newline measures 0.
        if (c == '\t') width = next_tab_stop(width);
        else if (c == '\r' || c == '\n') width = 0.0f;
        else width += main_font.advances[c];
    });
    return width;
}

void render_text_to_image(unsigned char* pixels, int width, int height, float r, float g, float b, float a,
                          const char* text) {
    const bitmap_font* font = &numbers_font;
    if (!font->pixels) return;
    texel_size size = measure_in_texels(*font, text);
    // Text may exceed the width by an eighth before the narrower digits are used: at width 64, 72
    // texels keep the normal font and 73 switch. What still sticks out is clipped by blend_glyph.
    if (size.width > width * 9 / 8 && condensed_numbers_font.pixels) {
        font = &condensed_numbers_font;
        size = measure_in_texels(*font, text);
    }
    const int top = height / 2 - size.height / 2;
    // Negative when the text is wider than the image, so both ends lose about the same amount.
    int x = width / 2 - size.width / 2;
    const float rgba[4] = {r, g, b, a};
    walk_text(text, nullptr, [&](unsigned char c) {
        const float* box = font->glyph_boxes[c];
        const int gx = scaled_texel(box[0], font->width), gy = scaled_texel(box[1], font->height);
        const int gw = scaled_texel(box[2], font->width) - gx, gh = scaled_texel(box[3], font->height) - gy;
        blend_glyph(pixels, width, height, *font, gx, gy, gw, gh, x, top, rgba);
        // Moves by the cell's texels rather than by the font's advances, in step with
        // measure_in_texels.
        x += gw;
    });
}

unsigned int make_number_texture(const char* text, int width, int height, std::span<const unsigned char, 3> background_rgb,
                                 std::span<const unsigned char, 3> foreground_rgb) {
    // The buffer has room for the smaller levels as well, which build_mipmaps writes behind the
    // full-size image.
    auto* pixels = static_cast<unsigned char*>(allocate_or_die(mipmap_chain_bytes(width, height, 4)));
    const std::size_t texels = std::size_t(std::max(width, 0)) * std::size_t(std::max(height, 0));
    fill_texels(pixels, texels, transparent_white);
    render_text_to_image(pixels, width, height, 1.0f, 1.0f, 1.0f, 1.0f, text);

    for (std::size_t i = 0; i < texels; ++i)
        for (int k = 0; k < 3; ++k) {
            const float t = float(pixels[i * 4 + k]) / 255.0f;
            const float fg = float(foreground_rgb[k]), bg = float(background_rgb[k]);
            // The painted brightness chooses between the colours: white gives the background and
            // black the foreground, so dark digits take the foreground colour. With foreground 0
            // and background 200, a brightness of 0.5 gives 100. Alpha is left as painted.
            pixels[i * 4 + k] = static_cast<unsigned char>(int(fg + (bg - fg) * t));
        }
    build_mipmaps(pixels, width, height, 4, 0);

    // The plate fades out at its edges at every level.
    unsigned char* level = pixels;
    // The levels lie one behind the other, each half as wide and high as the last. The edges are
    // cleared after the mipmaps are built, so the border is one texel wide at each level visited
    // instead of being averaged away. A 64 by 32 plate is walked down to 2 by 1.
    for (int w = width, h = height; w >= 1 && h >= 1; w /= 2, h /= 2) {
        fill_texels(level, std::size_t(w), transparent_white);
        fill_texels(level + std::size_t(h - 1) * w * 4, std::size_t(w), transparent_white);
        for (int y = 0; y < h; ++y) {
            std::memcpy(level + std::size_t(y) * w * 4, transparent_white, 4);
            std::memcpy(level + (std::size_t(y) * w + w - 1) * 4, transparent_white, 4);
        }
        level += std::size_t(w) * h * 4;
    }

    const unsigned int id = make_texture_ex(pixels, width, height, 4, 0);
    free_memory(pixels);
    return id;
}

void draw_text_color(float r, float g, float b, float a, const char* text) {
    draw_text_ex(r, g, b, a, text, text_mode_caller_colour);
}

void draw_text_white(const char* text) {
    draw_text_ex(1.0f, 1.0f, 1.0f, 1.0f, text, text_mode_caller_colour);
}

void draw_text_shadow(float r, float g, float b, float a, const char* text) {
    // The shadow has half the text's alpha, so the two fade together.
    draw_with_shadow(r, g, b, a, a / 2.0f, text);
}

void draw_text_grey_shadow(const char* text) {
    draw_with_shadow(0.75f, 0.75f, 0.75f, 1.0f, 0.5f, text);
}

void draw_text_centered(float r, float g, float b, float a, float x0, float x1, const char* text) {
    glPushMatrix();
    // Moves the origin, because draw_text_ex starts at x = 0: a text 4 wide between 0 and 10
    // begins at 3. Text wider than the span sticks out equally on both sides.
    glTranslatef(x0 + ((x1 - x0) - measure_text(text)) / 2.0f, 0.0f, 0.0f);
    draw_text_ex(r, g, b, a, text, text_mode_caller_colour);
    glPopMatrix();
}

void draw_text_centered_shadow(float r, float g, float b, float a, float x0, float x1, const char* text) {
    glPushMatrix();
    // The shift is computed from the text alone; the shadow's offset is not part of the centring.
    glTranslatef(x0 + ((x1 - x0) - measure_text(text)) / 2.0f, 0.0f, 0.0f);
    draw_text_shadow(r, g, b, a, text);
    glPopMatrix();
}

void draw_text_right_shadow(float r, float g, float b, float a, float x, const char* text) {
    glPushMatrix();
    // The last line of the text ends at x, and its shadow reaches a sixteenth further.
    glTranslatef(x - measure_text(text), 0.0f, 0.0f);
    draw_text_shadow(r, g, b, a, text);
    glPopMatrix();
}
