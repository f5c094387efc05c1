// The compositor's span routines: texel and footprint selection shared by a
// portable version and an MMX version of the same fixed-point arithmetic.
#include "core/span_blenders.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) && defined(__MMX__)
// Walks a row of RGB pixels in 16.16 fixed point, blending RGBA texels over it or multiplying it
// by filtered shading. Three span templates do the walking; for each pixel they pick a texel or a
// weighted footprint of four and hand it to a math type. portable_math and mmx_math offer the same
// operations with matching rounding and saturation, so a change to one must be mirrored in the
// other. The math type is fixed at compile time, and where MMX code is not built mmx_math is just
// another name for portable_math.
#define BV_SPAN_MMX 1
#include <cpuid.h>
#include <mmintrin.h>
#else
#define BV_SPAN_MMX 0
#endif

int has_mmx = 0;

void detect_mmx() {
#if BV_SPAN_MMX
    unsigned int a = 0, b = 0, c = 0, d = 0;
    // The feature bits are looked at only if the processor supports this cpuid leaf.
    if (__get_cpuid(1, &a, &b, &c, &d) && (d & bit_MMX)) has_mmx = 1;
#endif
}

namespace {

using std::int32_t;
using std::int64_t;
using std::uint32_t;

// (a * b) >> 16 on 16-bit values.
uint32_t hi(uint32_t a, uint32_t b) {
    // Both factors must be at most 65535, so the product fits 32 bits. The result is rounded down:
    // 65535 times 65535 gives 65534, not 65535.
    return (a * b) >> 16;
}

// The four texels under a bilinear position with their 16-bit weights, in
// the order the sums run: (tx, ty), (tx + 1, ty), (tx + 1, ty + 1), (tx, ty + 1).
struct footprint {
    // Pointers may repeat when an image side is one texel long. How many bytes are read behind
    // each one, three or four, depends on the operation.
    const unsigned char* texel[4];
    uint32_t weight[4];
};

// Weights come from the 16-bit fractions, and rounding down leaves their sum a little short of
// 65536. With fu = fv = 32768 they are 16383, 16383, 16384 and 16383, together 65533.
void set_weights(footprint& f, uint32_t fu, uint32_t fv) {
    f.weight[0] = hi(65535 - fu, 65535 - fv);
    f.weight[1] = hi(fu, 65535 - fv);
    f.weight[2] = hi(fu, fv);
    f.weight[3] = hi(65535 - fu, fv);
}

const unsigned char* nearest_texel(const unsigned char* texels, int width, int height, int32_t u, int32_t v) {
    // The shift rounds towards minus infinity, so a position just left of the image becomes -1 and
    // is clamped to column 0 instead of passing as column 0 by truncation.
    int tx = std::clamp(u >> 16, 0, width - 1);
    int ty = std::clamp(v >> 16, 0, height - 1);
    return texels + 4 * (static_cast<std::size_t>(ty) * static_cast<std::size_t>(width) + static_cast<std::size_t>(tx));
}

// (u, v) already moved to texel centres. The upper bound keeps the right and
// lower neighbours inside the image; a one-texel side takes its only texel
// as its own neighbour instead of reading past the image.
footprint texel_footprint(const unsigned char* texels, int width, int height, int32_t u, int32_t v) {
    // For width 4 the limit is 196607, which is column 2 with fraction 65535, so the right
    // neighbour is column 3, the last. For width 1 the formula gives -1 and is raised to 0. The
    // 64-bit type keeps 65536 * width from overflowing.
    int64_t max_u = std::max<int64_t>(0, int64_t{65536} * width - 65537);
    int64_t max_v = std::max<int64_t>(0, int64_t{65536} * height - 65537);
    int64_t U = std::clamp<int64_t>(u, 0, max_u), V = std::clamp<int64_t>(v, 0, max_v);
    std::size_t tx = static_cast<std::size_t>(U >> 16), ty = static_cast<std::size_t>(V >> 16);
    std::size_t right = width > 1 ? 4 : 0, down = height > 1 ? 4 * static_cast<std::size_t>(width) : 0;
    const unsigned char* t = texels + 4 * (ty * static_cast<std::size_t>(width) + tx);
    footprint f{{t, t + right, t + right + down, t + down}, {}};
    set_weights(f, static_cast<uint32_t>(U & 65535), static_cast<uint32_t>(V & 65535));
    return f;
}

// Unlike texel_footprint this does not clamp: a negative position would turn into a huge index,
// and the last row or column would read beyond the map. Samples are three bytes, so neighbours lie
// 3 bytes and 3 * stride bytes away.
footprint shading_footprint(const unsigned char* shading, int stride, int32_t u, int32_t v) {
    std::size_t row = static_cast<std::size_t>(v >> 16), column = static_cast<std::size_t>(u >> 16);
    std::size_t down = 3 * static_cast<std::size_t>(stride);
    const unsigned char* t = shading + 3 * (row * static_cast<std::size_t>(stride) + column);
    footprint f{{t, t + 3, t + 3 + down, t + down}, {}};
    set_weights(f, static_cast<uint32_t>(u & 65535), static_cast<uint32_t>(v & 65535));
    return f;
}

// ---- Portable arithmetic ----

struct portable_math {
    // Channel k of the footprint, filtered to 16 bits.
    static uint32_t filtered(const footprint& f, int k) {
        uint32_t s = 0;
        // Multiplying by 257 spreads a byte over the full 16 bits, 255 becoming 65535. The cap
        // after each addition matches the saturating add of the MMX version.
        for (int i = 0; i < 4; ++i) s = std::min<uint32_t>(65535, s + hi(257u * f.texel[i][k], f.weight[i]));
        return s;
    }
    static void blend(unsigned char* d, const unsigned char* c) {
        uint32_t a = c[3];
        // Alpha 0 and 255 bypass the arithmetic, so the pixel stays or is replaced exactly, with
        // no rounding loss.
        if (a == 0) return;
        if (a == 255) {
            std::memcpy(d, c, 3);
            return;
        }
        for (int k = 0; k < 3; ++k) {
            // With source 200, destination 100 and alpha 128 the two products are 25800 and 12799;
            // their sum 38599 shifted right by 8 gives 150.
            uint32_t sum = hi(257u * c[k], 257 * a) + hi(257u * d[k], 257 * (255 - a));
            d[k] = static_cast<unsigned char>(std::min<uint32_t>(65535, sum) >> 8);
        }
    }
    static void blend_filtered(unsigned char* d, const footprint& f) {
        unsigned char c[4];
        // Alpha is filtered like the colours, and all four are cut to bytes before blending. The
        // MMX version repeats this cut to get equal results.
        for (int k = 0; k < 4; ++k) c[k] = static_cast<unsigned char>(filtered(f, k) >> 8);
        blend(d, c);
    }
    static void modulate(unsigned char* d, const footprint& f) {
        // Shifting by 7 rather than 8 doubles the product, so shading near 128 roughly keeps a
        // pixel and brighter shading lightens it up to the cap. Flat shading of 128 turns 200 into
        // 201.
        for (int k = 0; k < 3; ++k)
            d[k] = static_cast<unsigned char>(std::min<uint32_t>(255, hi(filtered(f, k), 257u * d[k]) >> 7));
    }
    static void finish() {}
};

#if BV_SPAN_MMX

// ---- MMX arithmetic: four 16-bit channels in one register ----

// Each byte b of the word becomes 257 b.
__m64 widen(uint32_t word) {
    __m64 x = _mm_cvtsi32_si64(static_cast<int>(word));
    // Interleaving the word with itself puts each byte in both halves of its lane, so 0x80 becomes
    // 0x8080, which is 257 * 0x80.
    return _mm_unpacklo_pi8(x, x);
}

// Reads byte by byte so that the last pixel of a row never causes a fourth byte to be touched; the
// top lane is zero.
uint32_t load3(const unsigned char* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16;
}

uint32_t load4(const unsigned char* p) {
    return load3(p) | uint32_t{p[3]} << 24;
}

// Writes three bytes only, leaving the first byte of the next pixel alone.
void store3(unsigned char* p, uint32_t word) {
    p[0] = static_cast<unsigned char>(word);
    p[1] = static_cast<unsigned char>(word >> 8);
    p[2] = static_cast<unsigned char>(word >> 16);
}

// Unsigned high product from the signed one: a negative lane stands for
// itself plus 65536, which adds the other factor to the high half.
__m64 mulhi_unsigned(__m64 a, __m64 b) {
    __m64 high = _mm_mulhi_pi16(a, b);
    // The arithmetic shift makes a mask of all ones for a negative lane. For a = 65535 and b = 2
    // the signed high half is -1, and adding b gives 1, the same as 131070 >> 16.
    __m64 fix_a = _mm_and_si64(_mm_srai_pi16(a, 15), b);
    __m64 fix_b = _mm_and_si64(_mm_srai_pi16(b, 15), a);
    return _mm_add_pi16(_mm_add_pi16(high, fix_a), fix_b);
}

__m64 broadcast(uint32_t value) {
    return _mm_set1_pi16(static_cast<short>(static_cast<unsigned short>(value)));
}

struct mmx_math {
    // The loader is passed in because shading samples have three bytes and texels four; load4 on
    // shading would read into the next sample.
    static __m64 filtered(const footprint& f, uint32_t (*load)(const unsigned char*)) {
        __m64 s = _mm_setzero_si64();
        for (int i = 0; i < 4; ++i) s = _mm_adds_pu16(s, mulhi_unsigned(widen(load(f.texel[i])), broadcast(f.weight[i])));
        return s;
    }
    // colour holds 257 c per channel.
    static void blend_wide(unsigned char* d, __m64 colour, uint32_t a, uint32_t word) {
        // word carries the plain source bytes for the exact copy at alpha 255, while colour is the
        // widened form the multiplication needs. Both must describe the same pixel.
        if (a == 0) return;
        if (a == 255) {
            store3(d, word);
            return;
        }
        __m64 sum = _mm_adds_pu16(mulhi_unsigned(colour, broadcast(257 * a)),
                                  mulhi_unsigned(widen(load3(d)), broadcast(257 * (255 - a))));
        // After the shift each lane is at most 255, so packing with signed saturation changes
        // nothing. The fourth lane is dropped by store3.
        __m64 bytes = _mm_packs_pu16(_mm_srli_pi16(sum, 8), _mm_setzero_si64());
        store3(d, static_cast<uint32_t>(_mm_cvtsi64_si32(bytes)));
    }
    static void blend(unsigned char* d, const unsigned char* c) {
        uint32_t word = load4(c);
        blend_wide(d, widen(word), c[3], word);
    }
    static void blend_filtered(unsigned char* d, const footprint& f) {
        __m64 narrow = _mm_srli_pi16(filtered(f, load4), 8);
        uint32_t word = static_cast<uint32_t>(_mm_cvtsi64_si32(_mm_packs_pu16(narrow, _mm_setzero_si64())));
        // Or-ing the byte with itself shifted up by 8 rebuilds 257 times the byte, just as the
        // portable version widens its cut-down colour. The top byte of word is the filtered alpha.
        blend_wide(d, _mm_or_si64(narrow, _mm_slli_pi16(narrow, 8)), word >> 24, word);
    }
    static void modulate(unsigned char* d, const footprint& f) {
        __m64 product = mulhi_unsigned(filtered(f, load3), widen(load3(d)));
        // Signed saturation to bytes is the min(255, ...): the lanes are below 512.
        __m64 bytes = _mm_packs_pu16(_mm_srli_pi16(product, 7), _mm_setzero_si64());
        store3(d, static_cast<uint32_t>(_mm_cvtsi64_si32(bytes)));
    }
    // MMX registers share the x87 register state, so it must be released before later x87
    // floating-point code runs. Doing it once per span avoids the cost per pixel.
    static void finish() { _mm_empty(); }
};

#else

using mmx_math = portable_math;

#endif

template <typename math>
void nearest_span(std::span<unsigned char> dest, const unsigned char* texels, int width, int height, int32_t u,
                  int32_t v, int32_t du, int32_t dv) {
    // Only whole pixels are written: an empty span draws nothing, and one or two leftover bytes
    // are not touched.
    for (std::size_t p = 0; p + 3 <= dest.size(); p += 3, u += du, v += dv)
        math::blend(dest.data() + p, nearest_texel(texels, width, height, u, v));
    math::finish();
}

template <typename math>
void bilinear_span(std::span<unsigned char> dest, const unsigned char* texels, int width, int height, int32_t u,
                   int32_t v, int32_t du, int32_t dv) {
    // Moves positions by half a texel so that whole numbers fall on texel centres. Position 98304,
    // the middle of texel 1, becomes 65536 with fraction 0 and takes practically all its weight
    // from texel 1.
    u -= 32768;
    v -= 32768;
    for (std::size_t p = 0; p + 3 <= dest.size(); p += 3, u += du, v += dv)
        math::blend_filtered(dest.data() + p, texel_footprint(texels, width, height, u, v));
    math::finish();
}

template <typename math>
void modulate_span(std::span<unsigned char> dest, const unsigned char* shading, int stride, int32_t u, int32_t v,
                   int32_t du) {
    // There is no half-sample shift here, so whole positions fall on the shading samples
    // themselves. Since v is fixed, the row weights are the same along the span.
    for (std::size_t p = 0; p + 3 <= dest.size(); p += 3, u += du)
        math::modulate(dest.data() + p, shading_footprint(shading, stride, u, v));
    math::finish();
}

}  // namespace

