// The span blenders: the blend and modulate arithmetic on single pixels,
// clamping at the image edges, and the MMX version against the portable one
// on random spans of odd lengths and alignments.
#include "core/span_blenders.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

using namespace span_blender_paths;

// One row of a table for both the blend and the modulate test. The value fills all three colour
// channels, and the modulate test ignores alpha.
struct blend_case {
    unsigned char value, alpha, under, expected;
};

TEST(SpanBlenders, BlendOneTexel) {
    // Blending weighs value and under by alpha out of 255 and rounds to nearest: (200*100 +
    // 50*155) / 255 = 108.8 gives 109, and (10*30 + 200*225) / 255 = 177.6 gives 178. Alpha 0 and
    // 255 must return under and value exactly.
    const blend_case cases[] = {
        {200, 100, 50, 109}, {10, 30, 200, 178}, {255, 128, 0, 128}, {90, 0, 33, 33}, {90, 255, 33, 90},
    };
    for (const blend_case& c : cases) {
        const unsigned char texel[4] = {c.value, c.value, c.value, c.alpha};
        for (auto blend : {blend_span_nearest, blend_span_bilinear}) {
            std::vector<unsigned char> pixel(3, c.under);
            // With a 1x1 image, position 0 and no step, the bilinear version has no neighbour to
            // mix in, so both versions must agree.
            blend(pixel, texel, 1, 1, 0, 0, 0, 0);
            EXPECT_EQ(pixel, std::vector<unsigned char>(3, c.expected))
                << int{c.value} << " alpha " << int{c.alpha} << " over " << int{c.under};
        }
    }
}

TEST(SpanBlenders, ModulateOnASample) {
    // The results agree with twice the product over 255: 2*127*200/255 = 199.2 gives 199, and
    // 2*128*100/255 = 100.4 gives 100. 255 on 255 would be 510 and stops at 255.
    const blend_case cases[] = {{127, 0, 200, 199}, {128, 0, 100, 100}, {255, 0, 255, 255}, {0, 0, 255, 0}};
    for (const blend_case& c : cases) {
        // Uniform 2x2 shading makes the interpolation weights irrelevant, so only the
        // multiplication is tested.
        std::vector<unsigned char> shading(2 * 2 * 3, c.value);
        std::vector<unsigned char> pixels(5 * 3, c.under);
        modulate_span_bilinear(pixels, shading.data(), 2, 0, 0, 0);
        EXPECT_EQ(pixels, std::vector<unsigned char>(5 * 3, c.expected)) << int{c.value} << " on " << int{c.under};
    }
}

// Opaque texels whose red channel is the column.
std::vector<unsigned char> column_ramp(int width, int height) {
    std::vector<unsigned char> texels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (unsigned char channel : {static_cast<unsigned char>(10 * x), uint8_t{0}, uint8_t{0}, uint8_t{255}})
                texels.push_back(channel);
    return texels;
}

TEST(SpanBlenders, NearestSpanLeftOfTheImageTakesColumnZero) {
    std::vector<unsigned char> texels = column_ramp(4, 1);
    std::vector<unsigned char> pixels(4 * 3, 1);
    // Positions are 16.16 fixed point, so u starts at column -1 and moves one column per pixel.
    // Columns -1, 0, 1, 2 clamp to 0, 0, 1, 2, which gives red 0, 0, 10, 20; row -5 clamps to row
    // 0.
    blend_span_nearest(pixels, texels.data(), 4, 1, -65536, -5 << 16, 65536, 0);
    EXPECT_EQ(pixels, (std::vector<unsigned char>{0, 0, 0, 0, 0, 0, 10, 0, 0, 20, 0, 0}));
}

TEST(SpanBlenders, BilinearSpanAtTheRightEdgeReadsOnlyTheLastTwoColumns) {
    std::mt19937 random(7);
    const int width = 6, height = 3;
    std::vector<unsigned char> texels(width * height * 4);
    for (auto& b : texels) b = static_cast<unsigned char>(random());
    // Copies the last two columns into an image of their own. The same span over both images can
    // only match if the wide one reads no other column.
    std::vector<unsigned char> last_two;
    for (int y = 0; y < height; ++y)
        last_two.insert(last_two.end(), texels.begin() + (y * width + width - 2) * 4,
                        texels.begin() + (y * width + width) * 4);
    std::vector<unsigned char> wide(9 * 3, 77), narrow(9 * 3, 77);
    // Over nine pixels u runs from 0.61 to 4.27 columns past the second last one, and v from row
    // 1.07 to 2.17, so both the right and the bottom clamp are used.
    std::int32_t v = 70000, du = 30000, dv = 9000;
    blend_span_bilinear(wide, texels.data(), width, height, (width - 2) * 65536 + 40000, v, du, dv);
    blend_span_bilinear(narrow, last_two.data(), 2, height, 40000, v, du, dv);
    EXPECT_EQ(wide, narrow);
}

