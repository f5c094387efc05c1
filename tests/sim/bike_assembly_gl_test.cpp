// Bike assembly on the test driver over the generated data, in a physics
// world of the test's own: rest poses, masses, joints and tuning defaults of
// several definitions, the built bike against the literal geometry it is
// built from, the reset of a crashed bike, destruction leaving nothing
// behind in the physics library, and an assembled bike riding flat ground.
#include "core/fonts.h"
#include "core/memory.h"
#include "core/model.h"
#include "core/textures.h"
#include "game/globals.h"
#include "sim/bike.h"
#include "sim/wheel_contacts.h"
#include "support/gl_window.h"
#include "support/images.h"
#include "support/small_terrain.h"
#include "support/support.h"
#include "tools/default_data.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <utility>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <string>
#include <vector>

namespace {

// Builds bikes with create_bike in one physics world that the whole suite shares, then reads
// bodies, joints and contacts back through the physics library and compares them with the bike
// definition or with literals. The suite set-up writes the data files and installs the counting
// hooks before it starts the library; each test then gets its own window and fonts. Because the
// world and the byte count outlive a test, the tests destroy the bikes they make. The vector and
// gap helpers turn inertia matrices and joint anchors into single numbers that the mass and riding
// tests can bound.
const scratch_search_folders folders = use_scratch_search_folders("bike-assembly-gl");

// Bytes the physics library holds, counted through its allocation hooks.
long long ode_bytes = 0;
// Adds the requested size to the running total. The physics library passes the size back when it
// frees a block, so the hooks need no header or table of their own to keep the count balanced.
void* counted_alloc(dsizeint size) {
    ode_bytes += static_cast<long long>(size);
    return std::malloc(size);
}
// Counts only the change in size: growing a block from 100 to 160 bytes adds 60, and shrinking it
// back takes 60 off again.
void* counted_realloc(void* p, dsizeint old_size, dsizeint new_size) {
    ode_bytes += static_cast<long long>(new_size) - static_cast<long long>(old_size);
    return std::realloc(p, new_size);
}
void counted_free(void* p, dsizeint size) {
    ode_bytes -= static_cast<long long>(size);
    std::free(p);
}

// Copies the body's whole mass record out of the library and keeps the scalar, so the returned
// value stays valid after the body changes or is destroyed.
double body_mass(dBodyID body) {
    dMass m;
    dBodyGetMass(body, &m);
    return m.mass;
}

// Compares x, y and z only, since the library's vectors carry a fourth, padding element. The
// tolerance absorbs rounding between the float definitions and the library's own arithmetic.
void expect_at(const dReal* actual, const float* expected, const std::string& what) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(actual[i], expected[i], 1e-6) << what << " [" << i << "]";
}

// Splits set-up by cost and lifetime: the data files and physics world are made once for the
// suite, while the window, fonts, textures and models are made and dropped around each test.
struct assembly_fixture : ::testing::Test {
    static void SetUpTestSuite() {
        ASSERT_TRUE(write_default_data(folders.data));
        // The three hooks go in before dInitODE2, so that no block is allocated by one allocator
        // and released through another, and so that the count covers what the library takes while
        // starting.
        dSetAllocHandler(counted_alloc);
        dSetReallocHandler(counted_realloc);
        dSetFreeHandler(counted_free);
        dInitODE2(0);
        ode_world = dWorldCreate();
        dWorldSetGravity(ode_world, 0, -32, 0);
        contact_group = dJointGroupCreate(0);
    }
    static void TearDownTestSuite() {
        // The group goes first because its joints belong to the world that the next line destroys;
        // the library itself is closed last, once nothing made with it is left.
        dJointGroupDestroy(contact_group);
        dWorldDestroy(ode_world);
        dCloseODE();
    }

    kevo_window* window = nullptr;
    void SetUp() override {
        window = open_test_gl_window(64, 64);
        ASSERT_NE(window, nullptr);
        shaders_active = 0;
        load_fonts();
    }
    // Fonts, textures and models are released while the window is still open, because deleting GL
    // objects needs a current context. Closing the window first would leave those calls without
    // one.
    void TearDown() override {
        free_fonts();
        purge_textures(1);
        purge_models(1);
        close_test_gl_window(window);
    }
};

const char* const definitions[] = {"vr125", "450trf(2017)", "rs50vr", "vr250f(2017)"};

