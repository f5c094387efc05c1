// Sphere and shape contacts against a small terrain and each other, with
// shapes built in memory: the terrain probe, a shape settling on the ground
// with the fixed spring whatever its own material, sphere pairs in each
// response mode, posed shapes, and a shape against a wheel's tyre.
#include "sim/body_contacts.h"

#include "sim/vector_ops.h"
#include "support/small_terrain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <vector>

namespace {

constexpr float tolerance = 1e-4f;

void expect_near(vec3 got, vec3 want, float within = tolerance) {
    EXPECT_NEAR(got.x, want.x, within);
    EXPECT_NEAR(got.y, want.y, within);
    EXPECT_NEAR(got.z, want.z, within);
}

vec3 force_on(dBodyID body) {
    const dReal* f = dBodyGetForce(body);
    return {float(f[0]), float(f[1]), float(f[2])};
}

// A cached shape and one user's copy of it, as the shape loader makes them.
struct test_shape {
    std::vector<collision_sphere> local, working;
    collision_shape source{}, copy{};

    test_shape(std::initializer_list<collision_sphere> spheres) : local(spheres), working(spheres) {
        source.name = "test.shp";
        source.count = int(local.size());
        source.spheres = local.data();
        for (const collision_sphere& s : local)
            source.bounding_radius =
                std::max(source.bounding_radius,
                         std::sqrt(s.centre[0] * s.centre[0] + s.centre[1] * s.centre[1] + s.centre[2] * s.centre[2]) +
                             s.radius);
        copy = source;
        copy.spheres = working.data();
        copy.source = &source;
    }
    test_shape(const test_shape&) = delete;
    test_shape& operator=(const test_shape&) = delete;
};

collision_sphere sphere_at(float x, float y, float z, float radius, float friction = 1.0f, float stiffness = 2500.0f,
                           float damping = 250.0f) {
    return {{x, y, z}, radius, friction, stiffness, damping};
}

shape_pose placed_at(float x, float y, float z) { return {{x, y, z}, {1, 0, 0, 0, 1, 0, 0, 0, 1}}; }

struct contacts_fixture : ::testing::Test {
    static void SetUpTestSuite() { dInitODE2(0); }
    static void TearDownTestSuite() { dCloseODE(); }

