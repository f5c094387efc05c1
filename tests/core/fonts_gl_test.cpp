// Text on the test driver: the fonts loaded and freed, colour escapes and
// shadows as drawn pixels, line and batch handling, the wrappers'
// placement, and number-plate textures.
#include "core/fonts.h"
#include "core/textures.h"
#include "kevo/kevo.h"
#include "support/gl_window.h"
#include "support/support.h"
#include "support/texture_fixtures.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace {

const scratch_search_folders folders = use_scratch_search_folders("fonts-gl");

constexpr unsigned char opaque_white[4] = {255, 255, 255, 255};
constexpr unsigned char plate_ink[4] = {255, 255, 0, 255};  // the foreground below
constexpr unsigned char clear_white[4] = {255, 255, 255, 0};

void write_font(const std::string& name, const std::vector<std::vector<font_cell>>& rows, int row_height, int width) {
    write_png_file(folders.data + name, font_image(rows, row_height, width), width, int(rows.size()) * row_height, 4);
}

// The main font: white cells 8, 4, 6 and 2 wide in a row 8 high, so "A"
// advances 1 and "B" 0.5. Digits 6 x 4 in black; condensed ones 3 x 4.
void write_fonts() {
    std::vector<font_cell> cells = {{8, {}}, {4, {}}, {6, {}}, {2, {}}};
    for (auto& cell : cells) std::memcpy(cell.rgba, opaque_white, 4);
    write_font("font.png", {cells}, 8, 32);
    std::vector<font_cell> digits(10, font_cell{6, {0, 0, 0, 255}});
    write_font("numbers.png", {digits}, 4, 64);
    for (auto& cell : digits) cell.width = 3;
    write_font("numbers-condensed.png", {digits}, 4, 32);
}

using rgb = std::array<int, 3>;

// Draws in a 64 x 64 window, one text unit 16 pixels, the text origin at
// pixel (8, 8) unless a test moves it.
struct text_fixture : ::testing::Test {
    kevo_window* window = nullptr;
    void SetUp() override {
        window = open_test_gl_window(64, 64);
        ASSERT_NE(window, nullptr);
        write_fonts();
        load_fonts();
        ASSERT_NE(main_font.texture, 0u);
        glViewport(0, 0, 64, 64);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, 64, 0, 64, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glTranslatef(8, 8, 0);
        glScalef(16, 16, 1);
        clear(0, 0, 0);
    }
    void TearDown() override {
        free_fonts();
        close_test_gl_window(window);
    }
    static void clear(float r, float g, float b) {
        glClearColor(r, g, b, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    static rgb pixel(int x, int y) {
        unsigned char p[4] = {};
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        return {p[0], p[1], p[2]};
    }
};

void expect_near(const rgb& got, const rgb& want) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], 1) << "channel " << i;
}

TEST_F(text_fixture, FontsLoadAndFree) {
    EXPECT_EQ(main_font.pixels, nullptr);  // uploaded and let go
    EXPECT_TRUE(glIsTexture(main_font.texture));
    EXPECT_NE(numbers_font.pixels, nullptr);
    EXPECT_EQ(numbers_font.texture, 0u);
    EXPECT_NE(condensed_numbers_font.pixels, nullptr);
    EXPECT_FLOAT_EQ(main_font.advances[' '], main_font.advances['-']);
    EXPECT_FLOAT_EQ(numbers_font.advances[' '], 2.0f / 3.0f);
    const GLuint texture = main_font.texture;
    free_fonts();
    EXPECT_FALSE(glIsTexture(texture));
    EXPECT_EQ(main_font.texture, 0u);
    EXPECT_EQ(numbers_font.pixels, nullptr);
    draw_text_white("A");  // without a font nothing is drawn
    expect_near(pixel(16, 16), {0, 0, 0});
}

TEST_F(text_fixture, EscapesChooseTheColour) {
    struct {
        const char* text;
        int mode;
        float r, g, b;
        rgb want;
    } cases[] = {
        {"\x1b[1;31mA", 16, 0.2f, 0.4f, 0.6f, {255, 0, 0}},
        {"\x1b[31mA", 16, 0.2f, 0.4f, 0.6f, {191, 0, 0}},
        {"\x1b[0mA", 16, 0.2f, 0.4f, 0.6f, {51, 102, 153}},
        {"\x1b[33m\x1b[mA", 16, 0.2f, 0.4f, 0.6f, {51, 102, 153}},
        {"\x1b[1mA", 16, 0.2f, 0.4f, 0.8f, {115, 166, 255}},  // brightened, capped at 1
        {"\x1b[1m\x1b[31mA", 16, 0.2f, 0.4f, 0.6f, {255, 0, 0}},
        {"\x1b[1;31;22mA", 16, 0.2f, 0.4f, 0.6f, {191, 0, 0}},
        {"\x1b[36;1mA", 16, 0.2f, 0.4f, 0.6f, {0, 255, 255}},
        {"\x1b[41mA", 16, 0.2f, 0.4f, 0.6f, {51, 102, 153}},  // only shadows follow 40..47
        {"\x1b[31xA", 16, 0.2f, 0.4f, 0.6f, {51, 102, 153}},  // not an "m" sequence
        {"\x1b" "XA", 16, 0.2f, 0.4f, 0.6f, {51, 102, 153}},
        {"\x1b[31mA", 48, 0.0f, 0.0f, 0.0f, {0, 0, 0}},       // a shadow ignores 30..37
        {"\x1b[41mA", 48, 0.0f, 0.0f, 0.0f, {191, 0, 0}},
        {"\x1b[1;41mA", 48, 0.0f, 0.0f, 0.0f, {255, 0, 0}},
        {"\x1b[41;32mA", 48, 0.0f, 0.0f, 0.0f, {191, 0, 0}},
        {"\x1b[0;32mA", 48, 0.0f, 0.0f, 0.0f, {0, 191, 0}},   // a reset ends the shadow mode
        {"A", 5, 1.0f, 1.0f, 1.0f, {191, 0, 191}},            // a palette mode from the caller
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(k.text)) + " mode " + std::to_string(k.mode));
        clear(0, 0, 0);
        draw_text_ex(k.r, k.g, k.b, 1, k.text, k.mode);
        expect_near(pixel(16, 16), k.want);
    }
}

