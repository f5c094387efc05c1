// The packed bike state on whole bikes over a flat test ground 64 ft across:
// golden bytes, clamps and the flags byte, round trips within the
// quantisation, a recorded ride written into a disabled bike, and the blend
// that pulls a simulated bike toward its states.
#include "sim/packed_state.h"

#include "support/bike_scene.h"
#include "track/terrain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

namespace {

const bool folders_ready = (bike_scene_fixture::use_folders("packed-state-gl"), true);

constexpr double pi = std::numbers::pi;
constexpr const char* bike_name = "vr250f(2017)";

// A seed of the decoder's fuzz target: the format version, then the state.
void add_seed(const packed_bike_state& s) {
    add_fuzz_seed("packed_state", std::string(1, char(6)) + std::string(reinterpret_cast<const char*>(s.bytes), packed_state_bytes));
}

std::string hex(const packed_bike_state& s) {
    std::string out;
    char digits[4];
    for (std::uint8_t c : s.bytes) {
        std::snprintf(digits, sizeof digits, "%02x", c);
        out += digits;
    }
    return out;
}

struct pose_record {
    double position[bike_body_count][3];
    double orientation[bike_body_count][4];
};

pose_record poses_of(const bike& b) {
    pose_record r;
    for (int i = 0; i < bike_body_count; ++i) {
        const dReal* p = dBodyGetPosition(b.bodies[i]);
        const dReal* q = dBodyGetQuaternion(b.bodies[i]);
        for (int k = 0; k < 3; ++k) r.position[i][k] = p[k];
        for (int k = 0; k < 4; ++k) r.orientation[i][k] = q[k];
    }
    return r;
}

// A wheel's turn is sent in steps of 2 pi / 255 and the swingarm's in
// steps of twice its travel / 255: half a wheel step and a swingarm step,
// with room for the frame's share.
constexpr double orientation_step = 0.02;

// Angle between two unit quaternions.
double turn_between(const double (&a)[4], const double (&b)[4]) {
    double d = std::fabs(a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3]);
    return 2 * std::acos(std::min(1.0, d));
}

double angle_apart(double a, double b) {
    double d = std::fmod(std::fabs(a - b), 2 * pi);
    return std::min(d, 2 * pi - d);
}

void expect_same_state(const packed_bike_state& a, const packed_bike_state& b, const bike_info& info) {
    bike_state_values x, y;
    ASSERT_EQ(unpack_bike_state(a.bytes, 6, *current_terrain, info, x), 1);
    ASSERT_EQ(unpack_bike_state(b.bytes, 6, *current_terrain, info, y), 1);
    const double position_step = 64.0 / 16777215 * 2;
    EXPECT_NEAR(x.frame_position.x, y.frame_position.x, position_step);
    EXPECT_NEAR(x.frame_position.y, y.frame_position.y, position_step);
    EXPECT_NEAR(x.frame_position.z, y.frame_position.z, position_step);
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(x.frame_orientation[k], y.frame_orientation[k], 3.0 / 65535) << k;
        EXPECT_NEAR(x.rider_orientation[k], y.rider_orientation[k], 3.0 / 65535) << k;
    }
    EXPECT_NEAR(x.steering_angle, y.steering_angle, pi / 2 / 255 * 1.01);
    EXPECT_NEAR(x.swingarm_angle, y.swingarm_angle, info.swingarm_travel / 255 * 2.01);
    EXPECT_NEAR(x.fork_position, y.fork_position, info.fork_travel / 255 * 2.01);
    EXPECT_NEAR(x.rider_offset.x, y.rider_offset.x, 2 * 32.0 / 65535);
    EXPECT_NEAR(x.rider_offset.y, y.rider_offset.y, 2 * 32.0 / 65535);
    EXPECT_NEAR(x.rider_offset.z, y.rider_offset.z, 2 * 32.0 / 65535);
    EXPECT_LT(angle_apart(x.front_wheel_angle, y.front_wheel_angle), 2 * pi / 255 * 1.01);
    EXPECT_LT(angle_apart(x.rear_wheel_angle, y.rear_wheel_angle), 2 * pi / 255 * 1.01);
    EXPECT_EQ(a.bytes[36], b.bytes[36]);
    EXPECT_EQ(x.rpm, y.rpm);
}

