// Texture upload: one function sends every texture of the game to OpenGL,
// level by level, counting the bytes; around it the fixed-flag entry points,
// the CPU-side resampler and level dropper, and the texture loader's maker,
// which also drops levels that carry no detail.
#include "core/textures.h"

#include "core/gl_extensions.h"
#include "core/image.h"
#include "core/messages.h"
#include "core/globals.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// Chain rows have no padding, so three-byte texels need byte alignment; the
// caller's setting is given back afterwards.
struct byte_unpack_alignment {
    // 4 is OpenGL's initial value, so the destructor restores something valid even if the query
    // writes nothing.
    GLint saved = 4;
    byte_unpack_alignment() {
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &saved);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    }
    ~byte_unpack_alignment() { glPixelStorei(GL_UNPACK_ALIGNMENT, saved); }
    byte_unpack_alignment(const byte_unpack_alignment&) = delete;
    byte_unpack_alignment& operator=(const byte_unpack_alignment&) = delete;
};

// A side that has been halved to 0 counts as 1, as in the tail of a chain that is not square.
std::size_t level_bytes(int width, int height, int channels) {
    return std::size_t(std::max(width, 1)) * std::size_t(std::max(height, 1)) * std::size_t(channels);
}

bool is_power_of_two(int n) {
    return n > 0 && (n & (n - 1)) == 0;
}

// Comparing with n / 2 keeps p from overflowing for large n. 100 gives 64, 64 stays 64, and
// anything below 2 gives 1.
int power_of_two_not_above(int n) {
    int p = 1;
    while (p <= n / 2) p *= 2;
    return p;
}

// Strictly below, unlike the function above: 64 gives 32 and 100 gives 64. The result is at least
// 1.
int power_of_two_below(int n) {
    return n <= 2 ? 1 : power_of_two_not_above(n - 1);
}

// A new chain whose level 0 samples the source's level 0 at the nearest
// texel, with its levels built by halving.
unsigned char* resample_chain(const unsigned char* pixels, int width, int height, int channels, int new_width,
                              int new_height) {
    auto* out = static_cast<unsigned char*>(allocate_or_die(mipmap_chain_bytes(new_width, new_height, channels)));
    for (int y = 0; y < new_height; ++y) {
        // The product is formed in 64 bits so that large sides cannot overflow. Rounding down
        // keeps the index inside the source: from 100 rows to 64, the last row 63 takes row 6300 /
        // 64 = 98.
        const int sy = int(std::int64_t{y} * height / new_height);
        for (int x = 0; x < new_width; ++x) {
            const int sx = int(std::int64_t{x} * width / new_width);
            std::memcpy(out + (std::size_t(y) * new_width + x) * channels,
                        pixels + (std::size_t(sy) * width + sx) * channels, std::size_t(channels));
        }
    }
    build_mipmaps(out, new_width, new_height, channels, 0);
    return out;
}

// Steps one level down the chain.
void skip_level(const unsigned char*& level, int& width, int& height, int channels) {
    // The sides never fall below 1, so the plain product is the exact size of the level being
    // skipped.
    level += std::size_t(width) * std::size_t(height) * std::size_t(channels);
    width = std::max(1, width / 2);
    height = std::max(1, height / 2);
}

// The most common colour bin along the edges of level 0, as the border
// colour of a three-channel texture.
void edge_colour(const unsigned char* pixels, int width, int height, float (&colour)[4]) {
    int counts[8][8][8] = {};
    auto count = [&](int x, int y) {
        const unsigned char* t = pixels + (std::size_t(y) * width + x) * 3;
        // Integer division makes the bins uneven: 0 to 36 fall into bin 0, and 255 alone reaches
        // bin 7. Corner texels are counted by both loops.
        counts[7 * t[0] / 255][7 * t[1] / 255][7 * t[2] / 255] += 1;
    };
    for (int x = 0; x < width; ++x) {
        count(x, 0);
        count(x, height - 1);
    }
    for (int y = 0; y < height; ++y) {
        count(0, y);
        count(width - 1, y);
    }
    int best_r = 0, best_g = 0, best_b = 0, best = -1;
    for (int g = 0; g < 8; ++g)
        for (int b = 0; b < 8; ++b)
            for (int r = 0; r < 8; ++r)
                if (counts[r][g][b] > best) {
                    best = counts[r][g][b];
                    best_r = r;
                    best_g = g;
                    best_b = b;
                }
    colour[0] = float(best_r) / 7.0f;
    colour[1] = float(best_g) / 7.0f;
    colour[2] = float(best_b) / 7.0f;
    colour[3] = 0.0f;
}

