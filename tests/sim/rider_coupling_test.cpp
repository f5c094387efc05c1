// The rider's coupling to the bike on a bike standing on test ground: the
// soft distance limit at and beyond its reach, the seat springs' one-sided
// contacts, the ejection thresholds normally and just after a long jump
// (and the test of them that a step run side by side asks first),
// and the off-bike countdown that runs only while the rider lies still and
// ends with the rider back on the seat.
#include "sim/rider_coupling.h"

#include "sim/bike_step.h"
#include "support/race_harness.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Contact joints (of this step's group) on the body.
int contact_joints_on(dBodyID body) {
    int count = 0;
    for (int i = 0; i < dBodyGetNumJoints(body); ++i)
        if (dJointGetType(dBodyGetJoint(body, i)) == dJointTypeContact) ++count;
    return count;
}

struct coupling_fixture : ::testing::Test {
    race_harness race{5, 2.0f, flat_height(0)};
    bike* b = nullptr;
    void SetUp() override {
        b = &race.add_bike("vr250f(2017)", 32, 32);
        current_tick = 1000;
    }
    dBodyID rider() const { return b->bodies[rider_body]; }
    dBodyID frame() const { return b->bodies[frame_body]; }
};

TEST_F(coupling_fixture, DistanceLimitActsOnlyBeyondItsReachAndPullsThePointsTogether) {
    const float origin[3] = {0, 0, 0};
    const dReal* r = dBodyGetPosition(rider());
    const dReal* f = dBodyGetPosition(frame());
    const float d = float(std::sqrt((r[0] - f[0]) * (r[0] - f[0]) + (r[1] - f[1]) * (r[1] - f[1]) +
                                    (r[2] - f[2]) * (r[2] - f[2])));
    const int before = contact_joints_on(rider());
    add_distance_limit(rider(), origin, frame(), origin, d + 1e-3f);
    EXPECT_EQ(contact_joints_on(rider()), before) << "within reach at " << d << " ft";
    add_distance_limit(rider(), origin, frame(), origin, d - 0.5f);
    EXPECT_EQ(contact_joints_on(rider()), before + 1);
}

TEST_F(coupling_fixture, SeatSpringsMakeOneSidedContactsOnlyWhereTheyHaveStiffnessOrDamping) {
    // Reset pose: the rider exactly on the seat, so the fore-aft error is 0.
    struct row {
        float forward_spring, vertical_spring, vertical_damping;
        int contacts;
    } rows[] = {{0, 0.5f, 0.75f, 1}, {0.5f, 0.5f, 0.75f, 2}, {0, 0, 0, 0}, {0, 0, 0.5f, 1}};
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << "forward " << r.forward_spring << ", vertical " << r.vertical_spring
                                        << "/" << r.vertical_damping);
        reset_bike(*b);
        b->rider_forward_spring = r.forward_spring;
        b->rider_vertical_spring = r.vertical_spring;
        b->rider_vertical_damping = r.vertical_damping;
        dJointGroupEmpty(contact_group);
        rider_springs found;
        find_rider_springs(*b, found);
        EXPECT_EQ(found.count, r.contacts);
        EXPECT_EQ(contact_joints_on(rider()), 0) << "held back";
        couple_rider_to_bike(*b);
        EXPECT_EQ(contact_joints_on(rider()), r.contacts);
    }
}

