// Mipmap chains by repeated halving, and the PPM, PGM and predictive raw
// ("Z6", "Z7") image files.
#include "core/image.h"

#include "core/memory.h"
#include "core/messages.h"
#include "core/scanner.h"

#include <algorithm>
#include <cstring>

namespace {

// ---- Halving ---------------------------------------------------------------

// One output pixel from n (2 or 4) source pixels. Colours are weighted by
// alpha unless the sources are all transparent or all opaque.
void blend_rgba(const unsigned char* const* source, int n, int flags, unsigned char* out) {
    int total = 0, largest = 0;
    for (int i = 0; i < n; ++i) {
        total += source[i][3];
        largest = std::max(largest, int{source[i][3]});
    }
    bool weighted = total != 0 && total != 255 * n;
    for (int k = 0; k < 3; ++k) {
        int sum = 0;
        for (int i = 0; i < n; ++i) sum += weighted ? source[i][k] * source[i][3] : source[i][k];
        out[k] = static_cast<unsigned char>(weighted ? sum / total : sum / n);
    }
    out[3] = static_cast<unsigned char>(flags & halve_alpha_max ? largest : total / n);
}

void blend_plain(const unsigned char* const* source, int n, int c, unsigned char* out) {
    for (int k = 0; k < c; ++k) {
        int sum = 0;
        for (int i = 0; i < n; ++i) sum += source[i][k];
        out[k] = static_cast<unsigned char>(sum / n);
    }
}

void blend(const unsigned char* const* source, int n, int c, int flags, unsigned char* out) {
    if (c == 4)
        blend_rgba(source, n, flags, out);
    else
        blend_plain(source, n, c, out);
}

// A 1 x n or n x 1 level of any channel count.
void halve_line(unsigned char* pixels, int n, int c, int flags) {
    unsigned char* out = pixels + static_cast<std::size_t>(n) * c;
    for (int i = 0; i < n / 2; ++i) {
        const unsigned char* source[2] = {pixels + static_cast<std::size_t>(2 * i) * c,
                                          pixels + static_cast<std::size_t>(2 * i + 1) * c};
        blend(source, 2, c, flags, out + static_cast<std::size_t>(i) * c);
    }
}

// ---- Reading ---------------------------------------------------------------

void skip_header_comments(file_stream* stream) {
    char mark[2];
    while (scan_file(stream, " %1[#]%*[^\n]", mark) == 1) {
    }
}

// A header number after optional whitespace and comment lines; -1 when none
// can be read.
int read_header_number(file_stream* stream) {
    skip_header_comments(stream);
    int value = -1;
    return scan_file(stream, "%d", &value) == 1 ? value : -1;
}

// The samples of a text image, each after optional comment lines; one that
// cannot be read counts as -1. Once the input has ended, or stops before a
// byte that no sample can get past, every later sample is -1 too, so a
// short file with a large header is not scanned millions of times.
struct text_samples {
    file_stream* stream;
    bool stuck = false;

