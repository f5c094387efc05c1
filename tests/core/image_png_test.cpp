// PNG textures, height maps and screenshots: every colour type expanded to
// known pixels, the info text and its mipmap tags, 16-bit samples both
// ways, and damaged files. Fixtures are encoded here with libpng itself.
#include "core/image.h"
#include "core/memory.h"
#include "core/messages.h"
#include "support/images.h"
#include "support/support.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// Empty search folders: the file index that the first open builds finds
// nothing and says nothing.
const scratch_search_folders folders = use_scratch_search_folders("image-png-folders");

// ---- Fixtures encoded with libpng --------------------------------------------

struct png_fixture {
    // The defaults describe a single 8-bit RGB pixel, so a test sets just what differs. `rows`
    // starts empty and has to be filled to match the size, depth and colour type before encoding.
    int w = 1, h = 1, bit_depth = 8, color_type = PNG_COLOR_TYPE_RGB;
    std::string rows;  // packed as the file holds them, 16-bit samples big-endian
    int interlace = PNG_INTERLACE_NONE;
    std::vector<png_color> palette;
    std::string palette_alpha;  // tRNS of a palette image
    // A flag is needed because an all-zero `trans_color` is itself a valid key: black.
    bool has_trans_color = false;
    png_color_16 trans_color{};
    // The first list is written ahead of the image data, the second behind it, so a reader has to
    // collect text from both places.
    std::vector<std::pair<std::string, std::string>> text_before, text_after;
};

// Samples stored per pixel in the file. Grey and palette images both fall to the default of 1,
// since a palette pixel is a single index whatever colour it stands for.
int fixture_channels(int color_type) {
    switch (color_type) {
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
    default: return 1;
    }
}

// Write callback for libpng: the io pointer is the output string that `encode_steps` registers,
// and each call adds its bytes at the end.
void append_to_string(png_structp png, png_bytep data, size_t n) {
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), n);
}

// Given as a real function because a null flush callback makes libpng fall back to its stdio one,
// which would treat the output string as a FILE.
void no_flush(png_structp) {}

// The chunks point into the strings of `texts` and copy nothing, so the fixture has to outlive the
// encoding. The const casts are there because png_text has plain char pointers.
std::vector<png_text> text_chunks(const std::vector<std::pair<std::string, std::string>>& texts) {
    std::vector<png_text> chunks;
    for (const auto& [keyword, text] : texts) {
        png_text chunk{};
        chunk.compression = PNG_TEXT_COMPRESSION_NONE;
        chunk.key = const_cast<char*>(keyword.c_str());
        chunk.text = const_cast<char*>(text.c_str());
        chunk.text_length = text.size();
        chunks.push_back(chunk);
    }
    return chunks;
}

// Holds everything that the encoding steps change. It lives in the caller's frame, so a longjmp
// out of libpng skips no destructor and leaves no local of `encode_steps` with an indeterminate
// value.
struct encoding {
    png_structp png;
    png_infop info, end_info;
    std::vector<png_bytep> rows;
    std::vector<png_text> before, after;
    std::string out;
};

