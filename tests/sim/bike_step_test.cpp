// The per-bike step and the low-speed assists on a bike standing on test
// ground: what a faded bike skips, the collision timer, the stopped-after-
// the-start flag, the take-off and landing stamps, the joint reaction
// balance, the reset of a bike gone non-finite; the dab-when-stopped cases,
// the race-over check, the respawn point with its fallbacks and guards, and
// the count of switch points.
#include "sim/assists.h"

#include "core/messages.h"
#include "sim/bike_step.h"
#include "support/race_harness.h"
#include "support/support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

namespace {

constexpr float pi = std::numbers::pi_v<float>;

struct step_fixture : ::testing::Test {
    race_harness race{5, 2.0f, flat_height(0)};
    bike* b = nullptr;
    void SetUp() override {
        b = &race.add_bike("vr250f(2017)", 32, 32);
        race.run(64);
    }
    void TearDown() override { race_view = bike_race_view{}; }
    void touch_ground(bool front, bool rear) {
        b->front_contact.depth = front ? 0.01f : 0.0f;
        b->rear_contact.depth = rear ? 0.01f : 0.0f;
    }
};

TEST_F(step_fixture, FadedBikeOnlyMovesItsFeetAndTheCollisionTimerRunsDown) {
    struct row {
        float fade, timer, after;
    } rows[] = {{0.25f, 1.5f, 1.5f}, {0.26f, 1.5f, 0.5f}, {1, 0.5f, 0}, {1, 0.75f, 0}, {1, 0, 0}};
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << "fade " << r.fade << ", timer " << r.timer);
        b->fade = r.fade;
        b->contact_timer = r.timer;
        step_bike(*b);
        EXPECT_EQ(b->contact_timer, r.after);
    }
    b->contact_timer = 1.5f;
    step_bike(*b);
    step_bike(*b);
    EXPECT_EQ(b->contact_timer, 0.0f);
}

TEST_F(step_fixture, StandingStillMoreThanTwoSecondsAfterTheStartSpoilsTheLap) {
    race_view.race_start_tick = 1000;
    for (int extra : {0, 1}) {
        current_tick = 1000 + 256 + extra;
        b->lap_spoiled = 0;
        step_bike(*b);
        EXPECT_EQ(b->lap_spoiled, extra) << extra << " ticks after two seconds";
    }
}

TEST_F(step_fixture, TakeOffIsStampedOnTheFirstTickOfDescentAndLandingOnTheFirstTouch) {
    b->takeoff_tick = b->landing_tick = 0;
    current_tick = 500;
    touch_ground(false, false);
    set_bike_velocity(*b, 0, 2, 0);  // still rising
    step_bike(*b);
    EXPECT_EQ(b->takeoff_tick, 0);
    current_tick = 501;
    set_bike_velocity(*b, 0, -1, 0);
    step_bike(*b);
    EXPECT_EQ(b->takeoff_tick, 501);
    current_tick = 540;
    step_bike(*b);
    EXPECT_EQ(b->takeoff_tick, 501) << "a take-off is stamped once";
    current_tick = 600;
    touch_ground(false, true);
    step_bike(*b);
    EXPECT_EQ(b->landing_tick, 600);
    current_tick = 610;
    touch_ground(true, true);
    step_bike(*b);
    EXPECT_EQ(b->landing_tick, 600) << "touching again without a new take-off";
}

TEST_F(step_fixture, JointReactionBalanceCancelsTheResidueExceptOnTheFirstTicksAndOffTheBike) {
    struct row {
        int tick, off_bike;
        bool applied;
    } rows[] = {{0, 0, false}, {1, 0, false}, {2, 0, true}, {2, 5, false}};
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << "tick " << r.tick << ", off the bike " << r.off_bike);
        current_tick = r.tick;
        b->off_bike_ticks = r.off_bike;
        std::memset(b->joint_feedback, 0, sizeof b->joint_feedback);
        b->joint_feedback[front_axle_joint].f1[0] = 3;  // an unbalanced 3 lbf along x
        dBodySetForce(b->bodies[frame_body], 0, 0, 0);
        dBodySetTorque(b->bodies[frame_body], 0, 0, 0);
        apply_joint_reactions(*b);
        EXPECT_EQ(dBodyGetForce(b->bodies[frame_body])[0], r.applied ? -3.0 : 0.0);
        // Its torque: the residue acted at the fork lower, away from the frame.
        EXPECT_EQ(dBodyGetTorque(b->bodies[frame_body])[1] != 0.0, r.applied);
    }
    b->off_bike_ticks = 0;
}

