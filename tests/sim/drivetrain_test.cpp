// Engine and drivetrain on the joints of a bike that the test places in a
// world of its own, with the settings of a new vr250f(2017) or
// 450trf(2017): the torque curves and the wheelie cut, free revving up to
// the rev limit and back to idle, the clutch and the automatic clutch, the
// wind-up cap, automatic shifting, and both brakes with their assists.
#include "sim/drivetrain.h"

#include "support/bike_world.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

constexpr double pi = std::numbers::pi;

// Inverse of the rpm conversion, so the tables below can give speeds in rpm while the bike and ODE
// take radians per second.
double rad_per_s(double rpm) { return rpm / rad_per_s_to_rpm; }

// The tests set the bike's state by hand, run step_drivetrain, then read torques, motor settings
// or the gear. They never step the ODE world, so the bodies keep the pose and speed a test gives
// them, and torques add up until something clears them.
struct drivetrain_fixture : bike_world_fixture {
    void SetUp() override {
        bike_world_fixture::SetUp();
        use("vr250f(2017)");
        // New ODE bodies sit at the origin with no rotation, which is where the hinges below take
        // their zero angle.
        for (dBodyID& body : b->bodies) body = dBodyCreate(world);
        b->joints[front_axle_joint] = hinge(fork_lower_body, front_wheel_body);
        b->joints[rear_axle_joint] = hinge(swingarm_body, rear_wheel_body);
        b->joints[swingarm_joint] = hinge(swingarm_body, frame_body);
        // A positive depth means the wheel is on the ground. Tests lift a wheel by setting its
        // depth to 0.
        b->front_contact.depth = b->rear_contact.depth = 0.1f;
        current_tick = 0;
    }
    void TearDown() override {
        // The tick counter is global and the shifting test leaves it at 96, so it goes back to 0
        // for whatever runs next.
        current_tick = 0;
        bike_world_fixture::TearDown();
    }

    // Also called in mid-test to change bikes, so gear, engine speed and wind-up return to zero
    // and nothing carries over from the bike before. The inertia is a field of its own and has to
    // be copied along with the info.
    void use(const char* name) {
        b->info = *find_bike_info(name);
        b->engine_inertia = b->info.engine_inertia;
        set_bike_tuning_defaults(*b);
        b->gear = 0;
        b->engine_speed = 0;
        b->drive_angle = 0;
    }
    // The order of the bodies sets the sign: ODE's hinge rate is the first body's spin about the
    // axis minus the second's. The bodies must be attached before the anchor and axis are set,
    // because ODE stores both relative to the attached bodies and takes their present pose as
    // angle zero.
    dJointID hinge(int first, int second) {
        dJointID joint = dJointCreateHinge(world, nullptr);
        dJointAttach(joint, b->bodies[first], b->bodies[second]);
        dJointSetHingeAnchor(joint, 0, 0, 0);
        dJointSetHingeAxis(joint, 1, 0, 0);
        return joint;
    }
    // The rear wheel rolling forward: its axle hinge rate is positive.
    void roll_rear_wheel(double rate) { dBodySetAngularVel(b->bodies[rear_wheel_body], -rate, 0, 0); }
    // Turns the swingarm while the frame stays put, which moves the swingarm hinge off its zero
    // angle. The rotation is absolute, so a later call replaces the angle and does not add to it.
    void compress_swingarm(double angle) {
        dQuaternion q;
        dQFromAxisAndAngle(q, 1, 0, 0, -angle);
        dBodySetQuaternion(b->bodies[swingarm_body], q);
    }
    // Reads the torque gathered on the rear wheel about x, negated so that forward drive is
    // positive, as in roll_rear_wheel. It then clears the wheel and the frame, since no world step
    // does so and the next reading would include this one.
    double wheel_drive_torque() {
        double torque = -dBodyGetTorque(b->bodies[rear_wheel_body])[0];
        dBodySetTorque(b->bodies[rear_wheel_body], 0, 0, 0);
        dBodySetTorque(b->bodies[frame_body], 0, 0, 0);
        return torque;
    }
    // Drivetrain ticks alone, for an engine that drives nothing.
    float rev(float throttle, int ticks) {
        b->throttle = throttle;
        for (int i = 0; i < ticks; ++i) step_drivetrain(*b);
        return get_engine_rpm(*b);
    }
};

