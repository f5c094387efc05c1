// The auto pilot's decisions where they follow formulas: personalities and
// the weighting level, the launch controls, the turning radius to an aim
// point, the position along the followed line, throttle, brakes and clutch
// against the target speed, the pitch control in the air, the throttle
// smoothing and the gap kept to a rider ahead.
#include "game/auto_pilot.h"

#include "core/globals.h"
#include "game/race_progress.h"
#include "game/race_state.h"
#include "sim/bike.h"
#include "support/race_harness.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct pilot_fixture : ::testing::Test {
    race_harness race{5, 2.0f, flat_height(0)};
    void TearDown() override {
        for (int s = 0; s < rider_slot_count; ++s) rider_slots[s] = nullptr;
        running_order_count = 0;
        race_start_tick = 0;
        current_tick = 0;
    }
    // A bike at (x, z) moving along -z at speed, on the ground.
    bike& rolling(float x, float z, float speed) {
        bike& b = race.add_bike("sp125", x, z);
        set_bike_velocity(b, 0, 0, -speed);
        b.front_contact.depth = b.rear_contact.depth = 0.1f;
        return b;
    }
};

TEST_F(pilot_fixture, PersonalitiesAreFoundByExactNameElseTheFirstRow) {
    bike& b = race.add_bike("sp125", 10, 10);
    const struct {
        const char* name;
        int row;
    } cases[] = {{"vosk", 1}, {"brenix", 2}, {"taml", 3}, {"tester", 4}, {"Taml", 1}, {"empty", 1}, {"nobody", 1}};
    for (const auto& c : cases) {
        set_auto_pilot_personality(b, c.name);
        EXPECT_EQ(b.autopilot_personality, c.row) << c.name;
    }
}

TEST_F(pilot_fixture, ALeaderFarAheadSwitchesToItsModeWhenFar) {
    bike& leader = race.add_bike("sp125", 10, 10);
    bike& second = race.add_bike("sp125", 30, 10);
    rider_slots[0] = &leader;
    rider_slots[1] = &second;
    running_order_count = 2;
    running_order[0] = {0, 4, 0};
    running_order[1] = {1, 3, 0};
    // Gate 2 is the second rider's last: 12 s behind, then 8 s.
    set_rider_gate_tick(leader, 2, 1000);
    const struct {
        const char* personality;
        int gap_seconds;
        int mode;
    } cases[] = {{"brenix", 12, 1}, {"brenix", 8, 2}, {"taml", 12, 0}, {"taml", 8, 1},
                 {"vosk", 12, 0},   {"tester", 12, 3}, {"tester", 0, 3}};
    for (const auto& c : cases) {
        set_rider_gate_tick(second, 2, 1000 + c.gap_seconds * 128);
        set_auto_pilot_personality(leader, c.personality);
        set_auto_pilot_personality(second, c.personality);
        EXPECT_EQ(get_auto_pilot_mode(leader), c.mode) << c.personality << " " << c.gap_seconds;
        EXPECT_EQ(get_auto_pilot_mode(second), autopilot_personalities[second.autopilot_personality].mode_close)
            << "only the leader looks at the gap";
    }
}

TEST_F(pilot_fixture, TheLaunchLetsTheClutchInOverAQuarterSecond) {
    bike& b = race.add_bike("sp125", 10, 10);
    const struct {
        float s;
        float clutch, sit;
        bool auto_shift;
    } cases[] = {{-1, 0, 1, false}, {0, 0, 1, false}, {0.1f, 0.4f, 0.6f, false}, {0.2f, 0.8f, 0.2f, true},
                 {0.25f, 1, 0, true}, {1.5f, 1, 0, true}};
    for (const auto& c : cases) {
        b.gear = 3;
        set_auto_pilot_start_controls(b, c.s);
        EXPECT_NEAR(b.clutch, c.clutch, 1e-6) << c.s;
        EXPECT_NEAR(b.sit_dab, c.sit, 1e-6) << c.s;
        EXPECT_EQ((b.assists & 0x20) != 0, c.auto_shift) << c.s;
        EXPECT_EQ(b.gear, c.auto_shift ? 3 : 1) << "second gear until the clutch is mostly in";
        EXPECT_EQ(b.throttle, 1.0f);
        EXPECT_EQ(b.front_brake + b.rear_brake + b.steer, 0.0f);
    }
}

