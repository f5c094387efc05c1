// Fonts without a display: the glyph finder on fixture font images, text
// measuring with escapes, and numbers painted into an RGBA buffer.
#include "core/fonts.h"
#include "core/image.h"
#include "core/memory.h"
#include "support/images.h"
#include "support/support.h"
#include "support/texture_fixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

const scratch_search_folders folders = use_scratch_search_folders("fonts");

constexpr unsigned char ink[4] = {0, 0, 0, 255};
constexpr unsigned char red_ink[4] = {255, 0, 0, 255};
constexpr unsigned char half_ink[4] = {0, 0, 0, 128};
constexpr unsigned char clear_white[4] = {255, 255, 255, 0};

void write_font(const std::string& name, const std::vector<std::vector<font_cell>>& rows, int row_height, int width) {
    write_png_file(folders.data + name, font_image(rows, row_height, width), width, int(rows.size()) * row_height, 4);
    add_fuzz_seed("font", read_whole_file(folders.data + name));
}

void reload(bitmap_font& font, const std::string& name, const char* set) {
    free_memory(font.pixels);
    load_font(font, ("@" + name).c_str(), set);
}

std::string printable_set() {
    std::string set;
    for (char c = '!'; c <= '~'; ++c) set += c;
    return set;
}

// One row of cells 8, 4, 6 and 2 wide, 8 high: character c takes cell
// (c - 33) mod 4, so "a" advances 1, "b" 0.5, "c" 0.75, "d" 0.25 and "-"
// (and so the space) 1.
void load_main_fixture() {
    write_font("main.png", {{{8, {255, 255, 255, 255}}, {4, {255, 255, 255, 255}}, {6, {255, 255, 255, 255}}, {2, {255, 255, 255, 255}}}}, 8, 32);
    reload(main_font, "main.png", printable_set().c_str());
}

TEST(glyph_finder, CellsAreTakenInReadingOrderAndWrap) {
    const std::vector<std::vector<font_cell>> rows = {
        {{4, {10, 20, 30, 255}}, {8, {40, 50, 60, 255}}, {2, {70, 80, 90, 255}}},
        {{6, {1, 2, 3, 255}}, {10, {4, 5, 6, 255}}},
    };
    write_font("glyphs.png", rows, 8, 64);
    bitmap_font font{};
    load_font(font, "@glyphs.png", "ab-cdXY");
    ASSERT_NE(font.pixels, nullptr);
    EXPECT_EQ(font.width, 64);
    EXPECT_EQ(font.height, 16);
    EXPECT_EQ(font.texture, 0u);

    struct {
        char c;
        float box[4];
        float advance;
    } cases[] = {
        {'a', {0, 0, 4 / 64.f, 0.5f}, 0.5f},
        {'b', {4 / 64.f, 0, 12 / 64.f, 0.5f}, 1.0f},
        {'-', {12 / 64.f, 0, 14 / 64.f, 0.5f}, 0.25f},
        {'c', {0, 0.5f, 6 / 64.f, 1}, 0.75f},
        {'d', {6 / 64.f, 0.5f, 16 / 64.f, 1}, 1.25f},
        {'X', {0, 0, 4 / 64.f, 0.5f}, 0.5f},  // past the last row: the first row again
        {'Y', {4 / 64.f, 0, 12 / 64.f, 0.5f}, 1.0f},
        {' ', {0, 0, 0, 0}, 0.25f},           // the space advances as "-"
        {'Z', {0, 0, 0, 0}, 2.0f / 3.0f},     // no cell
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.c);
        const unsigned char c = static_cast<unsigned char>(k.c);
        for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(font.glyph_boxes[c][i], k.box[i]) << i;
        EXPECT_FLOAT_EQ(font.advances[c], k.advance);
    }

    // Every marker became transparent white, the rest is as drawn, and the
    // chain was rebuilt from the changed level 0.
    texel_bytes level0 = font_image(rows, 8, 64);
    for (auto [x, y] : {std::pair{0, 0}, {4, 0}, {12, 0}, {14, 0}, {0, 8}, {6, 8}, {16, 8}})
        std::memcpy(&level0[(y * 64 + x) * 4], clear_white, 4);
    const byte_vector chain = with_chain(level0, 64, 16, 4);
    EXPECT_EQ(byte_vector(font.pixels, font.pixels + chain.size()), chain);
    free_memory(font.pixels);
}

TEST(glyph_finder, ARowWithoutMarkersIsOneCell) {
    // Only texel (0, 0) is a marker: every character restarts the row and
    // takes all of it.
    texel_bytes pixels = solid_texels(4, 4, 4, ink);
    std::memcpy(pixels.data(), font_marker, 4);
    write_png_file(folders.data + "one-cell.png", pixels, 4, 4, 4);
    bitmap_font font{};
    load_font(font, "@one-cell.png", "ab");
    for (unsigned char c : {'a', 'b'}) {
        EXPECT_FLOAT_EQ(font.glyph_boxes[c][0], 0.0f);
        EXPECT_FLOAT_EQ(font.glyph_boxes[c][2], 1.0f);
        EXPECT_FLOAT_EQ(font.glyph_boxes[c][3], 1.0f);
        EXPECT_FLOAT_EQ(font.advances[c], 1.0f);
    }
    free_memory(font.pixels);
}

