// The bike's accessors and setters on a bike record made by the test, with
// only the frame and rider bodies in a world of its own: clamps, assist
// bits, the off-the-bike rule, the edge-triggered shift, sprockets, the
// suspension settings, the mass distribution and the speed readout.
#include "sim/bike.h"

#include "support/bike_world.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

namespace {

// Calls the bike's setters and getters directly on a record and compares the stored fields,
// without stepping a simulation. Most checks send a value outside the range, an infinity or a NaN
// and look at what was kept. The setters fall into kinds: clamped settings, assist bits packed
// into a byte, rider controls that depend on off_bike_ticks, gear changes that depend on
// last_shift, and suspension values scaled by the bike's definition. Mass and speed go through the
// physics bodies, so the fixture creates the frame and rider bodies before a test runs.
constexpr float pi = std::numbers::pi_v<float>;

// Adds to the shared world a bike definition and the two bodies that the accessors read or write.
struct accessors_fixture : bike_world_fixture {
    void SetUp() override {
        bike_world_fixture::SetUp();
        // The definition is copied into the record, so a test may change ratios or teeth without
        // altering the shared entry.
        b->info = *find_bike_info("vr250f(2017)");
        b->bodies[frame_body] = dBodyCreate(world);
        b->bodies[rider_body] = dBodyCreate(world);
    }

