// The CPU side of texture upload: resampling to powers of two and dropping
// levels from the top of a chain.
#include "core/image.h"
#include "core/memory.h"
#include "core/textures.h"
#include "support/images.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

namespace {

unsigned char* allocated_chain(const byte_vector& chain) {
    auto* pixels = static_cast<unsigned char*>(allocate_or_die(chain.size()));
    std::memcpy(pixels, chain.data(), chain.size());
    return pixels;
}

TEST(reduce_levels, DropsKeepTheTailOfTheChain) {
    struct {
        int width, height, max_texels, drops, want_width, want_height;
    } cases[] = {
        // Requests stop once a level has 16384 texels or fewer.
        {512, 64, INT_MAX, 2, 256, 32},
        {128, 128, INT_MAX, 5, 128, 128},
        {256, 256, INT_MAX, 1, 128, 128},
        // The texel cap drops without requests (down to 256 x 256 for frames).
        {1024, 512, 65536, 0, 256, 128},
        {256, 256, 65536, 0, 256, 256},
        {1024, 1024, 65536, 1, 256, 256},
        {16, 8192, 65536, 0, 8, 4096},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << k.width << "x" << k.height << " drops " << k.drops);
        const byte_vector chain = with_chain(pattern_pixels(k.width, k.height, 3), k.width, k.height, 3);
        unsigned char* pixels = allocated_chain(chain);
        const unsigned char* before = pixels;
        int w = k.width, h = k.height;
        reduce_image_levels(pixels, w, h, 3, k.max_texels, k.drops);
        EXPECT_EQ(w, k.want_width);
        EXPECT_EQ(h, k.want_height);
        if (w == k.width) {
            EXPECT_EQ(pixels, before);  // nothing changed: the same buffer
        } else {
            // The remaining levels are the original's, byte for byte.
            const std::size_t kept = mipmap_chain_bytes(w, h, 3);
            EXPECT_EQ(std::memcmp(pixels, chain.data() + chain.size() - kept, kept), 0);
        }
        free_memory(pixels);
    }
}

TEST(reduce_levels_resampling, SidesGoDownToAPowerOfTwoByNearestTexel) {
    struct {
        int width, height, want_width, want_height;
    } cases[] = {{300, 200, 256, 128}, {256, 100, 256, 64}, {5, 3, 4, 2}, {1, 3, 1, 2}};
    for (const auto& k : cases) {
        const byte_vector level0 = pattern_pixels(k.width, k.height, 4);
        unsigned char* pixels = allocated_chain(with_chain(level0, k.width, k.height, 4));
        int w = k.width, h = k.height;
        reduce_image_levels(pixels, w, h, 4, INT_MAX, 0);
        SCOPED_TRACE(testing::Message() << k.width << "x" << k.height);
        ASSERT_EQ(w, k.want_width);
        ASSERT_EQ(h, k.want_height);
        byte_vector sampled(std::size_t(w) * h * 4);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                std::memcpy(&sampled[(std::size_t(y) * w + x) * 4],
                            &level0[(std::size_t(y * k.height / h) * k.width + x * k.width / w) * 4], 4);
        const byte_vector expected = with_chain(sampled, w, h, 4);
        EXPECT_EQ(byte_vector(pixels, pixels + expected.size()), expected);
        free_memory(pixels);
    }
}

TEST(reduce_levels_resampling, ResampledImagesAreThenDropped) {
    // 600 x 300 becomes 512 x 256, whose 131072 texels exceed the cap.
    unsigned char* pixels = allocated_chain(with_chain(pattern_pixels(600, 300, 3), 600, 300, 3));
    int w = 600, h = 300;
    reduce_image_levels(pixels, w, h, 3, 65536, 0);
    EXPECT_EQ(w, 256);
    EXPECT_EQ(h, 128);
    free_memory(pixels);
}

}  // namespace
