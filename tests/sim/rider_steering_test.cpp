// The rider's steering controller on a frame, fork and front wheel that the
// test places in a world of its own above flat ground of one tile type, with
// the settings of a new vr250f(2017): the torque it puts about the steering
// axis off the bike, in the air and rolling, the landing damping, the roll
// limit, slow damping, the calm after a collision, lean-following, the lock
// and slip limits (a restricted lock of 0 included) and the saturation.
#include "sim/rider_steering.h"

#include "sim/steering.h"
#include "support/bike_world.h"
#include "support/small_terrain.h"
#include "track/terrain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace {

constexpr double pi = std::numbers::pi;

struct rider_steering_fixture : bike_world_fixture {
    std::unique_ptr<small_terrain> field;  // flat at 0, one tile type
    std::vector<unsigned char> tiles;
    double axis[3];  // the steering axis, frame coordinates
    float radius;
    dQuaternion frame_orientation = {1, 0, 0, 0};
    double bars = 0;

    void SetUp() override {
        bike_world_fixture::SetUp();
        b->info = *find_bike_info("vr250f(2017)");
        set_bike_tuning_defaults(*b);
        radius = b->info.front_wheel.ring_radius + b->info.front_wheel.tyre_radius;

        field = std::make_unique<small_terrain>(3, 4.0f, [](int, int) { return 0.0f; });
        tiles.assign(std::size_t(1) << (2 * 3), 0);
        field->ground().tile_map = tiles.data();
        field->ground().tile_friction[0][0] = 1.0f;
        *current_terrain = field->ground();

        for (dBodyID& body : b->bodies) body = dBodyCreate(world);
        const float* upper = b->info.fork_upper_position;
        const float* lower = b->info.fork_lower_position;
        double length = std::hypot(upper[1] - lower[1], upper[2] - lower[2]);
        axis[0] = 0;
        axis[1] = (upper[1] - lower[1]) / length;
        axis[2] = (upper[2] - lower[2]) / length;
        dBodySetPosition(b->bodies[frame_body], 20, 2, 20);
        dBodySetPosition(b->bodies[fork_upper_body], 20, 2.9, 18.5);
        dBodySetPosition(b->bodies[fork_lower_body], 20, 1.5, 18);
        place_front_wheel(0);

        dJointID axle = dJointCreateHinge(world, nullptr);
        dJointAttach(axle, b->bodies[fork_lower_body], b->bodies[front_wheel_body]);
        dJointSetHingeAnchor(axle, 20, radius, 18);
        dJointSetHingeAxis(axle, 1, 0, 0);
        b->joints[front_axle_joint] = axle;
        dJointID steering = dJointCreateHinge(world, nullptr);
        dJointAttach(steering, b->bodies[fork_upper_body], b->bodies[frame_body]);
        dJointSetHingeAnchor(steering, 20, 2.9, 18.5);
        dJointSetHingeAxis(steering, axis[0], axis[1], axis[2]);
        b->joints[steering_joint] = steering;
        b->front_contact.depth = 0.05f;
        b->landing_damping = 1;
    }
    void TearDown() override {
        bike_world_fixture::TearDown();
        *current_terrain = terrain{};
    }

