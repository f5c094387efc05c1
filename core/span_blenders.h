// Span routines of the software ground compositor: a decal's texels blended
// into a row of RGB pixels (nearest or bilinear) and a row multiplied by the
// bilinearly filtered shading, in 16-bit fixed point on four channels at
// once. Where the processor has MMX they run on it; the portable versions
// give the very same bytes.
//
// Pixels are RGB bytes. Texels are RGBA bytes (R first), width x height,
// row-major. Positions are 16.16 fixed point.
#pragma once

#include <cstdint>
#include <span>

// 1 when the processor has MMX (set by detect_mmx; "--nommx" clears it).
extern int has_mmx;

// Sets has_mmx when the processor reports MMX; never clears it.
void detect_mmx();

// dest holds the span's pixels (3 bytes each); (u, v) is the texel position
// of the first pixel, (du, dv) is added per pixel.
void blend_span_nearest(std::span<unsigned char> dest, const unsigned char* texels, int width, int height,
                        std::int32_t u, std::int32_t v, std::int32_t du, std::int32_t dv);
void blend_span_bilinear(std::span<unsigned char> dest, const unsigned char* texels, int width, int height,
                         std::int32_t u, std::int32_t v, std::int32_t du, std::int32_t dv);
// shading is RGB samples with stride samples per row; v stays fixed, u
// advances by du. The caller keeps every 2 x 2 footprint inside the map.
void modulate_span_bilinear(std::span<unsigned char> dest, const unsigned char* shading, int stride, std::int32_t u,
                            std::int32_t v, std::int32_t du);

// The two implementations on their own, so they can be held against each
// other; span_blenders_have_mmx_code is false where the build has no MMX
// version (the _mmx functions then run the portable code).
namespace span_blender_paths {
bool span_blenders_have_mmx_code();
void blend_span_nearest_portable(std::span<unsigned char> dest, const unsigned char* texels, int width, int height,
                                 std::int32_t u, std::int32_t v, std::int32_t du, std::int32_t dv);
void blend_span_bilinear_portable(std::span<unsigned char> dest, const unsigned char* texels, int width, int height,
                                  std::int32_t u, std::int32_t v, std::int32_t du, std::int32_t dv);
void modulate_span_bilinear_portable(std::span<unsigned char> dest, const unsigned char* shading, int stride,
                                     std::int32_t u, std::int32_t v, std::int32_t du);
void blend_span_nearest_mmx(std::span<unsigned char> dest, const unsigned char* texels, int width, int height,
                            std::int32_t u, std::int32_t v, std::int32_t du, std::int32_t dv);
void blend_span_bilinear_mmx(std::span<unsigned char> dest, const unsigned char* texels, int width, int height,
                             std::int32_t u, std::int32_t v, std::int32_t du, std::int32_t dv);
void modulate_span_bilinear_mmx(std::span<unsigned char> dest, const unsigned char* shading, int stride,
                                std::int32_t u, std::int32_t v, std::int32_t du);
}  // namespace span_blender_paths