TEST_F(assembly_fixture, BodiesStartAtRestWithTheDefinitionsMasses) {
    for (const char* name : definitions) {
        SCOPED_TRACE(name);
        bike* b = create_bike(name, 3, "12", nullptr, nullptr, nullptr, nullptr);
        const bike_info& info = *find_bike_info(name);
        EXPECT_STREQ(b->info.name, name);
        EXPECT_EQ(b->slot, 3);
        EXPECT_STREQ(b->parts.number_text, "12");

        expect_at(dBodyGetPosition(b->bodies[frame_body]), info.frame_position, "frame");
        expect_at(dBodyGetPosition(b->bodies[front_wheel_body]), info.front_wheel.centre, "front wheel");
        expect_at(dBodyGetPosition(b->bodies[rear_wheel_body]), info.rear_wheel.centre, "rear wheel");
        expect_at(dBodyGetPosition(b->bodies[fork_upper_body]), info.fork_upper_position, "fork upper");
        expect_at(dBodyGetPosition(b->bodies[fork_lower_body]), info.fork_lower_position, "fork lower");
        expect_at(dBodyGetPosition(b->bodies[swingarm_body]), info.swingarm_position, "swingarm");
        expect_at(dBodyGetPosition(b->bodies[rider_body]), info.rider_position, "rider");

        // The rider's mass is split: two thirds ride rigidly with the frame and one third is the
        // separate rider body. With a 60 unit rider the frame gains 40 and the rider body weighs
        // 20.
        EXPECT_NEAR(body_mass(b->bodies[frame_body]), info.frame_mass + info.rider_mass * 2 / 3, 1e-5);
        EXPECT_NEAR(body_mass(b->bodies[rider_body]), info.rider_mass / 3, 1e-5);
        EXPECT_NEAR(body_mass(b->bodies[fork_upper_body]), info.fork_mass, 1e-5);
        EXPECT_NEAR(body_mass(b->bodies[fork_lower_body]), info.fork_mass, 1e-5);
        EXPECT_NEAR(body_mass(b->bodies[swingarm_body]), 2 * info.swingarm_side_mass, 1e-5);
        EXPECT_NEAR(body_mass(b->bodies[front_wheel_body]), info.front_wheel.hub_mass + info.front_wheel.tyre_mass, 1e-5);
        // The rider counts once here because his two shares add up to the whole, but the fork mass
        // counts twice since the upper and the lower body each weigh fork_mass.
        const double total = info.frame_mass + info.rider_mass + info.fork_mass * 2 + 2 * info.swingarm_side_mass +
                             info.front_wheel.hub_mass + info.front_wheel.tyre_mass + info.rear_wheel.hub_mass +
                             info.rear_wheel.tyre_mass;
        EXPECT_NEAR(b->total_mass, total, 1e-4);

        // The wheels spin about their axles: the ring of tyre spheres is
        // symmetric about x.
        dMass wheel;
        dBodyGetMass(b->bodies[rear_wheel_body], &wheel);
        // The inertia matrix is stored in rows of four, so the moments about x, y and z are at 0,
        // 5 and 10. The moment about the axle is the largest, as a ring has all its mass far from
        // that line.
        EXPECT_NEAR(wheel.I[5], wheel.I[10], 1e-9);
        EXPECT_GT(wheel.I[0], wheel.I[5]);

        EXPECT_EQ(b->front_contact.body, b->bodies[front_wheel_body]);
        EXPECT_EQ(b->rear_contact.ring_radius, info.rear_wheel.ring_radius);
        EXPECT_EQ(b->rear_contact.axle[0], 1.0f);
        destroy_bike(b);
    }
}