    int next() {
        if (stuck) return -1;
        skip_header_comments(stream);
        int value = -1;
        if (scan_file(stream, "%d", &value) == 1) return value;
        // A sign can stand alone before a blank, and both comments and signs
        // are taken by the next sample; anything else stays in the way.
        int blocker = peek_file_char(stream);
        stuck = blocker <= 0 || !std::strchr("#+- \t\n\v\f\r", blocker);
        return -1;
    }
};

unsigned char scale_sample(long long value, int maximum) {
    return static_cast<unsigned char>(value * 255 / maximum);  // low 8 bits kept
}

// Refuses a missing, negative or oversized header before anything is
// allocated.
bool check_image_size(const char* magic, int w, int h) {
    if (w < 0 || h < 0) {
        print_messagef("Bad %s image size (%dx%d)", magic, w, h);
        return false;
    }
    if (w > image_max_side || h > image_max_side || std::int64_t{w} * h > image_max_pixels) {
        print_messagef("%s image too large (%dx%d)", magic, w, h);
        return false;
    }
    return true;
}

bool check_maximum(const char* magic, int maximum, bool binary) {
    if (maximum <= 0) {
        print_messagef("Bad %s image maximum value %d", magic, maximum);
        return false;
    }
    // One byte per sample is all the binary forms carry here.
    if (binary && maximum > 255) {
        print_messagef("Unsupported %s image maximum value %d", magic, maximum);
        return false;
    }
    return true;
}

bool read_all(file_stream* stream, unsigned char* buffer, std::size_t n) {
    while (n > 0) {
        int chunk = static_cast<int>(std::min<std::size_t>(n, 1 << 30));
        int got = read_file_bytes(stream, std::span(buffer, static_cast<std::size_t>(chunk)));
        if (got <= 0) return false;
        buffer += got;
        n -= static_cast<std::size_t>(got);
    }
    return true;
}

// The samples of a binary netpbm body after its three header numbers and
// its one separator byte.
bool read_binary_samples(const char* magic, file_stream* stream, unsigned char* out, std::size_t n, int maximum) {
    read_file_char(stream);
    if (!read_all(stream, out, n)) {
        print_messagef("%s image data ends early", magic);
        return false;
    }
    if (maximum != 255)
        for (std::size_t i = 0; i < n; ++i) out[i] = scale_sample(out[i], maximum);
    return true;
}

// Bytes taken from the stream so far, less a byte held in pushback.
std::size_t bytes_taken(const file_stream* stream) {
    return static_cast<std::size_t>(static_cast<unsigned>(stream->position)) - (stream->pushback >= 0 ? 1 : 0);
}

// True when at least n more bytes can be read; they are consumed.
bool bytes_follow(file_stream* stream, std::size_t n) {
    unsigned char scratch[4096];
    while (n > 0) {
        int got = read_file_bytes(stream, std::span(scratch, std::min(n, sizeof scratch)));
        if (got <= 0) return false;
        n -= static_cast<std::size_t>(got);
    }
    return true;
}

// A text body is read before its image is allocated, so that a header
// cannot ask for more memory than its bytes could ever fill: n samples take
// at least 2n - 1 bytes (a digit each, and a blank or sign between them).
// Once a sample cannot be read, the rest count as -1 when those bytes are
// there, and the image is refused when they are not. The scaled samples go
// to a new buffer of the given size.
unsigned char* read_text_body(const char* magic, file_stream* stream, std::size_t n, std::size_t bytes, int maximum) {
    const std::size_t start = bytes_taken(stream), needed = n > 0 ? 2 * n - 1 : 0;
    unsigned char* read = nullptr;
    std::size_t count = 0, room = 0;
    text_samples samples{stream};
    while (count < n) {
        int value = samples.next();
        if (samples.stuck) break;
        if (count == room) {
            room = std::min(n, std::max<std::size_t>(4096, 2 * room));
            auto* grown = static_cast<unsigned char*>(allocate_or_die(room));
            if (count > 0) std::memcpy(grown, read, count);
            free_memory(read);
            read = grown;
        }
        read[count++] = scale_sample(value, maximum);
    }
    if (count < n) {
        std::size_t held = bytes_taken(stream) - start;
        if (held < needed && !bytes_follow(stream, needed - held)) {
            print_messagef("%s image data too short for its size", magic);
            free_memory(read);
            return nullptr;
        }
    }
    auto* buffer = static_cast<unsigned char*>(allocate_or_die(bytes));
    if (count > 0) std::memcpy(buffer, read, count);
    std::memset(buffer + count, scale_sample(-1, maximum), n - count);
    free_memory(read);
    return buffer;
}

// Both netpbm kinds: c = 3 for PPM with its chain, c = 1 for PGM without.
int read_netpbm(const char* magic, bool binary, file_stream* stream, int c, unsigned char*& pixels, int& w, int& h) {
    int width = read_header_number(stream);
    int height = read_header_number(stream);
    int maximum = read_header_number(stream);
    if (!check_image_size(magic, width, height) || !check_maximum(magic, maximum, binary)) return 0;
    std::size_t bytes = c == 1 ? std::max<std::size_t>(1, std::size_t(width) * height) : mipmap_chain_bytes(width, height, c);
    const std::size_t samples = std::size_t(width) * height * c;
    unsigned char* buffer = nullptr;
    if (binary) {
        buffer = static_cast<unsigned char*>(allocate_or_die(bytes));
        if (!read_binary_samples(magic, stream, buffer, samples, maximum)) {
            free_memory(buffer);
            return 0;
        }
    } else {
        buffer = read_text_body(magic, stream, samples, bytes, maximum);
        if (!buffer) return 0;
    }
    if (c > 1) build_mipmaps(buffer, width, height, c, 0);
    pixels = buffer;
    w = width;
    h = height;
    return 1;
}

// ---- Predictive raw images -------------------------------------------------

// The prediction of channel k at (x, y) from already decoded pixels of c
// channels, rows of w pixels.
int predict(const unsigned char* pixels, int w, int x, int y, int c, int k) {
    auto at = [&](int px, int py) { return int{pixels[(std::size_t(py) * w + px) * c + k]}; };
    if (y == 0) return x == 0 ? 0 : at(x - 1, 0);
    if (x == 0) return at(0, y - 1);
    return std::clamp(at(x - 1, y) + at(x, y - 1) - at(x - 1, y - 1), 0, 255);
}

int file_channels(const char* magic) {
    if (std::strcmp(magic, "Z6") == 0) return 3;
    if (std::strcmp(magic, "Z7") == 0) return 4;
    return 0;
}

bool write_all(file_stream* stream, const unsigned char* bytes, std::size_t n) {
    while (n > 0) {
        int chunk = static_cast<int>(std::min<std::size_t>(n, 1 << 30));
        if (write_file_bytes(stream, std::span(bytes, static_cast<std::size_t>(chunk))) != chunk) return false;
        bytes += chunk;
        n -= static_cast<std::size_t>(chunk);
    }
    return true;
}

bool writable_size(int w, int h) {
    return w >= 0 && h >= 0 && w <= image_max_side && h <= image_max_side && std::int64_t{w} * h <= image_max_pixels;
}

}  // namespace

