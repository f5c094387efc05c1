// Decoding packed bike states field by field, without a bike: the ends of
// every range, the flags byte on and off the bike, the old 26-byte layout,
// too few bytes, and any bytes at all staying within their fields' ranges.
#include "sim/packed_state.h"

#include "sim/bike_info.h"
#include "support/small_terrain.h"
#include "support/support.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>
#include <random>
#include <string>

namespace {

constexpr float pi = std::numbers::pi_v<float>;

using state_bytes = std::array<std::uint8_t, packed_state_bytes>;

// Each test fills a byte array by hand, decodes it through unpack() and compares single fields, so
// no encoder can hide a matching mistake in the decoder. In the 39-byte layout the tests index
// directly: position in bytes 0 to 8, frame quaternion from 9, rider quaternion from 26, flags at
// 36, engine speed at 37 and 38, low byte first.
struct unpack_fixture : ::testing::Test {
    // 64 ft across, from a lowest height of -10.
    small_terrain ground{3, 4.0f, [](int column, int) { return column == 0 ? -10.0f : 0.0f; }};
    // The ranges of swingarm, fork and rider travel come from this bike, so expectations are
    // written in terms of info. The name must be found, since the result is dereferenced at once.
    const bike_info& info = *find_bike_info("vr250f(2017)");
    // Decoded heights start at min_height: code 0 gives -10 and the top code -10 + 64 = 54.
    void SetUp() override { ground.ground().min_height = -10.0f; }