TEST_F(pilot_fixture, TheTurningRadiusLeadsThroughTheAimPoint) {
    bike& b = rolling(100, 100, 30);
    const velocity_frame f = get_velocity_frame(b);
    ASSERT_FLOAT_EQ(f.back.z, 1.0f);
    ASSERT_FLOAT_EQ(f.lateral.x, 1.0f) << "lateral is to the right of the motion";
    const vec3 X = {float(dBodyGetPosition(b.bodies[frame_body])[0]), float(dBodyGetPosition(b.bodies[frame_body])[1]),
                    float(dBodyGetPosition(b.bodies[frame_body])[2])};
    const float inf = INFINITY;
    const struct {
        float a, ahead, r_now, radius;
    } cases[] = {
        {5, -1, inf, 10},    // behind, to the right
        {-5, 0, inf, -10},   // level, to the left
        // Riding straight, the aim moves out to (3a, b).
        {4, 20, inf, (144.0f + 400) / 24},
        {-4, 20, inf, -(144.0f + 400) / 24},
        // On the circle ridden now the radius stays.
        {20, 20, 20, 20},
        {-20, 20, -20, -20},
    };
    for (const auto& c : cases) {
        const vec3 aim = {X.x + c.a, X.y, X.z - c.ahead};
        EXPECT_NEAR(get_steer_target(b, aim, f, c.r_now), c.radius, 1e-3 * std::fabs(c.radius))
            << c.a << " " << c.ahead << " " << c.r_now;
    }
}

TEST_F(pilot_fixture, TheLinePositionIsWhereTheBikeIsLevelWithTheLine) {
    bike& b = rolling(100, 100, 30);
    const float z = float(dBodyGetPosition(b.bodies[frame_body])[2]);
    // Points every 4 ft along -z, the bike 5 ft past point 0.
    for (int i = 0; i < 6; ++i) {
        racing_line_point p{{100, 0, z + 5 - 4.0f * float(i)}};
        ASSERT_TRUE(b.followed_line.append(p));
    }
    const struct {
        int target;
        float position;
    } cases[] = {{0, 0}, {1, 1}, {2, 2}, {4, 2.25f}, {6, 2.25f}};
    for (const auto& c : cases) {
        b.autopilot_point = c.target;
        EXPECT_NEAR(find_line_position(b), c.position, 1e-4) << c.target;
    }
}

TEST_F(pilot_fixture, ThrottleAndBrakesHoldTheTargetSpeed) {
    bike& b = rolling(100, 100, 30);
    const struct {
        float v, target, throttle, brake;
    } cases[] = {{20, 30, 1, 0}, {29.5f, 30, 0.5f, 0}, {30, 30, 0, 0}, {30.5f, 30, 0, 0.5f}, {35, 30, 0, 1}};
    for (const auto& c : cases) {
        control_auto_pilot_speed(b, c.v, c.target);
        EXPECT_NEAR(b.throttle, c.throttle, 1e-6) << c.v;
        EXPECT_NEAR(b.front_brake, c.brake, 1e-6) << c.v;
        EXPECT_NEAR(b.rear_brake, c.brake, 1e-6) << c.v;
    }
    // In first gear the clutch comes in over the last 1000 rpm below the
    // first rpm point; in any other gear it is in.
    const float r1 = b.info.shift_down_rpm;
    const struct {
        int gear;
        float rpm, clutch;
    } clutch_cases[] = {{0, r1 - 1500, 0}, {0, r1 - 500, 0.5f}, {0, r1 + 10, 1}, {2, 0, 1}};
    for (const auto& c : clutch_cases) {
        b.gear = c.gear;
        b.engine_speed = c.rpm / 9.549296f;
        control_auto_pilot_speed(b, 10, 30);
        EXPECT_NEAR(b.clutch, c.clutch, 1e-3) << c.gear << " " << c.rpm;
    }
}

