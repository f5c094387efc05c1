// Suspension forces on a fork slider and a swingarm hinge that the test
// places in a world of its own, with the settings of a new vr250f(2017):
// the linkage curve and its seam, the damping law's limits, the motor each
// position and rate gives (figures worked out by hand from the springs and
// dampers), and the telemetry probes.
#include "sim/suspension.h"

#include "support/bike_world.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Checks suspension forces by posing bodies directly; nothing here steps the world, so a reading
// depends only on the pose, velocities and tuning set just before it. The fixture builds a fork
// slider and a swingarm hinge, and set_fork and set_swingarm give them a position and rate. The
// code under test then either writes joint motor parameters, which expect_motor checks against a
// signed force, or returns a state to compare. The damping law is tested alone, without the
// fixture.
struct suspension_fixture : bike_world_fixture {
    void SetUp() override {
        bike_world_fixture::SetUp();
        b->info = *find_bike_info("vr250f(2017)");
        // GoogleTest builds a new fixture for each test, so a spring rate changed in one test does
        // not carry over to the next.
        set_bike_tuning_defaults(*b);
        for (dBodyID& body : b->bodies) body = dBodyCreate(world);
        // Fork upper above fork lower on a vertical slider.
        dBodySetPosition(b->bodies[fork_upper_body], 0, 1, 0);
        dJointID slider = dJointCreateSlider(world, nullptr);
        dJointAttach(slider, b->bodies[fork_upper_body], b->bodies[fork_lower_body]);
        // ODE takes the pose at this call as the slider's zero, so both bodies must already be
        // placed. With the upper body attached first and the axis pointing up, moving it down
        // reads as negative.
        dJointSetSliderAxis(slider, 0, 1, 0);
        b->joints[fork_slider_joint] = slider;
        // Swingarm hinged on the frame about x.
        dJointID hinge = dJointCreateHinge(world, nullptr);
        dJointAttach(hinge, b->bodies[swingarm_body], b->bodies[frame_body]);
        dJointSetHingeAnchor(hinge, 0, 0, 0);
        dJointSetHingeAxis(hinge, 1, 0, 0);
        b->joints[swingarm_joint] = hinge;
    }

    // Position negative when compressed; rate negative when compressing.
    void set_fork(double position, double rate) {
        // Height 1 is the slider's zero, so position -0.25 puts the upper body at 0.75. The lower
        // body stays at rest, which makes the upper body's velocity the slider rate.
        dBodySetPosition(b->bodies[fork_upper_body], 0, 1 + position, 0);
        dBodySetLinearVel(b->bodies[fork_upper_body], 0, rate, 0);
    }
    void set_swingarm(double angle, double rate) {
        dQuaternion q;
        dQFromAxisAndAngle(q, 1, 0, 0, angle);
        dBodySetQuaternion(b->bodies[swingarm_body], q);
        dBodySetAngularVel(b->bodies[swingarm_body], rate, 0, 0);
    }
};

// A motor pushes with F toward 100 when F >= 0 and brakes with |F| at 0.
void expect_motor(double velocity, double fmax, double force, const char* what) {
    // FMax is a magnitude, so the sign of the force shows only in the target velocity. Zero force
    // takes this branch too: velocity 100 with FMax near 0.
    if (force >= 0) {
        EXPECT_EQ(velocity, 100.0) << what;
    } else {
        EXPECT_EQ(velocity, 0.0) << what;
    }
    EXPECT_NEAR(fmax, std::fabs(force), 2e-4 * std::fabs(force) + 1e-4) << what;
}

TEST_F(suspension_fixture, FixtureJointsReadCompressionAsNegative) {
    set_fork(-0.25, -2);
    EXPECT_NEAR(dJointGetSliderPosition(b->joints[fork_slider_joint]), -0.25, 1e-9);
    EXPECT_NEAR(dJointGetSliderPositionRate(b->joints[fork_slider_joint]), -2, 1e-9);
    set_swingarm(-0.2, -1);
    EXPECT_NEAR(dJointGetHingeAngle(b->joints[swingarm_joint]), -0.2, 1e-9);
    EXPECT_NEAR(dJointGetHingeAngleRate(b->joints[swingarm_joint]), -1, 1e-9);
}