struct packed_state_fixture : bike_scene_fixture {
    // A bike with its frame at (16, 2, 8) and its rider 2.5 ft above and
    // 0.5 ft behind it, everything else in the rest pose.
    bike* placed_bike() {
        bike* b = add_bike(bike_name, 0, 16, 0, 8);
        const dReal* f = dBodyGetPosition(b->bodies[frame_body]);
        translate_bike(*b, 0, float(2 - f[1]), float(8 - f[2]));
        dBodySetPosition(b->bodies[rider_body], 16, 4.5, 8.5);
        return b;
    }
};

TEST_F(packed_state_fixture, GoldenBytes) {
    bike* b = placed_bike();
    b->gear = 3;
    b->dab_amount = 0.5f;
    b->throttle = 0.5f;
    b->engine_speed = float(6000 * pi / 30);
    packed_bike_state s;
    encode_bike_state(*b, s);
    EXPECT_EQ(hex(s),
              "000040"             // x: a quarter of 64 ft
              "000008"             // y: 2 ft
              "000020"             // z: an eighth
              "ffff008000800080"   // upright
              "80"                 // steering straight
              "fefe"               // swingarm and fork extended, reserved bits 0
              "0080ff93ff83"       // rider offset (0, 2.5, 0.5)
              "ffff008000800080"   // rider upright
              "8080"               // wheel angles 0
              "7b"                 // gear 3, dab, throttle 7/15
              "e02e");             // 6000 rpm
    add_seed(s);

    // Turned to face +z: the quaternion (0, 0, 1, 0), its w the cosine of
    // half the float nearest pi, a hair below 0.
    rotate_bike(*b, 0, 1, 0, float(pi));
    encode_bike_state(*b, s);
    EXPECT_EQ(hex(s).substr(18, 16), "ff7f0080ffff0080");
}

TEST_F(packed_state_fixture, FieldsClampToTheirRanges) {
    bike* b = placed_bike();
    packed_bike_state s;
    struct place_case {
        const char* name;
        float x, y, z;
        const char* bytes;
    } places[] = {
        {"before the field", -5, -3, -1, "000000000000000000"},
        {"far beyond it", 128, 200, 1e9f, "ffffffffffffffffff"},
    };
    for (const place_case& c : places) {
        SCOPED_TRACE(c.name);
        dBodySetPosition(b->bodies[frame_body], c.x, c.y, c.z);
        encode_bike_state(*b, s);
        EXPECT_EQ(hex(s).substr(0, 18), c.bytes);
        bike_state_values v;
        ASSERT_EQ(unpack_bike_state(s.bytes, 6, *current_terrain, b->info, v), 1);
        for (float coordinate : {v.frame_position.x, v.frame_position.y, v.frame_position.z}) {
            EXPECT_GE(coordinate, 0.0f);
            EXPECT_LE(coordinate, 64.0f);
        }
    }

    // A rider 20 ft above the frame is sent 16 ft above it.
    dBodySetPosition(b->bodies[frame_body], 16, 2, 8);
    dBodySetPosition(b->bodies[rider_body], 16, 22, 8);
    encode_bike_state(*b, s);
    EXPECT_EQ(s.bytes[22], 0xff);
    EXPECT_EQ(s.bytes[23], 0xff);

    // Beyond every range: engine speed, throttle, gear; and values that are
    // not numbers count as the low end.
    b->engine_speed = 1e6f;
    b->throttle = 7;
    b->gear = 9;
    encode_bike_state(*b, s);
    EXPECT_EQ(s.bytes[36], 0xf6);
    EXPECT_EQ(s.bytes[37], 0xff);
    EXPECT_EQ(s.bytes[38], 0xff);
    b->engine_speed = std::nanf("");
    b->throttle = std::nanf("");
    b->gear = -2;
    dBodySetPosition(b->bodies[frame_body], std::nan(""), 2, 8);
    encode_bike_state(*b, s);
    EXPECT_EQ(s.bytes[36], 0x00);
    EXPECT_EQ(s.bytes[37] | s.bytes[38], 0);
    EXPECT_EQ(s.bytes[0] | s.bytes[1] | s.bytes[2], 0);
    add_seed(s);
}

TEST_F(packed_state_fixture, OffTheBikeTheFlagsCarryTheCountdown) {
    bike* b = placed_bike();
    struct off_case {
        int ticks;
        std::uint8_t flags;
        int decoded;
    } cases[] = {{1, 0x07, 1}, {60, 0x67, 51}, {128, 0xf7, 128}, {600, 0xf7, 128}};
    packed_bike_state s;
    for (const off_case& c : cases) {
        SCOPED_TRACE(c.ticks);
        b->off_bike_ticks = c.ticks;
        b->throttle = 1;
        encode_bike_state(*b, s);
        EXPECT_EQ(s.bytes[36], c.flags);
        bike* r = add_bike(bike_name, 0, 30, 0, 30);
        ASSERT_EQ(decode_bike_state(*r, s.bytes, 6), 1);
        EXPECT_EQ(r->off_bike_ticks, c.decoded);
        EXPECT_EQ(r->throttle, 0.0f);
        EXPECT_EQ(dJointGetBody(r->joints[rider_joint], 0), nullptr);
        add_seed(s);
    }
}