TEST(SpanBlenders, OneTexelWideImageStaysInside) {
    const unsigned char texels[2 * 4] = {40, 50, 60, 255, 40, 50, 60, 255};
    std::vector<unsigned char> pixels(3 * 3, 0);
    // u starts at 1.53 in an image one column wide. Both texels are alike and opaque, so any
    // weighting of texels inside the image leaves 60 in the third channel.
    blend_span_bilinear(pixels, texels, 1, 2, 100000, 0, 20000, 20000);
    for (std::size_t k = 0; k < pixels.size(); k += 3) EXPECT_EQ(pixels[k + 2], 60);
}

TEST(SpanBlenders, DetectFindsMmxOnX86) {
    if (!span_blenders_have_mmx_code()) GTEST_SKIP() << "no MMX version in this build";
    // Cleared first, so the 1 can only come from detect_mmx.
    has_mmx = 0;
    detect_mmx();
    EXPECT_EQ(has_mmx, 1);
}

TEST(SpanBlenders, MmxAndPortableGiveTheSameBytes) {
    if (!span_blenders_have_mmx_code()) GTEST_SKIP() << "no MMX version in this build";
    std::mt19937 random(20261218);
    auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    for (int round = 0; round < 300; ++round) {
        int width = 1 + below(9), height = 1 + below(9);
        int count = 1 + 2 * below(40);  // odd lengths
        int offset = below(4);          // byte offsets 0..3 of both buffers
        // The texels begin offset bytes into the buffer, which varies their alignment. The random
        // generator has a fixed seed, so a failing round can be repeated.
        std::vector<unsigned char> texels(offset + width * height * 4);
        for (auto& b : texels) b = static_cast<unsigned char>(random());
        // Some fully clear and fully opaque texels for the two short cuts.
        for (std::size_t k = offset + 3; k < texels.size(); k += 4)
            if (below(4) == 0) texels[k] = below(2) ? 0 : 255;
        std::vector<unsigned char> dest(offset + count * 3);
        for (auto& b : dest) b = static_cast<unsigned char>(random());
        // Starts between 2 texels before the image and half a texel past its far edge; the steps
        // below run from -1 to just under 2 texels, so spans go backwards and leave the image on
        // both sides.
        std::int32_t u = below(width * 2 + 4) * 32768 - 2 * 65536 + below(65536);
        std::int32_t v = below(height * 2 + 4) * 32768 - 2 * 65536 + below(65536);
        std::int32_t du = below(3 * 65536) - 65536, dv = below(3 * 65536) - 65536;
        std::span<unsigned char> span_a, span_b;
        // Both copies carry on from pass to pass: bilinear works on the nearest result, and
        // modulate on the bilinear one. Comparing whole buffers also catches writes into the
        // offset bytes before the span.
        std::vector<unsigned char> a = dest, b = dest;
        span_a = std::span(a).subspan(offset);
        span_b = std::span(b).subspan(offset);
        blend_span_nearest_mmx(span_a, texels.data() + offset, width, height, u, v, du, dv);
        blend_span_nearest_portable(span_b, texels.data() + offset, width, height, u, v, du, dv);
        ASSERT_EQ(a, b) << "nearest, round " << round;
        blend_span_bilinear_mmx(span_a, texels.data() + offset, width, height, u, v, du, dv);
        blend_span_bilinear_portable(span_b, texels.data() + offset, width, height, u, v, du, dv);
        ASSERT_EQ(a, b) << "bilinear, round " << round;

        // Shading whose footprints stay inside: the span walks at most its
        // width in samples.
        int stride = count + 2, rows = 3;
        std::vector<unsigned char> shading(offset + stride * rows * 3);
        for (auto& s : shading) s = static_cast<unsigned char>(random());
        // su is below 1 and sdu at most 1, so the last pixel's left sample is at most count - 1
        // and its neighbour count, inside a stride of count + 2. sv is below 2, so rows 0 to 2
        // suffice.
        std::int32_t su = below(65536), sv = below(65536) + below(2) * 65536, sdu = below(65537);
        modulate_span_bilinear_mmx(span_a, shading.data() + offset, stride, su, sv, sdu);
        modulate_span_bilinear_portable(span_b, shading.data() + offset, stride, su, sv, sdu);
        ASSERT_EQ(a, b) << "modulate, round " << round;
    }
}

}  // namespace