// Runs the libpng calls that may fail. An error inside any of them jumps back to the setjmp and
// comes out as false; freeing is left to the caller on both paths.
bool encode_steps(encoding& e, const png_fixture& f) {
    if (setjmp(png_jmpbuf(e.png))) return false;
    png_set_write_fn(e.png, &e.out, append_to_string, no_flush);
    png_set_IHDR(e.png, e.info, f.w, f.h, f.bit_depth, f.color_type, f.interlace, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // A tRNS chunk takes one of two forms: a list of alphas for the first palette entries, or one
    // colour that counts as transparent. Images with neither get no chunk.
    if (!f.palette.empty()) png_set_PLTE(e.png, e.info, f.palette.data(), int(f.palette.size()));
    if (!f.palette_alpha.empty() || f.has_trans_color)
        png_set_tRNS(e.png, e.info, reinterpret_cast<png_const_bytep>(f.palette_alpha.data()),
                     int(f.palette_alpha.size()), f.has_trans_color ? &f.trans_color : nullptr);
    if (!e.before.empty()) png_set_text(e.png, e.info, e.before.data(), int(e.before.size()));
    // Texts attached to `info` are written here, before the pixels. Those set on `end_info` below
    // go out with png_write_end, which puts them between the image data and the end chunk.
    png_write_info(e.png, e.info);
    png_write_image(e.png, e.rows.data());
    if (!e.after.empty()) png_set_text(e.png, e.end_info, e.after.data(), int(e.after.size()));
    png_write_end(e.png, e.end_info);
    return true;
}

// Creates the libpng structs, lets `encode_steps` fill the output and frees the structs before it
// reports a failure, so a failed encoding leaks nothing.
std::string encode_png(const png_fixture& f) {
    encoding e;
    e.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    e.info = png_create_info_struct(e.png);
    e.end_info = png_create_info_struct(e.png);
    // Rows are padded to whole bytes. Three grey pixels of 4 bits are 12 bits, and (12 + 7) / 8
    // gives 2 bytes. The check below ties the packed string to this size, as the row pointers are
    // taken from it at this stride.
    size_t row_bytes = (size_t(f.w) * fixture_channels(f.color_type) * f.bit_depth + 7) / 8;
    EXPECT_EQ(f.rows.size(), row_bytes * f.h);
    for (int i = 0; i < f.h; ++i) e.rows.push_back(reinterpret_cast<png_bytep>(const_cast<char*>(f.rows.data())) + i * row_bytes);
    e.before = text_chunks(f.text_before);
    e.after = text_chunks(f.text_after);
    bool ok = encode_steps(e, f);
    // The end info goes first: freeing it needs the write struct, which the next call destroys.
    png_destroy_info_struct(e.png, &e.end_info);
    png_destroy_write_struct(&e.png, &e.info);
    EXPECT_TRUE(ok);
    return e.out;
}

// What a file holds, untransformed: to check the writers.
struct raw_png {
    png_uint_32 w = 0, h = 0;
    int bit_depth = 0, color_type = 0;
    std::string rows;
};

// The reading counterpart of `encoding`, kept outside the function with the setjmp for the same
// reason. `at` is the next unread byte, and `rows` points into `out.rows`.
struct decoding {
    png_structp png;
    png_infop info;
    const std::string* bytes;
    size_t at = 0;
    raw_png out;
    std::vector<png_bytep> rows;
};

// Read callback for libpng, which expects exactly `n` bytes or an error. png_error does not return
// but jumps back into `decode_steps`, so the copy never runs past the end of the string.
void read_from_string(png_structp png, png_bytep data, size_t n) {
    auto* d = static_cast<decoding*>(png_get_io_ptr(png));
    if (d->at + n > d->bytes->size()) png_error(png, "short");
    std::memcpy(data, d->bytes->data() + d->at, n);
    d->at += n;
}

// Asks for no transformations, so the rows arrive as stored: 16-bit samples stay big-endian and
// small samples stay packed.
bool decode_steps(decoding& d) {
    if (setjmp(png_jmpbuf(d.png))) return false;
    png_set_read_fn(d.png, &d, read_from_string);
    png_read_info(d.png, d.info);
    png_get_IHDR(d.png, d.info, &d.out.w, &d.out.h, &d.out.bit_depth, &d.out.color_type, nullptr, nullptr, nullptr);
    size_t row_bytes = png_get_rowbytes(d.png, d.info);
    // Sized in full before the row pointers are taken, because a later resize could move the
    // buffer and leave them dangling.
    d.out.rows.assign(row_bytes * d.out.h, '\0');
    for (png_uint_32 i = 0; i < d.out.h; ++i)
        d.rows.push_back(reinterpret_cast<png_bytep>(d.out.rows.data()) + i * row_bytes);
    png_read_image(d.png, d.rows.data());
    return true;
}

// Decodes without the game's reader, so the writers are judged by libpng's view of the file.
// `bytes` is only borrowed for the duration of the call.
raw_png decode_raw(const std::string& bytes) {
    decoding d{};
    d.bytes = &bytes;
    d.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    d.info = png_create_info_struct(d.png);
    EXPECT_TRUE(decode_steps(d));
    png_destroy_read_struct(&d.png, &d.info, nullptr);
    return d.out;
}

// High byte first, as PNG stores its numbers: 0x0102 becomes 01 02.
std::string be16(unsigned v) {
    return {char(v >> 8), char(v & 0xff)};
}

// 0x7ffffff0 becomes 7f ff ff f0, from the halves 0x7fff and 0xfff0.
std::string be32(std::uint32_t v) {
    return be16(v >> 16) + be16(v & 0xffff);
}

// One chunk with its length and CRC, for headers libpng would not write.
std::string chunk(const std::string& type, const std::string& data) {
    // The CRC covers type and data but not the length, and the length counts the data alone. An
    // empty IEND therefore has length 0 and a CRC over its four letters: 12 bytes in total.
    std::string body = type + data;
    auto crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()));
    return be32(std::uint32_t(data.size())) + body + be32(std::uint32_t(crc));
}

