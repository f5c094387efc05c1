// The default tracks' courses: a lap of the right length with a level start
// straight, every feature placed, faces a bike can ride, and a height field
// and tile map that follow the course, the same on every run.
#include "tools/track_course.h"

#include <gtest/gtest.h>

#include <algorithm>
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
