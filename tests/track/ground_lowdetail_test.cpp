// Low-detail regions without a display: how many regions a terrain has and
// how wide their textures are, and the composition of a region image with
// its clamped margin, dirty samples and the shader map.
#include "support/small_terrain.h"
#include "track/ground_lowdetail.h"
#include "track/lighting.h"
#include "track/terrain_shading.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

// Regions are 384 samples wide, so order 10 with its 2048 sample cells needs six, the sixth
// starting at 5 * 384 = 1920. Only 128 cells remain there, and its texture is 256 wide where a
// full region takes 512. Order 8 splits into 384 and 128 in the same way.
TEST(LowDetailRegions, RegionsAndTextureSides) {
    EXPECT_EQ(low_detail_regions_per_side(10), 6);
    EXPECT_EQ(low_detail_regions_per_side(8), 2);
    EXPECT_EQ(low_detail_regions_per_side(6), 1);
    EXPECT_EQ(low_detail_texture_side(10, 1920), 256);  // the last of the six
    EXPECT_EQ(low_detail_texture_side(10, 0), 512);
    EXPECT_EQ(low_detail_texture_side(8, 384), 256);
    EXPECT_EQ(low_detail_texture_side(6, 0), 256);
}

struct compose_case : ::testing::Test {
    // Order 1 gives 5 x 5 samples: index 4 is the last row and column, and 5 is the row stride in
    // the sample indices below.
    small_terrain t{1, 1.0f, [](int, int) { return 0.0f; }};
    terrain& g = t.ground();

    void SetUp() override {
        // Each sample's bytes name it: (column, row, 9).
        for (int z = 0; z < t.n(); ++z)
            for (int x = 0; x < t.n(); ++x) {
                unsigned char* s = &t.shading[3 * (z * t.n() + x)];
                s[0] = static_cast<unsigned char>(x);
                s[1] = static_cast<unsigned char>(z);
                s[2] = 9;
                // The offset of 100 tells the two maps apart: sample (1, 3) reads (1, 3, 9) in the
                // shading and (101, 103, 1) here.
                unsigned char* m = &t.normal_light_map[3 * (z * t.n() + x)];
                m[0] = static_cast<unsigned char>(100 + x);
                m[1] = static_cast<unsigned char>(100 + z);
                m[2] = 1;
            }
    }
    // The rows are packed without padding, so the width must be the one that the image was
    // composed with.
    std::array<unsigned char, 3> texel(const std::vector<unsigned char>& image, int width, int i, int j) {
        const unsigned char* p = &image[3 * (j * width + i)];
        return {p[0], p[1], p[2]};
    }
};

TEST_F(compose_case, MarginSamplesAreClampedIntoTheField) {
    std::vector<unsigned char> image(8 * 8 * 3);
    // Texel (i, j) shows sample (i - 2, j - 1), each coordinate clamped to 0..4. Texel (6, 0) is
    // therefore sample (4, -1), which becomes (4, 0).
    compose_low_detail_region(g, image, -2, -1, 8, 8);
    using bytes = std::array<unsigned char, 3>;
    EXPECT_EQ(texel(image, 8, 0, 0), (bytes{0, 0, 9}));
    EXPECT_EQ(texel(image, 8, 3, 2), (bytes{1, 1, 9}));
    EXPECT_EQ(texel(image, 8, 7, 7), (bytes{4, 4, 9}));  // (5, 6) clamps to (4, 4)
    EXPECT_EQ(texel(image, 8, 6, 0), (bytes{4, 0, 9}));
}

TEST_F(compose_case, DirtySamplesAreRefreshedFirst) {
    // The lighting is global and shared with other tests. It has to stay changed until the
    // composition has run, because the dirty sample is shaded from it there.
    struct lighting saved = lighting;
    lighting.sun_vector[0] = 0;
    lighting.sun_vector[1] = 1;
    lighting.sun_vector[2] = 0;
    for (int c = 0; c < 3; ++c) {
        lighting.sun_color[c] = 1;
        lighting.ambient[c] = 0.5f;
    }
    std::size_t s = 2 * 5 + 3;
    set_bitmap_bit(g.shading_dirty_bits, s);
    std::array<unsigned char, 3> expected{};
    // The expected bytes come from the shading routine itself under the same light, so no colour
    // is fixed in the test.
    shade_terrain_sample(g, terrain_light_from(lighting), 3, 2, expected);
    std::vector<unsigned char> image(5 * 5 * 3);
    compose_low_detail_region(g, image, 0, 0, 5, 5);
    lighting = saved;
    EXPECT_EQ(texel(image, 5, 3, 2), expected);
    // The bit is cleared once the sample is refreshed, so the next composition can use the stored
    // bytes.
    EXPECT_FALSE(test_bitmap_bit(g.shading_dirty_bits, s));
    EXPECT_EQ(texel(image, 5, 2, 3), (std::array<unsigned char, 3>{2, 3, 9}));  // clean: as stored
}

TEST_F(compose_case, WithShadersTheNormalMapIsShown) {
    g.shaders_on = 1;
    std::size_t s = 4 * 5 + 1;
    set_bitmap_bit(g.normal_dirty_bits, s);
    std::array<unsigned char, 3> expected{};
    encode_terrain_normal_sample(g, 1, 4, expected);
    std::vector<unsigned char> image(2 * 2 * 3);
    // The image starts at sample (1, 3): its first texel is a clean sample, copied as stored, and
    // the one in the next row is sample (1, 4), the dirty one.
    compose_low_detail_region(g, image, 1, 3, 2, 2);
    EXPECT_EQ(texel(image, 2, 0, 0), (std::array<unsigned char, 3>{101, 103, 1}));
    EXPECT_EQ(texel(image, 2, 0, 1), expected);
    EXPECT_FALSE(test_bitmap_bit(g.normal_dirty_bits, s));
}

}  // namespace