const std::string signature = bin("\x89PNG\r\n\x1a\n");

// An 8-bit RGB header followed directly by the end chunk. Both CRCs are right, so a reader gets as
// far as judging the dimensions, and huge sizes cost no pixel data.
std::string header_only_png(std::uint32_t w, std::uint32_t h) {
    return signature + chunk("IHDR", be32(w) + be32(h) + bin("\x08\x02\0\0\0")) + chunk("IEND", "");
}

// ---- Reading through the game -----------------------------------------------

struct texture {
    // -7 is no possible result, so a test can tell whether a failed read left the output arguments
    // alone.
    int ok = 0, w = -7, h = -7, channels = -7;
    byte_vector chain;
    std::string info;
    // Kept apart from `info` because a null text and an empty one would both look like an empty
    // string there.
    bool info_null = true;
};

// Copies what the reader hands back into containers and frees the originals, so tests compare
// values and own nothing. After a failure the pointers are neither read nor freed, and the chain
// stays empty.
texture read_texture(const std::string& path) {
    texture t;
    unsigned char* pixels = nullptr;
    char* info = nullptr;
    t.ok = read_png_texture(path.c_str(), pixels, t.w, t.h, t.channels, info);
    if (t.ok) {
        // The size comes from the dimensions and channels just reported and covers every mipmap
        // level, so a chain that is wrong below level 0 shows up too.
        t.chain.assign(pixels, pixels + mipmap_chain_bytes(t.w, t.h, t.channels));
        t.info_null = info == nullptr;
        if (info) t.info = info;
        free_memory(pixels);
        free_memory(info);
    }
    return t;
}

struct height_map {
    int ok = 0, w = -7, h = -7;
    std::vector<std::uint16_t> samples;
};

// The 16-bit counterpart of `read_texture`: one sample per pixel and no mipmaps. Widening before
// the multiplication keeps the sample count out of int range trouble.
height_map read_gray16(const std::string& path) {
    height_map m;
    std::uint16_t* samples = nullptr;
    m.ok = read_png_gray16(path.c_str(), samples, m.w, m.h);
    if (m.ok) {
        m.samples.assign(samples, samples + size_t(m.w) * m.h);
        free_memory(samples);
    }
    return m;
}

// Stores the bytes under a folder of their own name and registers them as a fuzz seed too, so
// every fixture written through here, damaged ones included, also feeds the fuzzer.
std::string fixture_file(const std::string& name, const std::string& bytes) {
    add_fuzz_seed("png", bytes);
    std::string path = make_scratch_dir("png-" + name) + "/" + name + ".png";
    write_whole_file(path, bytes);
    return path;
}

std::string fixture_file(const std::string& name, const png_fixture& f) {
    return fixture_file(name, encode_png(f));
}

// 8-bit RGB has no padding between rows, so the pixels can serve as the packed rows unchanged.
png_fixture rgb_fixture(int w, int h, const byte_vector& pixels) {
    png_fixture f;
    f.w = w;
    f.h = h;
    f.rows.assign(pixels.begin(), pixels.end());
    return f;
}

// ---- Tests --------------------------------------------------------------------