TEST_F(assembly_fixture, JointsJoinTheRightBodiesAtTheDefinitionsPoints) {
    bike* b = create_bike("vr250f(2017)", 0, nullptr, nullptr, nullptr, nullptr, nullptr);
    const bike_info& info = b->info;
    dVector3 v;
    struct joint_case {
        int joint, first, second;
    };
    // Body order matters as well as the pairing: the library measures joint positions between the
    // first and the second body, so a swapped pair would turn the sign of the travel and make the
    // stops act the wrong way.
    for (joint_case c : {joint_case{front_axle_joint, fork_lower_body, front_wheel_body},
                         {rear_axle_joint, swingarm_body, rear_wheel_body},
                         {steering_joint, fork_upper_body, frame_body},
                         {fork_slider_joint, fork_upper_body, fork_lower_body},
                         {swingarm_joint, swingarm_body, frame_body},
                         {rider_joint, rider_body, frame_body}}) {
        EXPECT_EQ(dJointGetBody(b->joints[c.joint], 0), b->bodies[c.first]) << c.joint;
        EXPECT_EQ(dJointGetBody(b->joints[c.joint], 1), b->bodies[c.second]) << c.joint;
        // The library writes joint forces into storage the caller supplies and keeps only the
        // pointer, so this checks that each joint reports into its own slot in the bike.
        EXPECT_EQ(dJointGetFeedback(b->joints[c.joint]), &b->joint_feedback[c.joint]);
    }
    dJointGetHingeAnchor(b->joints[front_axle_joint], v);
    expect_at(v, info.front_wheel.centre, "front axle");
    dJointGetHingeAnchor(b->joints[rear_axle_joint], v);
    expect_at(v, info.rear_wheel.centre, "rear axle");
    dJointGetHingeAnchor(b->joints[steering_joint], v);
    expect_at(v, info.fork_upper_position, "steering");
    dJointGetHingeAnchor(b->joints[swingarm_joint], v);
    expect_at(v, info.swingarm_pivot, "swingarm");
    dJointGetHinge2Anchor(b->joints[rider_joint], v);
    // The anchor is at the rider's height but 50 ft ahead, forward being -z. Turning about so
    // distant a point moves the rider almost straight up and down: one foot of travel is only
    // about 0.02 radians.
    const float rider_anchor[3] = {0, info.rider_position[1], -50};
    expect_at(v, rider_anchor, "rider");

    // Steering and fork share the axis from the lower to the upper fork.
    float axis[3];
    double length = 0;
    for (int i = 0; i < 3; ++i) {
        axis[i] = info.fork_upper_position[i] - info.fork_lower_position[i];
        length += double(axis[i]) * axis[i];
    }
    for (float& a : axis) a = float(a / std::sqrt(length));
    dJointGetHingeAxis(b->joints[steering_joint], v);
    expect_at(v, axis, "steering axis");
    dJointGetSliderAxis(b->joints[fork_slider_joint], v);
    expect_at(v, axis, "fork axis");

    constexpr double pi = std::numbers::pi;
    EXPECT_NEAR(dJointGetHingeParam(b->joints[steering_joint], dParamLoStop), -pi / 4, 1e-12);
    EXPECT_NEAR(dJointGetHingeParam(b->joints[steering_joint], dParamHiStop), pi / 4, 1e-12);
    // The slider reads zero in the assembled pose and measures the upper body relative to the
    // lower along the upward axis. Compression is therefore negative, down to the full travel, and
    // extension may go no further than the small top-out clearance.
    EXPECT_NEAR(dJointGetSliderParam(b->joints[fork_slider_joint], dParamLoStop), -info.fork_travel, 1e-7);
    EXPECT_EQ(dJointGetSliderParam(b->joints[fork_slider_joint], dParamHiStop), top_out_clearance);
    EXPECT_NEAR(dJointGetHingeParam(b->joints[swingarm_joint], dParamLoStop), -info.swingarm_travel, 1e-7);
    EXPECT_EQ(dJointGetHingeParam(b->joints[swingarm_joint], dParamHiStop), top_out_clearance);
    destroy_bike(b);
}

TEST_F(assembly_fixture, ANewBikeHasTheTuningDefaults) {
    bike* b = create_bike("vr250f(2017)", 0, nullptr, nullptr, nullptr, nullptr, nullptr);
    const bike_info& info = b->info;
    EXPECT_FLOAT_EQ(b->final_drive, 50.0f / 13.0f);
    // Springs start halfway between the definition's limits, as the shock preload does below,
    // whereas the oil level starts at its minimum.
    EXPECT_FLOAT_EQ(b->fork_spring_rate, (info.fork_spring_rate_min + info.fork_spring_rate_max) / 2);
    EXPECT_FLOAT_EQ(b->fork_oil_level, info.fork_oil_level_min);
    EXPECT_FLOAT_EQ(b->fork_damping[0], info.fork_hs_compression);
    EXPECT_EQ(b->fork_damping[1], 0.0f);
    EXPECT_FLOAT_EQ(b->shock_damping[2], 2 * info.shock_hs_rebound);
    EXPECT_FLOAT_EQ(b->shock_preload, (info.shock_preload_min + info.shock_preload_max) / 2);
    // The exact value is compared, so a change to a single bit fails here even if the getters
    // below still return what they did.
    EXPECT_EQ(b->assists, 0x8d);
    EXPECT_EQ(get_setup_stop_wheelies(*b), 2);
    EXPECT_EQ(get_setup_front_antilock(*b), 1);
    EXPECT_EQ(get_setup_arcade_physics(*b), 0);
    EXPECT_EQ(b->max_dab_speed, 30.0f);
    EXPECT_EQ(b->engine_inertia, info.engine_inertia);
    EXPECT_EQ(b->fade, 1.0f);
    EXPECT_EQ(b->last_contact_tick, -1);
    // Both lists already have room for 16 entries when the bike is new, before anything has been
    // appended.
    EXPECT_EQ(b->gate_ticks.capacity, 16);
    EXPECT_EQ(b->followed_line.capacity, 16);
    EXPECT_STREQ(get_rider_bike_texture_name(*b), info.parts.bike_skin);
    destroy_bike(b);
}

