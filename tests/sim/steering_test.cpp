// Steering and lean operations on bodies the test places in a world of its
// own: lean angles and their sign, the velocity assist's pull, the
// handlebar torque, the front slip angle and the steering effort.
#include "sim/steering.h"

#include "support/bike_world.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <numbers>

namespace {

constexpr double pi = std::numbers::pi;
constexpr double degree = pi / 180;

struct steering_fixture : bike_world_fixture {
    void SetUp() override {
        bike_world_fixture::SetUp();
        for (dBodyID& body : b->bodies) body = dBodyCreate(world);
        // A steering axis of (0, 0.6, 0.8) in frame coordinates: raked back.
        const float upper[3] = {0, 3, 1}, lower[3] = {0, 0, -3};
        std::copy(upper, upper + 3, b->info.fork_upper_position);
        std::copy(lower, lower + 3, b->info.fork_lower_position);
        dJointID hinge = dJointCreateHinge(world, nullptr);
        dJointAttach(hinge, b->bodies[fork_upper_body], b->bodies[frame_body]);
        dJointSetHingeAxis(hinge, 0, 1, 0);
        b->joints[steering_joint] = hinge;
    }
};

void turn(dBodyID body, double ax, double ay, double az, double angle) {
    dQuaternion q;
    dQFromAxisAndAngle(q, ax, ay, az, angle);
    dBodySetQuaternion(body, q);
}

void expect_vector(const dReal* v, std::array<double, 3> expected, double tolerance = 1e-5) {
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(v[k], expected[k], tolerance) << "component " << k;
}

TEST_F(steering_fixture, LeanIsNegativeTowardTheRightWhateverTheHeadingOrPitch) {
    struct lean_case {
        double heading, pitch, lean_right;  // degrees
        double expected;
    };
    const lean_case cases[] = {
        {0, 0, 0, 0},      {90, 0, 0, 0},      {-135, 0, 0, 0},    {0, 20, 0, 0},
        {0, 0, 30, -pi / 6}, {0, 0, -30, pi / 6}, {120, 0, 30, -pi / 6}, {-60, 15, -45, pi / 4},
    };
    dBodyID body = b->bodies[rider_body];
    dBodySetPosition(body, 5, 2, -7);
    for (const lean_case& c : cases) {
        // Yaw about the world vertical, then pitch about the body's x, then
        // roll about its z: leaning right tips the up axis toward +x.
        dQuaternion yaw, pitch, roll, yaw_pitch, q;
        dQFromAxisAndAngle(yaw, 0, 1, 0, c.heading * degree);
        dQFromAxisAndAngle(pitch, 1, 0, 0, c.pitch * degree);
        dQFromAxisAndAngle(roll, 0, 0, 1, -c.lean_right * degree);
        dQMultiply0(yaw_pitch, yaw, pitch);
        dQMultiply0(q, yaw_pitch, roll);
        dBodySetQuaternion(body, q);
        EXPECT_NEAR(get_body_lean_angle(body), c.expected, 1e-6)
            << "heading " << c.heading << " pitch " << c.pitch << " lean " << c.lean_right;
    }
}

TEST_F(steering_fixture, BodyPointingStraightUpHasNoLeanAngle) {
    const dMatrix3 nose_up = {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0};
    dBodySetRotation(b->bodies[frame_body], nose_up);
    EXPECT_TRUE(std::isnan(get_body_lean_angle(b->bodies[frame_body])));
}

TEST_F(steering_fixture, VelocityAssistPullsHorizontallyTowardTheTarget) {
    struct assist_case {
        std::array<float, 3> velocity, target;
        float gain;
        std::array<double, 3> force;
    };
    const assist_case cases[] = {
        {{0.2f, 0, 0}, {0, 0, 0}, 10, {0, 0, 0}},          // within the dead zone
        {{0.5f, 0, 0}, {0, 0, 0}, 10, {-2, 0, 0}},         // strength 0.2
        {{0, 3, 0}, {0, 0, 0}, 10, {0, 0, 0}},             // vertical only: full strength, no force
        {{3, 0, -4}, {0, 0, 0}, 10, {-6, 0, 8}},           // full strength
        {{4, 5, 6}, {3, 3, 4}, 3, {-1, 0, -2}},            // the vertical part counts toward the speed
        {{-1, 0, 0}, {-1, 0, -1}, 4, {0, 0, -0.6 * 4}},    // 1 ft/s behind the target: strength 0.6
    };
    dBodyID body = b->bodies[frame_body];
    for (const assist_case& c : cases) {
        dBodySetForce(body, 0, 0, 0);
        dBodySetLinearVel(body, c.velocity[0], c.velocity[1], c.velocity[2]);
        apply_velocity_assist(body, c.gain, c.target);
        expect_vector(dBodyGetForce(body), c.force);
        expect_vector(dBodyGetTorque(body), {0, 0, 0});
    }
}

TEST_F(steering_fixture, SteeringTorqueTurnsTheFrontWheelAboutTheFrameSteeringAxis) {
    apply_steering_torque(*b, 5);
    expect_vector(dBodyGetTorque(b->bodies[front_wheel_body]), {0, 3, 4});
    expect_vector(dBodyGetTorque(b->bodies[frame_body]), {0, -3, -4});

    // A frame turned a quarter to its left carries the axis with it.
    for (dBodyID body : b->bodies) dBodySetTorque(body, 0, 0, 0);
    turn(b->bodies[frame_body], 0, 1, 0, pi / 2);
    apply_steering_torque(*b, -5);
    expect_vector(dBodyGetTorque(b->bodies[front_wheel_body]), {-4, -3, 0});
    expect_vector(dBodyGetTorque(b->bodies[frame_body]), {4, 3, 0});
    expect_vector(dBodyGetTorque(b->bodies[fork_upper_body]), {0, 0, 0});
}

TEST_F(steering_fixture, FrontSlipAngleMeasuresDriftAcrossTheWheel) {
    struct slip_case {
        double fork_heading;              // radians about the world vertical
        std::array<double, 3> velocity;   // world
        double expected;
    };
    const slip_case cases[] = {
        {0, {0, 0, -10}, 0},                // rolling straight ahead
        {0, {0.9, 0, 0}, 0},                // at most 1 ft/s: nothing
        {0, {0, 0, -0.9}, 0},
        {0, {-0.5, 0.3, 0.7}, 0},
        {0, {1, 0, 0}, 0},                  // exactly 1 ft/s is still nothing
        {0, {-1, 0, 0}, 0},
        {0, {1.001, 0, 0}, -pi / 2},        // just above it, straight across the wheel
        {0, {0, 60, 80}, 0},                // along the steering axis only
        {0, {-6, 0, -10}, pi / 4},          // drifting toward its left
        {0, {6, 0, -10}, -pi / 4},
        {pi / 2, {-10, 0, 0}, 0},           // a fork turned a quarter left, rolling its way
        {pi / 2, {-10, 0, 6}, pi / 4},
    };
    for (const slip_case& c : cases) {
        turn(b->bodies[fork_upper_body], 0, 1, 0, c.fork_heading);
        dBodySetLinearVel(b->bodies[front_wheel_body], c.velocity[0], c.velocity[1], c.velocity[2]);
        EXPECT_NEAR(get_front_slip_angle(*b), c.expected, 1e-6)
            << c.velocity[0] << ", " << c.velocity[1] << ", " << c.velocity[2];
    }
}

TEST_F(steering_fixture, SteerInputDrivesTheHingeTowardTheTargetWithDeadBands) {
    struct steer_case {
        float target, angle, rate;
        float expected;
    };
    const float band = 1.0f / 2400;
    const steer_case cases[] = {
        {0.02f, 0, 0, 0},                                  // within 1/32 of the target at rest
        {-0.03f, 0, 0, 0},
        {0, 0, 1e-4f, 0},                                  // a rate inside the second band
        {1, 0, 0, 2.0f / 3},                               // error clamped to 0.25, effort to 2/3
        {0.1f, 0, 0, 0.5f * (8 * (0.1f - 1.0f / 32) - band)},
        {-0.1f, 0, 0, -0.5f * (8 * (0.1f - 1.0f / 32) - band)},
        {0.1f, 0, 0.5f, 0.5f * (8 * (0.1f - 1.0f / 32) - 0.5f - band)},
        {0, 0, 3, -2.0f / 3},                              // turning away fast
        {0.6f, 0.5f, 0, 0.5f * (8 * (0.1f - 1.0f / 32) - band)},
        {0, 0.5f, 0, -2.0f / 3},
    };
    for (const steer_case& c : cases) {
        turn(b->bodies[fork_upper_body], 0, 1, 0, c.angle);
        dBodySetAngularVel(b->bodies[fork_upper_body], 0, c.rate, 0);
        EXPECT_NEAR(compute_steer_input(*b, c.target), c.expected, 1e-5)
            << "target " << c.target << " angle " << c.angle << " rate " << c.rate;
    }
}

}  // namespace