TEST(glyph_finder, AMissingFontStaysClear) {
    load_main_fixture();
    write_whole_file(folders.data + "empty-font.png", "Z7\n0 8\n");
    reload(main_font, "empty-font.png", "abc");
    EXPECT_EQ(last_message(), "Can't open font '@empty-font.png'");
    EXPECT_EQ(main_font.pixels, nullptr);
    reload(main_font, "no-such-font.png", "abc");
    EXPECT_EQ(last_message(), "Can't open font '@no-such-font.png'");
    EXPECT_EQ(main_font.pixels, nullptr);
    EXPECT_EQ(main_font.width, 0);
    EXPECT_FLOAT_EQ(main_font.advances['a'], 2.0f / 3.0f);
    EXPECT_FLOAT_EQ(main_font.glyph_boxes['a'][2], 0.0f);
    EXPECT_FLOAT_EQ(measure_text("ab"), 4.0f / 3.0f);
}

TEST(measuring, TheLastLineInLineHeights) {
    load_main_fixture();
    struct {
        std::string text;
        float width;
    } cases[] = {
        {"", 0},
        {"ab", 1.5f},
        {"ab\nc", 0.75f},
        {"ab\rcd", 1.0f},
        {"a b", 2.5f},
        {"a\x01", 1.0f + 2.0f / 3.0f},  // no cell: two thirds
        {"\x1b[1;31mab", 1.5f},
        {"\x1b[1m\x1b[31mb", 0.5f},      // back to back, neither counted
        {"a\x1b" "Xb", 1.5f},            // ESC and a final byte without "["
        {"a\x1b[12;4", 1.0f},            // the text ends inside the sequence
        {"\x1b", 0},
        {"\t", 8.0f},                    // tab stops every eight spaces
        {"\tb", 8.5f},
        {"aaaaaaaa\t", 16.0f},           // strictly after the pen
        {"dd\t\x1b[0mc", 8.75f},
    };
    for (const auto& k : cases) EXPECT_FLOAT_EQ(measure_text(k.text.c_str()), k.width) << k.text;
}

// ---- Numbers painted into a buffer ---------------------------------------------

// Normal digits 6 x 4, black ("5" half transparent); condensed digits 3 x 4, red.
void load_number_fixtures(bool condensed) {
    std::vector<font_cell> digits;
    for (int i = 0; i < 10; ++i) digits.push_back({6, {}});
    for (int i = 0; i < 10; ++i) std::memcpy(digits[i].rgba, i == 5 ? half_ink : ink, 4);
    write_font("numbers.png", {digits}, 4, 64);
    reload(numbers_font, "numbers.png", "0123456789");
    for (auto& cell : digits) {
        cell.width = 3;
        std::memcpy(cell.rgba, red_ink, 4);
    }
    write_font("numbers-condensed.png", {digits}, 4, 32);
    if (condensed) reload(condensed_numbers_font, "numbers-condensed.png", "0123456789");
    else {
        free_memory(condensed_numbers_font.pixels);
        condensed_numbers_font.pixels = nullptr;
    }
}

struct plate {
    int width, height;
    texel_bytes rgba;
    explicit plate(int w, int h) : width(w), height(h), rgba(solid_texels(w, h, 4, clear_white)) {}
    const unsigned char* at(int x, int y) const { return &rgba[(std::size_t(y) * width + x) * 4]; }
    bool is(int x, int y, const unsigned char (&want)[4]) const { return std::memcmp(at(x, y), want, 4) == 0; }
};

plate painted(int w, int h, const char* text) {
    plate p(w, h);
    render_text_to_image(p.rgba.data(), w, h, 1, 1, 1, 1, text);
    return p;
}

TEST(number_painting, DigitsAreCentredAndBlended) {
    load_number_fixtures(true);
    // "99": 12 x 4 texels, centred at (2, 2) in 16 x 8; escapes are skipped.
    const plate p = painted(16, 8, "\x1b[31m9\x1b[0m9");
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) {
            const bool marker = y == 2 && (x == 2 || x == 8);
            const bool glyph = x >= 2 && x < 14 && y >= 2 && y < 6 && !marker;
            EXPECT_TRUE(p.is(x, y, glyph ? ink : clear_white)) << x << "," << y;
        }

    // Half coverage: the colour halfway, the alpha its square.
    const plate half = painted(16, 8, "5");
    const unsigned char* texel = half.at(7, 3);
    EXPECT_NEAR(texel[0], 127, 1);
    EXPECT_NEAR(texel[3], 64, 1);
}

TEST(number_painting, WideNumbersUseTheCondensedDigits) {
    load_number_fixtures(true);
    // 9/8 of 16 is 18: three normal digits fit exactly, four do not.
    const plate fits = painted(16, 8, "999");
    EXPECT_TRUE(fits.is(0, 3, ink));   // starts at -1, clipped
    EXPECT_TRUE(fits.is(15, 3, ink));
    const plate wide = painted(16, 8, "1111");
    EXPECT_TRUE(wide.is(3, 3, red_ink));
    for (int y = 0; y < 8; ++y) EXPECT_TRUE(wide.is(1, y, clear_white)) << y;

    load_number_fixtures(false);
    const plate fallback = painted(16, 8, "1111");
    EXPECT_TRUE(fallback.is(0, 3, ink));
    EXPECT_TRUE(fallback.is(15, 3, ink));
}

TEST(number_painting, WithoutDigitsNothingIsPainted) {
    free_memory(numbers_font.pixels);
    numbers_font.pixels = nullptr;
    const plate p = painted(16, 8, "42");
    EXPECT_EQ(p.rgba, solid_texels(16, 8, 4, clear_white));
}

}  // namespace