TEST_F(assembly_fixture, ResetReseatsACrashedRiderAndKeepsTheSetup) {
    bike* b = create_bike("vr125", 5, "7", nullptr, nullptr, nullptr, nullptr);
    // A crash: the rider thrown clear and the bike tumbling.
    dJointAttach(b->joints[rider_joint], nullptr, nullptr);
    // With both bodies detached, the rider joint holds nothing, so he can be put far from the
    // bike. The reset has to attach the joint again as well as move him back.
    dBodySetPosition(b->bodies[rider_body], 10, 2, 30);
    for (dBodyID body : b->bodies) {
        dBodySetLinearVel(body, 5, -3, 1);
        dBodySetAngularVel(body, 1, 2, 3);
    }
    dMatrix3 r;
    // A lean of 1.2 radians about z makes the first rotation element cos 1.2, about 0.36, and the
    // second about -0.93. The checks for exactly 1 and 0 after the reset thus fail if the frame's
    // turn is left in place.
    dRFromAxisAndAngle(r, 0, 0, 1, 1.2);
    dBodySetRotation(b->bodies[frame_body], r);
    b->off_bike_ticks = 80;
    b->crash_count = 2;
    b->gear = 3;
    b->throttle = 1;
    b->fade = 0.1f;
    b->gate_ticks.append(9);
    b->front_ruts.point_count = 12;
    // A point beyond the count is also dirtied, because setting point_count to zero alone would
    // leave old samples behind for whoever fills the array next.
    b->front_ruts.points[3].samples = 4;
    // These two belong to the rider's setup rather than to the run, so the reset must leave them
    // alone while it clears the state set above.
    set_setup_max_dab_speed(*b, 50);
    set_setup_rear_antilock(*b, 1);
    // Taken before the reset and compared exactly afterwards: a reset that added the rider's two
    // thirds to the frame again would make the bike heavier each time.
    const double frame_mass = body_mass(b->bodies[frame_body]);

    reset_bike(*b);
    EXPECT_EQ(dJointGetBody(b->joints[rider_joint], 0), b->bodies[rider_body]);
    EXPECT_EQ(dJointGetBody(b->joints[rider_joint], 1), b->bodies[frame_body]);
    expect_at(dBodyGetPosition(b->bodies[rider_body]), b->info.rider_position, "rider");
    const dReal* frame_rotation = dBodyGetRotation(b->bodies[frame_body]);
    EXPECT_EQ(frame_rotation[0], 1.0);
    EXPECT_EQ(frame_rotation[1], 0.0);
    for (dBodyID body : b->bodies) {
        EXPECT_EQ(dBodyGetLinearVel(body)[0], 0.0);
        EXPECT_EQ(dBodyGetAngularVel(body)[2], 0.0);
    }
    EXPECT_EQ(b->off_bike_ticks, 0);
    EXPECT_EQ(b->crash_count, 0);
    EXPECT_EQ(b->gear, 0);
    EXPECT_EQ(b->throttle, 0.0f);
    EXPECT_EQ(b->fade, 1.0f);
    EXPECT_EQ(b->autopilot_since, -1000000);
    EXPECT_EQ(b->gate_ticks.count, 0);
    // The list is emptied but keeps its room for 16 entries.
    EXPECT_EQ(b->gate_ticks.capacity, 16);
    EXPECT_EQ(b->front_ruts.point_count, 0);
    EXPECT_EQ(b->front_ruts.points[3].samples, 0);
    EXPECT_EQ(b->max_dab_speed, 50.0f);
    EXPECT_EQ(get_setup_rear_antilock(*b), 1);
    EXPECT_EQ(b->slot, 5);
    EXPECT_STREQ(get_rider_number_text(*b), "7");
    EXPECT_EQ(body_mass(b->bodies[frame_body]), frame_mass);
    destroy_bike(b);
}