    // Clearance of the tyre above the ground.
    void place_front_wheel(double clearance) { dBodySetPosition(b->bodies[front_wheel_body], 20, radius + clearance, 18); }
    // Rolling forward at speed (ft/s), drifting sideways at side (ft/s, to
    // the right): the slip angle is -atan(side / (speed x the axis's y)).
    void roll(double speed, double side = 0) {
        dBodySetAngularVel(b->bodies[front_wheel_body], -speed / radius, 0, 0);
        dBodySetLinearVel(b->bodies[front_wheel_body], side, 0, -speed);
    }
    // Lean positive toward the left; roll rate positive leaning further
    // left. The fork turns with the frame.
    void lean(double angle, double rate) {
        dQFromAxisAndAngle(frame_orientation, 0, 0, 1, angle);
        dBodySetQuaternion(b->bodies[frame_body], frame_orientation);
        dVector3 w;
        dBodyVectorToWorld(b->bodies[frame_body], 0, 0, rate, w);
        dBodySetAngularVel(b->bodies[frame_body], w[0], w[1], w[2]);
        turn_bars(bars);
    }
    // Bars turned by angle (positive toward the left) against the frame.
    void turn_bars(double angle) {
        bars = angle;
        dQuaternion turn, q;
        dQFromAxisAndAngle(turn, axis[0], axis[1], axis[2], angle);
        dQMultiply0(q, frame_orientation, turn);
        dBodySetQuaternion(b->bodies[fork_upper_body], q);
    }
    // The torque about the steering axis this call applied.
    double steering_torque() {
        apply_rider_steering(*b);
        dVector3 a;
        dBodyVectorToWorld(b->bodies[frame_body], axis[0], axis[1], axis[2], a);
        const dReal* t = dBodyGetTorque(b->bodies[front_wheel_body]);
        const dReal* reaction = dBodyGetTorque(b->bodies[frame_body]);
        double about_axis = t[0] * a[0] + t[1] * a[1] + t[2] * a[2];
        EXPECT_NEAR(reaction[0] + t[0], 0, 1e-9);
        EXPECT_NEAR(reaction[1] + t[1], 0, 1e-9);
        EXPECT_NEAR(reaction[2] + t[2], 0, 1e-9);
        for (dBodyID body : {b->bodies[front_wheel_body], b->bodies[frame_body]}) dBodySetTorque(body, 0, 0, 0);
        return about_axis;
    }
};

TEST_F(rider_steering_fixture, FixtureMeasuresLeanAndBarsWithTheBikesSigns) {
    lean(0.1, 0);
    turn_bars(0.2);
    roll(30, -3);
    EXPECT_NEAR(get_body_lean_angle(b->bodies[frame_body]), 0.1, 1e-6);
    EXPECT_NEAR(dJointGetHingeAngle(b->joints[steering_joint]), 0.2, 1e-6);
    EXPECT_NEAR(dJointGetHingeAngleRate(b->joints[front_axle_joint]) * radius, 30, 1e-4);
    turn_bars(0);
    EXPECT_GT(get_front_slip_angle(*b), 0.0f) << "drifting left";
}

TEST_F(rider_steering_fixture, OffTheBikeNothingAndInTheAirTheBarsAreCentred) {
    b->steer_saturation = 0.7f;
    b->off_bike_ticks = 10;
    b->steer = 1;
    turn_bars(0.2);
    EXPECT_EQ(steering_torque(), 0.0);
    EXPECT_EQ(b->steer_saturation, 0.0f);
    b->off_bike_ticks = 0;

    struct air_case {
        float depth;
        double speed;
        unsigned assists;
        double torque;
        const char* what;
    };
    const air_case cases[] = {
        {0, 30, 0x8d, 1.5 * (-50 * 0.2 + 75), "front in the air: centring plus direct steering"},
        {0, 30, 0x8c, 1.5 * (-50 * 0.2), "without airborne direct steering: centring only"},
        {0.05f, 0.2, 0x8d, 1.5 * (-50 * 0.2 + 75), "touching but not rolling"},
    };
    for (const air_case& c : cases) {
        b->front_contact.depth = c.depth;
        b->assists = static_cast<unsigned char>(c.assists);
        b->landing_damping = 1;
        lean(0.3, 2);  // no roll terms in the air
        roll(c.speed);
        EXPECT_NEAR(steering_torque(), c.torque, 1e-3) << c.what;
        EXPECT_EQ(b->landing_damping, 2.0f) << c.what;
    }
}