TEST(PngTexture, EveryColourTypeArrivesAsEightBitRgbOrRgba) {
    // `level0` lists the full-size pixels only; the smaller levels are worked out from it by
    // `with_chain` when comparing.
    struct layout_case {
        const char* name;
        png_fixture file;
        int channels;
        byte_vector level0;
    };
    png_fixture rgba16;
    rgba16.w = 2;
    rgba16.bit_depth = 16;
    rgba16.color_type = PNG_COLOR_TYPE_RGB_ALPHA;
    // Each 16-bit sample comes down to its high byte: 12 34 gives 0x12, and 80 00 gives alpha
    // 0x80.
    rgba16.rows = bin("\x12\x34\x56\x78\x9a\xbc\xff\xff\x01\x00\x02\x00\x03\x00\x80\x00");

    png_fixture grey4;
    grey4.w = 3;
    grey4.bit_depth = 4;
    grey4.color_type = PNG_COLOR_TYPE_GRAY;
    // The nibbles f, 8 and 0 are the three pixels and the fourth is padding. Scaling by 17 maps 15
    // to 255 and 8 to 0x88.
    grey4.rows = bin("\xf8\x00");

    png_fixture palette;
    palette.w = palette.h = 2;
    palette.color_type = PNG_COLOR_TYPE_PALETTE;
    palette.palette = {{255, 0, 0}, {0, 0, 255}, {10, 20, 30}};
    // Shorter than the palette on purpose: entry 0 is transparent, entry 1 has alpha 128, and
    // entry 2, which has no value here, must come out as 255.
    palette.palette_alpha = bin("\x00\x80");
    palette.rows = bin("\x00\x01\x02\x01");

    png_fixture palette2 = palette;
    palette2.w = 4;
    palette2.h = 1;
    palette2.bit_depth = 2;
    // A fourth entry, because the 2-bit row below also uses index 3. With the alphas cleared as
    // well, the result is expected to drop to three channels.
    palette2.palette.push_back({1, 2, 3});
    palette2.palette_alpha.clear();
    palette2.rows = bin("\x1b");  // indices 0, 1, 2, 3

    png_fixture grey_key;
    grey_key.w = 2;
    grey_key.color_type = PNG_COLOR_TYPE_GRAY;
    // A key alone turns grey into RGBA: the pixel equal to 7 gets alpha 0 and its neighbour 8 gets
    // 255.
    grey_key.has_trans_color = true;
    grey_key.trans_color.gray = 7;
    grey_key.rows = bin("\x07\x08");

    png_fixture grey_alpha;
    grey_alpha.color_type = PNG_COLOR_TYPE_GRAY_ALPHA;
    grey_alpha.rows = bin("\x32\x3c");

    png_fixture rgb_key;
    rgb_key.w = 2;
    // The second pixel differs from the key in blue alone, 4 against 3, and must stay opaque: all
    // three samples have to match.
    rgb_key.has_trans_color = true;
    rgb_key.trans_color.red = 1;
    rgb_key.trans_color.green = 2;
    rgb_key.trans_color.blue = 3;
    rgb_key.rows = bin("\x01\x02\x03\x01\x02\x04");

    // Written in seven passes but expected in plain row order. At 5 by 3 the passes have uneven
    // sizes.
    byte_vector pattern = pattern_pixels(5, 3, 3);
    png_fixture interlaced = rgb_fixture(5, 3, pattern);
    interlaced.interlace = PNG_INTERLACE_ADAM7;

    const layout_case cases[] = {
        {"rgba16", rgba16, 4, {0x12, 0x56, 0x9a, 0xff, 1, 2, 3, 0x80}},
        {"grey4", grey4, 3, {255, 255, 255, 0x88, 0x88, 0x88, 0, 0, 0}},
        {"palette-trns", palette, 4, {255, 0, 0, 0, 0, 0, 255, 128, 10, 20, 30, 255, 0, 0, 255, 128}},
        {"palette2", palette2, 3, {255, 0, 0, 0, 0, 255, 10, 20, 30, 1, 2, 3}},
        {"grey-key", grey_key, 4, {7, 7, 7, 0, 8, 8, 8, 255}},
        {"grey-alpha", grey_alpha, 4, {50, 50, 50, 60}},
        {"rgb-key", rgb_key, 4, {1, 2, 3, 0, 1, 2, 4, 255}},
        {"interlaced", interlaced, 3, pattern},
    };
    for (const layout_case& k : cases) {
        texture t = read_texture(fixture_file(k.name, k.file));
        ASSERT_EQ(t.ok, 1) << k.name;
        EXPECT_EQ(t.w, k.file.w);
        EXPECT_EQ(t.h, k.file.h);
        EXPECT_EQ(t.channels, k.channels) << k.name;
        // Compares the whole chain at once, level 0 and everything below it.
        EXPECT_EQ(t.chain, with_chain(k.level0, t.w, t.h, k.channels)) << k.name;
        EXPECT_TRUE(t.info_null) << k.name;
    }
}

