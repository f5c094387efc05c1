// Rider feet on a bike whose bodies and definition values the test sets by
// hand, over a flat ground at height 1: feet on the pegs, dabbing beside the
// bike, the blend back from free feet, and free feet falling and held to
// the legs' reach.
#include "sim/rider_feet.h"

#include "track/terrain.h"

#include "support/bike_world.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <numbers>
#include <vector>

namespace {

constexpr double pi = std::numbers::pi;
constexpr float ground_height = 1.0f;

struct feet_fixture : bike_world_fixture {
    std::vector<float> heights;

    void SetUp() override {
        bike_world_fixture::SetUp();
        terrain& ground = *current_terrain;
        reset_terrain_record(ground);
        // An order of 1 gives n = (2 << 1) + 1 = 5 height points a side, so 4 cells of 4 ft and a
        // size of 16.
        const int order = 1, n = (2 << order) + 1;
        heights.assign(static_cast<size_t>(n) * n, ground_height);
        ground.grid_order = order;
        ground.grid_size = n;
        ground.spacing = 4;
        ground.double_spacing = 8;
        ground.size = 4.0f * static_cast<float>(2 << order);
        // The terrain record keeps a bare pointer into this fixture's vector, so heights must not
        // be resized after this. TearDown resets the record before the vector is destroyed with
        // the fixture.
        ground.heights = heights.data();

        for (dBodyID& body : b->bodies) body = dBodyCreate(world);
        // With the frame at height 3 and the peg points 1 below it, an upright bike has its pegs
        // at height 2. The rider at height 4 carries the hips.
        dBodySetPosition(b->bodies[frame_body], 0, 3, 0);
        dBodySetPosition(b->bodies[rider_body], 0, 4, 0);
        bike_info& info = b->info;
        const float pegs[2][3] = {{-0.5f, -1, 0}, {0.5f, -1, 0}};
        const float hips[2][3] = {{-0.4f, 0, 0}, {0.4f, 0, 0}};
        std::copy(&pegs[0][0], &pegs[0][0] + 6, &info.peg_points[0][0]);
        std::copy(&hips[0][0], &hips[0][0] + 6, &info.hip_points[0][0]);
        info.thigh_length = 1.5f;
        // Thigh and shin add up to 3.029, the reach that the leg test below passes in by hand.
        info.shin_length = 1.529f;
    }
    void TearDown() override {
        bike_world_fixture::TearDown();
        reset_terrain_record(*current_terrain);
    }

