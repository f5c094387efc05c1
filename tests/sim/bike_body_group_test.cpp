// Whole-bike operations on seven bodies the test places at a definition's
// rest positions in a world of its own: turning and moving the bike, the
// fade in and out of simulation, snapshots, and the angular velocity
// between two orientations.
#include "sim/bike.h"

#include "support/bike_world.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <numbers>

namespace {

// Runs the whole-bike functions on separate bodies that the fixture places without making joints
// between them, so each result comes from the function under test and not from a solver. The fade
// tests push known forces on every body and then look at three things together: the fade value,
// whether the bodies are enabled, and whether the pushes survived. The snapshot test depends on
// current_tick, which the fixture sets to zero, because restoring at the start and later on behave
// differently. The last two tests need no world and check the orientation arithmetic alone.
constexpr double pi = std::numbers::pi;

struct body_group_fixture : bike_world_fixture {
    void SetUp() override {
        bike_world_fixture::SetUp();
        b->info = *find_bike_info("vr250f(2017)");
        // The order of this list must match the body indices, because entry i becomes the position
        // of body i.
        const float* rest[bike_body_count] = {b->info.frame_position,      b->info.front_wheel.centre,
                                              b->info.rear_wheel.centre,   b->info.fork_upper_position,
                                              b->info.fork_lower_position, b->info.swingarm_position,
                                              b->info.rider_position};
        for (int i = 0; i < bike_body_count; ++i) {
            b->bodies[i] = dBodyCreate(world);
            dBodySetPosition(b->bodies[i], rest[i][0], rest[i][1], rest[i][2]);
        }
        b->fade = 1;
        current_tick = 0;
    }

