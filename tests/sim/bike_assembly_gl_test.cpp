// Bike assembly on the test driver over the generated data, in a physics
// world of the test's own: rest poses, masses, joints and tuning defaults of
// several definitions, the reset of a crashed bike, and destruction leaving
// nothing behind in the physics library.
#include "core/fonts.h"
#include "core/memory.h"
#include "core/model.h"
#include "core/textures.h"
#include "game/globals.h"
#include "sim/bike.h"
#include "support/gl_window.h"
#include "support/support.h"
#include "tools/default_data.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <numbers>
#include <string>

namespace {

const scratch_search_folders folders = use_scratch_search_folders("bike-assembly-gl");

// Bytes the physics library holds, counted through its allocation hooks.
long long ode_bytes = 0;
void* counted_alloc(dsizeint size) {
    ode_bytes += static_cast<long long>(size);
    return std::malloc(size);
}
void* counted_realloc(void* p, dsizeint old_size, dsizeint new_size) {
    ode_bytes += static_cast<long long>(new_size) - static_cast<long long>(old_size);
    return std::realloc(p, new_size);
}
void counted_free(void* p, dsizeint size) {
    ode_bytes -= static_cast<long long>(size);
    std::free(p);
}

double body_mass(dBodyID body) {
    dMass m;
    dBodyGetMass(body, &m);
    return m.mass;
}

void expect_at(const dReal* actual, const float* expected, const std::string& what) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(actual[i], expected[i], 1e-6) << what << " [" << i << "]";
}