TEST_F(drivetrain_fixture, EngineTorqueReadsAndBlendsTheCurves) {
    const float* closed = b->info.closed_throttle_torque;
    const float* full = b->info.full_throttle_torque;
    struct torque_case {
        double rpm;
        float throttle;
        float expected;
        const char* what;
    };
    // The curve points lie 500 rpm apart: 10000 rpm is point 20, and 7250 rpm is 14.5, the mean of
    // points 14 and 15. 25000 rpm would be point 50, past the last one at 49.
    const torque_case cases[] = {
        {25000, 1, full[49], "beyond the last point: read there"},
        {25000, 0, closed[49], "closed throttle beyond the last point"},
        {10000, 0.5f, (closed[20] + full[20]) / 2, "half throttle at 10000 rpm"},
        {7250, 1, (full[14] + full[15]) / 2, "half way between two points"},
        {-300, 1, full[0], "turning backward reads the first point"},
        {1500, 0, 0, "the closed-throttle curve crosses zero at idle"},
    };
    for (const torque_case& c : cases) {
        b->engine_speed = float(rad_per_s(c.rpm));
        b->throttle = c.throttle;
        EXPECT_NEAR(get_engine_torque(*b), c.expected, 1e-3) << c.what;
    }
}

TEST_F(drivetrain_fixture, EngineTorqueLooksUpTheSpeedInFloat) {
    const float* closed = b->info.closed_throttle_torque;
    const float* full = b->info.full_throttle_torque;
    // Repeats the lookup in float, with the same order of operations, because the final check asks
    // for exact equality. At full throttle c + (f - c) can still differ from f in its last bit.
    auto full_throttle_torque = [&](float u) {
        const int i = int(std::floor(u));
        const float t = u - float(i);
        const float c = closed[i] + (closed[i + 1] - closed[i]) * t, f = full[i] + (full[i + 1] - full[i]) * t;
        return c + (f - c) * 1.0f;
    };
    // A speed at which the rpm rounded from double reads another torque.
    float speed = 300.0f;
    // Here the factor is rounded to float before multiplying. The next lambda multiplies in double
    // and rounds the product, which can land on a neighbouring float.
    auto in_float = [&] { return speed * float(rad_per_s_to_rpm) * 0.002f; };
    auto from_double = [&] { return float(speed * rad_per_s_to_rpm) * 0.002f; };
    // Moves up one representable float at a time until the two roundings give different torques.
    // Below 1000 rad/s, about 9549 rpm, the index stays near 19, well inside the curves.
    while (speed < 1000.0f && full_throttle_torque(in_float()) == full_throttle_torque(from_double()))
        speed = std::nextafter(speed, 1000.0f);
    ASSERT_LT(speed, 1000.0f);
    b->engine_speed = speed;
    b->throttle = 1;
    EXPECT_EQ(get_engine_torque(*b), full_throttle_torque(in_float())) << speed << " rad/s";
}

TEST_F(drivetrain_fixture, StopWheeliesCutsDriveButNotEngineBraking) {
    set_setup_stop_wheelies(*b, 1);
    b->engine_speed = float(rad_per_s(9000));
    b->front_contact.depth = 0;
    b->rear_contact.depth = 0.2f;
    b->throttle = 1;
    EXPECT_EQ(get_engine_torque(*b), 0.0f) << "front up, rear down, nose steady";
    b->throttle = 0;
    EXPECT_LT(get_engine_torque(*b), 0.0f) << "engine braking passes";
    b->throttle = 1;
    // Negative spin about x is forward pitch, the same sense as a wheel rolling forward.
    dBodySetAngularVel(b->bodies[frame_body], -0.1, 0, 0);
    EXPECT_GT(get_engine_torque(*b), 10.0f) << "the nose is dropping";
    dBodySetAngularVel(b->bodies[frame_body], 0, 0, 0);
    b->front_contact.depth = 0.1f;
    EXPECT_GT(get_engine_torque(*b), 10.0f) << "both wheels down";
    // The front is up and the nose steady again, the state that gave zero torque under setting 1,
    // so only the setting can explain the drive.
    set_setup_stop_wheelies(*b, 2);
    b->front_contact.depth = 0;
    EXPECT_GT(get_engine_torque(*b), 10.0f) << "front only leaves the engine alone";
}