TEST(PngTexture, InfoTextGathersChunksThenTheSideFile) {
    // One opaque red pixel and three fully transparent green ones, so the 1 by 1 level shows how
    // both colour and alpha are averaged.
    byte_vector pixels = {255, 0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0};
    png_fixture f;
    f.w = f.h = 2;
    f.color_type = PNG_COLOR_TYPE_RGB_ALPHA;
    f.rows.assign(pixels.begin(), pixels.end());
    f.text_before = {{"Title", "before "}, {"Comment", "[compress] "}};
    f.text_after = {{"Comment", "after "}};
    std::string path = fixture_file("tagged", f);

    texture plain = read_texture(path);
    ASSERT_EQ(plain.ok, 1);
    // Chunks are joined in file order, whatever their keyword, with nothing put between them; the
    // spaces belong to the texts.
    EXPECT_EQ(plain.info, "before [compress] after ");
    // Level 0 takes 2 * 2 * 4 = 16 bytes, so this is the last level. Green has no weight because
    // its alpha is 0, and the alpha is the mean 255 / 4, cut to 63.
    EXPECT_EQ(byte_vector(plain.chain.begin() + 16, plain.chain.end()), (byte_vector{255, 0, 0, 63}));

    // The side file is named after the whole image name, extension included. Its text follows that
    // of the chunks, and its tag now acts on the mipmaps.
    write_whole_file(path + ".info", "[mip_max_alpha]\n[numberbackground:1 2 3]\n");
    add_fuzz_seed("texture_info", "[mip_max_alpha]\n[numberbackground:1 2 3]\n");
    add_fuzz_seed("texture_info", "[mip_custom]\n");
    texture tagged = read_texture(path);
    ASSERT_EQ(tagged.ok, 1);
    EXPECT_EQ(tagged.info, "before [compress] after [mip_max_alpha]\n[numberbackground:1 2 3]\n");
    EXPECT_EQ(tagged.chain, with_chain(pixels, 2, 2, 4, halve_alpha_max));
    // Same red, but the largest of the four alphas in place of their mean.
    EXPECT_EQ(byte_vector(tagged.chain.begin() + 16, tagged.chain.end()), (byte_vector{255, 0, 0, 255}));
}

// Pixel (x, y) of a custom mipmap image is (x, y, 9).
png_fixture coordinate_image(int w, int h) {
    png_fixture f;
    f.w = w;
    f.h = h;
    // Every pixel records where it came from, so a block cut from the wrong place shows its
    // coordinates. Each coordinate has to fit in one byte.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) f.rows += {char(x), char(y), char(9)};
    f.text_before = {{"Comment", "[mip_custom]"}};
    return f;
}

TEST(PngTexture, CustomMipmapsAreCutOutOfTheImage) {
    texture t = read_texture(fixture_file("custom", coordinate_image(8, 12)));
    ASSERT_EQ(t.ok, 1);
    EXPECT_EQ(t.w, 8);
    // The 12 rows are an 8-row image with a 4-row strip below it that holds the smaller levels, so
    // the texture reports 8.
    EXPECT_EQ(t.h, 8);
    // Level by level: the block each comes from, as (row, column, size).
    struct block {
        int row, column, w, h;
    };
    byte_vector expected;
    // The 4 by 4 level starts the strip at the left; the 2 by 2 and 1 by 1 levels stand one above
    // the other to its right. The last level is thus the single pixel (4, 10, 9), and the chain
    // has 64 + 16 + 4 + 1 = 85 pixels.
    for (const block& b : {block{0, 0, 8, 8}, block{8, 0, 4, 4}, block{8, 4, 2, 2}, block{10, 4, 1, 1}})
        for (int y = b.row; y < b.row + b.h; ++y)
            for (int x = b.column; x < b.column + b.w; ++x) expected.insert(expected.end(), {static_cast<unsigned char>(x), static_cast<unsigned char>(y), 9});
    EXPECT_EQ(t.chain, expected);
}

