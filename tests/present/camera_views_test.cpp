// The camera views' arithmetic: the riding eye, the camera path through its
// keys, the smoothed ground height and the aiming of a track-side camera.
#include "present/camera_views.h"

#include "core/globals.h"
#include "game/tick_driver.h"
#include "present/projection.h"
#include "support/small_terrain.h"
#include "track/billboards.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

TEST(RidingView, EyeFollowsTheHeightSetting) {
    const struct {
        float h, want[3];
    } cases[] = {{0, {0, 0.5f, -0.4f}}, {1, {0, 1.0583830f, -1.1933695f}}, {0.5f, {0, 0.7791915f, -0.79668475f}}};
    for (const auto& c : cases) {
        float offset[3];
        onboard_eye_offset(c.h, offset);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(offset[i], c.want[i], 1e-6) << "height " << c.h;
    }
}

// The key of a camera turned by yaw and pitch: Ry(yaw) x Rx(pitch) as x, y, z, w.
camera_key key_of(float yaw, float pitch, int tick, float x, float fov = 90) {
    const float cy = std::cos(yaw / 2), sy = std::sin(yaw / 2), cp = std::cos(pitch / 2), sp = std::sin(pitch / 2);
    return {{x, 0, 0}, {cy * sp, sy * cp, -sy * sp, cy * cp}, fov, tick};
}

struct CameraPath : ::testing::Test {
    void TearDown() override { camera_keys.release(); }
    void path(int tick, float (&p)[3], float (&m)[9], float& fov) { compute_camera_path(tick, p, m, fov); }
};

TEST_F(CameraPath, OneKeyStandsBeforeAndAfterItsTickWithTheYawPitchMatrix) {
    camera_keys.append(key_of(0.6f, -0.3f, 100, 7, 55));
    float want[9];
    set_matrix_from_yaw_pitch(want, -0.3f, 0.6f);
    for (int tick : {0, 100, 5000}) {
        float p[3], m[9], fov;
        path(tick, p, m, fov);
        EXPECT_EQ(p[0], 7);
        EXPECT_EQ(fov, 55);
        for (int i = 0; i < 9; ++i) EXPECT_NEAR(m[i], want[i], 1e-6) << "tick " << tick << " element " << i;
    }
}

TEST_F(CameraPath, BetweenTwoKeysTheCurveEasesInAndOut) {
    camera_keys.append(key_of(0, 0, 0, 0, 60));
    camera_keys.append(key_of(0, 0, 100, 10, 80));
    const struct {
        int tick;
        float x, fov;
    } cases[] = {{25, 10 * (3 * 0.0625f - 2 * 0.015625f), 65}, {50, 5, 70}, {99, 10 * (3 * 0.9801f - 2 * 0.970299f), 79.8f}};
    for (const auto& c : cases) {
        float p[3], m[9], fov;
        path(c.tick, p, m, fov);
        EXPECT_NEAR(p[0], c.x, 1e-4) << "tick " << c.tick;
        EXPECT_NEAR(fov, c.fov, 1e-4) << "tick " << c.tick;
    }
}

// Keys from a file may be any ticks: ones more than 2^31 ticks apart are
// still eased between, halfway at the middle tick.
TEST_F(CameraPath, KeysFarApartAreEasedBetween) {
    camera_keys.append(key_of(0, 0, -2000000000, 0, 60));
    camera_keys.append(key_of(0, 0, 2000000000, 10, 80));
    camera_keys.append(key_of(0, 0, -2000000000, 20, 100));  // out of order
    float p[3], m[9], fov;
    path(0, p, m, fov);
    EXPECT_NEAR(p[0], 5, 1e-4);
    EXPECT_NEAR(fov, 70, 1e-4);
    path(2000000000, p, m, fov);
    EXPECT_NEAR(p[0], 20, 1e-4);
}

TEST_F(CameraPath, EqualTicksTakeTheEarlierKeyAndOppositeQuaternionsAgree) {
    camera_keys.append(key_of(0, 0, 0, 0));
    camera_keys.append(key_of(0, 0, 50, 3));
    camera_keys.append(key_of(0, 0, 50, 9));
    camera_keys.append(key_of(1.0f, 0, 150, 9));
    // The middle pair has equal ticks: i is the key after both, so the pair
    // (50, 150) is used; at tick 50 the fraction is 0.
    float p[3], m[9], fov;
    path(50, p, m, fov);
    EXPECT_NEAR(p[0], 9, 1e-5);
    // The same rotation stored negated interpolates as itself.
    for (float& q : camera_keys[3].rotation) q = -q;
    path(100, p, m, fov);
    float flipped[9];
    std::copy(m, m + 9, flipped);
    for (float& q : camera_keys[3].rotation) q = -q;
    path(100, p, m, fov);
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(flipped[i], m[i], 1e-5);
}