TEST_F(drivetrain_fixture, ClutchPulledEngineRevsToItsLimitAndBackToIdle) {
    struct rev_case {
        const char* name;
        double limit;  // where the full-throttle curve reaches 0
    };
    for (rev_case c : {rev_case{"vr250f(2017)", 13500}, rev_case{"450trf(2017)", 12000}}) {
        use(c.name);
        b->clutch = 0;
        // There are 128 ticks to a second: 32 make the first 0.25 s, and the 384 that follow bring
        // the total to 3.25 s.
        float quarter = rev(1, 32);
        float top = rev(1, 3 * 128);
        EXPECT_NEAR(top, c.limit, 5) << c.name << ": " << quarter << " rpm after 0.25 s, " << top << " after 3.25 s";
        EXPECT_LE(top, c.limit + 1) << c.name;
        // Nothing has cleared the wheel's torque since the run began, so this covers the sum of
        // 416 ticks.
        EXPECT_EQ(wheel_drive_torque(), 0.0) << c.name << ": nothing reaches the wheel";
        float idle = rev(0, 8 * 128);
        EXPECT_NEAR(idle, 1500, 2) << c.name << ": closed throttle idles at " << idle << " rpm";
    }
}

TEST_F(drivetrain_fixture, ClutchAndAutomaticClutchPassTheCouplingTorque) {
    const double ratio = get_gear_ratio(*b);
    EXPECT_NEAR(ratio, 3.353 * 2.143 * 50 / 13, 1e-3);
    struct clutch_case {
        double rpm, wheel_rpm;
        float clutch;
        double torque;
        const char* what;
    };
    // Damping is 0.75 times the slip: 8000 rpm is 838 rad/s, giving 628, capped at 500. The lever
    // acts squared and after the cap, so half lever passes 125, not 628 / 4 = 157. The automatic
    // clutch is squared too: 6000 rpm is half way from 5000 to 7000, hence 0.25. It does not
    // reduce torque when the wheel is the faster side.
    const clutch_case cases[] = {
        {8000, 0, 1, 500, "engaged: damping capped at 500"},
        {8000, 0, 0.5f, 125, "half lever: a quarter"},
        {6000, 0, 1, 0.25 * 0.75 * rad_per_s(6000), "half way up the automatic band: a quarter"},
        {5000, 0, 1, 0, "at the automatic clutch speed: nothing"},
        {4000, 0, 1, 0, "below it: nothing"},
        {3000, 5000, 1, 0.75 * (rad_per_s(3000) - rad_per_s(5000)), "the wheel drives the engine: the lever applies"},
        {3000, 5000, 0, 0, "the wheel drives the engine, lever pulled"},
    };
    for (const clutch_case& c : cases) {
        b->engine_speed = float(rad_per_s(c.rpm));
        // With no wind-up the spring adds nothing, so the reading is the damper's torque alone.
        b->drive_angle = 0;
        roll_rear_wheel(rad_per_s(c.wheel_rpm) / ratio);
        b->clutch = c.clutch;
        b->throttle = 0;
        step_drivetrain(*b);
        EXPECT_NEAR(wheel_drive_torque(), c.torque, 0.05) << c.what;
    }
    // Wind-up: the spring adds to the damper, the clutch caps the wind-up.
    roll_rear_wheel(0);
    b->clutch = 1;
    b->engine_speed = float(rad_per_s(8000));
    b->drive_angle = 0.01f;
    step_drivetrain(*b);
    // The spring's 75 comes on top of the capped 500, so the cap limits the damper and not the
    // sum.
    EXPECT_NEAR(wheel_drive_torque(), 7500 * 0.01 + 500, 0.05);
    // Far beyond what the clutch can hold. The wheel's angle is 0 and an eighth of a turn is pi /
    // 4, so half lever cuts the 2.0 to about 0.393.
    b->drive_angle = 2.0f;
    b->clutch = 0.5f;
    step_drivetrain(*b);
    // Capped at the wheel's angle plus an eighth of a turn, then turned on by
    // the engine for one tick.
    EXPECT_NEAR(b->drive_angle - time_step * b->engine_speed / ratio, 0.5 * pi / 4, 1e-4) << "slipping at half the lever";
}