TEST(PngTexture, CustomMipmapsThatDoNotFitWarnAndHalveInstead) {
    // Ten rows cannot be split two to one into image and strip. Six can, as 4 and 2, so the image
    // one pixel wide is turned down for its layout instead.
    struct misfit_case {
        const char* name;
        int w, h;
        const char* warning;
    };
    for (const misfit_case& k : {misfit_case{"ten-high", 8, 10, "Warning: Invalid height for custom MIP map in '"},
                                 misfit_case{"one-wide", 1, 6, "Warning: Invalid layout for custom MIP map in '"}}) {
        png_fixture f = coordinate_image(k.w, k.h);
        std::string path = fixture_file(k.name, f);
        texture t = read_texture(path);
        ASSERT_EQ(t.ok, 1) << k.name;
        EXPECT_EQ(last_message(), ring_line(k.warning + path + "'"));
        // A misfit is no failure: the full height is kept, strip included, and the levels are
        // computed from it as for an untagged image.
        EXPECT_EQ(t.h, k.h);
        EXPECT_EQ(t.chain, with_chain(byte_vector(f.rows.begin(), f.rows.end()), k.w, k.h, 3)) << k.name;
    }
}

TEST(PngTexture, ThreeChannelsReadAsRgbaGetAlphaAndAWholeChain) {
    byte_vector rgb = pattern_pixels(5, 3, 3);
    std::string path = fixture_file("rgb-as-rgba", rgb_fixture(5, 3, rgb));
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    ASSERT_EQ(read_image_rgba(path.c_str(), pixels, w, h), 1);
    byte_vector rgba;
    // The file has no alpha, so each pixel is expected to gain an opaque one. The levels below
    // must be built from these four-channel pixels.
    for (size_t i = 0; i < rgb.size(); i += 3) rgba.insert(rgba.end(), {rgb[i], rgb[i + 1], rgb[i + 2], 255});
    // This reader reports no channel count; the 4 is fixed by its contract and sets how many bytes
    // may be read.
    EXPECT_EQ(byte_vector(pixels, pixels + mipmap_chain_bytes(w, h, 4)), with_chain(rgba, 5, 3, 4));
    free_memory(pixels);
}

TEST(PngHeightMap, EveryColourTypeArrivesAsOneSixteenBitSample) {
    struct grey_case {
        const char* name;
        png_fixture file;
        std::vector<std::uint16_t> samples;
    };
    png_fixture grey8;
    grey8.w = 2;
    grey8.color_type = PNG_COLOR_TYPE_GRAY;
    // 8-bit samples are multiplied by 257, which repeats the byte: 0x80 becomes 0x8080, and 255
    // would reach the full 0xffff.
    grey8.rows = bin("\x80\x01");

    png_fixture grey16 = grey8;
    grey16.bit_depth = 16;
    // Stored high byte first, so 01 02 must read as 0x0102 on a host of either byte order.
    grey16.rows = bin("\x01\x02\xff\xfe");

    png_fixture grey1 = grey8;
    grey1.w = 8;
    grey1.bit_depth = 1;
    // 0xb0 is 1011 0000, one pixel per bit from the top, and a set bit becomes 0xffff.
    grey1.rows = bin("\xb0");

    png_fixture grey_alpha16;
    grey_alpha16.color_type = PNG_COLOR_TYPE_GRAY_ALPHA;
    grey_alpha16.bit_depth = 16;
    // Alpha is 0 here, yet 0xabcd is expected back: alpha is dropped, not multiplied in.
    grey_alpha16.rows = bin("\xab\xcd\x00\x00");

    // Equal red, green and blue must give exactly 257 times their value, so the luminance weights
    // have to add up to one without a rounding loss.
    png_fixture rgb = rgb_fixture(3, 1, {100, 100, 100, 0, 0, 0, 255, 255, 255});

    png_fixture palette;
    palette.w = 2;
    palette.color_type = PNG_COLOR_TYPE_PALETTE;
    palette.palette = {{40, 40, 40}, {250, 250, 250}};
    // Index 1 comes first, so the samples are 250 and then 40, each times 257: the palette is
    // looked up, and the index itself is not taken as a height.
    palette.rows = bin("\x01\x00");

    png_fixture palette_trns = palette;
    // Makes entry 0 transparent. The expected samples match those of the plain palette, as
    // transparency has no say in a height.
    palette_trns.palette_alpha = bin("\x00");

    png_fixture grey_key = grey8;
    grey_key.has_trans_color = true;
    // The key equals the first sample, which must still arrive as 0x8080.
    grey_key.trans_color.gray = 0x80;

    const grey_case cases[] = {
        {"grey8", grey8, {0x8080, 0x0101}},
        {"palette-trns", palette_trns, {250 * 257, 40 * 257}},
        {"grey-key", grey_key, {0x8080, 0x0101}},
        {"grey16", grey16, {0x0102, 0xfffe}},
        {"grey1", grey1, {0xffff, 0, 0xffff, 0xffff, 0, 0, 0, 0}},
        {"grey-alpha16", grey_alpha16, {0xabcd}},
        {"rgb", rgb, {100 * 257, 0, 0xffff}},
        {"palette", palette, {250 * 257, 40 * 257}},
    };
    for (const grey_case& k : cases) {
        height_map m = read_gray16(fixture_file(k.name, k.file));
        ASSERT_EQ(m.ok, 1) << k.name;
        EXPECT_EQ(m.w, k.file.w);
        EXPECT_EQ(m.samples, k.samples) << k.name;
    }

    // Colours become their luminance: green weighs most, blue least.
    height_map colours = read_gray16(fixture_file("colours", rgb_fixture(3, 1, {255, 0, 0, 0, 255, 0, 0, 0, 255})));
    ASSERT_EQ(colours.ok, 1);
    // Samples 0, 1 and 2 are pure red, green and blue. Their order is checked and not the exact
    // weights.
    EXPECT_GT(colours.samples[1], colours.samples[0]);
    EXPECT_GT(colours.samples[0], colours.samples[2]);
    EXPECT_GT(colours.samples[2], 0);
}