TEST_F(pilot_fixture, InTheAirTheRearWheelPitchesTheBike) {
    bike& b = rolling(100, 100, 30);
    b.rear_contact.depth = 0;
    dBodyID front = b.bodies[front_wheel_body];
    const dReal* p = dBodyGetPosition(front);
    const double level = p[1];
    const struct {
        float front_raise;  // ft above level
        float pitch_rate;   // about the frame's x axis
        float throttle, clutch, rear_brake;
    } cases[] = {
        {2, 0, 0, 0, 1},        // nose high: braked rear wheel
        {0.5f, 0, 0, 0.125f, 0},
        {2, -0.5f, 0, 0.125f, 0},  // already pitching down fast
        {-2, -0.1f, 1, 0.125f, 0},  // nose low and falling: drive the rear wheel
        {-2, 0.1f, 0, 0.125f, 0},
    };
    for (const auto& c : cases) {
        dBodySetPosition(front, p[0], level + c.front_raise, p[2]);
        const dReal* r = dBodyGetRotation(b.bodies[frame_body]);
        // The frame's x axis in the world is its rotation's first column.
        dBodySetAngularVel(b.bodies[frame_body], r[0] * c.pitch_rate, r[4] * c.pitch_rate, r[8] * c.pitch_rate);
        control_auto_pilot_speed(b, 30, 30);
        EXPECT_EQ(b.throttle, c.throttle) << c.front_raise << " " << c.pitch_rate;
        EXPECT_EQ(b.clutch, c.clutch) << c.front_raise << " " << c.pitch_rate;
        EXPECT_EQ(b.rear_brake, c.rear_brake) << c.front_raise << " " << c.pitch_rate;
        EXPECT_EQ(b.front_brake, 0.0f);
    }
}

TEST_F(pilot_fixture, TheThrottleFallsAndAfterAGripLimitRisesSlowly) {
    bike& b = rolling(100, 100, 30);
    current_tick = 1000;
    b.autopilot_since = -1000000;
    b.autopilot_reaction = 1;
    set_rider_throttle(b, 0);
    smooth_auto_pilot_throttle(b, 1);
    EXPECT_FLOAT_EQ(b.throttle, 1 - 0.03125f) << "falls by at most 1/32 a tick";
    b.autopilot_reaction = 0.25f;
    set_rider_throttle(b, 1);
    smooth_auto_pilot_throttle(b, 0.5f);
    EXPECT_FLOAT_EQ(b.throttle, 0.5f) << "scaled by the throttle factor, free to rise";
    b.autopilot_since = current_tick - 15;  // within 1/8 s
    set_rider_throttle(b, 1);
    smooth_auto_pilot_throttle(b, 1);
    EXPECT_FLOAT_EQ(b.throttle, 0.5f + 0.03125f);
    set_rider_throttle(b, 0.25f);
    smooth_auto_pilot_throttle(b, 1);
    EXPECT_FLOAT_EQ(b.throttle, 0.25f) << "and free to fall";
}

TEST_F(pilot_fixture, ARiderBehindKeepsItsGapToTheRiderAhead) {
    bike& me = rolling(100, 100, 30);
    bike& ahead = rolling(100, 92, 20);
    set_bike_velocity(ahead, -2, 0, -20);  // a little askew, so the footprints cross
    rider_slots[0] = &me;
    rider_slots[1] = &ahead;
    const velocity_frame f = get_velocity_frame(me);
    const float inf = INFINITY;
    // Within the 12 ft of the first seconds the rider follows at path speed.
    race_start_tick = 0;
    current_tick = 128;
    EXPECT_NEAR(get_auto_pilot_target_speed(me, inf, f, 30, 35, ahead), 20, 1e-4);
    EXPECT_NEAR(check_auto_pilot_traffic(me, inf, f, 30, 35), 20, 1e-4) << "the rider ahead is in the way";
    EXPECT_NEAR(check_auto_pilot_traffic(ahead, inf, get_velocity_frame(ahead), 20, 35), 35, 1e-6)
        << "the rider behind is not ahead";
    EXPECT_NEAR(get_auto_pilot_target_speed(me, inf, f, 30, 15, ahead), 15, 1e-6) << "a lower target stays";
    // From 5 s on the gap is 20 ft and the rider closes in at 3/4 speed.
    current_tick = 10 * 128;
    EXPECT_NEAR(get_auto_pilot_target_speed(me, inf, f, 30, 35, ahead), 15, 1e-4);
    // Side by side the footprints do not cross edge for edge.
    rider_slots[1] = &rolling(105, 100, 30);
    EXPECT_NEAR(check_auto_pilot_traffic(me, inf, f, 30, 35), 35, 1e-6);
}

}  // namespace