    bool all_enabled(int expected) const {
        for (dBodyID body : b->bodies)
            if (dBodyIsEnabled(body) != expected) return false;
        return true;
    }
    void push_all() {
        for (dBodyID body : b->bodies) {
            dBodyAddForce(body, 1, 2, 3);
            dBodyAddTorque(body, 4, 5, 6);
        }
    }
    // Looks only at the y force and z torque, which push_all makes 2 and 6, so it is meaningful
    // after that call. True means every body is clear; false means at least one still holds
    // something.
    bool accumulators_zero() const {
        for (dBodyID body : b->bodies)
            if (dBodyGetForce(body)[1] != 0 || dBodyGetTorque(body)[2] != 0) return false;
        return true;
    }
};

TEST_F(body_group_fixture, TurningAboutTheVerticalMakesTheBikeFaceTheOtherWay) {
    const float* frame = b->info.frame_position;
    // The half turn is about the world's origin and not the bike's middle, so positions change as
    // well: (x, y, z) goes to (-x, y, -z). A rear wheel at (0, 1.04, 6.0) lands at (0, 1.04,
    // -6.0), and the move that follows takes it to (10, -0.96, -1.0).
    rotate_bike(*b, 0, 1, 0, float(pi));
    const dReal* p = dBodyGetPosition(b->bodies[frame_body]);
    EXPECT_NEAR(p[0], -frame[0], 1e-6);
    EXPECT_NEAR(p[1], frame[1], 1e-6);
    EXPECT_NEAR(p[2], -frame[2], 1e-6);
    const dReal* r = dBodyGetRotation(b->bodies[rider_body]);
    EXPECT_NEAR(r[0], -1, 1e-6);
    EXPECT_NEAR(r[10], -1, 1e-6);

    translate_bike(*b, 10, -2, 5);
    p = dBodyGetPosition(b->bodies[rear_wheel_body]);
    EXPECT_NEAR(p[0], -b->info.rear_wheel.centre[0] + 10, 1e-6);
    EXPECT_NEAR(p[1], b->info.rear_wheel.centre[1] - 2, 1e-6);
    EXPECT_NEAR(p[2], -b->info.rear_wheel.centre[2] + 5, 1e-6);
}

TEST_F(body_group_fixture, FadingTakesNinetySixTicksAndThenRunsOut) {
    // Going from 1 to 0.25 in 96 ticks is 1/128 a tick. After 95 the bike is still just above the
    // threshold and awake; the next tick reaches it and puts the bodies to sleep.
    for (int tick = 1; tick <= 95; ++tick) fade_bike(*b);
    EXPECT_TRUE(all_enabled(1));
    fade_bike(*b);
    EXPECT_EQ(b->fade, 0.25f);
    EXPECT_TRUE(all_enabled(0));
    push_all();
    fade_bike(*b);  // at the threshold a sleeping bike loses what was pushed on it
    EXPECT_TRUE(accumulators_zero());
    // From 0.25 another 32 ticks would reach zero, so 40 also show that the fade stops there and
    // does not go negative. Once at zero, a further call leaves new pushes alone.
    for (int tick = 0; tick < 40; ++tick) fade_bike(*b);
    EXPECT_EQ(b->fade, 0.0f);
    push_all();
    fade_bike(*b);
    EXPECT_EQ(b->fade, 0.0f);
    EXPECT_FALSE(accumulators_zero());
}

TEST_F(body_group_fixture, WakingDependsOnHowFarTheBikeHasFaded) {
    struct wake_case {
        float fade_before, fade_after;
        int enabled_before, enabled_after;
        bool zeroed;
    };
    // Three ranges: fully faded comes back at once at full strength, above zero up to the
    // threshold is lifted to 0.25 and kept asleep, and anything higher is left untouched, pushes
    // included.
    for (wake_case c : {wake_case{0.0f, 1.0f, 0, 1, true}, {0.1f, 0.25f, 1, 0, true}, {0.25f, 0.25f, 1, 0, true},
                        {0.5f, 0.5f, 1, 1, false}}) {
        SCOPED_TRACE(c.fade_before);
        b->fade = c.fade_before;
        // Setting the fade directly does not touch the bodies, so their state is set by hand. In
        // the two sleeping cases they start enabled, so wake_bike itself has to disable them.
        for (dBodyID body : b->bodies) c.enabled_before ? dBodyEnable(body) : dBodyDisable(body);
        push_all();
        wake_bike(*b);
        EXPECT_EQ(b->fade, c.fade_after);
        EXPECT_TRUE(all_enabled(c.enabled_after));
        EXPECT_EQ(accumulators_zero(), c.zeroed);
    }
}

TEST_F(body_group_fixture, SwitchingOnOrOffClearsForcesOnlyOfASleepingBike) {
    push_all();
    disable_bike(*b);
    EXPECT_EQ(b->fade, 0.0f);
    EXPECT_TRUE(all_enabled(0));
    // The bike was awake when it was disabled, so its forces stay stored. Enabling finds it asleep
    // and clears them, or they would act in the first step afterwards.
    EXPECT_FALSE(accumulators_zero());
    enable_bike(*b);
    EXPECT_EQ(b->fade, 1.0f);
    EXPECT_TRUE(all_enabled(1));
    EXPECT_TRUE(accumulators_zero());
}

TEST_F(body_group_fixture, SnapshotsRestorePosesAndAfterTheStartAlsoVelocities) {
    dQuaternion turned;
    dQFromAxisAndAngle(turned, 0, 1, 0, 0.01);
    dBodySetQuaternion(b->bodies[front_wheel_body], turned);
    b->throttle = 0.5f;
    b->engine_speed = 1000 * float(pi) / 30;
    std::array<float, bike_snapshot_floats> snapshot;
    get_bike_snapshot(*b, snapshot);
    EXPECT_NEAR(snapshot[50], 1000, 1e-3);
    EXPECT_EQ(snapshot[49], 0.5f);
    // Each body takes seven floats, its position and then its quaternion from offset 3. Seven
    // bodies fill 0 to 48, which puts the throttle at 49 and the engine speed, in revolutions per
    // minute, at 50.
    EXPECT_EQ(snapshot[7 * front_wheel_body + 4], float(turned[1]));

    const dQuaternion identity = {1, 0, 0, 0};
    for (dBodyID body : b->bodies) {
        const dReal* p = dBodyGetPosition(body);
        dBodySetPosition(body, p[0] + 0.5, p[1], p[2]);
        dBodySetQuaternion(body, identity);
    }
    set_bike_snapshot(*b, snapshot);
    EXPECT_NEAR(dBodyGetPosition(b->bodies[frame_body])[0], b->info.frame_position[0], 1e-6);
    EXPECT_NEAR(dBodyGetQuaternion(b->bodies[front_wheel_body])[2], turned[2], 1e-7);
    // At tick 0 the bodies are simply placed: the jump of half a foot must not be turned into a
    // speed.
    EXPECT_EQ(dBodyGetLinearVel(b->bodies[frame_body])[0], 0.0);
    EXPECT_NEAR(b->engine_speed, 1000 * pi / 30, 1e-3);

    current_tick = 10;
    for (dBodyID body : b->bodies) {
        const dReal* p = dBodyGetPosition(body);
        dBodySetPosition(body, p[0] + 0.5, p[1], p[2]);
        dBodySetQuaternion(body, identity);
    }
    snapshot[49] = 3;
    set_bike_snapshot(*b, snapshot);
    // After the start, velocity is the change of pose over one tick: -0.5 ft in 1/128 s is -64
    // ft/s, and a turn of 0.01 radians is 1.28 rad/s.
    EXPECT_NEAR(dBodyGetLinearVel(b->bodies[rider_body])[0], -0.5 / time_step, 1e-3);
    EXPECT_NEAR(dBodyGetAngularVel(b->bodies[front_wheel_body])[1], 0.01 / time_step, 2e-3);
    // The stored throttle of 3 is limited to 1. With the rider off the bike, the same snapshot
    // gives 0.
    EXPECT_EQ(b->throttle, 1.0f);
    b->off_bike_ticks = 3;
    set_bike_snapshot(*b, snapshot);
    EXPECT_EQ(b->throttle, 0.0f);
}

TEST(AngularVelocityBetween, TurnsOneOrientationIntoTheOtherInOneTick) {
    float w[3];
    const float identity[4] = {1, 0, 0, 0};
    // Equal orientations have no axis of rotation, so this case must give plain zeros and not the
    // result of dividing by a zero length.
    get_angular_velocity_between(w, identity, identity);
    EXPECT_EQ(w[0], 0.0f);
    EXPECT_EQ(w[1], 0.0f);
    EXPECT_EQ(w[2], 0.0f);

    // A quaternion holds half the angle, so 0.005 here is a turn of 0.01 radians, which in a tick
    // of 1/128 s is 1.28 rad/s.
    const float about_y[4] = {float(std::cos(0.005)), 0, float(std::sin(0.005)), 0};
    get_angular_velocity_between(w, identity, about_y);
    EXPECT_NEAR(w[0], 0, 1e-4);
    EXPECT_NEAR(w[1], 1.28, 2e-3);
    EXPECT_NEAR(w[2], 0, 1e-4);

    // From a tilted orientation, a small turn about an oblique axis.
    dQuaternion a, turn, b;
    dQFromAxisAndAngle(a, 1, 0, 0, 0.7);
    const double axis[3] = {1 / std::sqrt(14.0), 2 / std::sqrt(14.0), -3 / std::sqrt(14.0)};
    dQFromAxisAndAngle(turn, axis[0], axis[1], axis[2], 0.02);
    dQMultiply0(b, turn, a);  // turn applied after a, in world coordinates
    const float qa[4] = {float(a[0]), float(a[1]), float(a[2]), float(a[3])};
    const float qb[4] = {float(b[0]), float(b[1]), float(b[2]), float(b[3])};
    get_angular_velocity_between(w, qa, qb);
    // The speed is 0.02 × 128 = 2.56 rad/s along the axis, about (0.68, 1.37, -2.05). Getting the
    // world axis back shows that the starting tilt does not leak into the result.
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(w[i], axis[i] * 0.02 / time_step, 5e-3) << i;
}

TEST(RotationMatrix, QuaternionsGiveTheStandardMatrix) {
    float m[9];
    const float h = float(std::sqrt(0.5));
    // The scalar part comes first. With both parts at √½ the x diagonal is 1 - 2 · 0.5 = 0 and the
    // term below it is 2 · 0.5 = 1. The nine floats are stored by rows without the padding the
    // physics library uses.
    quat_to_matrix(h, 0, 0, h, m);  // a quarter turn about z takes x to y
    const float expected[9] = {0, -1, 0, 1, 0, 0, 0, 0, 1};
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(m[i], expected[i], 1e-6) << i;
}

}  // namespace