TEST_F(suspension_fixture, LinkageCurveRunsFromZeroThroughTheSplitToTheEndSmoothly) {
    const bike_info& info = b->info;
    linkage_point start = eval_linkage_curve(info, 0);
    EXPECT_FLOAT_EQ(start.value, 0);
    EXPECT_FLOAT_EQ(start.slope, info.linkage_slope[0]);
    linkage_point split = eval_linkage_curve(info, info.linkage_split);
    EXPECT_NEAR(split.value, info.linkage_mid, 1e-6);
    EXPECT_NEAR(split.slope, info.linkage_slope[1], 1e-5);
    // Just past the seam the second segment agrees.
    linkage_point after = eval_linkage_curve(info, info.linkage_split + 1e-5f);
    EXPECT_NEAR(after.value, info.linkage_mid, 1e-5);
    EXPECT_NEAR(after.slope, info.linkage_slope[1], 1e-4);
    linkage_point end = eval_linkage_curve(info, 1);
    EXPECT_NEAR(end.value, info.linkage_end, 1e-6);
    EXPECT_NEAR(end.slope, info.linkage_slope[2], 1e-5);
    // Progressive: value and slope rise all the way.
    float last_value = -1, last_slope = 0;
    // last_value starts below zero so that the strict check passes at i = 0, where the value is 0.
    // The slope may stay level, with 1e-5 of slack for rounding.
    for (int i = 0; i <= 100; ++i) {
        linkage_point p = eval_linkage_curve(info, i / 100.0f);
        EXPECT_GT(p.value, last_value) << "at " << i << "%";
        EXPECT_GE(p.slope, last_slope - 1e-5f) << "at " << i << "%";
        last_value = p.value;
        last_slope = p.slope;
    }
}

// Each pair holds a linear coefficient and a low-speed value, compression first, and the result
// opposes the rate. With {60, -50} at -0.5 the linear term is 30 and the sum -20, so it is raised
// to 30 / 8 = 3.75; at -1 the sum 10 is above 60 / 8 = 7.5 and stands.
TEST(suspension_damping_law, LowSpeedTermStaysWithinAnEighthAndEightTimesTheLinearTerm) {
    struct damping_case {
        float c[4];
        float rate, expected;
        const char* what;
    };
    const damping_case cases[] = {
        {{60, 1000, 30, 1000}, 0.0f, 0.0f, "at rest"},
        {{60, 1000, 30, 1000}, -0.01f, 4.8f, "slow compression, huge low-speed value: 8 x 0.6"},
        {{60, 1000, 30, 1000}, 0.01f, -2.4f, "slow rebound, huge low-speed value: 8 x -0.3"},
        {{60, 20, 30, 10}, -1.0f, 80.0f, "compression adds the low-speed value"},
        {{60, 20, 30, 10}, 1.0f, -40.0f, "rebound adds the low-speed value"},
        {{60, -50, 30, -50}, -1.0f, 10.0f, "negative low-speed value takes away"},
        {{60, -50, 30, -50}, -0.5f, 3.75f, "but not below an eighth of the linear term"},
        {{60, -50, 30, -50}, 1.0f, -3.75f, "rebound likewise"},
    };
    for (const damping_case& c : cases) EXPECT_NEAR(suspension_damping(c.c, c.rate), c.expected, 1e-4) << c.what;
}

// The coil gives spring rate times compression plus preload: 604.772 * (0.25 + 0.0416667) =
// 176.3918. At a rate of 10 that is only 2.9167, and with 25.7568 of air less 90 of damping the
// sum is -61.3265, which turns the motor into a brake.
TEST_F(suspension_fixture, ForkMotorCarriesAirCoilAndDampingFadedInAtTopOut) {
    // Defaults: spring 604.772 lbf/ft, preload 0.0416667 ft, oil level
    // 0.4166667 ft, damping (60, 0, 30, 0); the figures are air + coil +
    // damping worked out by hand.
    struct fork_case {
        double position, rate;
        float spring_rate;
        double force;
        const char* what;
    };
    const fork_case cases[] = {
        {0, -2, 604.772f, 0, "fully extended: the stop alone holds it"},
        {-1.0 / 64, 0, 604.772f, 17.9694, "1/64 of the travel: half of 1.2904 air + 34.6484 coil"},
        {-0.25, 0, 604.772f, 202.1486, "a quarter in: 25.7568 air + 176.3918 coil"},
        {-0.25, -2, 604.772f, 322.1486, "compressing at 2 ft/s adds 120"},
        {-0.25, 3, 604.772f, 112.1486, "rebounding at 3 ft/s takes 90"},
        {-0.25, 3, 10.0f, -61.3265, "weak spring rebounding fast: a brake on the extension"},
        {-0.5, 0, 604.772f, 396.8041, "half way: 69.2192 air + 327.5848 coil"},
    };
    for (const fork_case& c : cases) {
        // Set on every pass, because the weak spring of one case would otherwise stay for the
        // next.
        b->fork_spring_rate = c.spring_rate;
        set_fork(c.position, c.rate);
        apply_fork_force(*b);
        expect_motor(dJointGetSliderParam(b->joints[fork_slider_joint], dParamVel),
                     dJointGetSliderParam(b->joints[fork_slider_joint], dParamFMax), c.force, c.what);
    }
}