TEST_F(rider_steering_fixture, RollingDirectSteeringIsRollDampingLevelingAndInput) {
    struct roll_case {
        double lean, rate;
        float steer;
        double torque;
        const char* what;
    };
    const roll_case cases[] = {
        {0.1, 0.2, 0.5f, 1.5 * (0.2 * 60 + 0.1 * 20 + 37.5), "damping, leveling and input add"},
        {-0.1, -0.2, 0, -1.5 * (0.2 * 60 + 0.1 * 20), "mirror image"},
        {0.1, 5, 1, 400, "clamped to the maximum force"},
        {1.0, 0.2, 0, 1.5 * (0.2 * 60 * (1 + (1.0 - pi / 4) * 10) + 20), "past the roll limit, leaning further"},
        {1.0, -0.2, 0, 1.5 * (-0.2 * 60 + 20), "past the roll limit, coming back"},
    };
    roll(20);
    for (const roll_case& c : cases) {
        lean(c.lean, c.rate);
        b->steer = c.steer;
        EXPECT_NEAR(steering_torque(), c.torque, 2e-3) << c.what;
    }
    // Slow damping: half the threshold speed with factor 3 doubles both terms.
    b->slow_damping_speed = 10;
    b->slow_damping_factor = 3;
    b->steer = 0;
    lean(0.1, 0.2);
    dBodySetLinearVel(b->bodies[frame_body], 0, 0, -5);
    EXPECT_NEAR(steering_torque(), 2 * 1.5 * (0.2 * 60 + 0.1 * 20), 2e-3);
}

TEST_F(rider_steering_fixture, LandingDampingDecaysOverTheFalloffAndCollisionsCalmTheRollTerms) {
    roll(20);
    lean(0, 0.2);
    b->landing_damping = 2;
    EXPECT_NEAR(steering_torque(), 1.5 * 0.2 * 60 * 2, 1e-3) << "doubled on touch-down";
    int ticks = 1;
    while (b->landing_damping > 1 && ticks < 100) {
        steering_torque();
        ++ticks;
    }
    EXPECT_EQ(ticks, 32) << "a 0.25 s falloff";
    EXPECT_NEAR(steering_torque(), 1.5 * 0.2 * 60, 1e-3);
    b->landing_damping = 2;
    b->landing_damping_falloff = 0;
    steering_torque();
    EXPECT_EQ(b->landing_damping, 1.0f) << "no falloff: gone on the first rolling tick";

    lean(0.3, 3);
    b->steer = 0.5f;
    b->contact_timer = 200;
    EXPECT_NEAR(steering_torque(), 1.5 * 37.5, 1e-3) << "only the input acts at first";
    b->contact_timer = 64;
    EXPECT_NEAR(steering_torque(), 1.5 * (100 + 37.5), 1e-3) << "half the roll cap half way";
}

TEST_F(rider_steering_fixture, LeanFollowingChasesTheRollRateTheInputAsksFor) {
    roll(20);
    struct follow_case {
        float direct, steer;
        double lean, rate;
        double torque;
        const char* what;
    };
    const follow_case cases[] = {
        {0, 1, 0, 0, 1.5 * 75, "full input from upright: full effort to lean right"},
        {0, 0, 0, 0.1, 1.5 * (0.1 * 60), "inside the dead band: roll damping alone"},
        {0, 0, 0, 0.3, 1.5 * (0.3 * 60 + (0.3 - 0.125) * 4 * 75), "past the dead band"},
        {0.5f, 0.4f, 0, 0, 1.5 * ((15 - 75) * 0.5 + 75), "half direct, half lean-following"},
    };
    for (const follow_case& c : cases) {
        b->direct_steering = c.direct;
        b->steer = c.steer;
        lean(c.lean, c.rate);
        EXPECT_NEAR(steering_torque(), c.torque, 2e-3) << c.what;
    }
}