TEST_F(assembly_fixture, NullNameBuildsTheFallbackBikeAndNullDestroysNothing) {
    bike* b = create_bike(nullptr, 2, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_STREQ(b->info.name, "lx250f(2017)");
    // The null name shows up as nothing between the quotes. The message is read before any further
    // bike is made or destroyed, since only the latest one is available.
    EXPECT_EQ(last_message(), "bike info for '' not found using 'lx250f(2017)' instead");
    EXPECT_EQ(b->slot, 2);
    destroy_bike(b);
    // Passing null must simply return; the test has nothing to compare and fails only by crashing.
    destroy_bike(nullptr);
}

void expect_no_contact_left(const wheel_contact& contact, const char* wheel) {
    SCOPED_TRACE(wheel);
    for (const vec3& v : {contact.point, contact.point_velocity, contact.normal}) {
        EXPECT_EQ(v.x, 0.0f);
        EXPECT_EQ(v.y, 0.0f);
        EXPECT_EQ(v.z, 0.0f);
    }
    EXPECT_EQ(contact.depth, 0.0f);
    // All four stored elements are checked, padding included, for the force and torque on both
    // bodies of the contact joint.
    for (const dVector3* v : {&contact.feedback.f1, &contact.feedback.t1, &contact.feedback.f2, &contact.feedback.t2})
        for (int i = 0; i < 4; ++i) EXPECT_EQ((*v)[i], 0.0);
}

TEST_F(assembly_fixture, ResetLeavesTheWheelContactsAsANewBikeHasThem) {
    // The new bike goes through the same helper first, so the reset is held to what assembly
    // really leaves and not to a separate idea of empty.
    bike* b = create_bike("vr125", 0, nullptr, nullptr, nullptr, nullptr, nullptr);
    expect_no_contact_left(b->front_contact, "new, front");
    expect_no_contact_left(b->rear_contact, "new, rear");
    for (wheel_contact* contact : {&b->front_contact, &b->rear_contact}) {
        // Each field gets at least one value other than zero, so a field the reset forgets is
        // noticed by the helper. The normal has unit length: 0.64 + 0.36 = 1.
        contact->point = {30, 0.2f, 17};
        contact->point_velocity = {1, -2, -25};
        contact->normal = {0, 0.8f, 0.6f};
        contact->depth = 0.1f;
        contact->feedback.f1[1] = 420;
        contact->feedback.t1[0] = -3;
        contact->feedback.f2[2] = 7;
        contact->feedback.t2[1] = 9;
    }
    reset_bike(*b);
    expect_no_contact_left(b->front_contact, "reset, front");
    expect_no_contact_left(b->rear_contact, "reset, rear");
    // What the assembly set stays.
    EXPECT_EQ(b->front_contact.body, b->bodies[front_wheel_body]);
    EXPECT_EQ(b->rear_contact.body, b->bodies[rear_wheel_body]);
    EXPECT_EQ(b->front_contact.axle[0], 1.0f);
    EXPECT_EQ(b->front_contact.ring_radius, 0.8333333f);
    EXPECT_EQ(b->rear_contact.ring_radius, 0.75f);
    EXPECT_EQ(b->rear_contact.tyre_radius, 0.3333333f);
    destroy_bike(b);
}

using vector3 = std::array<double, 3>;

// The vector must not be zero, as the division by its length would then give values that are not
// numbers.
vector3 unit(vector3 v) {
    const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    return {v[0] / length, v[1] / length, v[2] / length};
}

// Steps by four per row because the library pads each row of its 3 by 3 matrix with an unused
// element.
vector3 inertia_times(const dMass& m, vector3 d) {
    vector3 out;
    for (int row = 0; row < 3; ++row)
        out[row] = m.I[4 * row] * d[0] + m.I[4 * row + 1] * d[1] + m.I[4 * row + 2] * d[2];
    return out;
}

double moment_about(const dMass& m, vector3 d) {
    const vector3 id = inertia_times(m, d);
    return id[0] * d[0] + id[1] * d[1] + id[2] * d[2];
}

void expect_vector(const dReal* got, vector3 expected, const char* what) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], expected[i], 1e-6) << what << " [" << i << "]";
}

// The bike's own directions, as literals: from the swingarm pivot
// (0, 1.6, 4.08) to the rear axle (0, 1.04, 6.0), and from the fork lower
// (0, 1.77, 1.59) to the fork upper (0, 2.9, 2.16).
const vector3 pivot_to_axle = unit({0, 1.04 - 1.6, 6.0 - 4.08});
// The difference (0, 1.13, 0.57) has length about 1.266, giving roughly (0, 0.893, 0.450). For the
// swingarm, (0, -0.56, 1.92) has length 2 and gives (0, -0.28, 0.96).
const vector3 steering_axis = unit({0, 2.9 - 1.77, 2.16 - 1.59});

