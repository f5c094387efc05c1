// The default tracks' object files: gates on the course in lap order and
// wide enough for it, start places on the start straight, and every statue,
// board and marshal beside the racing surface, never on it.
#include "tools/track_objects.h"

#include "tools/default_tracks.h"
#include "tools/track_course.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct point {
    float x, z;
};

// The first bracketed triple of every line that has one: x and z.
std::vector<point> positions(const std::string& text) {
    std::vector<point> out;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        float x, y, z;
        if (std::sscanf(line.c_str(), " [ %f %f %f ]", &x, &y, &z) == 3) out.push_back({x, z});
    }
    return out;
}

class TrackObjects : public testing::TestWithParam<int> {
protected:
    const course& built() {
        static course cache[2];
        static bool made[2] = {};
        const int k = GetParam();
        if (!made[k]) made[k] = build_course(default_tracks[k].design(), cache[k]);
        EXPECT_TRUE(made[k]);
        return cache[k];
    }
};

TEST_P(TrackObjects, GatesLieOnTheCourseInLapOrderAndCoverItsWidth) {
    const course& c = built();
    const std::string text = timing_gates_text(c);
    const int gates = gate_count_of(c);
    EXPECT_GE(gates, 10);
    EXPECT_LE(gates, 16);
    std::istringstream in(text.substr(text.find("checkpoints:") + 13));
    float along_before = -1;
    for (int g = 0; g < gates; ++g) {
        float radius, x, y, z, dx, dy, dz;
        std::string line;
        std::getline(in, line);
        ASSERT_EQ(std::sscanf(line.c_str(), "%f [ %f %f %f ] [ %f %f %f ]", &radius, &x, &y, &z, &dx, &dy, &dz), 7) << line;
        const course_place at = locate_on_course(c, x, z, 1.0f);
        ASSERT_TRUE(at.near) << "gate " << g << " off the course";
        // The radius spans the track but reaches no other stretch (they lie
        // more than twice the course's reach apart).
        EXPECT_GT(radius, c.design.width / 2 + 2);
        EXPECT_LT(radius, 30.0f);
        // Gates follow the lap, one segment of course ground after another.
        float along = std::fmod(at.along - finish_along + c.lap_length, c.lap_length);
        if (along > c.lap_length - 1) along -= c.lap_length;  // the finish line itself
        EXPECT_GT(along + 1.0f, along_before) << "gate " << g;
        along_before = along;
        EXPECT_NEAR(dx * dx + dz * dz, 1.0f, 1e-3f);
    }
    EXPECT_NE(text.find("firstlap:"), std::string::npos);
    EXPECT_NE(text.find("normallap:"), std::string::npos);
}

TEST_P(TrackObjects, StartPlacesStandOnTheStartStraightFacingAlongIt) {
    const course& c = built();
    const std::string text = timing_gates_text(c);
    std::istringstream in(text);
    std::string line;
    std::getline(in, line);
    ASSERT_EQ(line, "startinggate:");
    for (int k = 0; k < start_place_count; ++k) {
        std::getline(in, line);
        float x, y, z, angle;
        ASSERT_EQ(std::sscanf(line.c_str(), " [ %f %f %f ] %f", &x, &y, &z, &angle), 4);
        const course_place at = locate_on_course(c, x, z, c.design.width);
        ASSERT_TRUE(at.near);
        EXPECT_LT(std::fabs(at.across), c.design.width / 2);
        EXPECT_LT(at.along, c.design.start_straight);
        // Forward (-sin a, -cos a) runs along the course.
        const course_point& p = c.line[at.index];
        EXPECT_GT(-std::sin(angle) * p.dir_x - std::cos(angle) * p.dir_z, 0.999f);
    }
}

TEST_P(TrackObjects, ObjectsStandBesideTheRacingSurface) {
    const course& c = built();
    const float clear = c.design.width / 2 + 1.5f;
    struct file_case {
        const char* name;
        std::string text;
        size_t at_least;
    };
    const file_case files[] = {{"statues", statues_text(c), 20}, {"billboards", billboards_text(c), 200},
                               {"flaggers", flaggers_text(c), 3}};
    for (const file_case& f : files) {
        const std::vector<point> found = positions(f.text);
        EXPECT_GE(found.size(), f.at_least) << f.name;
        for (const point& p : found) EXPECT_FALSE(locate_on_course(c, p.x, p.z, clear).near) << f.name << " at " << p.x << ", " << p.z;
    }
}

TEST_P(TrackObjects, EveryGateHasACameraWatchingIt) {
    const course& c = built();
    const std::string text = cameras_text(c);
    std::vector<int> watched(size_t(gate_count_of(c)), 0);
    std::istringstream in(text);
    std::string line;
    int cameras = 0;
    while (std::getline(in, line)) {
        if (line.rfind("addcamera", 0) == 0) ++cameras;
        if (line.rfind("gate", 0) != 0) continue;
        std::istringstream gates(line.substr(4));
        int g;
        while (gates >> g) {
            ASSERT_GE(g, 0);
            ASSERT_LT(g, int(watched.size()));
            ++watched[size_t(g)];
        }
    }
    EXPECT_GE(cameras, 4);
    for (size_t g = 0; g < watched.size(); ++g) EXPECT_EQ(watched[g], 1) << "gate " << g;
}

INSTANTIATE_TEST_SUITE_P(DefaultTracks, TrackObjects, testing::Values(0, 1),
                         [](const testing::TestParamInfo<int>& info) { return std::string(default_tracks[info.param].folder); });

}  // namespace