TEST_F(rider_steering_fixture, SlipPastTheLockForcesCountersteer) {
    b->steer = 0;
    lean(0, 0);
    // At 60 ft/s the restricted 5 degrees hold: the limit is 0.0873 and the
    // bound shrinks to -1/4 of the force at 1.125 times that plus 0.015.
    struct slip_case {
        double slip;
        double clearance;
        float grip;
        double torque;
        const char* what;
    };
    const slip_case cases[] = {
        {0.05, 0, 1, 0, "inside the lock"},
        {0.2, 0, 1, 100, "far past it to the left: at least a quarter of the force to the left"},
        {-0.2, 0, 1, -100, "and to the right"},
        {0.2, 0.6, 1, 0, "tyre well off the ground: no limit"},
        {0.2, 0, 0.5f, 0, "slippery ground widens the lock to 0.1745"},
        {0.2, 0, 0, 0, "grip 0 counts as 1/8: the lock opens to 0.698"},
    };
    for (const slip_case& c : cases) {
        current_terrain->tile_friction[0][0] = c.grip;
        place_front_wheel(c.clearance);
        roll(60, -60 * axis[1] * std::tan(c.slip));
        ASSERT_NEAR(get_front_slip_angle(*b), c.slip, 1e-4) << c.what;
        EXPECT_NEAR(steering_torque(), c.torque, 1e-3) << c.what;
    }
}

TEST_F(rider_steering_fixture, RestrictedLockOfZeroKeepsEverythingANumber) {
    set_setup_restricted_lock_angle(*b, 0);
    lean(0.2, 0.1);
    for (double slip : {0.0, 0.01, -0.01, 0.3, -0.3}) {
        for (double speed : {60.0, 12.0}) {
            roll(speed, -speed * axis[1] * std::tan(slip));
            double torque = steering_torque();
            EXPECT_TRUE(std::isfinite(torque)) << "slip " << slip << " at " << speed << " ft/s";
            EXPECT_TRUE(std::isfinite(b->steer_saturation)) << "slip " << slip << " at " << speed << " ft/s";
            EXPECT_GE(b->steer_saturation, 0.0f);
            EXPECT_LE(b->steer_saturation, 1.0f);
        }
    }
    // At 60 ft/s no lock is left: any slip toward the lean side saturates.
    roll(60, 60 * axis[1] * std::tan(0.01));
    steering_torque();
    EXPECT_EQ(b->steer_saturation, 1.0f);
    roll(60, -60 * axis[1] * std::tan(0.01));
    steering_torque();
    EXPECT_EQ(b->steer_saturation, 0.0f);
}

TEST_F(rider_steering_fixture, SaturationRisesWithBarsTurnedTowardTheLeanOrSlipTowardIt) {
    lean(0.2, 0);
    roll(0.5);  // too slow for a slip angle
    struct bars_case {
        double angle;
        float expected;
    };
    for (bars_case c : {bars_case{0, 0}, {pi / 12, 0}, {pi / 8, 0.5f}, {pi / 6, 1}, {-pi / 6, 0}}) {
        turn_bars(c.angle);
        steering_torque();
        EXPECT_NEAR(b->steer_saturation, c.expected, 1e-5) << "bars at " << c.angle;
    }
    lean(-0.2, 0);
    turn_bars(-pi / 8);
    steering_torque();
    EXPECT_NEAR(b->steer_saturation, 0.5, 1e-5) << "leaning right";
    // At 20 ft/s the slip saturates between a quarter and three quarters of
    // the lock (0.349 there); upright counts as leaning left.
    turn_bars(0);
    lean(0, 0);
    const double lock = 0.0872665 + (pi / 4 - 0.0872665) * (1.0 / 20 - 1.0 / 50) / (1.0 / 10 - 1.0 / 50);
    for (double fraction : {0.25, 0.5, 0.75}) {
        const double slip = -(0.25 + 0.5 * fraction) * lock;
        roll(20, -20 * axis[1] * std::tan(slip));
        steering_torque();
        EXPECT_NEAR(b->steer_saturation, fraction, 2e-3) << "slip " << slip << " toward the lean";
    }
}

}  // namespace