// True when every channel of the w x h level lies within 4 of its 3:1
// bilinear prediction from the next level, stored right after it.
bool predicted_by_next_level(const unsigned char* level, int w, int h, int c) {
    // The next level must exist in the buffer; make_texture_reduced ensures that by asking while a
    // side is still above 16.
    const unsigned char* next = level + std::size_t(w) * h * c;
    const int nw = std::max(1, w / 2), nh = std::max(1, h / 2);
    auto at = [&](int x, int y, int k) { return int(next[(std::size_t(y) * nw + x) * c + k]); };
    for (int y = 0; y < h; ++y) {
        const int y0 = std::max(0, (y + 1) / 2 - 1), y1 = std::min(nh - 1, (y + 1) / 2);
        for (int x = 0; x < w; ++x) {
            // The nearer texel of the next level weighs 3 and its neighbour 1. For x = 1 the pair
            // is 0 and 1 with the 3 on texel 0; for x = 2 it is the same pair with the 3 on texel
            // 1. At the borders both indices clamp to one texel.
            const int x0 = std::max(0, (x + 1) / 2 - 1), x1 = std::min(nw - 1, (x + 1) / 2);
            for (int k = 0; k < c; ++k) {
                int top, bottom;
                if (x & 1) {
                    top = (3 * at(x0, y0, k) + at(x1, y0, k)) >> 2;
                    bottom = (3 * at(x0, y1, k) + at(x1, y1, k)) >> 2;
                } else {
                    top = (at(x0, y0, k) + 3 * at(x1, y0, k)) >> 2;
                    bottom = (at(x0, y1, k) + 3 * at(x1, y1, k)) >> 2;
                }
                const int predicted = (y & 1) ? (3 * top + bottom) >> 2 : (top + 3 * bottom) >> 2;
                const int difference = int(level[(std::size_t(y) * w + x) * c + k]) - predicted;
                if (difference < -4 || difference > 4) return false;
            }
        }
    }
    return true;
}

}  // namespace

// Expects the levels packed one after another from the largest down to 1 x 1, unless
// texture_no_mipmaps is set. Adds the size of each level to texture_memory, which load_texture
// reads before and after, and leaves no texture bound.
unsigned int make_texture_ex(const unsigned char* pixels, int width, int height, int channels, unsigned flags) {
    const bool compressed = (flags & texture_compressed) && gl_major_version > 1;
    const GLenum format = channels == 4 ? GL_RGBA : GL_RGB;
    GLenum internal_format = format;
    if (compressed) internal_format = channels == 4 ? GL_COMPRESSED_RGBA : GL_COMPRESSED_RGB;
    const bool single_level = flags & texture_no_mipmaps;

    GLuint id = 0;
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, (flags & texture_repeat_s) ? GL_REPEAT : GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, (flags & texture_repeat_t) ? GL_REPEAT : GL_CLAMP);
    // Old errors are drained first, so the check after the edge-clamp calls reports on those calls
    // alone. If they are refused, the GL_CLAMP set above stays in force.
    while (glGetError() != GL_NO_ERROR) {
    }
    if (!(flags & texture_repeat_s)) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    if (!(flags & texture_repeat_t)) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    const bool edge_clamp = glGetError() == GL_NO_ERROR;
    GLint min_filter;
    // Plain GL_CLAMP lets linear filtering mix in the border colour, so without edge clamping the
    // minifying filter takes single texels. The border colour set below softens what remains at
    // the edges.
    if (edge_clamp) min_filter = single_level ? GL_LINEAR : GL_LINEAR_MIPMAP_NEAREST;
    else min_filter = single_level ? GL_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min_filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);

    float border[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    if (channels == 3 && width > 0 && height > 0) edge_colour(pixels, width, height, border);
    glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);

    byte_unpack_alignment alignment;
    const unsigned char* level = pixels;
    // Goes on until both sides are 0, with the shorter one held at 1: 8 x 2 is sent as 8 x 2, 4 x
    // 1, 2 x 1 and 1 x 1. The pointer advances by the same clamped sizes.
    for (int i = 0; width > 0 || height > 0; ++i) {
        const int w = std::max(width, 1), h = std::max(height, 1);
        glTexImage2D(GL_TEXTURE_2D, i, GLint(internal_format), w, h, 0, format, GL_UNSIGNED_BYTE, level);
        // A driver may store a generic compressed request uncompressed; then
        // the level costs its plain size.
        GLint stored_compressed = GL_FALSE;
        if (compressed) glGetTexLevelParameteriv(GL_TEXTURE_2D, i, GL_TEXTURE_COMPRESSED, &stored_compressed);
        if (stored_compressed) {
            GLint size = 0;
            glGetTexLevelParameteriv(GL_TEXTURE_2D, i, GL_TEXTURE_COMPRESSED_IMAGE_SIZE, &size);
            texture_memory += unsigned(size);
        } else {
            texture_memory += unsigned(level_bytes(w, h, channels));
        }
        if (single_level) break;
        level += level_bytes(w, h, channels);
        width /= 2;
        height /= 2;
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    return id;
}