struct assembly_fixture : ::testing::Test {
    static void SetUpTestSuite() {
        ASSERT_TRUE(write_default_data(folders.data));
        dSetAllocHandler(counted_alloc);
        dSetReallocHandler(counted_realloc);
        dSetFreeHandler(counted_free);
        dInitODE2(0);
        ode_world = dWorldCreate();
        dWorldSetGravity(ode_world, 0, -32, 0);
        contact_group = dJointGroupCreate(0);
    }
    static void TearDownTestSuite() {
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

        EXPECT_NEAR(body_mass(b->bodies[frame_body]), info.frame_mass + info.rider_mass * 2 / 3, 1e-5);
        EXPECT_NEAR(body_mass(b->bodies[rider_body]), info.rider_mass / 3, 1e-5);
        EXPECT_NEAR(body_mass(b->bodies[fork_upper_body]), info.fork_mass, 1e-5);
        EXPECT_NEAR(body_mass(b->bodies[fork_lower_body]), info.fork_mass, 1e-5);
        EXPECT_NEAR(body_mass(b->bodies[swingarm_body]), 2 * info.swingarm_side_mass, 1e-5);
        EXPECT_NEAR(body_mass(b->bodies[front_wheel_body]), info.front_wheel.hub_mass + info.front_wheel.tyre_mass, 1e-5);
        const double total = info.frame_mass + info.rider_mass + info.fork_mass * 2 + 2 * info.swingarm_side_mass +
                             info.front_wheel.hub_mass + info.front_wheel.tyre_mass + info.rear_wheel.hub_mass +
                             info.rear_wheel.tyre_mass;
        EXPECT_NEAR(b->total_mass, total, 1e-4);

        // The wheels spin about their axles: the ring of tyre spheres is
        // symmetric about x.
        dMass wheel;
        dBodyGetMass(b->bodies[rear_wheel_body], &wheel);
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
    for (joint_case c : {joint_case{front_axle_joint, fork_lower_body, front_wheel_body},
                         {rear_axle_joint, swingarm_body, rear_wheel_body},
                         {steering_joint, fork_upper_body, frame_body},
                         {fork_slider_joint, fork_upper_body, fork_lower_body},
                         {swingarm_joint, swingarm_body, frame_body},
                         {rider_joint, rider_body, frame_body}}) {
        EXPECT_EQ(dJointGetBody(b->joints[c.joint], 0), b->bodies[c.first]) << c.joint;
        EXPECT_EQ(dJointGetBody(b->joints[c.joint], 1), b->bodies[c.second]) << c.joint;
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
    EXPECT_NEAR(dJointGetSliderParam(b->joints[fork_slider_joint], dParamLoStop), -info.fork_travel, 1e-7);
    EXPECT_EQ(dJointGetSliderParam(b->joints[fork_slider_joint], dParamHiStop), 0);
    EXPECT_NEAR(dJointGetHingeParam(b->joints[swingarm_joint], dParamLoStop), -info.swingarm_travel, 1e-7);
    EXPECT_EQ(dJointGetHingeParam(b->joints[swingarm_joint], dParamHiStop), 0);
    destroy_bike(b);
}

TEST_F(assembly_fixture, ANewBikeHasTheTuningDefaults) {
    bike* b = create_bike("vr250f(2017)", 0, nullptr, nullptr, nullptr, nullptr, nullptr);
    const bike_info& info = b->info;
    EXPECT_FLOAT_EQ(b->final_drive, 50.0f / 13.0f);
    EXPECT_FLOAT_EQ(b->fork_spring_rate, (info.fork_spring_rate_min + info.fork_spring_rate_max) / 2);
    EXPECT_FLOAT_EQ(b->fork_oil_level, info.fork_oil_level_min);
    EXPECT_FLOAT_EQ(b->fork_damping[0], info.fork_hs_compression);
    EXPECT_EQ(b->fork_damping[1], 0.0f);
    EXPECT_FLOAT_EQ(b->shock_damping[2], 2 * info.shock_hs_rebound);
    EXPECT_FLOAT_EQ(b->shock_preload, (info.shock_preload_min + info.shock_preload_max) / 2);
    EXPECT_EQ(b->assists, 0x8d);
    EXPECT_EQ(get_setup_stop_wheelies(*b), 2);
    EXPECT_EQ(get_setup_front_antilock(*b), 1);
    EXPECT_EQ(get_setup_arcade_physics(*b), 0);
    EXPECT_EQ(b->max_dab_speed, 30.0f);
    EXPECT_EQ(b->engine_inertia, info.engine_inertia);
    EXPECT_EQ(b->fade, 1.0f);
    EXPECT_EQ(b->last_contact_tick, -1);
    EXPECT_EQ(b->gate_ticks.capacity, 16);
    EXPECT_EQ(b->followed_line.capacity, 16);
    EXPECT_STREQ(get_rider_bike_texture_name(*b), info.parts.bike_skin);
    destroy_bike(b);
}

TEST_F(assembly_fixture, ResetReseatsACrashedRiderAndKeepsTheSetup) {
    bike* b = create_bike("vr125", 5, "7", nullptr, nullptr, nullptr, nullptr);
    // A crash: the rider thrown clear and the bike tumbling.
    dJointAttach(b->joints[rider_joint], nullptr, nullptr);
    dBodySetPosition(b->bodies[rider_body], 10, 2, 30);
    for (dBodyID body : b->bodies) {
        dBodySetLinearVel(body, 5, -3, 1);
        dBodySetAngularVel(body, 1, 2, 3);
    }
    dMatrix3 r;
    dRFromAxisAndAngle(r, 0, 0, 1, 1.2);
    dBodySetRotation(b->bodies[frame_body], r);
    b->off_bike_ticks = 80;
    b->crash_count = 2;
    b->gear = 3;
    b->throttle = 1;
    b->fade = 0.1f;
    b->gate_ticks.append(9);
    b->front_ruts.point_count = 12;
    b->front_ruts.points[3].samples = 4;
    set_setup_max_dab_speed(*b, 50);
    set_setup_rear_antilock(*b, 1);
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

TEST_F(assembly_fixture, DestroyLeavesNothingInThePhysicsWorld) {
    const long long before = ode_bytes;
    bike* first = create_bike("vr125", 0, "1", nullptr, nullptr, nullptr, nullptr);
    bike* second = create_bike("rs50vr", 1, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_GT(ode_bytes, before);
    destroy_bike(first);
    destroy_bike(second);
    EXPECT_EQ(ode_bytes, before);
}

TEST_F(assembly_fixture, DestroyReturnsTheNumberTexturesMemory) {
    for (unsigned int memory : {200000u, 1000u}) {
        bike* b = create_bike("vr125", 0, "44", nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(b->parts.number_texture, 0u);
        const unsigned int number = b->parts.number_texture;
        texture_memory = memory;
        destroy_bike(b);
        EXPECT_EQ(texture_memory, memory > 87381u ? memory - 87381u : 0u);
        EXPECT_FALSE(glIsTexture(number));
    }
}

}  // namespace