// The linkage slope, about 0.3993 at half travel, enters twice: it turns hinge rate into shock
// rate and shock force into hinge torque. At 1 rad/s the damping force is 1600 * 0.3993 = 638.81,
// and times the slope again it adds 255.05 to the 487.8877 at rest.
TEST_F(suspension_fixture, ShockMotorFollowsTheLinkage) {
    // Defaults: spring 3561.43 lbf/ft, preload 0.1666667 ft, damping
    // (1600, 0, 1200, 150); travel 0.530304 rad.
    const double travel = b->info.swingarm_travel;
    struct shock_case {
        double fraction, rate;
        double torque;
        const char* what;
    };
    const shock_case cases[] = {
        {0, -1, 0, "fully extended"},
        {1.0 / 64, 0, 96.8373, "1/64 of the travel: half of the spring"},
        {0.5, 0, 487.8877, "half way, at rest"},
        {0.5, -1, 742.9378, "half way, compressing at 1 rad/s: 638.81 damping"},
        {0.75, 0, 738.5068, "at the split"},
        {1.131, 0, 1254.0530, "beyond the stop: read at full travel"},
    };
    for (const shock_case& c : cases) {
        set_swingarm(-c.fraction * travel, c.rate);
        apply_shock_force(*b);
        expect_motor(dJointGetHingeParam(b->joints[swingarm_joint], dParamVel),
                     dJointGetHingeParam(b->joints[swingarm_joint], dParamFMax), c.torque, c.what);
    }
    // A shock rebounding fast with a soft spring brakes.
    b->shock_spring_rate = 100;
    // At 2 rad/s the shock extends at about 0.799, so rebound damping is near 1200 * 0.799 + 150 =
    // 1108, far more than a spring of rate 100 gives here. The net force is negative, hence target
    // velocity 0.
    set_swingarm(-0.5 * travel, 2);
    apply_shock_force(*b);
    EXPECT_EQ(dJointGetHingeParam(b->joints[swingarm_joint], dParamVel), 0.0);
    EXPECT_GT(dJointGetHingeParam(b->joints[swingarm_joint], dParamFMax), 0.0);
}

// The expected ratio is the low-speed value over itself plus speed times the linear coefficient,
// with the pair chosen by the sign of the rate. The fork gives 30 / 45 rebounding at 0.5 and 60 /
// 180 compressing at 2.
TEST_F(suspension_fixture, ProbesReportTravelRateAndTheBaseDampingRatio) {
    set_fork(-1.2, 0.5);
    fork_state fork = get_fork_state(*b);
    EXPECT_NEAR(fork.compression, 1.2, 1e-6) << "not clamped to the travel";
    EXPECT_NEAR(fork.rate, 0.5, 1e-6);
    EXPECT_NEAR(fork.damping_ratio, 30.0 / (0.5 * 30 + 30), 1e-6) << "rebound pair of the base values";
    // Setup damping does not change the ratio.
    set_setup_fork(*b, 4, 1, 4, 1, 0.5f, 0.5f, 0);
    set_fork(-0.3, -2);
    fork = get_fork_state(*b);
    EXPECT_NEAR(fork.damping_ratio, 60.0 / (60 + 2 * 60), 1e-6) << "compression pair";

    const double travel = b->info.swingarm_travel;
    set_swingarm(-0.5 * travel, -1);
    shock_state shock = get_shock_state(*b);
    const float slope = eval_linkage_curve(b->info, 0.5f).slope;
    EXPECT_NEAR(shock.travel_fraction, 0.5, 1e-6);
    EXPECT_NEAR(shock.rate, -slope, 1e-6);
    EXPECT_NEAR(shock.damping_ratio, 200 / (200 + slope * 800), 1e-5);
    // 0.7 rad is past the 0.530304 rad of travel, so the fraction stops at 1 and the ratio uses
    // the slope at the end of the curve.
    set_swingarm(-0.7, 0.5);
    shock = get_shock_state(*b);
    EXPECT_FLOAT_EQ(shock.travel_fraction, 1.0f) << "clamped";
    const float end_slope = b->info.linkage_slope[2];
    EXPECT_NEAR(shock.damping_ratio, 150 / (0.5 * end_slope * 600 + 150), 1e-5);
}

}  // namespace