TEST_F(assembly_fixture, MassesLieAsTheirPartsDo) {
    bike* b = create_bike("vr250f(2017)", 0, nullptr, nullptr, nullptr, nullptr, nullptr);
    dMass m;

    // The frame is a box of sides (0.8333333, 1.6666667, 1.6666667).
    dBodyGetMass(b->bodies[frame_body], &m);
    const double x = 0.8333333, y = 1.6666667, z = 1.6666667;
    // A solid box has moment m/12 times the sum of the squares of the two sides across the axis.
    // Here that is about 0.463 m for x and 0.289 m for both y and z, as the sides along y and z
    // are equal.
    const vector3 box = {m.mass / 12 * (y * y + z * z), m.mass / 12 * (x * x + z * z), m.mass / 12 * (x * x + y * y)};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(m.I[5 * i], box[i], 1e-6) << "frame moment " << i;
        // The index visits 1, 6 and 8, which are the xy, yz and zx products. They vanish because
        // the box is lined up with the body's axes.
        EXPECT_NEAR(m.I[4 * i + (i + 1) % 3], 0.0, 1e-12) << "frame product " << i;
    }
    // The rider's share is a sphere of radius 1.
    dBodyGetMass(b->bodies[rider_body], &m);
    // A solid sphere has moment 2/5 m r² about any line through its centre, which for radius 1 is
    // 0.4 m.
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(m.I[5 * i], 0.4 * m.mass, 1e-9) << "rider moment " << i;

    // The swingarm turns most easily about the line from its pivot to the
    // axle, the fork legs about the steering axis; x stays a principal axis.
    struct lying {
        const char* part;
        int body;
        vector3 long_axis;
    };
    const lying parts[] = {{"swingarm", swingarm_body, pivot_to_axle},
                           {"fork upper", fork_upper_body, steering_axis},
                           {"fork lower", fork_lower_body, steering_axis}};
    for (const lying& l : parts) {
        SCOPED_TRACE(l.part);
        dBodyGetMass(b->bodies[l.body], &m);
        EXPECT_NEAR(m.I[1], 0.0, 1e-12);
        EXPECT_NEAR(m.I[2], 0.0, 1e-12);
        const double least = moment_about(m, l.long_axis);
        // For a principal axis, multiplying by the inertia matrix only scales the direction, and
        // the scale is the moment about it. Comparing each component therefore checks the
        // direction, which the moment alone could not.
        const vector3 turned = inertia_times(m, l.long_axis);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(turned[i], least * l.long_axis[i], 1e-6) << "a principal axis [" << i << "]";
        // A quarter turn of the long axis about x, so it is still of unit length and at right
        // angles to it. Together with x these are the three principal axes, and the two
        // comparisons make the long one the least.
        const vector3 across = {0, -l.long_axis[2], l.long_axis[1]};
        EXPECT_LT(least, moment_about(m, across));
        EXPECT_LT(least, m.I[0]);
    }
    destroy_bike(b);
}

TEST_F(assembly_fixture, JointsHaveTheLiteralAnchorsAxesAndStops) {
    bike* b = create_bike("hx250(2007)", 0, nullptr, nullptr, nullptr, nullptr, nullptr);
    constexpr double pi = std::numbers::pi;
    constexpr double free = INFINITY;  // no stop set
    struct hinge_case {
        const char* name;
        int joint;
        vector3 anchor, axis;
        double low, high;
    };
    const hinge_case hinges[] = {
        {"front axle", front_axle_joint, {0, 1.09, 1.11}, {1, 0, 0}, -free, free},
        {"rear axle", rear_axle_joint, {0, 1.04, 6.0}, {1, 0, 0}, -free, free},
        {"steering", steering_joint, {0, 2.9, 2.16}, steering_axis, -pi / 4, pi / 4},
        {"swingarm", swingarm_joint, {0, 1.6, 4.08}, {1, 0, 0}, -0.530304, top_out_clearance},
    };
    dVector3 v;
    for (const hinge_case& h : hinges) {
        SCOPED_TRACE(h.name);
        dJointID joint = b->joints[h.joint];
        // The type is asserted before any getter is called, since the library's hinge functions
        // are valid only for hinge joints.
        ASSERT_EQ(dJointGetType(joint), dJointTypeHinge);
        dJointGetHingeAnchor(joint, v);
        expect_vector(v, h.anchor, "anchor");
        dJointGetHingeAxis(joint, v);
        expect_vector(v, h.axis, "axis");
        for (auto [param, expected] : {std::pair{dParamLoStop, h.low}, std::pair{dParamHiStop, h.high}}) {
            const double stop = dJointGetHingeParam(joint, param);
            // Infinity minus infinity is not a number, so a missing stop cannot be judged by a
            // tolerance and is compared for equality.
            if (std::isinf(expected))
                EXPECT_EQ(stop, expected);
            else
                EXPECT_NEAR(stop, expected, 1e-7);
        }
    }

    dJointID fork = b->joints[fork_slider_joint];
    ASSERT_EQ(dJointGetType(fork), dJointTypeSlider);
    dJointGetSliderAxis(fork, v);
    expect_vector(v, steering_axis, "fork axis");
    EXPECT_NEAR(dJointGetSliderParam(fork, dParamLoStop), -1.0, 1e-7);
    EXPECT_EQ(dJointGetSliderParam(fork, dParamHiStop), top_out_clearance);
    // With no bounce, a fork or swingarm that reaches its stop is halted there and not thrown
    // back.
    EXPECT_EQ(dJointGetSliderParam(fork, dParamBounce), 0.0);
    EXPECT_EQ(dJointGetHingeParam(b->joints[swingarm_joint], dParamBounce), 0.0);

    // The rider hangs on a hinge-2 far ahead of the bike, locked about its
    // first axis.
    dJointID rider = b->joints[rider_joint];
    ASSERT_EQ(dJointGetType(rider), dJointTypeHinge2);
    dJointGetHinge2Anchor(rider, v);
    expect_vector(v, {0, 4.5, -50}, "rider anchor");
    dJointGetHinge2Axis1(rider, v);
    expect_vector(v, unit({0, 1, 1}), "rider axis 1");
    dJointGetHinge2Axis2(rider, v);
    expect_vector(v, {1, 0, 0}, "rider axis 2");
    // Equal stops at zero leave no play about the first axis, so the rider can turn only about the
    // second, across the bike, and stays in line with it sideways.
    EXPECT_EQ(dJointGetHinge2Param(rider, dParamLoStop), 0.0);
    EXPECT_EQ(dJointGetHinge2Param(rider, dParamHiStop), 0.0);
    destroy_bike(b);
}