TEST_F(packed_state_fixture, StatesRoundTripWithinTheirQuantisation) {
    // A bike flung across the ground for a while, so every joint has moved.
    bike* b = add_bike(bike_name, 0.7f, 30, 6, 30);
    push_bike(*b, 9, 4, -12);
    dBodySetAngularVel(b->bodies[frame_body], 0.5, 2, -1);
    dBodySetAngularVel(b->bodies[front_wheel_body], 30, 0, 0);
    dBodySetAngularVel(b->bodies[rear_wheel_body], -20, 0, 0);
    b->gear = 2;
    b->throttle = 0.8f;
    b->engine_speed = 700;
    bike* copy = add_bike(bike_name, 0, 10, 0, 10);
    packed_bike_state s{}, again{};
    for (int t = 0; t < 48; ++t) {
        tick();
        encode_bike_state(*b, s);
        ASSERT_EQ(decode_bike_state(*copy, s.bytes, 6), 1);
        encode_bike_state(*copy, again);
        // The decoded bike reads back as the same state within a step of
        // each field.
        expect_same_state(s, again, copy->info);

        pose_record want = poses_of(*b), got = poses_of(*copy);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(got.position[frame_body][k], want.position[frame_body][k], 1e-4);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(got.position[rider_body][k], want.position[rider_body][k], 5e-4);
        for (int i = 0; i < bike_body_count; ++i) {
            SCOPED_TRACE(i);
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(got.position[i][k], want.position[i][k], 0.02);
            EXPECT_LT(turn_between(got.orientation[i], want.orientation[i]), orientation_step);
        }
    }
    EXPECT_EQ(copy->gear, 2);
    EXPECT_FLOAT_EQ(copy->throttle, 12.0f / 15.0f);
    EXPECT_NEAR(copy->engine_speed, 700, 32768.0 / 65535 * pi / 30);
    add_seed(s);
}

TEST_F(packed_state_fixture, ARecordedRideWrittenIntoADisabledBikeReproducesItsPoses) {
    // Pushed along the ground, turning and toppling: without the bike's own
    // step the suspension rests on its stops, and the joints stay within
    // the ranges the state carries.
    bike* rider = add_bike(bike_name, 0.3f, 30, 0.02f, 40);
    push_bike(*rider, 3, 0, -14);
    dBodySetAngularVel(rider->bodies[frame_body], 0.1, 0.8, 0.3);
    std::vector<packed_bike_state> ride;
    std::vector<pose_record> poses;
    // Knocks can push the fork and swingarm a little past their soft stops,
    // beyond what the state carries: those ticks are compared by the bodies
    // the stops do not move.
    std::vector<bool> within;
    const float F = rider->info.fork_travel, T = rider->info.swingarm_travel;
    for (int t = 0; t < 96; ++t) {
        tick();
        packed_bike_state s;
        encode_bike_state(*rider, s);
        ride.push_back(s);
        poses.push_back(poses_of(*rider));
        const double fork = dJointGetSliderPosition(rider->joints[fork_slider_joint]);
        const double arm = dJointGetHingeAngle(rider->joints[swingarm_joint]);
        within.push_back(fork >= -F - 1e-3 && fork <= 1e-3 && arm >= -T - 1e-3 && arm <= 1e-3);
    }
    const auto ticks_within = std::count(within.begin(), within.end(), true);
    EXPECT_GE(ticks_within, 48) << "the ride kept its joints in range for only " << ticks_within << " ticks";

    bike* replay = add_bike(bike_name, 0, 8, 0, 8);
    disable_bike(*replay);
    for (size_t t = 1; t + 1 < ride.size(); ++t) {
        ASSERT_EQ(apply_bike_states(*replay, ride[t].bytes, ride[t - 1].bytes, ride[t + 1].bytes, 2, 6), 1);
        pose_record got = poses_of(*replay);
        const pose_record& want = poses[t];
        for (int i : {frame_body, fork_upper_body, rider_body, front_wheel_body, rear_wheel_body, fork_lower_body,
                      swingarm_body}) {
            if (!within[t] && i != frame_body && i != fork_upper_body && i != rider_body) continue;
            SCOPED_TRACE("tick " + std::to_string(t) + ", body " + std::to_string(i));
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(got.position[i][k], want.position[i][k], 0.02);
            EXPECT_LT(turn_between(got.orientation[i], want.orientation[i]), orientation_step);
        }
        // Velocities from the states around the tick: the frame moves as the
        // ride did over those two ticks.
        const dReal* v = dBodyGetLinearVel(replay->bodies[frame_body]);
        for (int k = 0; k < 3; ++k) {
            double moved = (poses[t + 1].position[frame_body][k] - poses[t - 1].position[frame_body][k]) / (2 * time_step);
            EXPECT_NEAR(v[k], moved, 0.05);
        }
    }
    EXPECT_EQ(replay->fade, 0.0f);
    EXPECT_FALSE(dBodyIsEnabled(replay->bodies[frame_body]));
}