// ---- Chains ------------------------------------------------------------------

std::size_t mipmap_chain_bytes(int w, int h, int c) {
    std::size_t texels = 1;
    while (std::int64_t{w} * h > 1) {
        texels += std::size_t(w) * std::size_t(h);
        w = std::max(1, w / 2);
        h = std::max(1, h / 2);
    }
    return texels * std::size_t(c);
}

void halve_row_rgba(unsigned char* pixels, int n, int flags) {
    halve_line(pixels, n, 4, flags);
}

void halve_image(unsigned char* pixels, int w, int h, int c, int flags) {
    if (w == 1) return halve_line(pixels, h, c, flags);
    if (h == 1) return halve_line(pixels, w, c, flags);
    unsigned char* out = pixels + std::size_t(w) * h * c;
    std::size_t row = std::size_t(w) * c;
    for (int i = 0; i < h / 2; ++i) {
        const unsigned char* top = pixels + 2 * std::size_t(i) * row;
        for (int j = 0; j < w / 2; ++j) {
            const unsigned char* source[4] = {top + 2 * std::size_t(j) * c, top + (2 * std::size_t(j) + 1) * c,
                                              top + row + 2 * std::size_t(j) * c,
                                              top + row + (2 * std::size_t(j) + 1) * c};
            blend(source, 4, c, flags, out);
            out += c;
        }
    }
}

void build_mipmaps(unsigned char* pixels, int w, int h, int c, int flags) {
    while (std::int64_t{w} * h > 1) {
        halve_image(pixels, w, h, c, flags);
        pixels += std::size_t(w) * h * c;
        w = std::max(1, w / 2);
        h = std::max(1, h / 2);
    }
}

void build_mipmaps_rgb(unsigned char* pixels, int w, int h) {
    build_mipmaps(pixels, w, h, 3, 0);
}

void build_mipmaps_rgba(unsigned char* pixels, int w, int h) {
    build_mipmaps(pixels, w, h, 4, 0);
}

// ---- Readers -----------------------------------------------------------------

int read_ppm(const char* magic, file_stream* stream, unsigned char*& pixels, int& w, int& h) {
    bool binary = std::strcmp(magic, "P6") == 0;
    if (!binary && std::strcmp(magic, "P3") != 0) return 0;
    return read_netpbm(magic, binary, stream, 3, pixels, w, h);
}

int read_pgm(file_stream* stream, unsigned char*& samples, int& w, int& h) {
    char magic[16];
    if (scan_file(stream, "%15s", magic) != 1) return 0;
    bool binary = std::strcmp(magic, "P5") == 0;
    if (!binary && std::strcmp(magic, "P2") != 0) return 0;
    return read_netpbm(magic, binary, stream, 1, samples, w, h);
}

