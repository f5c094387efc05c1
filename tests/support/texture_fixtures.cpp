// Helpers for the texture and font tests.
#include "support/texture_fixtures.h"

#include "core/file_stream.h"
#include "core/image.h"

#include <GL/gl.h>
#include <gtest/gtest.h>
#include <png.h>

#include <cstring>

// Writes pixel arrays to image files, builds plain and font images in memory, and reads textures
// back from OpenGL. Pixels are tightly packed rows from the top, c bytes a texel. The file writers
// use fatal gtest assertions, which leave only the helper, so a caller carries on after a failure.
// The texture readers need a current GL context and leave no 2D texture bound.
void write_png_file(const std::string& path, const texel_bytes& pixels, int w, int h, int c) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(w);
    image.height = png_uint_32(h);
    image.format = c == 4 ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    ASSERT_NE(png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr), 0) << path;
}

void write_predictive_file(const std::string& path, const texel_bytes& pixels, int w, int h, int c) {
    file_handle stream(open_file(path.c_str(), "wb"));
    ASSERT_TRUE(stream) << path;
    ASSERT_EQ(write_predictive_image(stream.get(), pixels.data(), w, h, c), 1) << path;
}

texel_bytes solid_texels(int w, int h, int c, const unsigned char (&rgba)[4]) {
    texel_bytes pixels(std::size_t(w) * h * c);
    // The index cycles through the channels; with c = 3 the fourth byte is the next texel's red,
    // and alpha is never used.
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = rgba[i % c];
    return pixels;
}

// Cells of widths 5 and 7 put markers at x = 0, 5 and 12, so the image has to be at least 13 wide.
// Nothing checks this, and texels to the right of the cells stay zero.
texel_bytes font_image(const std::vector<std::vector<font_cell>>& rows, int row_height, int width) {
    const int height = int(rows.size()) * row_height;
    texel_bytes pixels(std::size_t(width) * height * 4, 0);
    auto put = [&](int x, int y, const unsigned char* rgba) { std::memcpy(&pixels[(std::size_t(y) * width + x) * 4], rgba, 4); };
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const int top = int(r) * row_height;
        int x = 0;
        for (const font_cell& cell : rows[r]) {
            for (int y = top; y < top + row_height; ++y)
                for (int i = 0; i < cell.width; ++i) put(x + i, y, cell.rgba);
            // Comes after the fill, which would otherwise paint over the marker in the cell's top
            // left texel.
            put(x, top, font_marker);
            x += cell.width;
        }
        put(x, top, font_marker);
    }
    return pixels;
}

texture_level read_texture_level(unsigned int id, int level) {
    texture_level out;
    glBindTexture(GL_TEXTURE_2D, id);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &out.width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &out.height);
    out.rgba.resize(std::size_t(out.width) * out.height * 4);
    GLint alignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    // With alignment 1 the rows are packed without gaps, matching the buffer's size; an alignment
    // of 8 would pad rows of odd width. The caller's setting is put back afterwards.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    if (!out.rgba.empty()) glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, out.rgba.data());
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);
    glBindTexture(GL_TEXTURE_2D, 0);
    return out;
}

int texture_level_count(unsigned int id) {
    glBindTexture(GL_TEXTURE_2D, id);
    int levels = 0;
    // A 4 x 4 texture with a full chain has widths 4, 2 and 1, then 0 at level 3, so the count is
    // 3. The limit of 32 ends the loop if no zero width turns up.
    for (GLint width = 1; levels < 32; ++levels) {
        glGetTexLevelParameteriv(GL_TEXTURE_2D, levels, GL_TEXTURE_WIDTH, &width);
        if (width == 0) break;
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    return levels;
}
