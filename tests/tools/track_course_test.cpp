// The default tracks' courses: a lap of the right length with a level start
// straight, every feature placed, faces a bike can ride, and a height field
// and tile map that follow the course, the same on every run.
#include "tools/track_course.h"

#include "tools/default_tileinfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <set>

namespace {

struct design_case {
    const char* name;
    const course_design& (*design)();
};

class TrackCourse : public testing::TestWithParam<design_case> {
protected:
    const course& built() {
        static course cache[2];
        static bool made[2] = {};
        const int k = GetParam().design == &hollowmere_design ? 0 : 1;
        if (!made[k]) {
            made[k] = build_course(GetParam().design(), cache[k]);
            EXPECT_TRUE(made[k]) << GetParam().name;
        }
        return cache[k];
    }
};

float field_height(const course& c, float x, float z) {
    // Bilinear between the samples: good enough to compare with the surface.
    const float u = x / c.design.spacing, v = z / c.design.spacing;
    const int i = int(u), j = int(v);
    const float fu = u - i, fv = v - j;
    auto h = [&](int a, int b) { return c.heights[size_t(b) * c.field_size + a]; };
    return (h(i, j) * (1 - fu) + h(i + 1, j) * fu) * (1 - fv) + (h(i, j + 1) * (1 - fu) + h(i + 1, j + 1) * fu) * fv;
}

TEST_P(TrackCourse, LapStartStraightAndWidthAreThoseOfAMotocrossTrack) {
    const course& c = built();
    ASSERT_FALSE(c.line.empty());
    EXPECT_GE(c.lap_length, 2000.0f);
    EXPECT_LE(c.lap_length, 3500.0f);
    EXPECT_GE(c.design.start_straight, 150.0f);
    EXPECT_LE(c.design.start_straight, 250.0f);
    EXPECT_GE(c.design.width, 20.0f);
    EXPECT_LE(c.design.width, 30.0f);
    // The start straight bends with a radius of no less than 200 ft and is
    // level to within a foot, so the line-up stands evenly.
    const float step = c.lap_length / c.line.size();
    float sharpest = 0, low = 1e9f, high = -1e9f;
    for (int i = 0; i * step <= c.design.start_straight; ++i) {
        sharpest = std::max(sharpest, std::fabs(c.line[i].curvature));
        low = std::min(low, c.line[i].base + c.line[i].feature);
        high = std::max(high, c.line[i].base + c.line[i].feature);
    }
    EXPECT_LT(sharpest, 1.0f / 200) << "radius " << 1 / sharpest << " ft";
    EXPECT_LT(high - low, 1.0f) << GetParam().name;
    // The field holds the whole course with ground to spare around it.
    const float extent = c.design.spacing * (c.field_size - 1);
    for (const course_point& p : c.line) {
        ASSERT_GT(std::min(p.x, p.z), 60.0f);
        ASSERT_LT(std::max(p.x, p.z), extent - 60.0f);
    }
}

TEST_P(TrackCourse, EveryKindOfFeatureIsPlacedOnAStraight) {
    const course& c = built();
    std::set<course_feature_kind> kinds;
    for (const course_span& s : c.placed) {
        kinds.insert(s.kind);
        EXPECT_GT(s.start, c.design.start_straight) << "a feature on the start straight";
        const float step = c.lap_length / c.line.size();
        for (float a = s.start; a < s.start + s.length; a += step)
            EXPECT_LT(std::fabs(c.line[int(a / step)].curvature), 1.0f / 150) << "feature in a corner at " << a;
    }
    EXPECT_EQ(c.placed.size(), c.design.features.size());
    EXPECT_GE(kinds.size(), 4u) << "jumps, whoops and a rhythm lane at least";
    EXPECT_GT(c.mud_length, 0.0f);
}

TEST_P(TrackCourse, FacesAreRideable) {
    const course& c = built();
    const float step = c.lap_length / c.line.size();
    float steepest_face = 0, steepest_grade = 0, highest_berm = 0, tallest = 0;
    for (size_t i = 0; i < c.line.size(); ++i) {
        const course_point& a = c.line[i];
        const course_point& b = c.line[(i + 1) % c.line.size()];
        steepest_face = std::max(steepest_face, std::fabs(b.feature - a.feature) / step);
        steepest_grade = std::max(steepest_grade, std::fabs(b.base - a.base) / step);
        highest_berm = std::max(highest_berm, a.bank);
        tallest = std::max(tallest, a.feature);
    }
    // Jump faces up to 35 degrees, the ground the course climbs up to 15
    // percent, a berm's wall below 30 degrees.
    EXPECT_LT(steepest_face, 0.7f);
    EXPECT_LT(steepest_grade, 0.15f);
    EXPECT_LT(highest_berm / (c.design.width / 2), 0.58f);
    EXPECT_GE(tallest, 4.0f) << "a jump worth the name";
    EXPECT_LE(tallest, 7.0f);
}

TEST_P(TrackCourse, TheFieldFollowsTheCourseAndItsTiles) {
    const course& c = built();
    const int tiles = (c.field_size - 1) / 2;
    std::set<int> seen;
    for (size_t i = 0; i < c.line.size(); i += 7) {
        const course_point& p = c.line[i];
        for (float across : {-c.design.width / 3, 0.0f, c.design.width / 3}) {
            // A point across the course, left of travel for positive values.
            const float x = p.x + p.dir_z * across, z = p.z - p.dir_x * across;
            const course_place at = locate_on_course(c, x, z, c.design.width);
            ASSERT_TRUE(at.near);
            EXPECT_NEAR(at.across, across, 0.6f);
            const int next = (at.index + 1) % int(c.line.size());
            const float f = at.along / (c.lap_length / c.line.size()) - at.index;
            const float surface = course_surface_height(c, at.index, at.across) * (1 - f) +
                                  course_surface_height(c, next, at.across) * f;
            EXPECT_NEAR(field_height(c, x, z), surface, 0.1f)
                << "at " << i << " ft, " << across << " ft across";
            const int tx = int(x / (2 * c.design.spacing)), tz = int(z / (2 * c.design.spacing));
            const int tile = c.tile_map[size_t(tz) * tiles + tx];
            EXPECT_TRUE(tile == tile_loam || tile == tile_hardpack || tile == tile_mud) << "tile " << tile << " at " << i;
        }
    }
    for (uint8_t t : c.tile_map) seen.insert(t);
    EXPECT_EQ(seen, (std::set<int>{tile_loam, tile_hardpack, tile_grass, tile_mud, tile_sand}));
    for (float h : c.heights) ASSERT_TRUE(std::isfinite(h));
}

// Banks close the field: none reaches within the course's reach (so the
// course rides as before), and every way out of the field ends at a face
// too steep to ride, high above the ground the course lies on, with the
// crest well before the edge.
TEST_P(TrackCourse, BanksCloseTheFieldAwayFromTheCourse) {
    const course& c = built();
    const course_design& d = c.design;
    const float reach = d.width / 2 + 30;
    for (size_t i = 0; i < c.line.size(); i += 3)
        for (float across : {-reach, 0.0f, reach}) {
            const course_point& p = c.line[i];
            ASSERT_EQ(closing_bank_height(d, p.x + p.dir_z * across, p.z - p.dir_x * across), 0.0) << i;
        }
    const float extent = d.spacing * (c.field_size - 1), middle = extent / 2;
    for (int k = 0; k < 64; ++k) {
        // Out from the middle of the field, along one of 64 headings.
        const double a = 2 * 3.14159265358979 * k / 64, dx = std::cos(a), dz = std::sin(a);
        double steepest = 0, highest = 0;
        for (float r = 200;; r += 0.5f) {
            const double x = middle + dx * r, z = middle + dz * r;
            if (std::min({x, z, extent - x, extent - z}) < 10) break;
            const double h = closing_bank_height(d, x, z);
            const double sx = closing_bank_height(d, x + 0.25, z) - closing_bank_height(d, x - 0.25, z);
            const double sz = closing_bank_height(d, x, z + 0.25) - closing_bank_height(d, x, z - 0.25);
            steepest = std::max(steepest, std::sqrt(sx * sx + sz * sz) / 0.5);
            highest = std::max(highest, h);
        }
        EXPECT_GT(steepest, 2.5) << "heading " << k;
        EXPECT_GT(highest, 100.0) << "heading " << k;
    }
}

// Blended tiles: every tile keeps the grip of its kind, and where a tile's
// corners show two kinds it is the blend of those two.
TEST_P(TrackCourse, BlendedTilesKeepTheGroundsGrip) {
    const course& c = built();
    const int side = (c.field_size - 1) / 2;
    const std::vector<uint8_t> laid = lay_blended_tiles(c.tile_map, side);
    const std::vector<ground_blend> blends = ground_blends();
    ASSERT_EQ(laid.size(), c.tile_map.size());
    int blended = 0;
    std::set<int> seen;
    for (size_t i = 0; i < laid.size(); ++i) {
        if (laid[i] < 5) {
            ASSERT_EQ(laid[i], c.tile_map[i]) << i;
            continue;
        }
        ASSERT_LT(laid[i] - 5, int(blends.size()));
        const ground_blend& b = blends[laid[i] - 5];
        ASSERT_EQ(b.grip, c.tile_map[i]) << i;
        seen.insert(b.first * 16 + b.second);
        ++blended;
    }
    // The course's edges and the patches blend, not only a tile here and
    // there, and every pair of grounds that meets gets its blends.
    EXPECT_GT(blended, int(laid.size() / 50));
    EXPECT_EQ(seen.size(), 4u);
    // A patch's neighbours agree on the kind of every corner they share.
    auto corners = [&](int tx, int tz) {
        const int t = laid[size_t(tz) * side + tx];
        std::array<int, 4> k;
        if (t < 5) k.fill(t);
        else
            for (int j = 0; j < 4; ++j) {
                const ground_blend& b = blends[t - 5];
                k[size_t(j)] = b.mask & (8 >> j) ? b.second : b.first;
            }
        return k;
    };
    int agree = 0, pairs = 0;
    for (int tz = 0; tz + 1 < side; tz += 3)
        for (int tx = 0; tx + 1 < side; tx += 3) {
            const auto here = corners(tx, tz), right = corners(tx + 1, tz), below = corners(tx, tz + 1);
            agree += (here[1] == right[0] && here[3] == right[2]) + (here[2] == below[0] && here[3] == below[1]);
            pairs += 2;
        }
    EXPECT_GT(agree, pairs * 99 / 100);
}

TEST_P(TrackCourse, IsTheSameOnEveryRun) {
    course again;
    ASSERT_TRUE(build_course(GetParam().design(), again));
    const course& c = built();
    EXPECT_EQ(again.heights, c.heights);
    EXPECT_EQ(again.tile_map, c.tile_map);
}

INSTANTIATE_TEST_SUITE_P(DefaultTracks, TrackCourse,
                         testing::Values(design_case{"hollowmere", &hollowmere_design}, design_case{"quarry", &quarry_design}),
                         [](const testing::TestParamInfo<design_case>& info) { return std::string(info.param.name); });

TEST(TrackCourseDesign, StretchesTooCloseAreRefused) {
    course_design d = hollowmere_design();
    // Pull a far point of the loop onto the start straight.
    d.control_points[20] = d.control_points[4];
    d.control_points[21] = d.control_points[5] + 40;
    course c;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(build_course(d, c));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("apart"), std::string::npos);
}

TEST(TrackCourseDesign, AFeatureWithoutRoomIsRefused) {
    course_design d = hollowmere_design();
    d.features.push_back({course_feature_kind::step_up, 30.0f, 1});
    course c;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(build_course(d, c));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("no straight"), std::string::npos);
}

}  // namespace
