// The local rider's controls on a bike standing on flat test ground:
// reversed steering, the clutch lever and its engagement rate, sticky
// sit/dab, the shift thresholds; and the bike setup, refused while moving.
#include "game/rider_controls.h"

#include "core/messages.h"
#include "game/controls.h"
#include "game/options.h"
#include "sim/bike.h"
#include "support/race_harness.h"
#include "support/support.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Feeds control values straight to apply_rider_controls and reads the effect off one bike, each
// call standing for one tick of input. The array c keeps its values between calls, so a control
// stays held until a test changes it, and it starts at zero in each test. The setup choices and
// options are globals that outlive the fixture, so a choice changed by a test has to be put back.
// The last test covers apply_bike_setup, which depends on the bike's motion and on wall_clock.
struct controls_fixture : ::testing::Test {
    race_harness race{5, 2.0f, flat_height(0)};
    bike* b = nullptr;
    float c[rider_control_count] = {};
    void SetUp() override {
        b = &race.add_bike("vr250f(2017)", 32, 32);
        // Lets the bike settle on its wheels for 32 ticks, a quarter of a second, before the
        // controls are tried.
        race.run(32);
    }
    void TearDown() override { bike_setup_choices[aid_sticky_sit_dab]->current = 0; }
};

TEST_F(controls_fixture, SteeringIsReversedByDefault) {
    c[control_steer] = 0.5f;
    apply_rider_controls(*b, c);
    EXPECT_EQ(b->steer, -0.5f);
    bike_setup_choices[aid_reversed_steering]->current = 0;
    apply_rider_controls(*b, c);
    EXPECT_EQ(b->steer, 0.5f);
    // The choice outlives this test, and the reversed default has to be back for those that
    // follow.
    bike_setup_choices[aid_reversed_steering]->current = 1;
}

TEST_F(controls_fixture, TheClutchLeverDisengagesAtOnceAndEngagesAtFourUnitsASecond) {
    c[control_clutch] = 0.875f;
    apply_rider_controls(*b, c);
    EXPECT_EQ(get_rider_clutch(*b), 0.0f) << "the lever's last eighth disengages fully";
    c[control_clutch] = 0;
    // Four units a second over 128 ticks is 1/32 a tick, so the clutch is fully engaged on tick
    // 32.
    for (int tick = 1; tick <= 32; ++tick) {
        apply_rider_controls(*b, c);
        EXPECT_NEAR(get_rider_clutch(*b), std::min(1.0, tick * 4.0 / 128), 1e-6) << tick;
    }
    // The lever's travel ends at 0.875, so 0.4375 / 0.875 = 0.5 is disengaged. Pulling the lever
    // acts within one call, unlike letting it out.
    c[control_clutch] = 0.4375f;  // half way
    apply_rider_controls(*b, c);
    EXPECT_NEAR(get_rider_clutch(*b), 0.5f, 1e-6);
}

TEST_F(controls_fixture, StickySitDabTogglesOncePerPress) {
    bike_setup_choices[aid_sticky_sit_dab]->current = 1;
    // dab_active is a global that may start either way, so the checks compare with its value here.
    const int before = dab_active;
    c[control_sit_dab] = 1;
    for (int i = 0; i < 10; ++i) apply_rider_controls(*b, c);
    EXPECT_EQ(dab_active, !before) << "held for many ticks: one toggle";
    c[control_sit_dab] = 0;
    apply_rider_controls(*b, c);
    c[control_sit_dab] = 1;
    apply_rider_controls(*b, c);
    EXPECT_EQ(dab_active, before);
    c[control_sit_dab] = 0;
    apply_rider_controls(*b, c);
}

TEST_F(controls_fixture, AShiftOfExactlyOneHalfIsNoShift) {
    const int gear = get_rider_gear(*b);
    c[control_shift] = 0.5f;
    // The threshold itself doesn't count: a shift needs more than 0.5, and a full push of 1 then
    // moves exactly one gear.
    apply_rider_controls(*b, c);
    EXPECT_EQ(get_rider_gear(*b), gear);
    c[control_shift] = 1;
    apply_rider_controls(*b, c);
    EXPECT_EQ(get_rider_gear(*b), gear + 1);
    c[control_shift] = 0;
    apply_rider_controls(*b, c);
    c[control_shift] = -1;
    apply_rider_controls(*b, c);
    EXPECT_EQ(get_rider_gear(*b), gear);
}

TEST_F(controls_fixture, SetupAppliesToAStandingBikeAndIsRefusedWhileItMoves) {
    // Any motion left over from settling could get the setup refused, so every body is stopped
    // first.
    for (dBodyID body : b->bodies) {
        dBodySetLinearVel(body, 0, 0, 0);
        dBodySetAngularVel(body, 0, 0, 0);
    }
    bike_setup_options[setup_max_dab_speed].value = 30;
    apply_bike_setup(*b);
    // 30 mph is 30 * 5280 / 3600 = 44 ft/s. The 60 set next would give 88, so a value still at 44
    // shows that the setup was refused.
    EXPECT_NEAR(b->max_dab_speed, 44.0f, 1e-4) << "mph to ft/s";
    bike_setup_options[setup_max_dab_speed].value = 60;
    for (dBodyID body : b->bodies) dBodySetLinearVel(body, 0, 0, 3);
    const int mark = message_ring_next;
    wall_clock = 100;
    apply_bike_setup(*b);
    EXPECT_NEAR(b->max_dab_speed, 44.0f, 1e-4);
    EXPECT_TRUE(messages_since(mark).empty()) << "the first refusal after a quiet spell is silent";
    wall_clock = 105;
    // The second refusal comes 5 after the first on wall_clock, close enough for the message to be
    // shown.
    apply_bike_setup(*b);
    EXPECT_EQ(messages_since(mark), std::vector<std::string>{"Settings not applied.  Mechanic can't keep up error."});
    wall_clock = 0;
}

}  // namespace