TEST_F(coupling_fixture, EjectionThresholdsNormallyAndJustAfterALongJump) {
    struct row {
        const char* what;
        float relative_speed;  // rider faster than the frame along x
        float velocity_change;  // over four ticks, along x
        int airtime, since_landing;  // ticks; airtime 0: no jump
        int arcade;
        bool thrown;
    } rows[] = {
        {"46 ft/s apart", 46, 0, 0, 0, 0, false},
        {"47 ft/s apart", 47, 0, 0, 0, 0, true},
        {"47 ft/s apart, arcade physics", 47, 0, 0, 0, 1, false},
        {"64 ft/s in four ticks", 0, 64, 0, 0, 0, false},
        {"65 ft/s in four ticks", 0, 65, 0, 0, 0, true},
        {"30 ft/s apart 0.1 s after 0.7 s of air", 30, 0, 90, 12, 0, false},
        {"32 ft/s apart 0.1 s after 0.7 s of air", 32, 0, 90, 12, 0, true},
        {"32 ft/s apart 0.3 s after 0.7 s of air", 32, 0, 90, 38, 0, false},
        {"32 ft/s apart 0.1 s after 0.5 s of air", 32, 0, 64, 12, 0, false},
        {"44 ft/s in four ticks 0.1 s after 0.7 s of air", 0, 44, 90, 12, 0, true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        reset_bike(*b);
        // The whole bike gained the velocity change over four ticks; the
        // rider moves that much faster than the frame.
        set_bike_velocity(*b, r.velocity_change, 0, 0);
        dBodySetLinearVel(rider(), r.velocity_change + r.relative_speed, 0, 0);
        for (vec3& v : b->rider_velocity_ring) v = {r.relative_speed, 0, 0};
        b->landing_tick = current_tick - r.since_landing;
        b->takeoff_tick = r.airtime ? b->landing_tick - r.airtime : b->landing_tick + 1;
        b->assists2 = static_cast<unsigned char>(r.arcade);
        // What a step run side by side with others asks first.
        EXPECT_EQ(rider_stays_on(*b), !r.thrown && !r.arcade);
        check_rider_ejection(*b);
        EXPECT_EQ(b->off_bike_ticks > 0, r.thrown);
        EXPECT_EQ(b->crash_count, r.thrown ? 1 : 0);
        if (r.thrown) {
            EXPECT_EQ(dJointGetBody(b->joints[rider_joint], 0), nullptr);
        }
        // Already off: nothing more.
        if (r.thrown) {
            EXPECT_FALSE(rider_stays_on(*b));
        }
        check_rider_ejection(*b);
        EXPECT_EQ(b->crash_count, r.thrown ? 1 : 0);
    }
}

TEST_F(coupling_fixture, CountdownRunsWhileTheRiderLiesStillAndSeatsHimAtTheEnd) {
    b->off_bike_ticks = 600;
    dJointAttach(b->joints[rider_joint], nullptr, nullptr);
    // Sliding at 3 ft/s: no countdown; hands kept near the grips.
    dBodySetLinearVel(rider(), 3, 0, 0);
    dJointGroupEmpty(contact_group);
    recover_rider(*b);
    EXPECT_EQ(b->off_bike_ticks, 600);
    dBodySetLinearVel(rider(), 0, 0, 0);
    recover_rider(*b);
    EXPECT_EQ(b->off_bike_ticks, 599);

    // 384 ticks before the end the seat pull begins: three limits, which act
    // once the rider lies further from the seat than they allow.
    const dReal* p = dBodyGetPosition(rider());
    dBodySetPosition(rider(), p[0] + 3, p[1] - 2, p[2]);
    b->off_bike_ticks = 300;
    dJointGroupEmpty(contact_group);
    recover_rider(*b);
    EXPECT_EQ(b->off_bike_ticks, 299);
    EXPECT_EQ(contact_joints_on(rider()), 3);
    // A foot steps toward the peg at 4 ft/s.
    const float foot_speed = std::max(std::hypot(b->left_foot_velocity.x, b->left_foot_velocity.y, b->left_foot_velocity.z),
                                      std::hypot(b->right_foot_velocity.x, b->right_foot_velocity.y, b->right_foot_velocity.z));
    EXPECT_NEAR(foot_speed, 4.0f, 1e-3f);

    b->off_bike_ticks = 1;
    recover_rider(*b);
    EXPECT_EQ(b->off_bike_ticks, 0);
    EXPECT_EQ(dJointGetBody(b->joints[rider_joint], 0), rider());
    const dReal* seat = dBodyGetPosition(rider());
    dVector3 want;
    dBodyGetRelPointPos(frame(), b->info.rider_position[0] - b->info.frame_position[0],
                        b->info.rider_position[1] - b->info.frame_position[1],
                        b->info.rider_position[2] - b->info.frame_position[2], want);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(seat[i], want[i], 1e-6);
}

}  // namespace
