// Whole bikes over a flat test ground: the crash test of a bike standing,
// lifted, lying on its side and upside down; the arcade grip; two bikes run
// into each other, from behind and head-on, with the blame on the one that
// hit; a third contact in a tick; and bikes against a static object.
#include "sim/bike_collisions.h"

#include "sim/bike_info.h"
#include "sim/terrain_collision.h"
#include "support/bike_scene.h"
#include "track/terrain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <numbers>
#include <string>

namespace {

const bool folders_ready = (bike_scene_fixture::use_folders("bike-collisions-gl"), true);

constexpr double pi = std::numbers::pi;
constexpr const char* bike_name = "vr250f(2017)";

int joint_count(const bike& b) {
    int n = 0;
    for (dBodyID body : b.bodies) n += dBodyGetNumJoints(body);
    return n;
}

double frame_velocity(const bike& b, int axis) { return dBodyGetLinearVel(b.bodies[frame_body])[axis]; }

bool rider_touches_ground(bike& b) {
    dBodyID rider = b.bodies[rider_body];
    return collide_shape_with_terrain(*b.parts.rider_shape, nullptr, get_body_pose(rider), *current_terrain) != 0;
}

// Lowers the bike in steps of 1/64 ft until the test holds; no joints stay.
void lower_until(bike& b, const std::function<bool()>& holds) {
    for (int step = 0; step < 2000 && !holds(); ++step) translate_bike(b, 0, -1.0f / 64, 0);
    dJointGroupEmpty(contact_group);
}

// Every body of the bike moving at speed along its heading (-z turned by
// heading), the wheels rolling.
void ride(bike& b, float heading, float speed) {
    float vx = -speed * std::sin(heading), vz = -speed * std::cos(heading);
    bike_scene_fixture::push_bike(b, vx, 0, vz);
    for (const wheel_contact* w : {&b.front_contact, &b.rear_contact}) {
        float spin = -speed / (w->ring_radius + w->tyre_radius);
        dVector3 axle;
        dBodyVectorToWorld(w->body, 1, 0, 0, axle);
        dBodySetAngularVel(w->body, spin * axle[0], spin * axle[1], spin * axle[2]);
    }
}

// A static obstacle: one sphere, read from a shape file like any other (the
// cache knows a file by its name: one name per size).
struct obstacle {
    collision_shape* shape = nullptr;
    explicit obstacle(float radius) {
        std::string path = make_scratch_dir("obstacle-" + std::to_string(radius)) + "post.shp";
        write_whole_file(path, "1\n0 0 0 " + std::to_string(radius) + " 0.5 20000 1000\n");
        shape = copy_collision_shape(path.c_str());
        std::remove(path.c_str());
    }
    ~obstacle() { free_memory(shape); }
};

using crash_fixture = bike_scene_fixture;

TEST_F(crash_fixture, AnUprightBikeTouchesWithItsWheelsOnly) {
    bike* b = add_bike(bike_name, 0, 32, 0.02f, 32);
    const int joints = joint_count(*b);
    EXPECT_EQ(check_rider_crash(*b), 1);
    EXPECT_GT(b->front_contact.depth, 0.0f);
    EXPECT_GT(b->rear_contact.depth, 0.0f);
    EXPECT_EQ(joint_count(*b), joints + 2);  // one contact per wheel
    EXPECT_EQ(b->lap_spoiled, 0);
    EXPECT_EQ(b->off_bike_ticks, 0);
    dJointGroupEmpty(contact_group);

    // Lifted clear: nothing touches and no joint is made.
    translate_bike(*b, 0, 2, 0);
    EXPECT_EQ(check_rider_crash(*b), 0);
    EXPECT_EQ(b->front_contact.depth, 0.0f);
    EXPECT_EQ(b->rear_contact.depth, 0.0f);
    EXPECT_EQ(joint_count(*b), joints);
}

TEST_F(crash_fixture, ABikeOnItsSideSpoilsTheLapButKeepsItsRider) {
    bike* b = add_bike(bike_name, 0, 0, 0, 0);
    rotate_bike(*b, 0, 0, 1, 1.5f);  // on its left side
    translate_bike(*b, 32, 4, 32);
    lower_until(*b, [&] { return rider_touches_ground(*b); });
    ride(*b, 0, 12);
    EXPECT_EQ(check_rider_crash(*b), 1);
    EXPECT_EQ(b->lap_spoiled, 1);
    EXPECT_EQ(b->off_bike_ticks, 0);  // his up axis is level, not below
    EXPECT_EQ(b->crash_count, 0);
    EXPECT_EQ(dJointGetBody(b->joints[rider_joint], 0), b->bodies[rider_body]);
}

TEST_F(crash_fixture, AnUpsideDownRiderLandingFasterThanFiveFeetASecondIsThrownOff) {
    struct landing_case {
        const char* name;
        float speed;
        int thrown;
    } cases[] = {{"at 6 ft/s", 6, 1}, {"at 4 ft/s", 4, 0}};
    for (const landing_case& c : cases) {
        SCOPED_TRACE(c.name);
        bike* b = add_bike(bike_name, 0, 0, -3, 0);
        rotate_bike(*b, 0, 0, 1, float(pi));
        translate_bike(*b, 32, 4, 32);
        lower_until(*b, [&] { return rider_touches_ground(*b); });
        ride(*b, 0, c.speed);
        EXPECT_EQ(check_rider_crash(*b), 1);
        EXPECT_EQ(b->lap_spoiled, 1);
        EXPECT_EQ(b->crash_count, c.thrown);
        EXPECT_EQ(b->off_bike_ticks, c.thrown ? 512 : 0);
        EXPECT_EQ(dJointGetBody(b->joints[rider_joint], 0), c.thrown ? nullptr : b->bodies[rider_body]);
        // Already off: the next touch is no new crash.
        EXPECT_EQ(check_rider_crash(*b), 1);
        EXPECT_EQ(b->crash_count, c.thrown);
        dJointGroupEmpty(contact_group);
    }
}

TEST_F(crash_fixture, ArcadeGripFallsWithTheLean) {
    bike* b = add_bike(bike_name, 0, 32, 0, 32);
    struct grip_case {
        double lean;
        int arcade;
        float grip;
    } cases[] = {{0, 1, 1.0f}, {pi / 8, 1, 0.8125f}, {-pi / 8, 1, 0.8125f}, {pi / 2, 1, 0.625f}, {pi / 2, 0, 1.0f}};
    for (const grip_case& c : cases) {
        SCOPED_TRACE(c.lean);
        set_setup_arcade_physics(*b, c.arcade);
        dQuaternion q;
        dQFromAxisAndAngle(q, 0, 0, 1, c.lean);
        dBodySetQuaternion(b->bodies[frame_body], q);
        EXPECT_NEAR(get_crash_grip_factor(*b), c.grip, 1e-5);
    }
}

using collisions_fixture = bike_scene_fixture;

// Along z from where a bike facing -z is placed, its front tyre reaches
// forward to nose and its rear tyre back to tail.
const bike_info& definition() { return *find_bike_info(bike_name); }
const float nose = definition().front_wheel.centre[2] - definition().front_wheel.ring_radius -
                   definition().front_wheel.tyre_radius;
const float tail =
    definition().rear_wheel.centre[2] + definition().rear_wheel.ring_radius + definition().rear_wheel.tyre_radius;

TEST_F(collisions_fixture, ABikeRunIntoAnotherFromBehindIsBlamedAndBothReact) {
    bike* ahead = add_bike(bike_name, 0, 32, 0.02f, 10);
    bike* behind = add_bike(bike_name, 0, 32, 0.02f, 10 + tail - nose + 0.3f);
    ride(*ahead, 0, 6);
    ride(*behind, 0, 15);
    for (bike* b : {ahead, behind})
        for (int& line : b->autopilot_recent_lines) line = 3;
    int hit_tick = -1;
    for (int t = 0; t < 24; ++t) {
        // The bike that hits is A, as when bikes are taken fastest first.
        begin_bike_collisions(*behind);
        begin_bike_collisions(*ahead);
        check_rider_crash(*behind);
        check_rider_crash(*ahead);
        int mask = collide_bikes(*behind, *ahead, 0);
        if (mask && hit_tick < 0) {
            hit_tick = current_tick;
            EXPECT_EQ(mask & (front_wheel_part | fork_lower_part | fork_upper_part), 0) << mask;  // struck from behind
        }
        dWorldStep(ode_world, time_step);
        dJointGroupEmpty(contact_group);
        current_tick += 1;
    }
    ASSERT_GE(hit_tick, 0) << "the bikes never met";
    EXPECT_GE(behind->contact_timer, 192.0f);
    EXPECT_EQ(ahead->contact_timer, 0.0f);
    EXPECT_GE(behind->last_contact_tick, hit_tick);
    EXPECT_GE(ahead->last_contact_tick, hit_tick);
    for (bike* b : {ahead, behind})
        for (int line : b->autopilot_recent_lines) EXPECT_EQ(line, 0);
    // Both react: the one ahead is shoved on, the one behind held back.
    EXPECT_LT(frame_velocity(*ahead, 2), -7.0) << "ahead now " << -frame_velocity(*ahead, 2) << " ft/s";
    EXPECT_GT(frame_velocity(*behind, 2), -14.0) << "behind now " << -frame_velocity(*behind, 2) << " ft/s";
}

TEST_F(collisions_fixture, BlameNeedsTheStruckBikeOnItsWheelsAndMoving) {
    struct blame_case {
        const char* name;
        float struck_speed;
        int struck_off;
        float hitter_timer;
    } cases[] = {
        {"struck bike at 6 ft/s", 6, 0, 192},
        {"struck bike at 4 ft/s", 4, 0, 0},
        {"struck rider off his bike", 6, 100, 0},
    };
    for (const blame_case& c : cases) {
        SCOPED_TRACE(c.name);
        bike* struck = add_bike(bike_name, 0, 32, 0.02f, 10);
        bike* hitter = add_bike(bike_name, 0, 32, 0.02f, 10 + tail - nose - 0.1f);  // tyres already touching
        ride(*struck, 0, c.struck_speed);
        ride(*hitter, 0, 15);
        struck->off_bike_ticks = c.struck_off;
        current_tick += 1;
        EXPECT_NE(collide_bikes(*hitter, *struck, 0), 0);
        EXPECT_EQ(hitter->contact_timer, c.hitter_timer);
        EXPECT_EQ(struck->contact_timer, 0.0f);
        // Taken the other way round, the hitter is B and still the one blamed.
        hitter->contact_timer = 0;
        current_tick += 1;
        hitter->last_contact_tick = struck->last_contact_tick = -1;
        EXPECT_NE(collide_bikes(*struck, *hitter, 0), 0);
        EXPECT_EQ(hitter->contact_timer, c.hitter_timer);
        EXPECT_EQ(struck->contact_timer, 0.0f);
        dJointGroupEmpty(contact_group);
        for (bike* b : {struck, hitter}) translate_bike(*b, 0, 0, -1000);  // out of the way
    }
}

TEST_F(collisions_fixture, FacingBikesHeadOnBlameTheFastOneAndTailToTailNeither) {
    struct facing_case {
        const char* name;
        float b_at;  // b faces +z, placed so its tyre just meets a's
        float a_speed, b_speed;
        int b_parts;  // touched parts of b that must be among the mask
        float a_timer;
    } cases[] = {
        {"head-on at 12 and 8 ft/s", 20 + 2 * nose + 0.1f, 12, 8, front_end_parts, 128},
        {"rear wheels at 12 ft/s each", 20 + 2 * tail - 0.1f, 12, 12, rear_wheel_part, 0},
    };
    for (const facing_case& c : cases) {
        SCOPED_TRACE(c.name);
        bike* a = add_bike(bike_name, 0, 32, 0.02f, 20);
        bike* b = add_bike(bike_name, float(pi), 32, 0.02f, c.b_at);
        ride(*a, 0, c.a_speed);
        ride(*b, float(pi), c.b_speed);
        current_tick += 1;
        int mask = collide_bikes(*a, *b, 0);
        EXPECT_NE(mask & c.b_parts, 0) << mask;
        if (c.b_parts == rear_wheel_part) {
            EXPECT_EQ(mask & front_end_parts, 0) << mask;
        }
        EXPECT_EQ(a->contact_timer, c.a_timer);
        EXPECT_EQ(b->contact_timer, 0.0f);
        EXPECT_EQ(a->last_contact_tick, current_tick);
        EXPECT_EQ(b->last_contact_tick, current_tick);
        dJointGroupEmpty(contact_group);
        for (bike* one : {a, b}) translate_bike(*one, 0, 0, -1000);  // out of the way
    }
}

TEST_F(collisions_fixture, AfterTheFirstBikeContactOfATickSpringsAnswer) {
    bike* a = add_bike(bike_name, 0, 32, 0.02f, 20);
    bike* b = add_bike(bike_name, 0, 32, 0.02f, 20 + tail - nose - 0.1f);
    bike* c = add_bike(bike_name, 0, 32, 0.02f, 20 - tail + nose + 0.1f);
    current_tick = 5;
    const int joints_a = joint_count(*a), joints_c = joint_count(*c);
    ASSERT_NE(collide_bikes(*b, *a, 0), 0);
    EXPECT_GT(joint_count(*a), joints_a);  // the first contact of the tick: joints
    const int joints_after = joint_count(*a);
    ASSERT_NE(collide_bikes(*a, *c, 0), 0);
    EXPECT_EQ(joint_count(*c), joints_c);  // then forces
    EXPECT_EQ(joint_count(*a), joints_after);
    const dReal* pushed = dBodyGetForce(c->bodies[rear_wheel_body]);
    EXPECT_LT(pushed[2], 0.0) << "the bike ahead is pushed on";
}

TEST_F(collisions_fixture, GuardedContactsOfTheRemoteFrontEndOnlyDetect) {
    // b (remote) drives its front wheel into the back of a (local).
    bike* a = add_bike(bike_name, 0, 32, 0.02f, 20);
    bike* b = add_bike(bike_name, 0, 32, 0.02f, 20 + tail - nose - 0.1f);
    const int joints = joint_count(*a) + joint_count(*b);
    EXPECT_NE(collide_bikes(*a, *b, 1), 0);
    EXPECT_EQ(joint_count(*a) + joint_count(*b), joints);
    dJointGroupEmpty(contact_group);
    // Unguarded, the same touch is answered.
    a->last_contact_tick = b->last_contact_tick = -1;
    EXPECT_NE(collide_bikes(*a, *b, 0), 0);
    EXPECT_GT(joint_count(*a) + joint_count(*b), joints);
}

TEST_F(collisions_fixture, AStaticObjectThrowsOffARiderWhoMeetsItFast) {
    obstacle post(1.0f);
    ASSERT_NE(post.shape, nullptr);
    struct object_case {
        const char* name;
        float rider_speed;
        int off_before;
        bool at_the_wheel;
        int thrown;
    } cases[] = {
        {"at 15 ft/s", 15, 0, false, 0},
        {"at 21 ft/s", 21, 0, false, 1},
        {"at 21 ft/s, already off", 21, 40, false, 0},
        {"at 30 ft/s, at the front wheel", 30, 0, true, 0},
    };
    for (const object_case& c : cases) {
        SCOPED_TRACE(c.name);
        bike* b = add_bike(bike_name, 0, 32, 0.02f, 20);
        b->off_bike_ticks = c.off_before;
        dBodyID rider = b->bodies[rider_body];
        dBodySetLinearVel(rider, 0, 0, -c.rider_speed);
        // Against the helmet, or low in front of the front tyre.
        const float* wheel = definition().front_wheel.centre;
        vec3 at = c.at_the_wheel ? vec3{32, wheel[1] + 0.02f, 20 + nose - 0.9f}
                                 : vec3{32, float(dBodyGetPosition(rider)[1] + 1.21 + 1.3),
                                        float(dBodyGetPosition(rider)[2] - 1.14 - 0.5)};
        shape_pose pose{at, {1, 0, 0, 0, 1, 0, 0, 0, 1}};
        int mask = collide_bike_with_object(*b, *post.shape, nullptr, pose);
        if (c.at_the_wheel) {
            EXPECT_NE(mask & front_wheel_part, 0) << mask;
            EXPECT_EQ(mask & rider_part, 0) << mask;
        } else {
            EXPECT_NE(mask & rider_part, 0) << mask;
        }
        EXPECT_EQ(b->crash_count, c.thrown);
        EXPECT_EQ(b->off_bike_ticks, c.thrown ? 512 : c.off_before);
        dJointGroupEmpty(contact_group);
        translate_bike(*b, 0, 0, -1000);
    }

    // Measured against a moving object, only the difference counts.
    bike* b = add_bike(bike_name, 0, 32, 0.02f, 20);
    dBodyID rider = b->bodies[rider_body];
    dBodySetLinearVel(rider, 0, 0, -25);
    dBodyID mover = dBodyCreate(ode_world);
    dBodySetLinearVel(mover, 0, 0, -10);
    vec3 at{32, float(dBodyGetPosition(rider)[1] + 1.21 + 1.3), float(dBodyGetPosition(rider)[2] - 1.14 - 0.5)};
    dBodySetPosition(mover, at.x, at.y, at.z);
    EXPECT_NE(collide_bike_with_object(*b, *post.shape, mover, get_body_pose(mover)) & rider_part, 0);
    EXPECT_EQ(b->off_bike_ticks, 0);
}

TEST_F(collisions_fixture, ABikeRiddenIntoAStaticObjectStopsAtIt) {
    obstacle wall(3.0f);
    ASSERT_NE(wall.shape, nullptr);
    bike* b = add_bike(bike_name, 0, 32, 0.02f, 30);
    ride(*b, 0, 10);
    const shape_pose pose{{32, 2.0f, 30 + nose - 3.5f}, {1, 0, 0, 0, 1, 0, 0, 0, 1}};
    int touched = 0;
    for (int t = 0; t < 96; ++t) {
        check_rider_crash(*b);
        touched |= collide_bike_with_object(*b, *wall.shape, nullptr, pose);
        dWorldStep(ode_world, time_step);
        dJointGroupEmpty(contact_group);
        current_tick += 1;
    }
    EXPECT_NE(touched & front_wheel_part, 0) << touched;
    EXPECT_GT(frame_velocity(*b, 2), -1.0) << "still running at " << -frame_velocity(*b, 2) << " ft/s";
    // The wall's face at the tyre's height, and the tyre's front.
    const dReal* wheel = dBodyGetPosition(b->bodies[front_wheel_body]);
    const double dy = wheel[1] - pose.position.y;
    const double face = pose.position.z + std::sqrt(9.0 - dy * dy);
    const double front = wheel[2] - b->front_contact.ring_radius - b->front_contact.tyre_radius;
    EXPECT_GT(front, face - 0.3) << "went into the object";
    EXPECT_EQ(b->off_bike_ticks, 0);  // hit at 10 ft/s, the rider stays on
}

TEST_F(collisions_fixture, BikesOutOfReachAreLeftAlone) {
    bike* a = add_bike(bike_name, 0, 20, 0.02f, 20);
    bike* b = add_bike(bike_name, 0, 20, 0.02f, 20 + tail - nose + 0.05f);  // tyres 0.05 ft apart
    bike* c = add_bike(bike_name, 0, 40, 0.02f, 20);
    current_tick = 9;
    const int joints = joint_count(*a) + joint_count(*b) + joint_count(*c);
    EXPECT_EQ(collide_bikes(*b, *a, 0), 0);
    EXPECT_EQ(collide_bikes(*a, *c, 0), 0);
    for (bike* one : {a, b, c}) EXPECT_EQ(one->last_contact_tick, -1);
    EXPECT_EQ(joint_count(*a) + joint_count(*b) + joint_count(*c), joints);
    translate_bike(*b, 0, 0, -0.1f);  // now they overlap by 0.05 ft
    EXPECT_NE(collide_bikes(*b, *a, 0), 0);
}

TEST_F(collisions_fixture, BeginningChangesNothingAndActivityFollowsTheFade) {
    bike* b = add_bike(bike_name, 0, 32, 0, 32);
    EXPECT_EQ(begin_bike_collisions(*b), 0);
    EXPECT_EQ(is_bike_active(*b), 1);
    b->fade = 0.26f;
    EXPECT_EQ(is_bike_active(*b), 1);
    b->fade = 0.25f;
    EXPECT_EQ(is_bike_active(*b), 0);
}

}  // namespace