TEST(PngHeightMap, SixteenBitSamplesRoundTripAndAreStoredBigEndian) {
    const int w = 3, h = 5;
    std::vector<std::uint16_t> samples(w * h);
    // The largest value is 14 * 4421 + 1 = 61895, so nothing wraps and all samples differ. The
    // lines after it put in both ends of the range and a value whose two bytes differ.
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = std::uint16_t(i * 4421 + 1);
    samples[0] = 0;
    samples[1] = 0x0102;
    samples[w * h - 1] = 0xffff;
    // The test does not create the track folder itself, so the writer has to make missing folders.
    std::string path = make_scratch_dir("png-heights") + "/track/terrain.png";
    ASSERT_EQ(write_png_gray16(path.c_str(), samples.data(), w, h), 1);
    add_fuzz_seed("png", read_whole_file(path));

    // The raw bytes are checked as well, because a byte order mistake made alike in writer and
    // reader would cancel out in the round trip below.
    raw_png raw = decode_raw(read_whole_file(path));
    EXPECT_EQ(raw.bit_depth, 16);
    EXPECT_EQ(raw.color_type, PNG_COLOR_TYPE_GRAY);
    EXPECT_EQ(raw.rows.substr(0, 4), bin("\x00\x00\x01\x02"));

    height_map m = read_gray16(path);
    ASSERT_EQ(m.ok, 1);
    EXPECT_EQ(m.w, w);
    EXPECT_EQ(m.h, h);
    EXPECT_EQ(m.samples, samples);
}

TEST(PngScreenshot, BottomRowFirstInMemoryBecomesTheLastRow) {
    std::string dir = make_scratch_dir("png-screenshots");
    // Two rows of 6 bytes, black then white. In the file the white row has to come first.
    const byte_vector black_then_white = {0, 0, 0, 0, 0, 0, 255, 255, 255, 255, 255, 255};
    ASSERT_EQ(write_png_rgb((dir + "/shot.png").c_str(), black_then_white.data(), 2, 2), 1);
    raw_png raw = decode_raw(read_whole_file(dir + "/shot.png"));
    EXPECT_EQ(raw.bit_depth, 8);
    EXPECT_EQ(raw.color_type, PNG_COLOR_TYPE_RGB);
    EXPECT_EQ(raw.rows, std::string(6, '\xff') + std::string(6, '\0'));

    // An odd size read back as a texture: the rows come out turned round.
    byte_vector frame = pattern_pixels(5, 3, 3);
    ASSERT_EQ(write_png_rgb((dir + "/odd.png").c_str(), frame.data(), 5, 3), 1);
    byte_vector top_down;
    // A row is 5 * 3 = 15 bytes, not a multiple of 4, so a writer that assumed padded rows would
    // shear the picture. The loop copies rows 2, 1, 0.
    for (int row = 2; row >= 0; --row) top_down.insert(top_down.end(), frame.begin() + row * 15, frame.begin() + row * 15 + 15);
    texture t = read_texture(dir + "/odd.png");
    ASSERT_EQ(t.ok, 1);
    EXPECT_EQ(t.chain, with_chain(top_down, 5, 3, 3));
}