namespace span_blender_paths {

bool span_blenders_have_mmx_code() {
    // Tells what was compiled in, not what the processor supports; has_mmx plays no part.
    return BV_SPAN_MMX != 0;
}

void blend_span_nearest_portable(std::span<unsigned char> dest, const unsigned char* texels, int width, int height,
                                 int32_t u, int32_t v, int32_t du, int32_t dv) {
    nearest_span<portable_math>(dest, texels, width, height, u, v, du, dv);
}
void blend_span_bilinear_portable(std::span<unsigned char> dest, const unsigned char* texels, int width, int height,
                                  int32_t u, int32_t v, int32_t du, int32_t dv) {
    bilinear_span<portable_math>(dest, texels, width, height, u, v, du, dv);
}
void modulate_span_bilinear_portable(std::span<unsigned char> dest, const unsigned char* shading, int stride,
                                     int32_t u, int32_t v, int32_t du) {
    modulate_span<portable_math>(dest, shading, stride, u, v, du);
}
void blend_span_nearest_mmx(std::span<unsigned char> dest, const unsigned char* texels, int width, int height,
                            int32_t u, int32_t v, int32_t du, int32_t dv) {
    nearest_span<mmx_math>(dest, texels, width, height, u, v, du, dv);
}
void blend_span_bilinear_mmx(std::span<unsigned char> dest, const unsigned char* texels, int width, int height,
                             int32_t u, int32_t v, int32_t du, int32_t dv) {
    bilinear_span<mmx_math>(dest, texels, width, height, u, v, du, dv);
}
void modulate_span_bilinear_mmx(std::span<unsigned char> dest, const unsigned char* shading, int stride, int32_t u,
                                int32_t v, int32_t du) {
    modulate_span<mmx_math>(dest, shading, stride, u, v, du);
}

}  // namespace span_blender_paths

void blend_span_nearest(std::span<unsigned char> dest, const unsigned char* texels, int width, int height, int32_t u,
                        int32_t v, int32_t du, int32_t dv) {
    // Takes the same instantiation as blend_span_nearest_mmx, so the two cannot differ.
    nearest_span<mmx_math>(dest, texels, width, height, u, v, du, dv);
}

void blend_span_bilinear(std::span<unsigned char> dest, const unsigned char* texels, int width, int height, int32_t u,
                         int32_t v, int32_t du, int32_t dv) {
    bilinear_span<mmx_math>(dest, texels, width, height, u, v, du, dv);
}

void modulate_span_bilinear(std::span<unsigned char> dest, const unsigned char* shading, int stride, int32_t u,
                            int32_t v, int32_t du) {
    modulate_span<mmx_math>(dest, shading, stride, u, v, du);
}