TEST(GroundHeight, MeanOfTheSamplesAroundWithAFallOff) {
    small_terrain flat(3, 4.0f, [](int, int) { return 12.0f; });
    EXPECT_FLOAT_EQ(average_terrain_height_near(flat.ground(), 30, 30, 10), 12);
    small_terrain ramp(3, 4.0f, [](int column, int) { return float(column); });
    // Symmetric about column 4 (x = 16): the mean is the middle column.
    EXPECT_NEAR(average_terrain_height_near(ramp.ground(), 16, 16, 6), 4, 1e-5);
    // Far outside the field the edge samples are read.
    EXPECT_NEAR(average_terrain_height_near(ramp.ground(), -500, 16, 3), 0, 1e-6);
}

struct Aiming : ::testing::Test {
    trackside_camera camera{{0, 0, 0}, 0, 0, 0, 0, 90, 0};
    float controls[9] = {};
    float zero[3] = {0, 0, 0};
    void TearDown() override { trackside_follow = 0; }
};

TEST_F(Aiming, ManualPanBuildsUpAtPiPerSecondSquaredAndTiltStopsAtTheLimit) {
    trackside_follow = 0;
    controls[0] = 1;
    controls[4] = 1;
    const float dt = float(time_step);
    aim_trackside_camera(camera, controls, zero, zero, 0);
    EXPECT_NEAR(camera.yaw_rate, std::numbers::pi_v<float> * dt, 1e-6);
    for (int t = 0; t < 256; ++t) aim_trackside_camera(camera, controls, zero, zero, 0);
    EXPECT_NEAR(camera.yaw_rate, 1.1780972f, 1e-6);
    EXPECT_NEAR(camera.pitch_rate, std::numbers::pi_v<float> / 4, 1e-6);
    for (int t = 0; t < 1000; ++t) aim_trackside_camera(camera, controls, zero, zero, 0);
    EXPECT_EQ(camera.pitch, 1.5707964f);
    EXPECT_GE(camera.yaw, -std::numbers::pi_v<float>);
    EXPECT_LE(camera.yaw, std::numbers::pi_v<float>);
    EXPECT_EQ(camera.fov, 90) << "manual mode leaves the zoom alone";
}

TEST_F(Aiming, FollowingCameraAccelerationIsLimitedUnlessSnapped) {
    trackside_follow = 1;
    const float target[3] = {10, 0, 0};  // 90 degrees from the camera's +z
    aim_trackside_camera(camera, controls, target, zero, 0);
    EXPECT_NEAR(camera.yaw_rate, std::numbers::pi_v<float> * float(time_step), 1e-6);
    trackside_camera snapped{{0, 0, 0}, 0, 0, 0, 0, 90, 20};
    aim_trackside_camera(snapped, controls, target, zero, 1);
    EXPECT_NEAR(snapped.yaw, std::numbers::pi_v<float> / 2, 1e-6) << "starts from the target's direction";
    EXPECT_NEAR(snapped.fov, std::atan2(20.0f, 10.0f) * 360 / std::numbers::pi_v<float>, 1e-4);
    // Without a snap the zoom eases toward the wanted angle, never past it.
    trackside_camera zooming{{0, 0, 0}, 0, 0, 0, 0, 90, 20};
    for (int t = 0; t < 2000; ++t) aim_trackside_camera(zooming, controls, target, zero, 0);
    EXPECT_NEAR(zooming.fov, snapped.fov, 1e-3);
    EXPECT_NEAR(zooming.yaw, std::numbers::pi_v<float> / 2, 1e-3) << "settles on the target";
}

// A rider crossing in front of the camera is followed as closely whichever
// way it crosses: the lead counts whenever it turns the way the error does.
TEST_F(Aiming, AMirroredCrossingIsFollowedEquallyClosely) {
    trackside_follow = 1;
    struct crossing {
        float speed;  // ft/s along x, 20 ft in front
        float lag = 0;
    } crossings[] = {{40}, {-40}};
    for (crossing& c : crossings) {
        trackside_camera cam{{0, 0, 0}, 0, 0, 0, 0, 90, 0};
        const float v[3] = {c.speed, 0, 0};
        float p[3] = {0, 0, 20};
        aim_trackside_camera(cam, controls, p, v, 1);
        for (int t = 0; t < 64; ++t) {
            for (int k = 0; k < 3; ++k) p[k] += v[k] * float(time_step);
            aim_trackside_camera(cam, controls, p, v, 0);
        }
        c.lag = std::atan2(p[0], p[2]) - cam.yaw;
    }
    EXPECT_NEAR(crossings[0].lag, -crossings[1].lag, 1e-4) << crossings[0].lag << " against " << crossings[1].lag;
    EXPECT_LT(std::fabs(crossings[0].lag), 0.05f);
}

TEST(RunningOrderBoard, EntriesReachPastTheWidthAndNeverRunOn) {
    struct row {
        float start_x, width;
        int entries;
    } rows[] = {
        {0, 10, 1},      {-5, 20, 2},    {0, 21.5f, 2}, {0, 43.4f, 3},
        {0, -3, 1},      {0, std::nanf(""), 1},         {0, INFINITY, 1001},
    };
    for (const row& r : rows)
        EXPECT_EQ(running_order_board_entries(r.start_x, r.width), r.entries) << r.start_x << " to " << r.width;
}

}  // namespace