TEST_F(step_fixture, BikeGoneNonFiniteIsResetWhereItStoodWithItsRaceKeptAndTheEventLogged) {
    const dReal* p = dBodyGetPosition(b->bodies[frame_body]);
    const float x = float(p[0]), z = float(p[2]);
    b->next_gate = 7;
    b->gate_ticks.data[0] = 99;
    b->gate_ticks.count = 1;
    b->crash_count = 2;
    dBodySetAngularVel(b->bodies[swingarm_body], 0, std::nan(""), 0);
    EXPECT_EQ(bike_state_is_finite(*b), 0);
    const int mark = message_ring_next;
    step_bike(*b);
    EXPECT_EQ(bike_state_is_finite(*b), 1);
    p = dBodyGetPosition(b->bodies[frame_body]);
    EXPECT_NEAR(p[0], x, 1e-4);
    EXPECT_NEAR(p[2], z, 1e-4);
    const std::vector<std::string> lines = messages_since(mark);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("was reset"), std::string::npos) << lines[0];
    // The race goes on for it.
    EXPECT_EQ(b->next_gate, 7);
    EXPECT_EQ(b->gate_ticks.count, 1);
    EXPECT_EQ(b->crash_count, 2);
    b->gate_ticks.count = 0;
    race.run(64);
    EXPECT_EQ(bike_state_is_finite(*b), 1);
}

