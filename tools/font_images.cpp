// Rendering the font images with FreeType. The face file is a build setting
// (BV_FONT_FILE); the same face and FreeType release give the same pixels.
#include "tools/font_images.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <cstdio>
#include <string_view>

#ifndef BV_FONT_FILE
#define BV_FONT_FILE "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
#endif

face_handle::~face_handle() {
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
}

bool open_game_face(face_handle& handle) {
    if (FT_Init_FreeType(&handle.library) != 0) return false;
    if (FT_New_Face(handle.library, BV_FONT_FILE, 0, &handle.face) != 0) {
        std::fprintf(stderr, "Can't load the font face %s\n", BV_FONT_FILE);
        return false;
    }
    return true;
}

namespace {

struct layout {
    std::string_view characters;
    int em_pixels;        // nominal size of the face
    double x_scale;       // 1, or below 1 for condensed glyphs
    int row_height;
    int image_width;      // 0: one row exactly as wide as its cells
    int rows;             // rows the image is divided into (at least the ones used)
    unsigned char ink[3]; // glyph colour; coverage goes to alpha
    int cell_padding;     // texels added to each glyph's advance
    bool centre_digits;   // place the ink of "0" in the middle of the row
};

bool open_face(face_handle& handle, const layout& spec) {
    if (!open_game_face(handle)) return false;
    if (FT_Set_Pixel_Sizes(handle.face, 0, static_cast<FT_UInt>(spec.em_pixels)) != 0) return false;
    FT_Matrix matrix{static_cast<FT_Fixed>(std::lround(spec.x_scale * 65536.0)), 0, 0, 0x10000};
    FT_Set_Transform(handle.face, &matrix, nullptr);
    return true;
}

void set_texel(font_image& image, int x, int y, const unsigned char rgba[4]) {
    unsigned char* texel = &image.rgba[(static_cast<size_t>(y) * static_cast<size_t>(image.width) + static_cast<size_t>(x)) * 4];
    for (int i = 0; i < 4; ++i) texel[i] = rgba[i];
}

font_image render(const layout& spec) {
    face_handle handle;
    if (!open_face(handle, spec)) return {};
    FT_Face face = handle.face;

    struct placed {
        char character;
        int x, row, width;
    };
    std::vector<placed> cells;
    const int limit = spec.image_width > 0 ? spec.image_width - 1 : 1 << 30;  // room for a row's closing separator
    int x = 0, row = 0;
    for (char c : spec.characters) {
        if (FT_Load_Char(face, static_cast<unsigned char>(c), FT_LOAD_DEFAULT) != 0) return {};
        int width = static_cast<int>((face->glyph->advance.x + 63) / 64) + spec.cell_padding;
        if (x + width > limit) {
            x = 0;
            row += 1;
        }
        cells.push_back({c, x, row, width});
        x += width;
    }
    if (row >= spec.rows) return {};

    font_image image;
    image.width = spec.image_width > 0 ? spec.image_width : x + 1;  // room for the closing marker
    image.height = spec.row_height * spec.rows;
    image.rgba.assign(static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4, 0);
    const unsigned char clear[4] = {spec.ink[0], spec.ink[1], spec.ink[2], 0};
    for (int y = 0; y < image.height; ++y)
        for (int i = 0; i < image.width; ++i) set_texel(image, i, y, clear);

    // Baseline: below the face's ascender, or so that the digits sit in the
    // middle of the row.
    int baseline = 1 + static_cast<int>((face->size->metrics.ascender + 63) / 64);
    if (spec.centre_digits && FT_Load_Char(face, '0', FT_LOAD_RENDER) == 0) {
        int ink_height = static_cast<int>(face->glyph->bitmap.rows);
        baseline = (spec.row_height - ink_height) / 2 + face->glyph->bitmap_top;
    }

    for (const placed& cell : cells) {
        if (FT_Load_Char(face, static_cast<unsigned char>(cell.character), FT_LOAD_RENDER) != 0) return {};
        const FT_Bitmap& bitmap = face->glyph->bitmap;
        const int top = cell.row * spec.row_height;
        const int left = cell.x + 1 + (face->glyph->bitmap_left > 0 ? face->glyph->bitmap_left : 0);
        for (unsigned by = 0; by < bitmap.rows; ++by) {
            int y = top + baseline - face->glyph->bitmap_top + static_cast<int>(by);
            if (y <= top || y >= top + spec.row_height) continue;  // keep the row's top line for markers
            for (unsigned bx = 0; bx < bitmap.width; ++bx) {
                int px = left + static_cast<int>(bx);
                if (px >= cell.x + cell.width) break;
                unsigned char coverage = bitmap.buffer[by * static_cast<unsigned>(bitmap.pitch) + bx];
                const unsigned char ink[4] = {spec.ink[0], spec.ink[1], spec.ink[2], coverage};
                set_texel(image, px, y, ink);
            }
        }
    }

    // Markers: each cell start in its row's top line (the first cell's is
    // also the row start in column 0), and a closing one after each row's
    // last cell: what follows a row's last marker is no cell.
    for (size_t i = 0; i < cells.size(); ++i) {
        const placed& cell = cells[i];
        set_texel(image, cell.x, cell.row * spec.row_height, font_separator);
        bool last_in_row = i + 1 == cells.size() || cells[i + 1].row != cell.row;
        if (last_in_row) set_texel(image, cell.x + cell.width, cell.row * spec.row_height, font_separator);
    }
    for (int r = 0; r < spec.rows; ++r) set_texel(image, 0, r * spec.row_height, font_separator);
    return image;
}

constexpr std::string_view printable_characters =
    "!\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~";

}  // namespace

font_image make_main_font_image() {
    return render({printable_characters, 50, 1.0, 64, 1024, 4, {255, 255, 255}, 2, false});
}

font_image make_numbers_font_image(bool condensed) {
    return render({"0123456789", 84, condensed ? 0.6 : 1.0, 96, 0, 1, {0, 0, 0}, 2, true});
}
