// PNG reading and writing through libpng over the game's file streams:
// textures (8-bit RGB or RGBA with their chain and info text), 16-bit grey
// height maps both ways, and 8-bit RGB screenshots.
//
// libpng reports errors by longjmp to the point set in each *_body function.
// Those functions keep everything they change in the record they are given
// and own no objects with destructors, so the jump skips nothing; the
// record's destructor releases what was made, whichever way the body ended.
#include "core/image.h"

#include "core/memory.h"
#include "core/messages.h"
#include "kevo/kevo.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <string>

namespace {

// The error pointer of every png struct is the file's name.
const char* png_file_name(png_structp png) {
    return static_cast<const char*>(png_get_error_ptr(png));
}

[[noreturn]] void report_png_error(png_structp png, png_const_charp text) {
    print_messagef("Error in PNG '%.900s': %s", png_file_name(png), text);
    png_longjmp(png, 1);
}

void report_png_warning(png_structp png, png_const_charp text) {
    if (count_held_message()) return;
    kevo_log("Warning in PNG '%.900s': %s\n", png_file_name(png), text);
}

// A short read is an error: libpng would otherwise decode whatever the
// buffer held before.
void stream_read_for_png(png_structp png, png_bytep data, size_t length) {
    auto* stream = static_cast<file_stream*>(png_get_io_ptr(png));
    int got = read_file_bytes(stream, std::span(data, length));
    if (got < 0 || static_cast<size_t>(got) != length) png_error(png, "file ends early");
}

void stream_write_for_png(png_structp png, png_bytep data, size_t length) {
    auto* stream = static_cast<file_stream*>(png_get_io_ptr(png));
    int put = write_file_bytes(stream, std::span<const unsigned char>(data, length));
    if (put < 0 || static_cast<size_t>(put) != length) png_error(png, "write failed");
}

void stream_flush_for_png(png_structp png) {
    flush_file(static_cast<file_stream*>(png_get_io_ptr(png)));
}

// libpng allocates a chunk's declared length before reading it, so a few
// bytes of file could ask for gigabytes. Its own buffers (rows, inflation,
// text) stay far below this; a chunk refused its buffer is skipped with a
// warning, any other refusal is a libpng error.
constexpr png_alloc_size_t png_allocation_max = 8 * 1024 * 1024;

png_voidp allocate_for_png(png_structp, png_alloc_size_t size) {
    return size > png_allocation_max ? nullptr : allocate_memory(size);
}

void free_for_png(png_structp, png_voidp pointer) {
    free_memory(pointer);
}

png_voidp error_pointer(const char* name) {
    return const_cast<char*>(name);
}

// ---- Reading -----------------------------------------------------------------

struct png_reader {
    const char* name = nullptr;
    file_stream* stream = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;      // chunks before the image data
    png_infop end_info = nullptr;  // chunks after it
    png_bytep* rows = nullptr;
    unsigned char* pixels = nullptr;  // until handed out
    png_uint_32 width = 0, height = 0;
    int bit_depth = 0, color_type = 0, channels = 0;

    png_reader() = default;
    png_reader(const png_reader&) = delete;
    png_reader& operator=(const png_reader&) = delete;
    ~png_reader() {
        if (png) png_destroy_read_struct(&png, &info, &end_info);
        free_memory(rows);
        free_memory(pixels);
        if (stream) close_file(stream);
    }
};

// Opens the file and makes the structures once the signature is a PNG's.
// Not a PNG is no error: callers go on to the next format.
bool start_png_read(png_reader& r, const char* name) {
    r.name = name;
    r.stream = open_file(name, "rb");
    if (!r.stream) return false;
    unsigned char signature[8];
    if (read_file_bytes(r.stream, signature) != 8 || png_sig_cmp(signature, 0, 8) != 0) return false;
    r.png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, error_pointer(name), report_png_error, report_png_warning,
                                     nullptr, allocate_for_png, free_for_png);
    if (!r.png) return false;
    r.info = png_create_info_struct(r.png);
    r.end_info = png_create_info_struct(r.png);
    return r.info && r.end_info;
}

// Under the caller's recovery point: the header, within the size caps.
void read_png_header(png_reader& r) {
    png_set_read_fn(r.png, r.stream, stream_read_for_png);
    png_set_sig_bytes(r.png, 8);
    png_set_user_limits(r.png, image_max_side, image_max_side);
    png_read_info(r.png, r.info);
    int interlace = 0;
    png_get_IHDR(r.png, r.info, &r.width, &r.height, &r.bit_depth, &r.color_type, &interlace, nullptr, nullptr);
    if (std::int64_t{r.width} * r.height > image_max_pixels) png_error(r.png, "image too large");
}