    void SetUp() override {
        ode_world = dWorldCreate();
        contact_group = dJointGroupCreate(0);
    }
    void TearDown() override {
        dJointGroupDestroy(contact_group);
        dWorldDestroy(ode_world);
        contact_group = nullptr;
        ode_world = nullptr;
    }
    dBodyID body_at(float x, float y, float z, double mass = 1.0) {
        dBodyID body = dBodyCreate(ode_world);
        dMass m;
        dMassSetSphereTotal(&m, mass, 0.5);
        dBodySetMass(body, &m);
        dBodySetPosition(body, x, y, z);
        return body;
    }
};

// Order 2 (9 x 9 samples), flat at height 3, spacing 2: 0..16 in x and z.
small_terrain flat_ground() {
    return small_terrain(2, 2.0f, [](int, int) { return 3.0f; });
}

TEST_F(contacts_fixture, SphereProbeFindsTheDeepestGroundContact) {
    small_terrain ground = flat_ground();
    struct probe_case {
        const char* name;
        vec3 centre;
        int found;
        float depth;
    } cases[] = {
        {"resting inside", {5.3f, 3.4f, 7.1f}, 1, 0.1f},
        {"beyond the edge", {-4.0f, 3.25f, 21.0f}, 1, 0.25f},
        {"just clear", {8.0f, 3.5f, 8.0f}, 0, 0.0f},
        {"centre at the ground", {8.0f, 3.0f, 8.0f}, 1, 0.5f},
    };
    for (const probe_case& c : cases) {
        SCOPED_TRACE(c.name);
        vec3 point{7, 7, 7}, normal{};
        float depth = -1;
        ASSERT_EQ(find_sphere_terrain_contact(ground.ground(), c.centre, 0.5f, point, normal, depth), c.found);
        if (!c.found) {
            expect_near(point, {7, 7, 7});
            continue;
        }
        EXPECT_NEAR(depth, c.depth, tolerance);
        expect_near(normal, {0, 1, 0});
        expect_near(point, {c.centre.x, c.centre.y - 0.5f, c.centre.z});
    }
}

TEST_F(contacts_fixture, ASphereRestsOnTheGroundOnTheFixedSpringWhateverItsMaterial) {
    // A 1-slug ball settles where the 2500 lbf/ft spring carries its weight
    // of 32 lbf: 0.0128 ft deep, though its own material is far stiffer.
    dWorldSetGravity(ode_world, 0, -32, 0);
    small_terrain ground = flat_ground();
    test_shape shape{sphere_at(0, 0, 0, 0.5f, 0.8f, 1e6f, 1.0f)};
    dBodyID ball = body_at(8, 3.5f, 8);
    for (int tick = 0; tick < 1024; ++tick) {
        EXPECT_EQ(collide_shape_with_terrain(shape.copy, ball, get_body_pose(ball), ground.ground()), tick > 0 ? 1 : 0);
        dWorldStep(ode_world, time_step);
        dJointGroupEmpty(contact_group);
    }
    EXPECT_NEAR(dBodyGetPosition(ball)[1], 3.5 - 32.0 / 2500.0, 2e-4);
    EXPECT_NEAR(dBodyGetLinearVel(ball)[1], 0.0, 1e-3);

    // Without a body the touch is still reported, but no joint is made.
    EXPECT_EQ(collide_shape_with_terrain(shape.copy, nullptr, get_body_pose(ball), ground.ground()), 1);
    EXPECT_EQ(dBodyGetNumJoints(ball), 0);
    EXPECT_EQ(collide_shape_with_terrain(shape.copy, ball, get_body_pose(ball), ground.ground()), 1);
    EXPECT_EQ(dBodyGetNumJoints(ball), 1);
}

TEST_F(contacts_fixture, SingleSphereContactsReportTouchesWithOrWithoutABody) {
    small_terrain ground = flat_ground();
    dBodyID ball = body_at(8, 3.4f, 8);
    const vec3 centre{8, 3.4f, 8};
    EXPECT_EQ(add_sphere_terrain_contact_simple(ground.ground(), centre, 0.5f, 1.0f, nullptr), 1);
    EXPECT_EQ(add_sphere_terrain_contact(ground.ground(), centre, 0.5f, 1.0f, 0.5f, {0, 0, 1}, nullptr), 1);
    EXPECT_EQ(dBodyGetNumJoints(ball), 0);
    EXPECT_EQ(add_sphere_terrain_contact(ground.ground(), centre, 0.5f, 1.0f, 0.5f, {0, 1, 0}, ball), 1);
    EXPECT_EQ(add_sphere_terrain_contact_simple(ground.ground(), centre, 0.5f, 1.0f, ball), 1);
    EXPECT_EQ(dBodyGetNumJoints(ball), 2);
    EXPECT_EQ(add_sphere_terrain_contact_simple(ground.ground(), {8, 4, 8}, 0.5f, 1.0f, ball), 0);
}

TEST_F(contacts_fixture, SpherePairsOverlapOnlyWhenCloserThanTheirRadii) {
    dBodyID a = body_at(0, 0, 0), b = body_at(1, 0, 0);
    contact_block block{};
    block.depth = 7;
    // Exactly touching is not an overlap.
    EXPECT_EQ(collide_sphere_pair(sphere_at(0, 0, 0, 0.5f), a, sphere_at(1, 0, 0, 0.5f), b, contact_joints, &block), 0);
    // Overlapping on no bodies: reported, nothing written or made.
    EXPECT_EQ(collide_sphere_pair(sphere_at(0, 0, 0, 0.5f), nullptr, sphere_at(0.9f, 0, 0, 0.5f), nullptr,
                                  contact_joints, &block),
              1);
    EXPECT_EQ(block.depth, 7.0f);
    EXPECT_EQ(dBodyGetNumJoints(a) + dBodyGetNumJoints(b), 0);

    // Detection only fills the block: the middle of the overlap, from A to B.
    dBodySetLinearVel(a, 2, 0, 0);
    EXPECT_EQ(collide_sphere_pair(sphere_at(0, 0, 0, 0.5f), a, sphere_at(0.9f, 0, 0, 0.5f), b, detect_only, &block), 1);
    EXPECT_NEAR(block.depth, 0.1f, tolerance);
    expect_near(block.point, {0.45f, 0, 0});
    expect_near(block.normal, {1, 0, 0});
    expect_near(block.point_velocity, {2, 0, 0});
    EXPECT_EQ(dBodyGetNumJoints(a), 0);
    expect_near(force_on(b), {0, 0, 0});

    // A contact joint pushes B: it is the joint's first body.
    EXPECT_EQ(collide_sphere_pair(sphere_at(0, 0, 0, 0.5f), a, sphere_at(0.9f, 0, 0, 0.5f), b, contact_joints, nullptr),
              1);
    ASSERT_EQ(dBodyGetNumJoints(a), 1);
    dJointID joint = dBodyGetJoint(a, 0);
    EXPECT_EQ(dJointGetType(joint), dJointTypeContact);
    EXPECT_EQ(dJointGetBody(joint, 0), b);
    EXPECT_EQ(dJointGetBody(joint, 1), a);
}

TEST_F(contacts_fixture, SpringForcesPushApartOrPullTogetherWithinTheirLimit) {
    struct spring_case {
        const char* name;
        float a_speed;  // along +x, toward B
        float gap;      // between the centres
        bool b_on_world;
        float want;     // force on B along +x
    } cases[] = {
        {"closing at 10 ft/s, 0.1 deep: 2750 capped", 10.0f, 0.9f, false, 1000.0f},
        {"parting at 10 ft/s, 0.01 deep: -2475 capped", -10.0f, 0.99f, false, -1000.0f},
        {"at rest 0.1 deep: the spring alone", 0.0f, 0.9f, false, 250.0f},
        {"against the static world", 0.0f, 0.9f, true, 250.0f},
    };
    for (const spring_case& c : cases) {
        SCOPED_TRACE(c.name);
        dBodyID a = body_at(0, 0, 0), b = c.b_on_world ? nullptr : body_at(c.gap, 0, 0);
        dBodySetLinearVel(a, c.a_speed, 0, 0);
        EXPECT_EQ(collide_sphere_pair(sphere_at(0, 0, 0, 0.5f), a, sphere_at(c.gap, 0, 0, 0.5f), b, spring_forces,
                                      nullptr),
                  1);
        if (b) expect_near(force_on(b), {c.want, 0, 0}, 1e-2f);
        expect_near(force_on(a), {-c.want, 0, 0}, 1e-2f);
        EXPECT_EQ(dBodyGetNumJoints(a), 0);
        dBodyDestroy(a);
        if (b) dBodyDestroy(b);
    }

    // A disabled body takes no force.
    dBodyID a = body_at(0, 0, 0), b = body_at(0.9f, 0, 0);
    dBodyDisable(b);
    EXPECT_EQ(collide_sphere_pair(sphere_at(0, 0, 0, 0.5f), a, sphere_at(0.9f, 0, 0, 0.5f), b, spring_forces, nullptr), 1);
    expect_near(force_on(b), {0, 0, 0});
    expect_near(force_on(a), {-250, 0, 0}, 1e-2f);
}

TEST_F(contacts_fixture, ConcentricSpheresPushAlongAFiniteNormal) {
    dBodyID a = body_at(0, 0, 0), b = body_at(0, 0, 0);
    contact_block block{};
    EXPECT_EQ(collide_sphere_pair(sphere_at(0, 0, 0, 0.5f), a, sphere_at(0, 0, 0, 0.5f), b, spring_forces, &block), 1);
    EXPECT_NEAR(block.depth, 1.0f, tolerance);
    expect_near(block.normal, {0, 1, 0});
    expect_near(force_on(b), {0, 1000, 0}, 1e-2f);
}

TEST_F(contacts_fixture, ShapesArePosedAndEveryOverlappingPairAnswers) {
    // A: two spheres along its own x axis; turned a quarter about y they lie
    // along -z. B: one sphere meeting both only in that pose.
    test_shape a{sphere_at(0.5f, 0, 0, 0.5f), sphere_at(-0.5f, 0, 0, 0.5f)};
    test_shape b{sphere_at(0, 0, 0, 1.0f)};
    dBodyID body_a = body_at(0, 0, 0), body_b = body_at(1.2f, 0, 0);
    shape_pose pose_a = placed_at(0, 0, 0);
    shape_pose pose_b = placed_at(1.2f, 0, 0);
    EXPECT_EQ(collide_shapes(a.copy, body_a, pose_a, b.copy, body_b, pose_b, contact_joints), 1);
    EXPECT_EQ(dBodyGetNumJoints(body_b), 1);  // only the sphere at +0.5 reaches

    const float turned[9] = {0, 0, 1, 0, 1, 0, -1, 0, 0};  // a quarter turn about y
    std::copy(turned, turned + 9, pose_a.rotation);
    pose_b = placed_at(0.3f, 0, 0);
    EXPECT_EQ(collide_shapes(a.copy, body_a, pose_a, b.copy, body_b, pose_b, contact_joints), 1);
    EXPECT_EQ(dBodyGetNumJoints(body_b), 3);
    expect_near(to_vec3(a.copy.spheres[0].centre), {0, 0, -0.5f});
    expect_near(to_vec3(a.source.spheres[0].centre), {0.5f, 0, 0});  // the cached shape keeps its local centres

    // Far apart, the bounding spheres reject the pair before any sphere moves.
    a.copy.spheres[0].centre[0] = 42;
    EXPECT_EQ(collide_shapes(a.copy, body_a, pose_a, b.copy, body_b, placed_at(5, 0, 0), contact_joints), 0);
    EXPECT_EQ(a.copy.spheres[0].centre[0], 42.0f);
}

struct wheel_shape_fixture : contacts_fixture {
    wheel_contact wheel{};
    void SetUp() override {
        contacts_fixture::SetUp();
        wheel.body = body_at(0, 1.25f, 0);
        wheel.axle[0] = 1;
        wheel.ring_radius = 1.0f;
        wheel.tyre_radius = 0.25f;
    }
};

TEST_F(wheel_shape_fixture, AShapeUnderTheTyreFillsAnAirborneWheelsContact) {
    // A sphere of radius 0.3 whose top is 0.1 ft into the tyre's bottom.
    test_shape rock{sphere_at(0, 0, 0, 0.3f)};
    dBodySetLinearVel(wheel.body, 0, 0, -3);
    for (int response : {int(detect_only), int(contact_joints)}) {
        SCOPED_TRACE(response);
        wheel.depth = 0;
        EXPECT_EQ(collide_shape_with_wheel(rock.copy, nullptr, placed_at(0, -0.2f, 0), wheel, response), 1);
        EXPECT_NEAR(wheel.depth, 0.1f, tolerance);
        expect_near(wheel.point, {0, 0.05f, 0});
        expect_near(wheel.normal, {0, -1, 0});
        expect_near(wheel.point_velocity, {0, 0, -3});
    }
    EXPECT_EQ(dBodyGetNumJoints(wheel.body), 1);  // one joint, from the joint response

    // A wheel the terrain already touches keeps its own contact.
    wheel.depth = 0.05f;
    wheel.point = {1, 2, 3};
    EXPECT_EQ(collide_shape_with_wheel(rock.copy, nullptr, placed_at(0, -0.2f, 0), wheel, detect_only), 1);
    EXPECT_EQ(wheel.depth, 0.05f);
    expect_near(wheel.point, {1, 2, 3});

    // Clear of the tyre: nothing.
    wheel.depth = 0;
    EXPECT_EQ(collide_shape_with_wheel(rock.copy, nullptr, placed_at(0, -0.4f, 0), wheel, detect_only), 0);
    EXPECT_EQ(wheel.depth, 0.0f);
}

TEST_F(wheel_shape_fixture, TheDeepestOfSeveralSpheresWins) {
    test_shape rocks{sphere_at(0.5f, 0, 0, 0.3f), sphere_at(0, 0, 0, 0.35f), sphere_at(-0.5f, 0, 0, 0.3f)};
    wheel.depth = 0;
    EXPECT_EQ(collide_shape_with_wheel(rocks.copy, nullptr, placed_at(0, -0.2f, 0), wheel, detect_only), 1);
    EXPECT_NEAR(wheel.depth, 0.15f, tolerance);
}

}  // namespace