    // Uses EXPECT, because gtest's ASSERT macros cannot be used in a function that returns a
    // value. After a refusal the test carries on with whatever v holds, which starts zeroed.
    bike_state_values unpack(std::span<const std::uint8_t> bytes, int version = 6) {
        bike_state_values v{};
        EXPECT_EQ(unpack_bike_state(bytes, version, ground.ground(), info, v), 1);
        return v;
    }
};

// A seed of the decoder's fuzz target: the format version, then the state.
void add_seed(int version, std::span<const std::uint8_t> bytes) {
    // The length is passed explicitly because states contain zero bytes, which would otherwise end
    // the string early.
    add_fuzz_seed("packed_state",
                  std::string(1, char(version)) + std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// All-zero and all-ones bytes put each scaled field at its two ends in one go.
TEST_F(unpack_fixture, EveryFieldSpansItsRange) {
    state_bytes low{}, high;
    high.fill(0xff);
    bike_state_values a = unpack(low), b = unpack(high);
    EXPECT_EQ(a.frame_position.x, 0.0f);
    EXPECT_EQ(a.frame_position.y, -10.0f);
    EXPECT_FLOAT_EQ(b.frame_position.x, 64.0f);
    EXPECT_FLOAT_EQ(b.frame_position.y, 54.0f);
    EXPECT_FLOAT_EQ(b.frame_position.z, 64.0f);
    EXPECT_FLOAT_EQ(a.steering_angle, -pi / 4);
    EXPECT_FLOAT_EQ(b.steering_angle, pi / 4);
    EXPECT_FLOAT_EQ(a.swingarm_angle, -info.swingarm_travel);
    EXPECT_FLOAT_EQ(b.swingarm_angle, 0.0f);
    EXPECT_FLOAT_EQ(a.fork_position, -info.fork_travel);
    EXPECT_FLOAT_EQ(b.fork_position, 0.0f);
    EXPECT_FLOAT_EQ(a.rider_offset.y, -16.0f);
    EXPECT_FLOAT_EQ(b.rider_offset.y, 16.0f);
    EXPECT_FLOAT_EQ(a.front_wheel_angle, -pi);
    EXPECT_FLOAT_EQ(b.rear_wheel_angle, pi);
    EXPECT_EQ(a.rpm, 0.0f);
    EXPECT_FLOAT_EQ(b.rpm, 32768.0f);
    // All components at one end: the quaternion still has unit length.
    for (const bike_state_values* v : {&a, &b}) {
        const float* q = v->frame_orientation;
        EXPECT_NEAR(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3], 1.0f, 1e-6f);
        // Each raw component is -1 or +1, so the length is 2 and each becomes 0.5 in size; fabs
        // covers both signs.
        EXPECT_NEAR(std::fabs(q[0]), 0.5f, 1e-6f);
    }
    add_seed(6, low);
    add_seed(6, high);
}

// A 16-bit code c stands for 2c / 65535 - 1. With an even number of codes none lands on 0: 32767
// gives -1/65535 and 32768 gives +1/65535. The three small parts add only about 7e-10 to the
// squared length, so w still rounds to 1.
TEST_F(unpack_fixture, AQuaternionComponentOfZeroComesBackAsTheSmallestStep) {
    // Upright: w 65535, the rest 32768, each 1/65535 before the length is
    // made 1.
    state_bytes s{};
    const std::uint8_t upright[8] = {0xff, 0xff, 0x00, 0x80, 0x00, 0x80, 0x00, 0x80};
    std::copy(upright, upright + 8, s.begin() + 9);
    std::copy(upright, upright + 8, s.begin() + 26);
    bike_state_values v = unpack(s);
    EXPECT_NEAR(v.frame_orientation[0], 1.0f, 1e-9f);
    for (int k = 1; k < 4; ++k) {
        EXPECT_NEAR(v.frame_orientation[k], 1.0 / 65535, 1e-9);
        EXPECT_NEAR(v.rider_orientation[k], 1.0 / 65535, 1e-9);
    }
}

// The low three bits hold the gear, with 7 meaning off the bike, and bit 3 holds the dab. The high
// four bits are throttle in fifteenths on the bike, but the countdown off it, where throttle reads
// 0. The countdown cases fit 1 + n * 127 / 15 rounded down: n = 0 gives 1, 6 gives 51 and 15 gives
// 128.
TEST_F(unpack_fixture, TheFlagsByte) {
    struct flags_case {
        std::uint8_t flags;
        int off_bike, gear, dab, off_ticks;
        float throttle;
    } cases[] = {
        {3 | 8 | (7 << 4), 0, 3, 1, 0, 7.0f / 15},
        {6 | (15 << 4), 0, 6, 0, 0, 1.0f},
        {0, 0, 0, 0, 0, 0.0f},
        {7, 1, 7, 0, 1, 0.0f},
        {7 | 8 | (15 << 4), 1, 7, 1, 128, 0.0f},
        {7 | (6 << 4), 1, 7, 0, 51, 0.0f},
    };
    for (const flags_case& c : cases) {
        // Cast to int so that a failure prints a number rather than a character.
        SCOPED_TRACE(int(c.flags));
        state_bytes s{};
        s[36] = c.flags;
        bike_state_values v = unpack(s);
        EXPECT_EQ(v.off_bike, c.off_bike);
        EXPECT_EQ(v.gear, c.gear);
        EXPECT_EQ(v.dab, c.dab);
        EXPECT_EQ(v.off_bike_ticks, c.off_ticks);
        EXPECT_FLOAT_EQ(v.throttle, c.throttle);
        add_seed(6, s);
    }
}

TEST_F(unpack_fixture, TheOldLayoutPutsTheRiderOnHisTravelLine) {
    std::array<std::uint8_t, old_packed_state_bytes> s{};
    // The rider is one byte here, scaled from rider_travel_min at 0 to rider_travel_max at 255,
    // and has_rider_pose tells callers to use rider_travel. The bytes after it have the meanings
    // of bytes 34 to 38 in the longer layout.
    s[20] = 255;
    s[21] = 0;     // front wheel
    s[22] = 255;   // rear wheel
    s[23] = 0x52;  // gear 2, throttle 5/15
    s[24] = 0xff;
    s[25] = 0xff;
    bike_state_values v = unpack(s, old_state_version);
    EXPECT_EQ(v.has_rider_pose, 0);
    EXPECT_FLOAT_EQ(v.rider_travel, info.rider_travel_max);
    EXPECT_FLOAT_EQ(v.front_wheel_angle, -pi);
    EXPECT_FLOAT_EQ(v.rear_wheel_angle, pi);
    EXPECT_EQ(v.gear, 2);
    EXPECT_FLOAT_EQ(v.throttle, 5.0f / 15);
    EXPECT_FLOAT_EQ(v.rpm, 32768.0f);
    s[20] = 0;
    EXPECT_FLOAT_EQ(unpack(s, old_state_version).rider_travel, info.rider_travel_min);
    add_seed(old_state_version, s);
}

TEST_F(unpack_fixture, TooFewBytesAreRefused) {
    state_bytes s{};
    bike_state_values v{};
    // A marker value, to show that a refused call leaves the output untouched.
    v.gear = 42;
    EXPECT_EQ(unpack_bike_state(std::span(s).first(38), 6, ground.ground(), info, v), 0);
    EXPECT_EQ(unpack_bike_state(std::span(s).first(25), old_state_version, ground.ground(), info, v), 0);
    EXPECT_EQ(unpack_bike_state({}, 6, ground.ground(), info, v), 0);
    // Must come before the 26-byte call below, which succeeds and overwrites gear.
    EXPECT_EQ(v.gear, 42);
    EXPECT_EQ(unpack_bike_state(std::span(s).first(26), old_state_version, ground.ground(), info, v), 1);
    EXPECT_EQ(packed_state_size(old_state_version), 26);
    EXPECT_EQ(packed_state_size(5), 39);
}

TEST_F(unpack_fixture, AnyBytesDecodeWithinTheirRanges) {
    // A fixed seed makes a failing round repeatable.
    std::mt19937 random(17);
    for (int round = 0; round < 2000; ++round) {
        state_bytes s;
        for (std::uint8_t& c : s) c = std::uint8_t(random());
        // The old version gets the same 39 bytes, so this also covers input longer than its
        // 26-byte layout.
        for (int version : {6, old_state_version}) {
            bike_state_values v = unpack(s, version);
            for (float c : {v.frame_position.x, v.frame_position.z}) {
                ASSERT_GE(c, 0.0f);
                ASSERT_LE(c, 64.0f);
            }
            ASSERT_GE(v.frame_position.y, -10.0f);
            ASSERT_LE(v.frame_position.y, 54.0f);
            // The angle limits allow for float rounding of pi; limits without a margin must hold
            // exactly.
            ASSERT_LE(std::fabs(v.steering_angle), pi / 4 + 1e-6f);
            ASSERT_LE(std::fabs(v.front_wheel_angle), pi + 1e-6f);
            ASSERT_LE(std::fabs(v.rider_offset.x), 16.0f);
            ASSERT_GE(v.gear, 0);
            ASSERT_LE(v.gear, 7);
            ASSERT_GE(v.throttle, 0.0f);
            ASSERT_LE(v.throttle, 1.0f);
            ASSERT_GE(v.off_bike_ticks, 0);
            ASSERT_LE(v.off_bike_ticks, 128);
            ASSERT_GE(v.rpm, 0.0f);
            ASSERT_LE(v.rpm, 32768.0f);
            float length2 = 0;
            for (float q : v.frame_orientation) length2 += q * q;
            // Random bytes cannot give a zero-length quaternion, as no component code decodes to
            // 0, so making the length 1 is always possible.
            ASSERT_NEAR(length2, 1.0f, 1e-5f);
        }
    }
}

}  // namespace