// Reads the image into rows `stride` bytes apart, once libpng's transformed
// rows are known to be exactly row_bytes long.
void read_png_rows(png_reader& r, size_t row_bytes, size_t stride) {
    png_set_interlace_handling(r.png);
    png_read_update_info(r.png, r.info);
    if (png_get_rowbytes(r.png, r.info) != row_bytes) png_error(r.png, "unexpected row layout");
    r.rows = static_cast<png_bytep*>(allocate_or_die(sizeof(png_bytep) * std::max<size_t>(1, r.height)));
    for (png_uint_32 i = 0; i < r.height; ++i) r.rows[i] = r.pixels + i * stride;
    png_read_image(r.png, r.rows);
    png_read_end(r.png, r.end_info);
}

bool read_texture_body(png_reader& r) {
    if (setjmp(png_jmpbuf(r.png))) return false;
    read_png_header(r);
    r.channels = r.color_type & PNG_COLOR_MASK_ALPHA ? 4 : 3;
    if (png_get_valid(r.png, r.info, PNG_INFO_tRNS)) {
        png_set_tRNS_to_alpha(r.png);
        r.channels = 4;
    }
    r.pixels = static_cast<unsigned char*>(allocate_or_die(mipmap_chain_bytes(int(r.width), int(r.height), r.channels)));
    if (r.color_type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(r.png);
    if (r.color_type == PNG_COLOR_TYPE_GRAY && r.bit_depth < 8) png_set_expand_gray_1_2_4_to_8(r.png);
    if (r.bit_depth == 16) png_set_strip_16(r.png);
    if (!(r.color_type & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(r.png);
    size_t row_bytes = size_t(r.width) * r.channels;
    read_png_rows(r, row_bytes, row_bytes);
    return true;
}

bool read_gray16_body(png_reader& r) {
    if (setjmp(png_jmpbuf(r.png))) return false;
    read_png_header(r);
    r.pixels = static_cast<unsigned char*>(allocate_or_die(std::max<size_t>(1, size_t(r.width) * r.height * 2)));
    if (r.color_type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(r.png);
    if (r.color_type == PNG_COLOR_TYPE_GRAY && r.bit_depth < 8) png_set_expand_gray_1_2_4_to_8(r.png);
    if (r.bit_depth == 16) png_set_swap(r.png);
    // Expanding a palette turns its transparency chunk into alpha as well.
    bool alpha = r.color_type & PNG_COLOR_MASK_ALPHA ||
                 (r.color_type == PNG_COLOR_TYPE_PALETTE && png_get_valid(r.png, r.info, PNG_INFO_tRNS));
    if (alpha) png_set_strip_alpha(r.png);
    if (r.color_type & PNG_COLOR_MASK_COLOR) png_set_rgb_to_gray_fixed(r.png, 1, -1, -1);
    // Rows are laid out for 16-bit samples; narrower ones are widened after.
    read_png_rows(r, size_t(r.width) * (r.bit_depth == 16 ? 2 : 1), size_t(r.width) * 2);
    return true;
}

// Every text chunk before the image data, then after it, then the side
// file's whole content.
std::string gather_info_text(const png_reader& r) {
    std::string text;
    for (png_infop info : {r.info, r.end_info}) {
        png_textp chunks = nullptr;
        int count = png_get_text(r.png, info, &chunks, nullptr);
        for (int i = 0; i < count; ++i)
            if (chunks[i].text) text += chunks[i].text;
    }
    std::string side_name = std::string(r.name) + ".info";
    file_handle side(open_file(side_name.c_str(), "rb"));
    if (side) {
        unsigned char block[4096];
        int got;
        while ((got = read_file_bytes(side.get(), block)) > 0) text.append(reinterpret_cast<char*>(block), size_t(got));
    }
    return text;
}

char* copy_text(const std::string& text) {
    if (text.empty()) return nullptr;
    auto* copy = static_cast<char*>(allocate_or_die(text.size() + 1));
    std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

// An image holding its own levels: level 0 in the top two thirds, the
// smaller levels packed below it. Walks the levels in chain order; with a
// chain to fill, copies each one out. False when a level would lie outside
// the image.
bool copy_custom_levels(const unsigned char* image, int w, int h, int c, unsigned char* chain) {
    int level_w = w, level_h = h / 3 * 2, row = 0, column = 0;
    for (;;) {
        if (row + level_h > h || column + level_w > w) return false;
        if (chain) {
            size_t line = size_t(level_w) * c;
            for (int y = 0; y < level_h; ++y)
                std::memcpy(chain + y * line, image + ((size_t(row) + y) * w + column) * c, line);
            chain += line * level_h;
        }
        if (level_w == 1 && level_h == 1) return true;
        if (row + level_h < h)
            row += level_h;
        else
            column += level_w;
        level_w = std::max(1, level_w / 2);
        level_h = std::max(1, level_h / 2);
    }
}

// ---- Writing -----------------------------------------------------------------

struct png_writer {
    file_stream* stream = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    png_bytep* rows = nullptr;

    png_writer() = default;
    png_writer(const png_writer&) = delete;
    png_writer& operator=(const png_writer&) = delete;
    ~png_writer() {
        free_memory(rows);
        if (png) png_destroy_write_struct(&png, &info);
        if (stream) close_file(stream);
    }
};

bool write_body(png_writer& wr, int w, int h, int bit_depth, int color_type, int transforms) {
    if (setjmp(png_jmpbuf(wr.png))) return false;
    png_set_write_fn(wr.png, wr.stream, stream_write_for_png, stream_flush_for_png);
    png_set_IHDR(wr.png, wr.info, png_uint_32(w), png_uint_32(h), bit_depth, color_type, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_rows(wr.png, wr.info, wr.rows);
    png_write_png(wr.png, wr.info, transforms, nullptr);
    return true;
}

// Rows are given top row first; bottom_up turns a frame-buffer order round.
int write_png(const char* name, const unsigned char* pixels, int w, int h, int bit_depth, int color_type,
              size_t row_bytes, bool bottom_up, int transforms) {
    if (w <= 0 || h <= 0 || w > image_max_side || h > image_max_side) {
        print_messagef("Can't write PNG '%.900s' of %dx%d pixels", name, w, h);
        return 0;
    }
    png_writer wr;
    wr.stream = open_file(name, "wb");
    if (!wr.stream) return 0;
    wr.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, error_pointer(name), report_png_error, report_png_warning);
    if (!wr.png) return 0;
    wr.info = png_create_info_struct(wr.png);
    if (!wr.info) return 0;
    wr.rows = static_cast<png_bytep*>(allocate_or_die(sizeof(png_bytep) * size_t(h)));
    for (int i = 0; i < h; ++i)
        wr.rows[bottom_up ? h - 1 - i : i] = const_cast<unsigned char*>(pixels) + size_t(i) * row_bytes;
    if (!write_body(wr, w, h, bit_depth, color_type, transforms)) return 0;
    if (flush_file(wr.stream) != 0) {
        print_messagef("Error in PNG '%.900s': write failed", name);
        return 0;
    }
    return 1;
}

}  // namespace

int read_png_texture(const char* name, unsigned char*& pixels, int& w, int& h, int& channels, char*& info_text) {
    png_reader r;
    if (!start_png_read(r, name) || !read_texture_body(r)) return 0;
    std::string text = gather_info_text(r);
    int flags = text.find("[mip_max_alpha]") != std::string::npos ? halve_alpha_max : 0;
    bool custom = text.find("[mip_custom]") != std::string::npos;
    int width = int(r.width), height = int(r.height), c = r.channels;

    if (custom && height % 3 != 0) {
        print_messagef("Warning: Invalid height for custom MIP map in '%.950s'", name);
        custom = false;
    } else if (custom && !copy_custom_levels(r.pixels, width, height, c, nullptr)) {
        print_messagef("Warning: Invalid layout for custom MIP map in '%.950s'", name);
        custom = false;
    }
    if (custom) {
        int base_height = height / 3 * 2;
        auto* chain = static_cast<unsigned char*>(allocate_or_die(mipmap_chain_bytes(width, base_height, c)));
        copy_custom_levels(r.pixels, width, height, c, chain);
        free_memory(r.pixels);
        r.pixels = chain;
        height = base_height;
    } else {
        build_mipmaps(r.pixels, width, height, c, flags);
    }
    pixels = r.pixels;
    r.pixels = nullptr;
    w = width;
    h = height;
    channels = c;
    info_text = copy_text(text);
    return 1;
}

int read_png_gray16(const char* name, std::uint16_t*& samples, int& w, int& h) {
    png_reader r;
    if (!start_png_read(r, name) || !read_gray16_body(r)) return 0;
    if (r.bit_depth < 16) {
        for (png_uint_32 i = 0; i < r.height; ++i) {
            unsigned char* row = r.rows[i];
            for (png_uint_32 j = r.width; j-- > 0;) row[2 * j] = row[2 * j + 1] = row[j];
        }
    }
    samples = reinterpret_cast<std::uint16_t*>(r.pixels);
    r.pixels = nullptr;
    w = int(r.width);
    h = int(r.height);
    return 1;
}

int write_png_gray16(const char* name, const std::uint16_t* samples, int w, int h) {
    return write_png(name, reinterpret_cast<const unsigned char*>(samples), w, h, 16, PNG_COLOR_TYPE_GRAY,
                     size_t(w) * 2, false, PNG_TRANSFORM_SWAP_ENDIAN);
}

int write_png_rgb(const char* name, const unsigned char* pixels, int w, int h) {
    return write_png(name, pixels, w, h, 8, PNG_COLOR_TYPE_RGB, size_t(w) * 3, true, PNG_TRANSFORM_IDENTITY);
}