    // The bike faces -z, so a positive turn about +z leans it left; the minus sign makes a
    // positive argument lean it right.
    void lean_frame(double toward_right) {
        dQuaternion q;
        dQFromAxisAndAngle(q, 0, 0, 1, -toward_right);
        dBodySetQuaternion(b->bodies[frame_body], q);
    }
};

void expect_vec(vec3 v, std::array<float, 3> expected, float tolerance = 1e-5f) {
    EXPECT_NEAR(v.x, expected[0], tolerance);
    EXPECT_NEAR(v.y, expected[1], tolerance);
    EXPECT_NEAR(v.z, expected[2], tolerance);
}

TEST_F(feet_fixture, OnTheBikeTheFeetRideThePegsWithTheRider) {
    dBodySetLinearVel(b->bodies[rider_body], 2, 0, -5);
    dBodySetAngularVel(b->bodies[rider_body], 0, 1, 0);
    vec3 left, right;
    // The weights start at -1 so that a result of 0 can only have been written by the call.
    float left_weight = -1, right_weight = -1;
    compute_rider_foot_targets(*b, left, &left_weight, right, &right_weight);
    expect_vec(left, {-0.5f, 2, 0});
    expect_vec(right, {0.5f, 2, 0});
    EXPECT_EQ(left_weight, 0.0f);
    EXPECT_EQ(right_weight, 0.0f);

    update_feet(*b);
    expect_vec(b->left_foot, {-0.5f, 2, 0});
    // The left foot is at (-0.5, -2, 0) from the rider's centre, so a spin of 1 about y adds +0.5
    // along z: -5 + 0.5 = -4.5. The right foot gets -0.5 instead.
    expect_vec(b->right_foot, {0.5f, 2, 0});
    // The rider's spin about the vertical adds to his velocity at the feet.
    expect_vec(b->left_foot_velocity, {2, 0, -4.5f});
    expect_vec(b->right_foot_velocity, {2, 0, -5.5f});
    EXPECT_EQ(b->dab_amount, 0.0f);
}

TEST_F(feet_fixture, DabbingPlantsTheFeetBesideTheBike) {
    struct dab_case {
        const char* name;
        float dab, forward_speed;
        double lean_right;
        std::array<float, 3> left, right;
        float left_weight, right_weight;
    };
    const float planted = ground_height + 0.125f;
    // A foot's weight is also its blend from peg to ground: at half dab x is midway between 0.5
    // and 0.8, and y midway between 2 and 1.125, which is 1.5625. A foot of weight 0 stays on its
    // peg, which turns with the frame: (-0.5, -1) leaned 45 degrees right becomes (-1.0607,
    // -0.3536), hence height 2.6464.
    const dab_case cases[] = {
        {"upright at rest", 1, 0, 0, {-0.8f, planted, 0}, {0.8f, planted, 0}, 1, 1},
        {"half dabbed", 0.5f, 0, 0, {-0.65f, 1.5625f, 0}, {0.65f, 1.5625f, 0}, 0.5f, 0.5f},
        // Leaning hard right at rest: only the right foot, under its hip and back.
        {"leaning right", 1, 0, pi / 4, {-1.0606602f, 2.6464467f, 0}, {0.4f, planted, 0.625f}, 0, 1},
        // Leaning hard left at speed: only the left foot, well forward.
        {"leaning left at speed", 1, 15, -pi / 4, {-0.4f, planted, -2.5f}, {1.0606602f, 2.6464467f, 0}, 1, 0},
    };
    for (const dab_case& c : cases) {
        SCOPED_TRACE(c.name);
        b->dab_amount = c.dab;
        lean_frame(c.lean_right);
        dBodySetLinearVel(b->bodies[frame_body], 0, 0, -c.forward_speed);
        vec3 left, right;
        float left_weight = -1, right_weight = -1;
        compute_rider_foot_targets(*b, left, &left_weight, right, &right_weight);
        expect_vec(left, c.left);
        expect_vec(right, c.right);
        EXPECT_FLOAT_EQ(left_weight, c.left_weight);
        EXPECT_FLOAT_EQ(right_weight, c.right_weight);
    }
}

TEST_F(feet_fixture, DabFadesOutOverAQuarterSecond) {
    b->dab_amount = 1;
    // Each update takes off 1/32, so 31 of them leave 1/32. The two that follow go one step past
    // the end and show that the amount stops at 0 instead of turning negative.
    for (int tick = 0; tick < 31; ++tick) update_feet(*b);
    EXPECT_NEAR(b->dab_amount, 1.0f / 32, 1e-6f);
    update_feet(*b);
    update_feet(*b);
    EXPECT_EQ(b->dab_amount, 0.0f);
}

TEST_F(feet_fixture, OffTheBikeTargetsBlendFromRaisedPegsToTheFreeFeet) {
    struct blend_case {
        int ticks;
        std::array<float, 3> raised_left_peg;
        float G;
    };
    // The expected blend fits G = (ticks - 64) / 64 held between 1/128 and 1: 70 ticks give 6/64 =
    // 12/128, and 64 or fewer give the floor. The peg's lift fits 1.75 * ticks / 64, at most 1.75,
    // so 32 ticks raise it from 2 to 2.875; its z fits ticks / 96, at most 1.
    const blend_case cases[] = {
        {600, {-1, 3.75f, 1}, 1},
        {70, {-0.546875f, 3.75f, 0.7291667f}, 12.0f / 128},
        {64, {-0.5f, 3.75f, 0.6666667f}, 1.0f / 128},
        {32, {-0.5f, 2.875f, 0.3333333f}, 1.0f / 128},
    };
    b->left_foot = {5, 1, -3};
    b->right_foot = {-5, 1, 3};
    for (const blend_case& c : cases) {
        SCOPED_TRACE(c.ticks);
        b->off_bike_ticks = c.ticks;
        vec3 left, right;
        float left_weight = 0, right_weight = 0;
        compute_rider_foot_targets(*b, left, &left_weight, right, &right_weight);
        const auto& p = c.raised_left_peg;
        // Plain interpolation from the raised peg to the free foot. At 70 ticks the left x is
        // -0.546875 + 0.09375 * 5.546875, about -0.027. The right side mirrors the peg's x only.
        expect_vec(left, {p[0] + c.G * (5 - p[0]), p[1] + c.G * (1 - p[1]), p[2] + c.G * (-3 - p[2])});
        expect_vec(right, {-p[0] + c.G * (-5 + p[0]), p[1] + c.G * (1 - p[1]), p[2] + c.G * (3 - p[2])});
        EXPECT_EQ(left_weight, 1.0f);
        EXPECT_EQ(right_weight, 1.0f);
    }
}

TEST_F(feet_fixture, FreeFootDroppedOnFlatGroundLandsAndStops) {
    b->off_bike_ticks = 600;
    // Each foot starts straight below its hip. At rest it is 2.75 from the hip, within the 3.029
    // reach, so the leg limit does not disturb the landing.
    b->left_foot = {-0.4f, ground_height + 1, 0};
    b->right_foot = {0.4f, ground_height + 1, 0};
    for (int tick = 0; tick < 256; ++tick) update_feet(*b);
    // Several further updates are checked, so a foot that merely passes through the resting
    // height, 0.25 above the ground, would fail. Its velocity may keep a small downward part while
    // the position holds.
    for (int tick = 0; tick < 4; ++tick) {
        update_feet(*b);
        expect_vec(b->left_foot, {-0.4f, ground_height + 0.25f, 0});
        expect_vec(b->right_foot, {0.4f, ground_height + 0.25f, 0});
        EXPECT_LE(b->left_foot_velocity.y, 0.0f);
        EXPECT_GT(b->left_foot_velocity.y, -0.25f);
    }
}

TEST_F(feet_fixture, FootBeyondTheLegIsPulledBackAndMovesWithTheHip) {
    dBodyID rider = b->bodies[rider_body];
    dBodySetLinearVel(rider, 1, 0, 0);
    const float leg = 3.029f;
    vec3 hip{0, 4, 0};
    // The offset from the hip is (6, -8, 0), 10 long, so the foot is pulled in along (0.6, -0.8,
    // 0) to 3.029. Its speed along that line is 3 - 4 = -1 and must become 0.6; adding 1.6 times
    // the direction gives (5.96, 3.72, 5). The part across the leg is kept.
    vec3 foot{6, -4, 0}, velocity{5, 5, 5};
    constrain_foot_to_leg(rider, hip, leg, foot, velocity);
    expect_vec(foot, {0.6f * leg, 4 - 0.8f * leg, 0});
    // Along the leg (0.6, -0.8, 0) the foot now moves as the hip does (0.6).
    expect_vec(velocity, {5.96f, 3.72f, 5});

    // This foot is about 2.24 from the hip, within reach, so neither position nor velocity may
    // change.
    vec3 near{1, 2, 0}, near_velocity{5, 5, 5};
    constrain_foot_to_leg(rider, hip, leg, near, near_velocity);
    expect_vec(near, {1, 2, 0});
    expect_vec(near_velocity, {5, 5, 5});
}

TEST_F(feet_fixture, FootBehindThePlaneIsPutBackOntoIt) {
    dBodyID rider = b->bodies[rider_body];
    dBodySetAngularVel(rider, 0, 0, 1);
    // The normal points to the permitted side, here downward, so a foot at y = 3.5 is 0.5 behind
    // the plane. Only the velocity along the normal is replaced by the rider's, turning y from 3
    // to 1; x and z stay.
    vec3 point{0, 3, 0}, normal{0, -1, 0};
    vec3 foot{1, 3.5f, 2}, velocity{2, 3, 4};
    constrain_foot_to_plane(rider, point, normal, foot, velocity);
    expect_vec(foot, {1, 3, 2});
    // The rider's spin moves the point (1, 3, 2) at (1, 1, 0).
    expect_vec(velocity, {2, 1, 4});

    // A foot already on the permitted side is left alone, even though it is moving toward the
    // plane.
    vec3 below{1, 2, 2}, below_velocity{2, 3, 4};
    constrain_foot_to_plane(rider, point, normal, below, below_velocity);
    expect_vec(below, {1, 2, 2});
    expect_vec(below_velocity, {2, 3, 4});
}

}  // namespace