int read_predictive_image(const char* magic, file_stream* stream, unsigned char*& pixels, int& w, int& h, int c) {
    int stored = file_channels(magic);
    if (stored == 0 || (c != 3 && c != 4)) return 0;
    int width = read_header_number(stream);
    int height = read_header_number(stream);
    if (!check_image_size(magic, width, height)) return 0;
    read_file_char(stream);

    auto* buffer = static_cast<unsigned char*>(allocate_or_die(mipmap_chain_bytes(width, height, c)));
    unsigned char residuals[4 * image_max_side];
    std::size_t row_bytes = std::size_t(width) * stored;
    for (int y = 0; y < height; ++y) {
        if (!read_all(stream, residuals, row_bytes)) {
            print_messagef("%s image data ends early (row %d of %d)", magic, y, height);
            free_memory(buffer);
            return 0;
        }
        for (int x = 0; x < width; ++x) {
            unsigned char* out = buffer + (std::size_t(y) * width + x) * c;
            for (int k = 0; k < c; ++k) {
                int residual = k < stored ? residuals[std::size_t(x) * stored + k] : 0;
                out[k] = static_cast<unsigned char>(predict(buffer, width, x, y, c, k) + residual);
            }
        }
    }
    build_mipmaps(buffer, width, height, c, 0);
    pixels = buffer;
    w = width;
    h = height;
    return 1;
}

int read_image_rgb(file_stream* stream, unsigned char*& pixels, int& w, int& h) {
    char magic[16];
    if (scan_file(stream, "%15s", magic) != 1) return 0;
    if (std::strcmp(magic, "P3") == 0 || std::strcmp(magic, "P6") == 0) return read_ppm(magic, stream, pixels, w, h);
    return read_predictive_image(magic, stream, pixels, w, h, 3);
}

int read_image_rgba(const char* name, unsigned char*& pixels, int& w, int& h) {
    unsigned char* read = nullptr;
    int width = 0, height = 0, channels = 0;
    char* info = nullptr;
    if (read_png_texture(name, read, width, height, channels, info)) {
        free_memory(info);
        if (channels == 3) {
            // Callers may rebuild the levels in place, so the four-channel
            // copy gets a whole chain too.
            auto* rgba = static_cast<unsigned char*>(allocate_or_die(mipmap_chain_bytes(width, height, 4)));
            for (std::size_t i = 0, n = std::size_t(width) * height; i < n; ++i) {
                std::memcpy(rgba + 4 * i, read + 3 * i, 3);
                rgba[4 * i + 3] = 255;
            }
            build_mipmaps_rgba(rgba, width, height);
            free_memory(read);
            read = rgba;
        }
        pixels = read;
        w = width;
        h = height;
        return 1;
    }
    file_handle stream(open_file(name, "rb"));
    if (!stream) return 0;
    char magic[16];
    if (scan_file(stream.get(), "%15s", magic) != 1) return 0;
    return read_predictive_image(magic, stream.get(), pixels, w, h, 4);
}

// ---- Writers -----------------------------------------------------------------

int write_ppm(file_stream* stream, const unsigned char* pixels, int w, int h) {
    if (!writable_size(w, h) || print_to_file(stream, "P6\n%d %d\n255\n", w, h) < 0) return 0;
    return write_all(stream, pixels, std::size_t(w) * h * 3);
}

int write_pgm(file_stream* stream, const unsigned char* samples, int w, int h) {
    if (!writable_size(w, h) || print_to_file(stream, "P5\n%d %d\n255\n", w, h) < 0) return 0;
    return write_all(stream, samples, std::size_t(w) * h);
}

int write_predictive_image(file_stream* stream, const unsigned char* pixels, int w, int h, int c) {
    if ((c != 3 && c != 4) || !writable_size(w, h)) return 0;
    if (print_to_file(stream, "%s\n%d %d\n", c == 3 ? "Z6" : "Z7", w, h) < 0) return 0;
    unsigned char residuals[4 * image_max_side];
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const unsigned char* in = pixels + (std::size_t(y) * w + x) * c;
            for (int k = 0; k < c; ++k)
                residuals[std::size_t(x) * c + k] = static_cast<unsigned char>(in[k] - predict(pixels, w, x, y, c, k));
        }
        if (!write_all(stream, residuals, std::size_t(w) * c)) return 0;
    }
    return 1;
}