TEST(PngWriters, FailWhenTheFileCannotBeMadeOrTheSizeIsImpossible) {
    std::string dir = make_scratch_dir("png-unwritable");
    // A plain file stands where the next two paths need a folder, so creating missing folders
    // cannot rescue them.
    write_whole_file(dir + "/file", "x");
    unsigned char pixels[12] = {};
    std::uint16_t samples[4] = {};
    EXPECT_EQ(write_png_rgb((dir + "/file/shot.png").c_str(), pixels, 2, 2), 0);
    EXPECT_EQ(write_png_gray16((dir + "/file/terrain.png").c_str(), samples, 2, 2), 0);
    EXPECT_EQ(write_png_rgb((dir + "/empty.png").c_str(), pixels, 0, 2), 0);
    EXPECT_EQ(last_message(), "Can't write PNG '" + dir + "/empty.png' of 0x2 pixels");
}

TEST(PngReaders, OtherFilesAreRefusedWithoutAWord) {
    std::string dir = make_scratch_dir("png-others");
    // The name says PNG but the content does not, which shows that the first bytes decide. The
    // second file ends inside the 8-byte signature.
    write_whole_file(dir + "/ppm.png", "P6 1 1 255\nabc");
    write_whole_file(dir + "/short.png", signature.substr(0, 5));
    for (const std::string& path : {dir + "/ppm.png", dir + "/short.png", dir + "/missing.png"}) {
        // The position moves when a message is added, so an unchanged value means that neither
        // reader said anything.
        int before = message_ring_next;
        EXPECT_EQ(read_texture(path).ok, 0) << path;
        EXPECT_EQ(read_gray16(path).ok, 0) << path;
        EXPECT_EQ(message_ring_next, before) << path;
    }
}

TEST(PngReaders, DamagedFilesFailWithAMessage) {
    std::string good = encode_png(rgb_fixture(16, 16, pattern_pixels(16, 16, 3)));
    std::string corrupt = good;
    // The file ends with 4 CRC bytes and a 12-byte end chunk, which puts the byte 30 from the end
    // within the compressed data.
    corrupt[good.size() - 30] ^= 0x55;  // inside the image data: its CRC no longer matches
    std::string zero_width = header_only_png(0, 4);

    struct damaged_case {
        const char* name;
        std::string bytes;
    };
    // The signature is 8 bytes and the header chunk 25, so 33 cuts right behind the header and 20
    // in the middle of it; 12 off the end removes exactly the end chunk. 0x7fffffff is the largest
    // side the format allows. The last case announces 0x7ffffff0 bytes of text but supplies 47.
    const damaged_case cases[] = {
        {"in-header", good.substr(0, 20)},
        {"after-header", good.substr(0, 33)},
        {"in-data", good.substr(0, good.size() / 2)},
        {"before-end", good.substr(0, good.size() - 12)},
        {"crc", corrupt},
        {"zero-width", zero_width},
        {"over-side-cap", header_only_png(20000, 20000)},
        {"over-pixel-cap", header_only_png(16384, 16384)},
        {"huge", header_only_png(0x7fffffff, 0x7fffffff)},
        {"huge-text", good.substr(0, 33) + be32(0x7ffffff0) + "tEXtComment" + std::string(40, 'x')},
    };
    for (const damaged_case& k : cases) {
        std::string path = fixture_file(k.name, k.bytes);
        int before = message_ring_next;
        // The width still holds its starting value, so a failed read has not written to its
        // outputs.
        EXPECT_EQ(read_texture(path).w, -7) << k.name;
        EXPECT_NE(message_ring_next, before) << k.name;
        // rfind from position 0 tests for a prefix: the path must be named, while the reason after
        // it is left open.
        EXPECT_EQ(last_message().rfind("Error in PNG '" + path + "': ", 0), 0u) << last_message();
        // Taken afresh, so the second reader has to report the damage itself and cannot pass on
        // the message of the first.
        before = message_ring_next;
        EXPECT_EQ(read_gray16(path).ok, 0) << k.name;
        EXPECT_NE(message_ring_next, before) << k.name;
    }
}

}  // namespace
