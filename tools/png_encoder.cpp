// PNG encoding into a string through libpng.
#include "tools/png_encoder.h"

#include <png.h>

#include <csetjmp>
#include <vector>

namespace {

// Turns raw pixel rows into a complete PNG held in a string. The two public functions check sizes,
// and the grey one also repacks its samples as bytes, before both hand over to encode_with_libpng.
// That function owns the libpng structs and the strings, while encode_into makes the calls that
// may jump. libpng passes finished bytes to append_bytes, which finds the output string through
// the io pointer.
void append_bytes(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::string*>(png_get_io_ptr(png));
    out->append(reinterpret_cast<const char*>(data), length);
}

void no_flush(png_structp) {}

// Kept free of objects with destructors: libpng reports errors by longjmp.
// channels 1 means 16-bit grey, stored big-endian in pixels.
bool encode_into(std::string& out, png_structp png, png_infop info, int width, int height, int channels,
                 const unsigned char* pixels, png_text* text) {
    // Must come before the other libpng calls here: an error in any of them resumes at this line
    // with a nonzero value.
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_write_fn(png, &out, append_bytes, no_flush);
    const int colour = channels == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : channels == 3 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY;
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), channels == 1 ? 16 : 8,
                 colour, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 9);
    if (text) png_set_text(png, info, text, 1);
    png_write_info(png, info);
    // Rows are tightly packed: 10 RGB pixels take 30 bytes, 10 grey ones 20.
    for (int y = 0; y < height; ++y)
        png_write_row(png, pixels + static_cast<size_t>(y) * static_cast<size_t>(width) * static_cast<size_t>(channels == 1 ? 2 : channels));
    png_write_end(png, info);
    return true;
}

std::string encode_with_libpng(int width, int height, int channels, const unsigned char* pixels, std::string_view text) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return {};
    png_infop info = png_create_info_struct(png);
    std::string out;
    std::string key = "Comment";
    // png_text takes non-const pointers, so key and text are copied into strings that outlive the
    // encoding.
    std::string value(text);
    png_text chunk{};
    chunk.compression = PNG_TEXT_COMPRESSION_NONE;
    chunk.key = key.data();
    chunk.text = value.data();
    chunk.text_length = value.size();
    bool ok = info && encode_into(out, png, info, width, height, channels, pixels, text.empty() ? nullptr : &chunk);
    png_destroy_write_struct(&png, info ? &info : nullptr);
    // A failed run may already have appended bytes, so the partial output is dropped.
    return ok ? out : std::string();
}

}  // namespace

std::string encode_png(int width, int height, int channels, std::span<const unsigned char> pixels,
                       std::string_view text) {
    // One channel is refused because encode_into would read it as two bytes per pixel.
    if (width <= 0 || height <= 0 || (channels != 3 && channels != 4) ||
        pixels.size() < static_cast<size_t>(width) * static_cast<size_t>(height) * static_cast<size_t>(channels))
        return {};
    return encode_with_libpng(width, height, channels, pixels.data(), text);
}

std::string encode_png_gray16(int width, int height, std::span<const unsigned short> samples) {
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    if (width <= 0 || height <= 0 || samples.size() < count) return {};
    std::vector<unsigned char> bytes(count * 2);
    for (size_t i = 0; i < count; ++i) {
        // High byte first, whatever the host's byte order: 0x1234 becomes 0x12, 0x34.
        bytes[2 * i] = static_cast<unsigned char>(samples[i] >> 8);
        bytes[2 * i + 1] = static_cast<unsigned char>(samples[i] & 0xff);
    }
    return encode_with_libpng(width, height, 1, bytes.data(), {});
}
