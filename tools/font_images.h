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

// The game's TrueType face (the build's BV_FONT_FILE) opened with its own
// FreeType library; both are released with the handle.
struct FT_LibraryRec_;
struct FT_FaceRec_;
struct face_handle {
    FT_LibraryRec_* library = nullptr;
    FT_FaceRec_* face = nullptr;
    face_handle() = default;
    face_handle(const face_handle&) = delete;
    face_handle& operator=(const face_handle&) = delete;
    ~face_handle();
};
// False, with the reason on standard error, when the face cannot be read.
bool open_game_face(face_handle& handle);

inline constexpr unsigned char font_separator[4] = {255, 0, 255, 255};