TEST_F(text_fixture, BlankTextTouchesNothing) {
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, 0);
    draw_text_white(" \t\n\v\f\r ");
    draw_text_white("");
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    GLint bound = -1;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(bound, 0);

    // Text that only changes the colour still sets the state up.
    draw_text_white("\x1b[31m");
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(bound, GLint(main_font.texture));
    expect_near(pixel(16, 16), {0, 0, 0});
}

TEST_F(text_fixture, LinesGoDownAndTheBatchCarriesOn) {
    glLoadIdentity();
    glTranslatef(8, 40, 0);
    glScalef(16, 16, 1);
    draw_text_white("AB\nB");
    expect_near(pixel(16, 48), {255, 255, 255});  // A
    expect_near(pixel(28, 48), {255, 255, 255});  // B after A
    expect_near(pixel(12, 32), {255, 255, 255});  // B one line lower
    expect_near(pixel(20, 32), {0, 0, 0});        // B is half a unit wide

    // 300 glyphs at the same place: the last, drawn in a later batch, wins.
    std::string many;
    for (int i = 0; i < 300; ++i) many += "A\r";
    many += "\x1b[32mA";
    clear(0, 0, 0);
    draw_text_white(many.c_str());
    expect_near(pixel(16, 48), {0, 191, 0});
}

TEST_F(text_fixture, ShadowsSitBelowRightAtHalfAlpha) {
    // The text covers pixels 8..23; its shadow 9..24 across and 7..22 up.
    struct {
        const char* text;
        rgb text_colour, shadow_colour;
    } cases[] = {
        {"A", {255, 255, 255}, {128, 128, 128}},
        {"\x1b[31mA", {191, 0, 0}, {128, 128, 128}},
        {"\x1b[41mA", {255, 255, 255}, {223, 128, 128}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(k.text)));
        clear(1, 1, 1);
        draw_text_shadow(1, 1, 1, 1, k.text);
        expect_near(pixel(16, 16), k.text_colour);
        expect_near(pixel(24, 15), k.shadow_colour);
        expect_near(pixel(16, 7), k.shadow_colour);
        expect_near(pixel(8, 7), {255, 255, 255});
    }
    clear(1, 1, 1);
    draw_text_grey_shadow("A");
    expect_near(pixel(16, 16), {191, 191, 191});
    expect_near(pixel(24, 15), {128, 128, 128});
}

TEST_F(text_fixture, WrappersPlaceTheTextAndRestoreTheMatrix) {
    float before[16], after[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, before);
    // "AB" is 1.5 wide: centred in 0..5 it starts at 1.75 (pixel 36),
    // right-aligned at 3.25 it starts at 1.75 too.
    for (int which = 0; which < 3; ++which) {
        SCOPED_TRACE(which);
        clear(0, 0, 0);
        if (which == 0) draw_text_centered(1, 1, 1, 1, 0, 5, "AB");
        if (which == 1) draw_text_centered_shadow(1, 1, 1, 1, 0, 5, "AB");
        if (which == 2) draw_text_right_shadow(1, 1, 1, 1, 3.25f, "AB");
        expect_near(pixel(35, 16), {0, 0, 0});
        expect_near(pixel(37, 16), {255, 255, 255});
        expect_near(pixel(59, 16), {255, 255, 255});
        expect_near(pixel(61, 16), {0, 0, 0});
        glGetFloatv(GL_MODELVIEW_MATRIX, after);
        EXPECT_EQ(std::memcmp(before, after, sizeof before), 0);
    }
    clear(0, 0, 0);
    draw_text_color(0, 1, 0, 1, "A");
    expect_near(pixel(16, 16), {0, 255, 0});
}

TEST_F(text_fixture, NumberPlatesFadeAtTheirEdges) {
    const unsigned char background[3] = {0, 0, 255}, foreground[3] = {255, 255, 0};
    const GLuint id = make_number_texture("99", 16, 16, background, foreground);
    ASSERT_NE(id, 0u);
    // "99" is 12 x 4 texels, placed at (2, 6); its two marker texels stay
    // untouched white and so become the background colour.
    const texture_level level0 = read_texture_level(id, 0);
    ASSERT_EQ(level0.width, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const bool edge = x == 0 || y == 0 || x == 15 || y == 15;
            const bool glyph = x >= 2 && x < 14 && y >= 6 && y < 10 && !(y == 6 && (x == 2 || x == 8));
            unsigned char want[4] = {0, 0, 255, 0};
            if (edge) std::memcpy(want, clear_white, 4);
            else if (glyph) std::memcpy(want, plate_ink, 4);
            EXPECT_EQ(std::memcmp(&level0.rgba[(y * 16 + x) * 4], want, 4), 0) << x << "," << y;
        }
    for (int level = 1; level < 4; ++level) {
        const texture_level l = read_texture_level(id, level);
        for (int i = 0; i < l.width; ++i) {
            EXPECT_EQ(std::memcmp(&l.rgba[i * 4], clear_white, 4), 0) << level;
            EXPECT_EQ(std::memcmp(&l.rgba[(i * l.width) * 4], clear_white, 4), 0) << level;
        }
    }
    glDeleteTextures(1, &id);
}

}  // namespace