TEST_F(step_fixture, DabWhenStoppedSitsBrakesAndHoldsOnlyWhereItShould) {
    struct row {
        const char* what;
        float speed, lean, throttle, clutch, max_dab_speed;
        float sit_dab;  // after the assist
        bool brakes;
    } rows[] = {
        {"10 ft/s upright, throttle open, clutch in", 10, 0, 1, 1, 30, 0, false},
        {"3 ft/s upright, throttle open, clutch in", 3, 0, 1, 1, 30, 0.9f, false},
        {"3 ft/s, throttle closed", 3, 0, 0, 1, 30, 0.9f, true},
        {"3 ft/s, clutch out", 3, 0, 1, 0, 30, 0.9f, true},
        {"20 ft/s upright", 20, 0, 0, 1, 30, 0, false},
        {"20 ft/s leaning pi/10", 20, pi / 10, 0, 1, 30, 1 / 3.0f, false},
        {"40 ft/s leaning, dab speed 30", 40, pi / 4, 0, 1, 30, 0, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        reset_bike(*b);
        set_setup_dab_when_stopped(*b, 1);
        if (r.lean != 0) {
            reset_bike(*b);
            rotate_bike(*b, 0, 0, 1, r.lean);
        }
        set_bike_velocity(*b, 0, 0, -r.speed);
        b->throttle = r.throttle;
        b->clutch = r.clutch;
        b->max_dab_speed = r.max_dab_speed;
        touch_ground(true, true);
        b->sit_dab = b->front_brake = b->rear_brake = 0;
        apply_low_speed_assists(*b, r.speed * r.speed);
        EXPECT_NEAR(b->sit_dab, r.sit_dab, 1e-5f);
        EXPECT_EQ(b->front_brake, r.brakes ? 1.0f : 0.0f);
        EXPECT_EQ(b->rear_brake, r.brakes ? 1.0f : 0.0f);
    }
}

// A course of three gates: first lap gate 0 then 1, the repeating lap
// gates 1 then 2; gate 1 is not a switch point.
struct course_fixture : step_fixture {
    std::vector<vec3> gates{{0, 0, -100}, {100, 0, -100}, {100, 0, 0}};
    std::vector<int> sequence{0, 100001, 100001, 2};
    std::vector<racing_line> slots = std::vector<racing_line>(3 * racing_line_slots_per_switch_point);
    std::vector<racing_line_point> line_a, line_b;
    void SetUp() override {
        step_fixture::SetUp();
        set_race_course(gates, sequence, 2, 2, 1, 1);
        race_view.racing_line_slots = slots;
        for (racing_line& s : slots) s = {nullptr, 0, 1000000};
    }
    void place_frame(float x, float z) {
        const dReal* p = dBodyGetPosition(b->bodies[frame_body]);
        translate_bike(*b, x - float(p[0]), 0, z - float(p[2]));
    }
};

std::vector<racing_line_point> straight_line(float x0, float z0, float dz, int count) {
    std::vector<racing_line_point> points(count);
    for (int i = 0; i < count; ++i) points[i] = {{x0, 1, z0 + dz * float(i)}};
    return points;
}

TEST_F(course_fixture, CountsSwitchPointsWithTheLapRepeated) {
    struct row {
        int n, count;
    } rows[] = {{-1, 0}, {0, 0}, {1, 1}, {2, 1}, {3, 1}, {4, 2}, {5, 2}, {6, 3}, {9, 4}};
    for (const row& r : rows) EXPECT_EQ(count_real_gates(r.n), r.count) << "first " << r.n << " entries";
    race_view.lap_gate_count = 0;
    race_view.lap_switch_point_count = 0;
    EXPECT_EQ(count_real_gates(7), 1) << "no lap part";
}

TEST_F(course_fixture, RespawnPointFollowsTheBestLineAheadAndFallsBackToTheGate) {
    float out[3];
    // No learned lines: the next gate's point.
    b->next_gate = 1;
    find_respawn_point(*b, out, 0);
    EXPECT_EQ(out[0], 100.0f);
    EXPECT_EQ(out[2], -100.0f);

    // The best of two lines of the switch point the bike rides toward: four
    // points past the nearest.
    line_a = straight_line(5, 40, -10, 20);
    line_b = straight_line(7, 40, -10, 20);
    b->next_gate = 0;
    slots[3] = {line_a.data(), int(line_a.size()), 500};
    slots[7] = {line_b.data(), int(line_b.size()), 400};
    place_frame(6, 31);  // nearest point 1 (z = 30)
    find_respawn_point(*b, out, 0);
    EXPECT_EQ(out[0], 7.0f);
    EXPECT_EQ(out[2], -10.0f);

    // Nearest the last point: the next switch point's line, which is empty,
    // and so the gate.
    place_frame(7, -150);
    find_respawn_point(*b, out, 0);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[2], -100.0f);

    // Lap counts of 0 never divide: past the first lap, the last entry.
    race_view.lap_gate_count = 0;
    race_view.lap_switch_point_count = 0;
    b->next_gate = 5;
    find_respawn_point(*b, out, 0);
    EXPECT_EQ(out[0], 100.0f);
    EXPECT_EQ(out[2], 0.0f);

    // An auto pilot aims at its own followed line.
    b->autopilot_personality = 1;
    racing_line_point own{{-3, 2, -4}};
    b->followed_line.data[0] = own;
    b->followed_line.count = 1;
    b->autopilot_point = 0;
    find_respawn_point(*b, out, 0);
    EXPECT_EQ(out[0], -3.0f);
    EXPECT_EQ(out[2], -4.0f);
    b->followed_line.count = 0;
    b->autopilot_personality = 0;
}

TEST_F(course_fixture, RaceOverForThisRiderSetsFinishedAndSkipsTheRealign) {
    // A fallen, stopped bike after the leader finished a one-lap race
    // (final gate E = 1) before this rider's last finish line (K = 1).
    set_setup_dab_when_stopped(*b, 1);
    set_setup_realign_after_fall(*b, 1);
    reset_bike(*b);
    rotate_bike(*b, 0, 0, 1, 0.7f);
    translate_bike(*b, 32, 0.05f, 32);
    touch_ground(true, true);
    race_view.race_lap_count = 1;
    bike leader_record{};
    int leader_ticks[2] = {100, 200};
    leader_record.gate_ticks.data = leader_ticks;
    leader_record.gate_ticks.count = 2;
    race_view.leader = &leader_record;
    race_view.leader_gates_passed = 2;
    b->next_gate = 3;
    b->gate_ticks.data[0] = 150;
    b->gate_ticks.data[1] = 250;
    b->gate_ticks.count = 2;
    b->sit_dab = 1;
    b->finished = 0;
    step_righting(*b);
    EXPECT_EQ(b->finished, 1);
    // Before the leader's finish: not over.
    b->gate_ticks.data[1] = 190;
    b->finished = 0;
    step_righting(*b);
    EXPECT_EQ(b->finished, 0);
    b->gate_ticks.count = 0;
    race_view.leader = nullptr;
}

}  // namespace