TEST_F(packed_state_fixture, WrittenStatesGiveVelocitiesOverTheirDistanceAndKeepOutOfTheGround) {
    bike* b = placed_bike();
    packed_bike_state older, newer;
    encode_bike_state(*b, older);
    translate_bike(*b, 2, 0, 0);
    encode_bike_state(*b, newer);
    bike* replay = add_bike(bike_name, 0, 40, 0, 40);
    replay->fade = 0.2f;
    ASSERT_EQ(apply_bike_states(*replay, newer.bytes, older.bytes, newer.bytes, 4, 6), 1);
    EXPECT_NEAR(dBodyGetLinearVel(replay->bodies[frame_body])[0], 64.0, 1e-3);  // 2 ft in 4 ticks
    EXPECT_NEAR(dBodyGetPosition(replay->bodies[frame_body])[0], 18.0, 1e-4);

    // A state whose bike lies under the ground is lifted until the rear ring
    // clears it.
    translate_bike(*b, 0, -3, 0);
    encode_bike_state(*b, newer);
    ASSERT_EQ(apply_bike_states(*replay, newer.bytes, newer.bytes, newer.bytes, 1, 6), 1);
    const dReal* wheel = dBodyGetPosition(replay->bodies[rear_wheel_body]);
    EXPECT_NEAR(wheel[1] - replay->rear_contact.ring_radius, 0.0, 1e-3);

    // Too few bytes: nothing happens.
    const double x = dBodyGetPosition(replay->bodies[frame_body])[0];
    EXPECT_EQ(apply_bike_states(*replay, std::span(newer.bytes, 38), older.bytes, newer.bytes, 4, 6), 0);
    EXPECT_EQ(decode_bike_state(*replay, std::span(newer.bytes, 25), 4), 0);
    EXPECT_EQ(dBodyGetPosition(replay->bodies[frame_body])[0], x);
}

TEST_F(packed_state_fixture, ComingOffInTheStatesSendsTheFeetFlyingAndTheDabRamps) {
    bike* b = placed_bike();
    packed_bike_state on, off;
    encode_bike_state(*b, on);
    b->off_bike_ticks = 60;
    encode_bike_state(*b, off);
    bike* replay = add_bike(bike_name, 0, 40, 0, 40);
    disable_bike(*replay);
    replay->left_foot = {99, 99, 99};
    ASSERT_EQ(apply_bike_states(*replay, off.bytes, on.bytes, off.bytes, 2, 6), 1);
    EXPECT_EQ(replay->off_bike_ticks, 51);
    EXPECT_LT(std::fabs(replay->left_foot.x - 16.0f), 2.0f);  // left the pegs, not where it was
    EXPECT_NEAR(replay->dab_amount, 8 * time_step, 1e-6);

    // Back on: the rider is on his hinge again.
    ASSERT_EQ(apply_bike_states(*replay, on.bytes, off.bytes, on.bytes, 2, 6), 1);
    EXPECT_EQ(replay->off_bike_ticks, 0);
    EXPECT_EQ(dJointGetBody(replay->joints[rider_joint], 0), replay->bodies[rider_body]);
}