TEST_F(drivetrain_fixture, AutomaticShiftingOnlyWhereTheRuleAllows) {
    set_setup_auto_shift(*b, 1);
    struct shift_case {
        int gear;
        double wheel_rpm;  // at the engine, in the gear before the shift
        int tick;
        double swingarm;
        float slide_speed;  // of the rear contact point
        int expected;
        const char* what;
    };
    // Gears count from 0, so 4 is fifth. Tick 64 is a multiple of 32, and the rows that expect no
    // shift at 13000 rpm each spoil one condition of the first row.
    const shift_case cases[] = {
        {0, 13000, 64, 0.1, 0, 1, "above the up-shift speed"},
        {2, 7000, 64, 0.1, 0, 1, "below the down-shift speed"},
        {0, 7000, 64, 0.1, 0, 0, "never below first"},
        {2, 10000, 64, 0.1, 0, 2, "between the two: no change"},
        {4, 13000, 64, 0.1, 0, 4, "top gear of a five-speed box stays"},
        {0, 13000, 65, 0.1, 0, 0, "only every 32nd tick"},
        {0, 13000, 64, 0.005, 0, 0, "rear suspension unloaded"},
        {0, 13000, 64, 0.1, 3, 0, "rear tyre sliding at 3 ft/s"},
        {0, 13000, 64, 0.1, 1.9f, 1, "rear tyre creeping at 1.9 ft/s"},
    };
    for (const shift_case& c : cases) {
        b->gear = c.gear;
        current_tick = c.tick;
        compress_swingarm(c.swingarm);
        b->rear_contact.point_velocity = {0, 0, -c.slide_speed};
        // The gear has to be set first, as the ratio that turns engine rpm into wheel speed
        // depends on it.
        roll_rear_wheel(rad_per_s(c.wheel_rpm) / get_gear_ratio(*b));
        b->engine_speed = float(rad_per_s(c.wheel_rpm));
        step_drivetrain(*b);
        EXPECT_EQ(b->gear, c.expected) << c.what;
        // Called for its clearing; the torque itself is not needed here.
        wheel_drive_torque();
    }
    // A missing gear between is stepped over downward.
    b->info.gear_ratios[3] = 0;
    // Tick 96 and 13000 rpm would otherwise call for an up-shift from gear 2, but gear 3 now has a
    // ratio of 0 and the box must not jump to gear 4.
    b->gear = 2;
    current_tick = 96;
    compress_swingarm(0.1);
    b->rear_contact.point_velocity = {};
    roll_rear_wheel(rad_per_s(13000) / get_gear_ratio(*b));
    step_drivetrain(*b);
    EXPECT_EQ(b->gear, 2) << "the gear above is missing";
}

TEST_F(drivetrain_fixture, BrakesHoldTheAxlesAndTheAssistsReleaseThem) {
    struct brake_case {
        unsigned assists;
        float front, rear;
        float front_depth, rear_depth;
        float front_slide, rear_slide;
        double front_torque, rear_torque;
        const char* what;
    };
    const unsigned front_antilock = 0x8, rear_antilock = 0x10, front_only = 0x4;
    // Full lever is 250, so 0.6 gives 150. Antilock needs a wheel that is both on the ground and
    // sliding: 3 ft/s releases it, 1.5 does not.
    const brake_case cases[] = {
        {0, 0.6f, 1, 0.1f, 0.1f, 0, 0, 150, 250, "no assists: lever times torque"},
        {front_antilock, 1, 1, 0.1f, 0.1f, 3, 3, 0, 250, "front antilock releases a sliding front"},
        {front_antilock, 1, 1, 0, 0.1f, 3, 0, 250, 250, "not while the front is in the air"},
        {rear_antilock, 1, 1, 0.1f, 0.1f, 3, 3, 250, 0, "rear antilock releases a sliding rear"},
        {rear_antilock, 1, 1, 0.1f, 0.1f, 1.5f, 1.5f, 250, 250, "creeping is not sliding"},
        {front_only, 1, 0, 0.1f, 0, 0, 0, 0, 0, "no stoppies: front down, rear up"},
        {front_only, 1, 0, 0.1f, 0.1f, 0, 0, 250, 0, "both down"},
    };
    for (const brake_case& c : cases) {
        // The whole assist byte is replaced, so no bit survives from the case before.
        b->assists = static_cast<unsigned char>(c.assists);
        b->front_brake = c.front;
        b->rear_brake = c.rear;
        b->front_contact.depth = c.front_depth;
        b->rear_contact.depth = c.rear_depth;
        b->front_contact.point_velocity = {c.front_slide, 0, 0};
        b->rear_contact.point_velocity = {0, 0, -c.rear_slide};
        step_drivetrain(*b);
        for (int joint : {front_axle_joint, rear_axle_joint}) {
            // A brake is a hinge motor with target speed 0. FMax is the most torque ODE may use to
            // reach it, so a released brake shows as FMax 0 while the target stays the same.
            EXPECT_EQ(dJointGetHingeParam(b->joints[joint], dParamVel), 0.0) << c.what;
            EXPECT_NEAR(dJointGetHingeParam(b->joints[joint], dParamFMax),
                        joint == front_axle_joint ? c.front_torque : c.rear_torque, 1e-4)
                << c.what << (joint == front_axle_joint ? " (front)" : " (rear)");
        }
    }
}

}  // namespace
