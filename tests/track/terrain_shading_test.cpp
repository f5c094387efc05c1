// Terrain shading: vertex normals on level, sloped and border samples, the
// lighting bytes under sun, shadow and a sun below the face, the shader map
// encoding, and the refresh that touches only dirty samples.
#include "support/small_terrain.h"
#include "track/lighting.h"
#include "track/terrain_shading.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

namespace {

constexpr terrain_light overhead_sun = {{0, 1, 0}, {1, 1, 1}, {0.5f, 0.5f, 0.5f}};

std::array<float, 3> normal_at(const terrain& g, int x, int z) {
    std::array<float, 3> n{};
    get_terrain_vertex_normal(g, x, z, n);
    return n;
}

std::array<unsigned char, 3> shade(const terrain& g, const terrain_light& light, int x, int z) {
    std::array<unsigned char, 3> rgb{};
    shade_terrain_sample(g, light, x, z, rgb);
    return rgb;
}

std::array<unsigned char, 3> encode(const terrain& g, int x, int z) {
    std::array<unsigned char, 3> bytes{};
    encode_terrain_normal_sample(g, x, z, bytes);
    return bytes;
}

using bytes3 = std::array<unsigned char, 3>;

// Order 1 makes a 5 x 5 field, so valid indices run from 0 to 4. The corners and edges lack some
// neighbours, and (-3, 9) lies outside altogether, yet none of them may tilt the normal on level
// ground.
TEST(TerrainShading, LevelGroundPointsStraightUpEverywhereIncludingTheBorder) {
    small_terrain t(1, 2.0f, [](int, int) { return 7.0f; });
    for (auto [x, z] : {std::array{2, 2}, {0, 0}, {4, 0}, {0, 3}, {4, 4}, {-3, 9}}) {
        auto n = normal_at(t.ground(), x, z);
        EXPECT_FLOAT_EQ(n[0], 0.0f) << x << "," << z;
        EXPECT_FLOAT_EQ(n[1], 1.0f);
        EXPECT_FLOAT_EQ(n[2], 0.0f);
    }
}

// The gradient is 1 along x and 0 along z, so the normal is (-1, 1, 0) divided by the square root
// of 2. The last check pins unit length, which the face normals in the ground queries do not have.
TEST(TerrainShading, SlopeTiltsTheNormalAwayFromTheRise) {
    // Height rises by 1 per sample in x with spacing 1: a 45 degree slope.
    small_terrain t(1, 1.0f, [](int column, int) { return static_cast<float>(column); });
    auto n = normal_at(t.ground(), 2, 2);
    EXPECT_NEAR(n[0], -0.70710678f, 1e-6f);
    EXPECT_NEAR(n[1], 0.70710678f, 1e-6f);
    EXPECT_NEAR(n[2], 0.0f, 1e-6f);
    EXPECT_NEAR(n[0] * n[0] + n[1] * n[1] + n[2] * n[2], 1.0f, 1e-6f);
}

// A row's shadow byte scales only the sun's share: 255 removes it and leaves the ambient. In the
// coloured row green is (0.5 + 0.4) x 127.5 = 114.75, stored as 114, so the conversion must
// truncate and not round.
TEST(TerrainShading, LightingBytes) {
    struct row {
        const char* what;
        terrain_light light;
        unsigned char shadow;
        bytes3 expected;
    };
    const row rows[] = {
        {"sun overhead", overhead_sun, 0, {191, 191, 191}},
        {"full shadow", overhead_sun, 255, {63, 63, 63}},
        {"sun below the face", {{0, -1, 0}, {1, 1, 1}, {0.5f, 0.5f, 0.5f}}, 0, {63, 63, 63}},
        {"coloured", {{0, 1, 0}, {1, 0.5f, 0}, {0.2f, 0.4f, 1}}, 0, {153, 114, 127}},
        {"bright sun saturates", {{0, 1, 0}, {4, 4, 4}, {1, 1, 1}}, 0, {255, 255, 255}},
    };
    for (const row& r : rows) {
        small_terrain t(1, 1.0f, [](int, int) { return 0.0f; });
        // Samples are stored row by row, so this is column 1, row 2, the very sample shaded on the
        // next line.
        t.shadows[2 * t.n() + 1] = r.shadow;
        EXPECT_EQ(shade(t.ground(), r.light, 1, 2), r.expected) << r.what;
    }
}

// Out-of-range coordinates clamp per axis: (-5, -1) reads sample 0 and (40, 40) reads the last
// one, 24. The shadows set there prove which sample was used, since the ground itself is level
// throughout.
TEST(TerrainShading, SamplesOutsideTheFieldTakeTheBorderSample) {
    small_terrain t(1, 1.0f, [](int, int) { return 0.0f; });
    t.shadows[0] = 255;
    EXPECT_EQ(shade(t.ground(), overhead_sun, -5, -1), (bytes3{63, 63, 63}));
    t.shadows[t.n() * t.n() - 1] = 128;
    EXPECT_EQ(encode(t.ground(), 40, 40), (bytes3{128, 127, 128}));
}

// The outer bytes hold 128 + 127 x the normal's x and z. The middle byte holds 255 minus the
// shadow, not the normal's y: on the slope a shadow of 55 gives 200.
TEST(TerrainShading, NormalMapEncoding) {
    small_terrain level(1, 1.0f, [](int, int) { return 0.0f; });
    EXPECT_EQ(encode(level.ground(), 2, 2), (bytes3{128, 255, 128}));
    // The 45 degree slope: x = -0.7071 becomes 128 - 89, z stays 128.
    small_terrain slope(1, 1.0f, [](int column, int) { return static_cast<float>(column); });
    slope.shadows[2 * slope.n() + 2] = 55;
    EXPECT_EQ(encode(slope.ground(), 2, 2), (bytes3{39, 200, 128}));
    // A near-vertical wall: 127 x -0.9999995 truncates toward zero to -126.
    small_terrain wall(1, 1.0f, [](int column, int) { return 1000.0f * column; });
    // 128 - 126 = 2; rounding to nearest would give 1.
    EXPECT_EQ(encode(wall.ground(), 2, 2)[0], 2);
}

TEST(TerrainShading, UpdateTouchesOnlyDirtySamples) {
    small_terrain t(1, 1.0f, [](int, int) { return 0.0f; });
    terrain& g = t.ground();
    g.shaders_on = 1;
    // The filler 9 marks bytes the update has not written, so an untouched sample can be told from
    // a recomputed one.
    std::fill(t.shading.begin(), t.shading.end(), 9);
    std::fill(t.normal_light_map.begin(), t.normal_light_map.end(), 9);
    update_terrain_shading(g, overhead_sun);
    EXPECT_TRUE(std::all_of(t.shading.begin(), t.shading.end(), [](unsigned char b) { return b == 9; }));
    EXPECT_TRUE(std::all_of(t.normal_light_map.begin(), t.normal_light_map.end(), [](unsigned char b) { return b == 9; }));

    set_terrain_height(g, 4, 4, 3.0f);  // the corner: samples 18, 19, 23, 24 turn dirty
    update_terrain_shading(g, overhead_sun);
    for (int s = 0; s < t.n() * t.n(); ++s) {
        bool dirty = s == 18 || s == 19 || s == 23 || s == 24;
        bytes3 shading{t.shading[3 * s], t.shading[3 * s + 1], t.shading[3 * s + 2]};
        bytes3 normal{t.normal_light_map[3 * s], t.normal_light_map[3 * s + 1], t.normal_light_map[3 * s + 2]};
        if (!dirty) {
            EXPECT_EQ(shading, (bytes3{9, 9, 9})) << s;
            EXPECT_EQ(normal, (bytes3{9, 9, 9})) << s;
            continue;
        }
        // Sample s sits at column s % 5, row s / 5. The baked bytes must equal what the
        // single-sample functions return for the same place.
        EXPECT_EQ(shading, shade(g, overhead_sun, s % 5, s / 5)) << s;
        EXPECT_EQ(normal, encode(g, s % 5, s / 5)) << s;
        // 191 is the level-ground value, so a neighbour shaded from stale heights would fail here.
        // That includes sample 18, which meets the raised corner only diagonally.
        EXPECT_NE(shading, (bytes3{191, 191, 191})) << "the raised corner tilts sample " << s;
    }
    // The update clears the bits it has served; a bit left set would make the next update redo
    // that sample.
    EXPECT_TRUE(std::all_of(t.shading_bits.begin(), t.shading_bits.end(), [](unsigned char b) { return b == 0; }));
    EXPECT_TRUE(std::all_of(t.normal_bits.begin(), t.normal_bits.end(), [](unsigned char b) { return b == 0; }));
}

TEST(TerrainShading, WithoutShadersTheNormalMapIsLeftDirty) {
    small_terrain t(1, 1.0f, [](int, int) { return 0.0f; });
    terrain& g = t.ground();
    set_terrain_height(g, 0, 0, 2.0f);
    update_terrain_shading(g, overhead_sun);
    EXPECT_TRUE(std::all_of(t.shading_bits.begin(), t.shading_bits.end(), [](unsigned char b) { return b == 0; }));
    // The bit has to survive, because it is the only record that this sample's normal still needs
    // encoding.
    EXPECT_TRUE(test_bitmap_bit(t.normal_bits.data(), 0));
    // The encoding cannot produce 0 for x, as its lowest value is 128 - 127 = 1, so a 0 shows that
    // nothing was written.
    EXPECT_EQ(t.normal_light_map[0], 0);
}

TEST(TerrainShading, TheTracksLightingIsWhatTheShadingBakesIn) {
    small_terrain t(1, 1.0f, [](int column, int row) { return static_cast<float>(column * row) * 0.25f; });
    terrain& g = t.ground();
    // The variable hides the type of the same name, hence the struct keyword. The record is shared
    // by the whole run, so it is copied here and put back at the end.
    struct lighting saved = lighting;
    lighting.sun_vector[0] = 0.6f;
    lighting.sun_vector[1] = 0.8f;
    lighting.sun_vector[2] = 0.0f;
    lighting.sun_color[0] = 0.9f;
    lighting.ambient[2] = 0.3f;
    // The edit is what marks samples dirty; without it the update would leave the shading bytes as
    // they were.
    set_terrain_height(g, 2, 2, 1.5f);
    update_terrain_shading(g);
    const terrain_light light = terrain_light_from(lighting);
    for (int s = 0; s < t.n() * t.n(); ++s) {
        if (!(s == 6 || s == 7 || s == 11 || s == 12)) continue;  // the samples the edit flagged
        bytes3 shading{t.shading[3 * s], t.shading[3 * s + 1], t.shading[3 * s + 2]};
        EXPECT_EQ(shading, shade(g, light, s % 5, s / 5)) << s;
    }
    lighting = saved;
}

}  // namespace