TEST_F(packed_state_fixture, BlendingPullsHarderAsTheBikeFades) {
    bike* b = placed_bike();
    b->gear = 3;
    b->throttle = 0.5f;
    b->dab_amount = 1;
    packed_bike_state here;
    encode_bike_state(*b, here);
    bike* sim = add_bike(bike_name, 0, 16, 0, 8);
    const dReal* f = dBodyGetPosition(sim->bodies[frame_body]);
    translate_bike(*sim, -1, float(2 - f[1]), float(8 - f[2]));  // one foot to the left of the states
    struct blend_case {
        float fade;
        double force_x;
    } cases[] = {{0.8f, 0}, {0.7f, 1000}, {0.5f, 2500}, {0.3f, 2500}};
    for (const blend_case& c : cases) {
        SCOPED_TRACE(c.fade);
        dBodySetForce(sim->bodies[frame_body], 0, 0, 0);
        dBodySetTorque(sim->bodies[frame_body], 0, 0, 0);
        sim->fade = c.fade;
        sim->steer = 0.5f;
        ASSERT_EQ(apply_bike_states(*sim, here.bytes, here.bytes, here.bytes, 1, 6), 1);
        EXPECT_NEAR(dBodyGetForce(sim->bodies[frame_body])[0], c.force_x, 0.5);
        // The controls follow the state whatever the pull.
        EXPECT_EQ(sim->gear, 3);
        EXPECT_FLOAT_EQ(sim->throttle, 7.0f / 15.0f);
        EXPECT_EQ(sim->sit_dab, 1.0f);
        EXPECT_NEAR(sim->steer, 0.25f * float(std::numbers::pi / 4 * (128.0 / 127.5) - std::numbers::pi / 4), 1e-3);
        // Rider 2.5 up and 0.5 back of the frame, the rest offset is
        // (rider_position - frame_position): lean follows the difference.
        const float rest_y = b->info.rider_position[1] - b->info.frame_position[1];
        const float rest_z = b->info.rider_position[2] - b->info.frame_position[2];
        EXPECT_NEAR(sim->lean, std::clamp((rest_y - 2.5f) * 1.0f - (rest_z - 0.5f), -1.0f, 1.0f), 2e-3);
    }
}

TEST_F(packed_state_fixture, AnOldStateSeatsTheRiderOnHisTravelLine) {
    bike* b = placed_bike();
    packed_bike_state s;
    encode_bike_state(*b, s);
    // The old layout: the first 20 bytes, the rider's place, then the wheel
    // angles, flags and engine speed.
    std::uint8_t old[old_packed_state_bytes];
    std::copy(s.bytes, s.bytes + 20, old);
    old[20] = 255;
    std::copy(s.bytes + 34, s.bytes + 39, old + 21);
    bike* replay = add_bike(bike_name, 0, 40, 0, 40);
    ASSERT_EQ(decode_bike_state(*replay, old, old_state_version), 1);
    const bike_info& info = replay->info;
    double axis[3], length = 0;
    for (int k = 0; k < 3; ++k) {
        axis[k] = info.rider_axis[k];
        length += axis[k] * axis[k];
    }
    const dReal* frame = dBodyGetPosition(replay->bodies[frame_body]);
    const dReal* rider = dBodyGetPosition(replay->bodies[rider_body]);
    for (int k = 0; k < 3; ++k) {
        // Upright: frame coordinates are world offsets.
        double seat = frame[k] + info.rider_position[k] - info.frame_position[k];
        EXPECT_NEAR(rider[k], seat + info.rider_travel_max * axis[k] / std::sqrt(length), 1e-4) << k;
    }
    EXPECT_EQ(replay->gear, 0);
}

TEST_F(packed_state_fixture, AWokenBikeIsPulledOntoItsStates) {
    // The states hold a bike standing at x = 16; the simulated copy starts
    // two feet to the side and fading, as a remote bike just touched.
    bike* b = add_bike(bike_name, 0, 16, 0.02f, 30);
    packed_bike_state here;
    encode_bike_state(*b, here);
    const double z = dBodyGetPosition(b->bodies[frame_body])[2];
    translate_bike(*b, 0, 0, -1000);
    bike* sim = add_bike(bike_name, 0, 14, 0.02f, 30);
    sim->fade = 0.3f;
    for (int t = 0; t < 128; ++t) {
        ASSERT_EQ(apply_bike_states(*sim, here.bytes, here.bytes, here.bytes, 4, 6), 1);
        tick();
    }
    const dReal* p = dBodyGetPosition(sim->bodies[frame_body]);
    EXPECT_NEAR(p[0], 16.0, 0.1) << "the frame is at x = " << p[0];
    EXPECT_NEAR(p[2], z, 0.1);
    const dReal* r = dBodyGetRotation(sim->bodies[frame_body]);
    EXPECT_GT(r[5], 0.99) << "held upright";
}

}  // namespace