    // Asks the physics body for its mass, so a check sees what the setter really applied and not a
    // stored setting.
    double mass_of(int body) const {
        dMass m;
        dBodyGetMass(b->bodies[body], &m);
        return m.mass;
    }
};

// Pairs a setter with the field it writes through a member pointer, so one loop can test settings
// that differ only in name and limits.
struct range_case {
    void (*set)(bike&, float);
    float bike::*field;
    float low, high;
};
// Most ranges start at 0, but the speeds and factors that start at 1 or 7 must not reach zero. The
// lock angle stops at an eighth of a turn.
const range_case range_cases[] = {
    {set_setup_roll_damping, &bike::roll_damping, 0, 100},
    {set_setup_leveling, &bike::leveling, 0, 100},
    {set_setup_roll_limit_factor, &bike::roll_limit_factor, 0, 64},
    {set_setup_roll_limit_angle, &bike::roll_limit_angle, 0, pi},
    {set_setup_steering_damping, &bike::steering_damping, 0, 100},
    {set_setup_steering_strength, &bike::steering_strength, 0, 100},
    {set_setup_max_steering_force, &bike::max_steering_force, 0, 1000},
    {set_setup_direct_steering, &bike::direct_steering, 0, 1},
    {set_setup_slow_damping_speed, &bike::slow_damping_speed, 0, 100},
    {set_setup_slow_damping_factor, &bike::slow_damping_factor, 1, 10},
    {set_setup_landing_damping_falloff, &bike::landing_damping_falloff, 0, 0.5f},
    {set_setup_landing_damping_factor, &bike::landing_damping_factor, 1, 3},
    {set_setup_auto_clutch_rpm, &bike::auto_clutch_rpm, 0, 5000},
    {set_setup_front_brake_torque, &bike::front_brake_torque, 0, 500},
    {set_setup_rear_brake_torque, &bike::rear_brake_torque, 0, 500},
    {set_setup_max_dab_speed, &bike::max_dab_speed, 7, 100},
    {set_setup_full_lock_speed, &bike::full_lock_speed, 1, 100},
    {set_setup_restricted_lock_speed, &bike::restricted_lock_speed, 1, 100},
    {set_setup_restricted_lock_angle, &bike::restricted_lock_angle, 0, pi / 4},
};

TEST_F(accessors_fixture, ClampedSettersKeepTheirRanges) {
    for (const range_case& c : range_cases) {
        SCOPED_TRACE(c.high);
        c.set(*b, -1000);
        EXPECT_EQ((*b).*c.field, c.low);
        c.set(*b, 1e6f);
        EXPECT_EQ((*b).*c.field, c.high);
        // A quarter of the way in lies strictly between the limits, so it must be stored exactly.
        // For 7 to 100 that is 30.25.
        const float inside = c.low + (c.high - c.low) * 0.25f;
        c.set(*b, inside);
        EXPECT_EQ((*b).*c.field, inside);
    }
    set_setup_max_dab_speed(*b, 0);
    EXPECT_EQ(b->max_dab_speed, 7.0f);
    set_setup_slow_damping_factor(*b, 0);
    EXPECT_EQ(get_setup_slow_damping_factor(*b), 1.0f);
}

constexpr float not_finite[] = {NAN, INFINITY, -INFINITY};

TEST_F(accessors_fixture, ValuesThatAreNotFiniteLeaveTheSettingAsItWas) {
    for (const range_case& c : range_cases) {
        SCOPED_TRACE(c.high);
        // Three quarters of the way in differs from both limits, so an infinity clamped to an end
        // would show up as a change.
        const float inside = c.low + (c.high - c.low) * 0.75f;
        c.set(*b, inside);
        for (float bad : not_finite) {
            c.set(*b, bad);
            EXPECT_EQ((*b).*c.field, inside) << bad;
        }
    }

    // Rider controls need the extra flag because some are forced to zero while the rider is off
    // the bike and others keep their value.
    struct control_case {
        void (*set)(bike&, float);
        float bike::*field;
        bool released_off_the_bike;
    };
    const control_case controls[] = {
        {set_rider_throttle, &bike::throttle, true},      {set_rider_sit_dab, &bike::sit_dab, true},
        {set_rider_back_up, &bike::back_up, true},        {set_rider_lean, &bike::lean, true},
        {set_rider_clutch, &bike::clutch, false},         {set_rider_front_brake, &bike::front_brake, false},
        {set_rider_rear_brake, &bike::rear_brake, false}, {set_rider_steer, &bike::steer, false},
    };
    for (const control_case& c : controls) {
        SCOPED_TRACE(c.released_off_the_bike);
        b->off_bike_ticks = 0;
        c.set(*b, 0.5f);
        for (float bad : not_finite) {
            c.set(*b, bad);
            EXPECT_EQ((*b).*c.field, 0.5f) << bad;
        }
        // Off the bike the rider's own controls are released whatever came in.
        b->off_bike_ticks = 10;
        // NaN alone would leave the 0.5 in place. The released controls must go to 0 all the same,
        // so the off-the-bike rule comes before the check for finite values.
        c.set(*b, NAN);
        EXPECT_EQ((*b).*c.field, c.released_off_the_bike ? 0.0f : 0.5f);
    }
}

TEST_F(accessors_fixture, CompoundSettersKeepEachValueThatIsNotFinite) {
    const bike_info& info = b->info;
    set_setup_fork(*b, 1, 0.5f, 2, -0.5f, 0.5f, 0.5f, 0.5f);
    // Bad and good values alternate, so the good ones must still be taken. The first damping keeps
    // its factor 1, the second goes from 0.5 to 1, the third keeps 2 and the fourth goes from -0.5
    // to 1.
    set_setup_fork(*b, NAN, 1, INFINITY, 1, NAN, 1, -INFINITY);
    EXPECT_FLOAT_EQ(b->fork_damping[0], info.fork_hs_compression);
    EXPECT_FLOAT_EQ(b->fork_damping[1], info.fork_ls_compression);
    EXPECT_FLOAT_EQ(b->fork_damping[2], 2 * info.fork_hs_rebound);
    EXPECT_FLOAT_EQ(b->fork_damping[3], info.fork_ls_rebound);
    // The spring setting stayed at 0.5, halfway between the definition's limits, while the preload
    // setting of 1 gives the maximum.
    EXPECT_FLOAT_EQ(b->fork_spring_rate, (info.fork_spring_rate_min + info.fork_spring_rate_max) / 2);
    EXPECT_EQ(b->fork_preload, info.fork_preload_max);
    EXPECT_FLOAT_EQ(b->fork_oil_level, (info.fork_oil_level_min + info.fork_oil_level_max) / 2);

    set_setup_shock(*b, 1, 0, 1, 0, 0, 0);
    // Low-speed compression keeps its 0 and high-speed rebound its 1, while the -1 for low-speed
    // rebound is taken and gives a negative damping.
    set_setup_shock(*b, 2, NAN, NAN, -1, INFINITY, 1);
    EXPECT_FLOAT_EQ(b->shock_damping[0], 2 * info.shock_hs_compression);
    EXPECT_EQ(b->shock_damping[1], 0.0f);
    EXPECT_FLOAT_EQ(b->shock_damping[2], info.shock_hs_rebound);
    EXPECT_FLOAT_EQ(b->shock_damping[3], -info.shock_ls_rebound);
    EXPECT_EQ(b->shock_spring_rate, info.shock_spring_rate_min);
    EXPECT_EQ(b->shock_preload, info.shock_preload_max);

    set_setup_rider_springs(*b, 0.25f, 0.75f);
    set_setup_rider_springs(*b, NAN, 1);
    set_setup_rider_damping(*b, 0.25f, 0.75f);
    // The 0 is a valid value and is stored. Only the infinite forward value is passed over, so
    // 0.75 stays.
    set_setup_rider_damping(*b, 0, -INFINITY);
    EXPECT_EQ(b->rider_vertical_spring, 0.25f);
    EXPECT_EQ(b->rider_forward_spring, 1.0f);
    EXPECT_EQ(b->rider_vertical_damping, 0.0f);
    EXPECT_EQ(b->rider_forward_damping, 0.75f);

    // The final drive takes both offsets at once: either one bad keeps it.
    set_setup_sprockets(*b, 1, 1);
    const float final_drive = b->final_drive;
    // Both offsets go into one ratio, so a good 0 beside a NaN cannot be applied by itself: the
    // drive stays at the one set with offsets 1 and 1.
    set_setup_sprockets(*b, NAN, 0);
    set_setup_sprockets(*b, 0, INFINITY);
    EXPECT_EQ(b->final_drive, final_drive);

    set_setup_mass_distribution(*b, 0.4f);
    for (float bad : not_finite) {
        set_setup_mass_distribution(*b, bad);
        // A share of 0.4 puts 40 percent of the rider's mass on the rider body and the other 60
        // percent on the frame. A NaN reaching the bodies would spoil the simulation.
        EXPECT_NEAR(mass_of(rider_body), 0.4 * info.rider_mass, 1e-5) << bad;
        EXPECT_NEAR(mass_of(frame_body), info.frame_mass + 0.6 * info.rider_mass, 1e-5) << bad;
    }
}

TEST_F(accessors_fixture, AssistSettersChangeOnlyTheirOwnBits) {
    // The mask names the bits that belong to a setting within the shared assists byte.
    struct bit_case {
        void (*set)(bike&, int);
        unsigned char mask;
    };
    const bit_case cases[] = {{set_setup_flag_bit0, 0x01},    {set_setup_stop_wheelies, 0x06},
                              {set_setup_front_antilock, 0x08}, {set_setup_rear_antilock, 0x10},
                              {set_setup_auto_shift, 0x20},     {set_setup_dab_when_stopped, 0x40},
                              {set_setup_realign_after_fall, 0x80}};
    for (const bit_case& c : cases) {
        SCOPED_TRACE(int(c.mask));
        b->assists = 0;
        c.set(*b, -1);  // every bit of the value set: only the field's own are taken
        EXPECT_EQ(b->assists, c.mask);
        // Starting from a full byte shows that clearing one setting leaves its neighbours set: for
        // mask 0x06 the result is 0xf9.
        b->assists = 0xff;
        c.set(*b, 0);
        EXPECT_EQ(b->assists, 0xff & ~c.mask);
    }
    b->assists = 0;
    // Stop wheelies is two bits wide, so 2 is stored as 0x04 and reads back as 2. The dab setting
    // has one bit, so 3 keeps just its lowest bit and reads back as 1.
    set_setup_stop_wheelies(*b, 2);
    set_setup_dab_when_stopped(*b, 3);
    EXPECT_EQ(get_setup_stop_wheelies(*b), 2);
    EXPECT_EQ(get_setup_dab_when_stopped(*b), 1);
    EXPECT_EQ(get_setup_auto_shift(*b), 0);
    // The upper bits are filled first, so that setting arcade physics in bit 0 must preserve them.
    b->assists2 = 0xf0;
    set_setup_arcade_physics(*b, 1);
    EXPECT_EQ(b->assists2, 0xf1);
    EXPECT_EQ(get_setup_arcade_physics(*b), 1);
}

TEST_F(accessors_fixture, OffTheBikeOnlyTheRidersOwnControlsAreReleased) {
    // A count above zero means that the rider is off the bike.
    b->off_bike_ticks = 30;
    for (auto set : {set_rider_throttle, set_rider_sit_dab, set_rider_back_up, set_rider_lean, set_rider_clutch,
                     set_rider_front_brake, set_rider_rear_brake, set_rider_steer})
        set(*b, 1);
    EXPECT_EQ(b->throttle, 0.0f);
    EXPECT_EQ(b->sit_dab, 0.0f);
    EXPECT_EQ(b->back_up, 0.0f);
    EXPECT_EQ(b->lean, 0.0f);
    EXPECT_EQ(b->clutch, 1.0f);
    EXPECT_EQ(b->front_brake, 1.0f);
    EXPECT_EQ(b->rear_brake, 1.0f);
    EXPECT_EQ(b->steer, 1.0f);

    b->off_bike_ticks = 0;
    // Throttle and clutch run from 0 to 1, while lean goes down to -1 and steer accepts negative
    // values. So 3 becomes 1 for the throttle and -3 becomes -1 for the lean.
    set_rider_throttle(*b, 3);
    set_rider_lean(*b, -3);
    set_rider_steer(*b, -0.5f);
    set_rider_clutch(*b, -2);
    EXPECT_EQ(get_rider_throttle(*b), 1.0f);
    EXPECT_EQ(b->lean, -1.0f);
    EXPECT_EQ(b->steer, -0.5f);
    EXPECT_EQ(get_rider_clutch(*b), 0.0f);
}

TEST_F(accessors_fixture, ShiftingIsEdgeTriggeredAndSkipsMissingGears) {
    // Gears count from 0, so ratio 5 would be the sixth gear, and a ratio of zero or less marks a
    // gear that does not exist.
    ASSERT_LE(b->info.gear_ratios[5], 0.0f);  // five speeds
    b->gear = 4;
    // There is no gear above index 4, so nothing moves, but the press is still remembered as the
    // last shift. That is why the next +1 counts as held.
    shift_rider_gear(*b, 1);
    EXPECT_EQ(get_rider_gear(*b), 4);
    b->gear = 3;
    shift_rider_gear(*b, 1);  // still held: no new shift
    EXPECT_EQ(b->gear, 3);
    // A 0 stands for the released lever and makes the next +1 a new press.
    shift_rider_gear(*b, 0);
    shift_rider_gear(*b, 1);
    EXPECT_EQ(b->gear, 4);
    shift_rider_gear(*b, -1);  // straight from +1 to -1 counts
    EXPECT_EQ(b->gear, 3);
    shift_rider_gear(*b, 2);  // out of range: ignored, last shift kept
    EXPECT_EQ(b->last_shift, -1);
    b->gear = 0;
    // Releasing first ensures that the -1 is a new press, so the gear stays at 0 because of the
    // lower limit and not because the lever is held.
    shift_rider_gear(*b, 0);
    shift_rider_gear(*b, -1);
    EXPECT_EQ(b->gear, 0);
    // Off the bike the lever is ignored entirely: neither the gear nor last_shift changes, so the
    // -1 from the last press remains.
    b->off_bike_ticks = 5;
    shift_rider_gear(*b, 0);
    shift_rider_gear(*b, 1);
    EXPECT_EQ(b->gear, 0);
    EXPECT_EQ(b->last_shift, -1);

    // Requests past the ends are brought to the nearest gear that exists: 9 gives index 4 and -3
    // gives 0.
    set_rider_gear(*b, 9);
    EXPECT_EQ(b->gear, 4);
    set_rider_gear(*b, -3);
    EXPECT_EQ(b->gear, 0);
    b->info.gear_ratios[2] = -1;
    // A request for a missing gear falls to the next lower one that exists, here from 2 to 1.
    set_rider_gear(*b, 2);
    EXPECT_EQ(b->gear, 1);
}

TEST_F(accessors_fixture, AGearRatioOfZeroIsAMissingGear) {
    b->info.gear_ratios[5] = 0;
    b->info.gear_ratios[3] = 0;
    b->gear = 4;
    // With no shift held, the +1 below counts as a new press and is refused because ratio 5 is
    // zero.
    b->last_shift = 0;
    shift_rider_gear(*b, 1);
    EXPECT_EQ(b->gear, 4);
    set_rider_gear(*b, 5);
    EXPECT_EQ(b->gear, 4);
    // Ratio 3 is zero, so the request falls through to index 2.
    set_rider_gear(*b, 3);
    EXPECT_EQ(b->gear, 2);
    b->gear = 4;
    // The lever last stood at +1. Going through 0 makes the -1 a plain new press.
    shift_rider_gear(*b, 0);
    shift_rider_gear(*b, -1);  // down from fifth past the missing fourth
    EXPECT_EQ(b->gear, 2);
}

TEST_F(accessors_fixture, SprocketOffsetsAreClampedAndTeethNeverCountBelowThree) {
    // The ratios expected below are worked out from 13 and 50 teeth, so a changed definition stops
    // the test here.
    ASSERT_EQ(b->info.countershaft_teeth, 13.0f);
    ASSERT_EQ(b->info.rear_sprocket_teeth, 50.0f);
    // 50 - 2 = 48 rear teeth over 13 + 2 = 15 front teeth give 3.2.
    set_setup_sprockets(*b, 2, -2);
    EXPECT_FLOAT_EQ(b->final_drive, 48.0f / 15.0f);
    // Offsets are limited to 2 either way, so 9 and -9 give the same 48 over 15.
    set_setup_sprockets(*b, 9, -9);
    EXPECT_FLOAT_EQ(b->final_drive, 48.0f / 15.0f);
    // Fractions are cut off, not rounded: 0.9 counts as 0, and the ratio stays at 50 over 13.
    set_setup_sprockets(*b, 0.5f, 0.9f);
    EXPECT_FLOAT_EQ(b->final_drive, 50.0f / 13.0f);
    b->info.countershaft_teeth = 4;
    b->info.rear_sprocket_teeth = 3;
    // 4 - 2 = 2 and 3 - 2 = 1 are both raised to 3 teeth, which gives 3 / 3 = 1.
    set_setup_sprockets(*b, -2, -2);
    EXPECT_FLOAT_EQ(b->final_drive, 1.0f);
}

TEST_F(accessors_fixture, SuspensionSettingsScaleTheDefinition) {
    const bike_info& info = b->info;
    // The damping factors have their own limits: 10 is cut to 4, -5 is raised to -1 for low-speed
    // compression, and 0 becomes 0.25 for high-speed rebound. The last three are positions from 0
    // to 1 between the definition's minimum and maximum, so 2 means the maximum and -1 the
    // minimum.
    set_setup_fork(*b, 10, -5, 0, 0.5f, 0.5f, 2, -1);
    EXPECT_FLOAT_EQ(b->fork_damping[0], 4 * info.fork_hs_compression);
    EXPECT_FLOAT_EQ(b->fork_damping[1], -1 * info.fork_ls_compression);
    EXPECT_FLOAT_EQ(b->fork_damping[2], 0.25f * info.fork_hs_rebound);
    EXPECT_FLOAT_EQ(b->fork_damping[3], 0.5f * info.fork_ls_rebound);
    EXPECT_FLOAT_EQ(b->fork_spring_rate, (info.fork_spring_rate_min + info.fork_spring_rate_max) / 2);
    EXPECT_EQ(b->fork_preload, info.fork_preload_max);
    EXPECT_EQ(b->fork_oil_level, info.fork_oil_level_min);

    // A low-speed rebound of 0 is kept as 0, unlike the fork's high-speed rebound above. The
    // spring position 7 is cut to 1 and gives the maximum rate.
    set_setup_shock(*b, 1, 1, 1, 0, 7, 0);
    EXPECT_FLOAT_EQ(b->shock_damping[0], info.shock_hs_compression);
    EXPECT_FLOAT_EQ(b->shock_damping[1], info.shock_ls_compression);
    EXPECT_EQ(b->shock_damping[3], 0.0f);
    EXPECT_EQ(b->shock_spring_rate, info.shock_spring_rate_max);
    EXPECT_EQ(b->shock_preload, info.shock_preload_min);

    // Rider springs and damping are stored directly as fractions from 0 to 1, without scaling by
    // the definition.
    set_setup_rider_springs(*b, 2, -1);
    set_setup_rider_damping(*b, 0.25f, 5);
    EXPECT_EQ(b->rider_vertical_spring, 1.0f);
    EXPECT_EQ(b->rider_forward_spring, 0.0f);
    EXPECT_EQ(b->rider_vertical_damping, 0.25f);
    EXPECT_EQ(b->rider_forward_damping, 1.0f);
}

TEST_F(accessors_fixture, MassDistributionMovesTheRidersShare) {
    const bike_info& info = b->info;
    // Holds the share asked for and the share expected after clamping to the range from 0.33 to
    // 0.5.
    struct share_case {
        float share, used;
    };
    for (share_case c : {share_case{0.2f, 0.33f}, {0.4f, 0.4f}, {0.9f, 0.5f}}) {
        SCOPED_TRACE(c.share);
        set_setup_mass_distribution(*b, c.share);
        EXPECT_NEAR(mass_of(rider_body), c.used * info.rider_mass, 1e-5);
        // The frame takes what the rider body gives up, so the two bodies together keep the same
        // total for each share.
        EXPECT_NEAR(mass_of(frame_body), info.frame_mass + (1 - c.used) * info.rider_mass, 1e-5);
    }
}

TEST_F(accessors_fixture, SpeedIsAlongTheFramesOwnForwardAxis) {
    dBodyID frame = b->bodies[frame_body];
    // Forward is the frame's own -z. 22 feet per second is 22 * 3600 / 5280 = 15 miles per hour.
    dBodySetLinearVel(frame, 0, 0, -22);
    EXPECT_FLOAT_EQ(get_rider_speed_mph(*b), 15.0f);
    // Turned to face +z, the same world velocity is backward.
    dMatrix3 r;
    // Half a turn about the y axis points the frame the other way while the velocity stays as it
    // was, so the reading changes sign.
    dRFromAxisAndAngle(r, 0, 1, 0, std::numbers::pi);
    dBodySetRotation(frame, r);
    EXPECT_NEAR(get_rider_speed_mph(*b), -15.0f, 1e-5);
    // This velocity is across the frame, so its part along the forward axis is zero however fast
    // the bike slides sideways.
    dBodySetLinearVel(frame, 30, 0, 0);
    EXPECT_NEAR(get_rider_speed_mph(*b), 0.0f, 1e-5);
}

TEST_F(accessors_fixture, ReadersGiveTheDefinitionAndBodies) {
    EXPECT_STREQ(get_rider_bike_name(*b), "vr250f(2017)");
    EXPECT_STREQ(get_rider_bike_class(*b), "250f");
    EXPECT_EQ(get_rider_rpm_point3(*b), b->info.top_rpm);
    // The body getters must hand out the very bodies the fixture made, so handles are compared and
    // not properties.
    EXPECT_EQ(get_rider_body(*b), b->bodies[rider_body]);
    EXPECT_EQ(get_rider_frame_body(*b), b->bodies[frame_body]);
    EXPECT_EQ(get_rider_bike_texture_name(*b), nullptr);  // no texture loaded
}

}  // namespace