unsigned int make_texture(const unsigned char* pixels, int width, int height, int channels) {
    return make_texture_ex(pixels, width, height, channels, 0);
}

unsigned int make_texture_no_mipmaps(const unsigned char* pixels, int width, int height, int channels) {
    return make_texture_ex(pixels, width, height, channels, texture_no_mipmaps);
}

// Overwrites existing storage, so size and channels must match what make_texture_ex was given for
// this id. texture_memory stays as it is because nothing new is allocated.
void replace_texture_levels(unsigned int id, const unsigned char* pixels, int width, int height, int channels) {
    const GLenum format = channels == 4 ? GL_RGBA : GL_RGB;
    glBindTexture(GL_TEXTURE_2D, id);
    byte_unpack_alignment alignment;
    for (int i = 0; width >= 1 && height >= 1; ++i) {
        glTexSubImage2D(GL_TEXTURE_2D, i, 0, 0, width, height, format, GL_UNSIGNED_BYTE, pixels);
        pixels += level_bytes(width, height, channels);
        width /= 2;
        height /= 2;
    }
    glBindTexture(GL_TEXTURE_2D, 0);
}

// Replaces the caller's buffer when anything changes, freeing the old one, so other pointers into
// it become invalid. The buffer must hold a full chain, since the levels kept are copied out of
// it.
void reduce_image_levels(unsigned char*& pixels, int& width, int& height, int channels, int max_texels, int drop_count) {
    if (!is_power_of_two(width) || !is_power_of_two(height)) {
        const int new_width = power_of_two_not_above(width), new_height = power_of_two_not_above(height);
        unsigned char* resampled = resample_chain(pixels, width, height, channels, new_width, new_height);
        free_memory(pixels);
        pixels = resampled;
        width = new_width;
        height = new_height;
    }

    const unsigned char* level = pixels;
    int w = width, h = height;
    auto texels = [&] { return std::int64_t{w} * h; };
    bool skipped = false;
    // Dropping stops at 16384 texels, the size of 128 x 128, whatever was asked. With drop_count 2
    // and a limit of 65536, 1024 x 1024 goes to 512 and then 256, where both conditions are met.
    while ((drop_count > 0 || texels() > max_texels) && texels() > 16384) {
        skip_level(level, w, h, channels);
        if (drop_count > 0) drop_count -= 1;
        skipped = true;
    }
    if (!skipped) return;
    const std::size_t bytes = mipmap_chain_bytes(w, h, channels);
    // level points into the middle of the old block, which cannot be freed from there, so the
    // remaining levels move to a block of their own.
    auto* kept = static_cast<unsigned char*>(allocate_or_die(bytes));
    std::memcpy(kept, level, bytes);
    free_memory(pixels);
    pixels = kept;
    width = w;
    height = h;
}

unsigned int make_texture_reduced(const unsigned char* pixels, int width, int height, int channels, int drop_count,
                                  unsigned flags, const char* name) {
    if (!is_power_of_two(width) || !is_power_of_two(height)) {
        // The recursion is one deep, as the new sides are powers of two: 100 x 80 becomes 64 x 64.
        // The temporary chain can be freed after the upload because OpenGL has copied it.
        unsigned char* resampled =
            resample_chain(pixels, width, height, channels, power_of_two_below(width), power_of_two_below(height));
        const unsigned int id = make_texture_reduced(resampled, power_of_two_below(width), power_of_two_below(height),
                                                     channels, drop_count, flags, name);
        free_memory(resampled);
        return id;
    }

    const unsigned char* level = pixels;
    int w = width, h = height;
    // Both sides must exceed 128, so 512 x 128 keeps its full size, while 512 x 512 stops at 128 x
    // 128 however many drops are asked for.
    for (; drop_count > 0 && w > 128 && h > 128; --drop_count) skip_level(level, w, h, channels);

    int detail_drops = 0;
    // A level goes when the next one, stretched back, reproduces it closely, so a plain
    // single-coloured image shrinks until neither side is above 16. This runs whatever drop_count
    // is, even at 0.
    while ((w > 16 || h > 16) && predicted_by_next_level(level, w, h, channels)) {
        skip_level(level, w, h, channels);
        detail_drops += 1;
    }
    if (detail_drops > 0 && name)
        print_messagef("%.64s reduced to %dx%d (originally %dx%d)", name, w, h, width, height);
    // level still points into the caller's chain, and the smaller levels follow it directly, as
    // the upload expects.
    return make_texture_ex(level, w, h, channels, flags);
}