// Checks three components of each value in the loop and the quaternion's fourth at the end. One
// bad number spreads through the joints to other bodies, so testing every tick shows where it
// started.
bool finite_body(dBodyID body) {
    const dReal* values[] = {dBodyGetPosition(body), dBodyGetQuaternion(body), dBodyGetLinearVel(body),
                             dBodyGetAngularVel(body)};
    for (const dReal* v : values)
        for (int i = 0; i < 3; ++i)
            if (!std::isfinite(v[i])) return false;
    return std::isfinite(dBodyGetQuaternion(body)[3]);
}

// Works out the same anchor once from each body; a joint held perfectly gives zero, and the
// distance grows as the solver lets the bodies drift apart. A slider has no anchor, which is why
// the fork is measured separately.
double anchor_gap(dJointID joint) {
    dVector3 a, b;
    if (dJointGetType(joint) == dJointTypeHinge2) {
        dJointGetHinge2Anchor(joint, a);
        dJointGetHinge2Anchor2(joint, b);
    } else {
        dJointGetHingeAnchor(joint, a);
        dJointGetHingeAnchor2(joint, b);
    }
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// How far the fork lower has left the slider's line through the fork upper.
double off_the_fork_axis(const bike& b) {
    const dReal* upper = dBodyGetPosition(b.bodies[fork_upper_body]);
    const dReal* lower = dBodyGetPosition(b.bodies[fork_lower_body]);
    dVector3 local;
    // The offset is turned into the fork upper's own frame, so leaning, pitching or steering the
    // bike as a whole does not count as error.
    dBodyVectorFromWorld(b.bodies[fork_upper_body], lower[0] - upper[0], lower[1] - upper[1], lower[2] - upper[2],
                         local);
    // At rest the lower sits 1.13 below and 0.57 ahead of the upper, on the axis.
    const vector3 rest = {0, 1.77 - 2.9, 1.59 - 2.16};
    const vector3 d = {local[0] - rest[0], local[1] - rest[1], local[2] - rest[2]};
    // Splits the departure from rest into a part along the axis, which is ordinary fork travel,
    // and the remainder. A fork compressed by half a foot has a long d but still comes out as
    // zero.
    const double along = d[0] * steering_axis[0] + d[1] * steering_axis[1] + d[2] * steering_axis[2];
    double off = 0;
    for (int i = 0; i < 3; ++i) off += (d[i] - along * steering_axis[i]) * (d[i] - along * steering_axis[i]);
    return std::sqrt(off);
}

TEST_F(assembly_fixture, AnAssembledBikeRollsOnTheGroundAndHoldsTogether) {
    // Flat ground at height 0, 64 ft square, of one tile type that grips
    // and resists rolling alike at every speed.
    small_terrain ground(4, 2.0f, [](int, int) { return 0.0f; });
    // The terrain is given a bare pointer to these tiles, so the vector has to stay alive and keep
    // its size for the whole ride.
    std::vector<unsigned char> tiles(16 * 16, 0);
    terrain& g = ground.ground();
    g.tile_map = tiles.data();
    g.tile_friction[0][0] = 1.2f;
    g.tile_roll_resist[0][0][0] = 1.0f;
    g.tile_roll_resist[0][0][1] = 4.0f;

    bike* b = create_bike("vr250f(2017)", 0, nullptr, nullptr, nullptr, nullptr, nullptr);
    // Centred in x and near the far edge in z, because the bike travels toward -z. Three seconds
    // at 15 ft/s is at most 45 ft, which keeps it over the 64 ft of ground.
    translate_bike(*b, 32, 0, 50);
    // Nothing here couples the rider to the bike as the bike's step does, so
    // a motor on his free axis holds him where he sits.
    dJointSetHinge2Param(b->joints[rider_joint], dParamVel2, 0);
    dJointSetHinge2Param(b->joints[rider_joint], dParamFMax2, 20000);
    // Rolling forward (toward -z) at 15 ft/s.
    const double speed = 15;
    for (dBodyID body : b->bodies) dBodySetLinearVel(body, 0, 0, -speed);
    // Spin without slip is speed over the outer radius, ring plus tyre: 15 / 1.1667 is about 12.9
    // rad/s in front and 15 / 1.0833 about 13.8 at the rear. It is negative about x because the
    // bike rolls toward -z.
    dBodySetAngularVel(b->bodies[front_wheel_body], -speed / (0.8333333 + 0.3333333), 0, 0);
    dBodySetAngularVel(b->bodies[rear_wheel_body], -speed / (0.75 + 0.3333333), 0, 0);

    int front_ticks = 0, rear_ticks = 0;
    double most_gap = 0, most_off_axis = 0, most_slide = 0;
    for (int tick = 0; tick < 384; ++tick) {
        // Contacts are made before the step that is to feel them, and the group is emptied
        // straight after it. Contact joints describe one instant; left in place they would pile up
        // and hold the wheels to old points.
        front_ticks += update_wheel_contact(g, b->front_contact, 1.0f);
        rear_ticks += update_wheel_contact(g, b->rear_contact, 1.0f);
        dWorldStep(ode_world, time_step);
        dJointGroupEmpty(contact_group);
        for (int i = 0; i < bike_body_count; ++i)
            ASSERT_TRUE(finite_body(b->bodies[i])) << "body " << i << " tick " << tick;
        for (int j : {front_axle_joint, rear_axle_joint, steering_joint, swingarm_joint, rider_joint})
            most_gap = std::max(most_gap, anchor_gap(b->joints[j]));
        most_off_axis = std::max(most_off_axis, off_the_fork_axis(*b));
        const double slide = dJointGetSliderPosition(b->joints[fork_slider_joint]);
        // Turns both ends of the range 0 to -1 into one overshoot: a position of 0.004 or of
        // -1.004 gives 0.004, while -0.3 gives only negative values and leaves the maximum as it
        // was.
        most_slide = std::max({most_slide, slide, -1.0 - slide});
    }
    // Fewer than the 384 ticks are asked for, which leaves room for the bike to settle and for
    // short hops.
    EXPECT_GT(front_ticks, 300);
    EXPECT_GT(rear_ticks, 300);
    EXPECT_LT(most_gap, 0.01);
    EXPECT_LT(most_off_axis, 0.01);
    EXPECT_LT(most_slide, 0.01) << "the fork stays within its travel";
    const dReal* frame = dBodyGetPosition(b->bodies[frame_body]);
    // The frame starts near z = 53.6, so it has to end below 33.6, at least 20 ft further on.
    EXPECT_LT(frame[2], 50 + 3.6 - 20) << "the bike rolled forward";
    destroy_bike(b);
}

TEST_F(assembly_fixture, DestroyLeavesNothingInThePhysicsWorld) {
    // The count is not zero here, since the world and the joint group hold memory of their own, so
    // the test looks for a return to this value.
    const long long before = ode_bytes;
    bike* first = create_bike("vr125", 0, "1", nullptr, nullptr, nullptr, nullptr);
    bike* second = create_bike("rs50vr", 1, nullptr, nullptr, nullptr, nullptr, nullptr);
    // Shows that the hooks really see the bikes' memory; without it the final equality would also
    // hold if nothing were counted.
    EXPECT_GT(ode_bytes, before);
    destroy_bike(first);
    destroy_bike(second);
    EXPECT_EQ(ode_bytes, before);
}

TEST_F(assembly_fixture, DestroyReturnsTheNumberTexturesMemory) {
    for (unsigned int memory : {200000u, 1000u}) {
        bike* b = create_bike("vr125", 0, "44", nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(b->parts.number_texture, 0u);
        // Kept in a local because the bike that holds the name is gone by the time GL is asked
        // about it.
        const unsigned int number = b->parts.number_texture;
        // The counter is overwritten to reach both outcomes: 200000 falls to 112619, while 1000 is
        // less than the amount returned and must stop at 0, as an unsigned subtraction would wrap
        // to a huge number.
        texture_memory = memory;
        destroy_bike(b);
        EXPECT_EQ(texture_memory, memory > 87381u ? memory - 87381u : 0u);
        EXPECT_FALSE(glIsTexture(number));
    }
}

}  // namespace
