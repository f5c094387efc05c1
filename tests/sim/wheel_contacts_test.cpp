// Wheel contacts against a small terrain built by the tests: both searches on
// flat ground, in the air, beyond the edge, on a slope and across either
// diagonal split of a cell, ties of the deepest search and a contact on a
// cell boundary; and the contact joint, its friction from the tile type, its
// softness and the rolling resistance.
#include "sim/wheel_contacts.h"

#include "support/small_terrain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

constexpr float tolerance = 1e-4f;
constexpr float ring = 1.0f;   // R
constexpr float tyre = 0.25f;  // r
constexpr float reach = ring + tyre;

using search = int (*)(const terrain&, const wheel_contact&, vec3&, vec3&, float&);
struct named_search {
    const char* name;
    search find;
};
constexpr named_search searches[] = {
    {"deepest", find_wheel_terrain_contact_b},
    {"first", find_wheel_terrain_contact},
};

void expect_near(vec3 got, vec3 want) {
    EXPECT_NEAR(got.x, want.x, tolerance);
    EXPECT_NEAR(got.y, want.y, tolerance);
    EXPECT_NEAR(got.z, want.z, tolerance);
}

vec3 unit(vec3 v) {
    float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return {v.x / l, v.y / l, v.z / l};
}

struct wheel_fixture : ::testing::Test {
    static void SetUpTestSuite() { dInitODE2(0); }
    static void TearDownTestSuite() { dCloseODE(); }

    wheel_contact wheel{};
    void SetUp() override {
        ode_world = dWorldCreate();
        contact_group = dJointGroupCreate(0);
        wheel.body = dBodyCreate(ode_world);
        wheel.axle[0] = 1.0f;
        wheel.ring_radius = ring;
        wheel.tyre_radius = tyre;
    }
    void TearDown() override {
        dJointGroupDestroy(contact_group);
        dWorldDestroy(ode_world);
        contact_group = nullptr;
        ode_world = nullptr;
    }
    void place(float x, float y, float z) { dBodySetPosition(wheel.body, x, y, z); }
};

// Order 2 (9 x 9 samples, 4 x 4 tiles), flat at height 3, spacing 2: the
// field spans 0..16 in x and z.
small_terrain flat_ground() {
    return small_terrain(2, 2.0f, [](int, int) { return 3.0f; });
}

TEST_F(wheel_fixture, RestingOnFlatGroundInsideAndBeyondTheEdge) {
    small_terrain ground = flat_ground();
    struct row {
        const char* name;
        float x, z;
    } rows[] = {{"inside", 5.3f, 7.1f}, {"beyond the edge", -6.0f, 25.0f}, {"on a sample", 6.0f, 8.0f}};
    for (const named_search& s : searches)
        for (const row& r : rows) {
            SCOPED_TRACE(std::string(s.name) + ", " + r.name);
            place(r.x, 3.0f + reach - 0.1f, r.z);
            vec3 point{}, normal{};
            float depth = 0;
            ASSERT_EQ(s.find(ground.ground(), wheel, point, normal, depth), 1);
            EXPECT_NEAR(depth, 0.1f, tolerance);
            expect_near(point, {r.x, 2.9f, r.z});
            expect_near(normal, {0, 1, 0});
        }
}

TEST_F(wheel_fixture, AirborneWheelFindsNothingAndKeepsItsLastContact) {
    small_terrain ground = flat_ground();
    for (const named_search& s : searches) {
        SCOPED_TRACE(s.name);
        for (float gap : {0.0f, 0.5f}) {
            place(8.0f, 3.0f + reach + gap, 8.0f);
            vec3 point{7, 7, 7}, normal{0, 0, 1};
            float depth = 5;
            EXPECT_EQ(s.find(ground.ground(), wheel, point, normal, depth), 0);
            EXPECT_EQ(depth, 5.0f);
            expect_near(point, {7, 7, 7});
        }
    }

    wheel.point = {1, 2, 3};
    wheel.normal = {0, 1, 0};
    wheel.point_velocity = {4, 5, 6};
    wheel.depth = 0.3f;
    place(8.0f, 3.0f + reach + 0.5f, 8.0f);
    dBodySetLinearVel(wheel.body, 0, 0, -20);
    EXPECT_EQ(update_wheel_contact(ground.ground(), wheel, 1.0f), 0);
    EXPECT_EQ(wheel.depth, 0.0f);
    expect_near(wheel.point, {1, 2, 3});
    expect_near(wheel.point_velocity, {4, 5, 6});
    EXPECT_EQ(dBodyGetNumJoints(wheel.body), 0);
    const dReal* force = dBodyGetForce(wheel.body);
    EXPECT_EQ(force[0] * force[0] + force[1] * force[1] + force[2] * force[2], 0.0);
}

TEST_F(wheel_fixture, OnASlopeInTheWheelsPlane) {
    // Rising toward +z by one foot in two; the wheel faces along the slope.
    small_terrain ground(2, 2.0f, [](int, int row) { return static_cast<float>(row); });
    const vec3 n = unit({0, 1, -0.5f});
    const float x = 7.0f, z = 9.0f;
    // Centre 0.2 ft closer to the plane than the wheel's reach.
    const float y = 0.5f * z + (reach - 0.2f) / n.y;
    for (const named_search& s : searches) {
        SCOPED_TRACE(s.name);
        place(x, y, z);
        vec3 point{}, normal{};
        float depth = 0;
        ASSERT_EQ(s.find(ground.ground(), wheel, point, normal, depth), 1);
        EXPECT_NEAR(depth, 0.2f, tolerance);
        expect_near(normal, n);
        expect_near(point, {x - n.x * reach, y - n.y * reach, z - n.z * reach});
    }
}

TEST_F(wheel_fixture, CellsSplitAlongTheirDiagonalByParity) {
    // Spacing 8; one cell's far corner (i + 1, j + 1) raised by 4. At the
    // cell's local spot (0.75, 0.5) the surface rises only along z when the
    // split runs through the raised corner (i and j of the same parity), and
    // along x and z when it runs across it.
    struct row {
        const char* name;
        int i, j;
        float height;  // surface height at the spot
        vec3 normal;
    } rows[] = {
        {"same parity", 0, 0, 2.0f, unit({0, 1, -0.5f})},
        {"mixed parity", 1, 0, 1.0f, unit({-0.5f, 1, -0.5f})},
    };
    for (const row& r : rows) {
        small_terrain ground(2, 8.0f, [&](int column, int sample_row) {
            return column == r.i + 1 && sample_row == r.j + 1 ? 4.0f : 0.0f;
        });
        const float x = 8.0f * (static_cast<float>(r.i) + 0.75f);
        const float z = 8.0f * (static_cast<float>(r.j) + 0.5f);
        const float y = r.height + (reach - 0.1f) / r.normal.y;
        for (const named_search& s : searches) {
            SCOPED_TRACE(std::string(r.name) + ", " + s.name);
            place(x, y, z);
            vec3 point{}, normal{};
            float depth = 0;
            ASSERT_EQ(s.find(ground.ground(), wheel, point, normal, depth), 1);
            expect_near(normal, r.normal);
            EXPECT_GT(depth, 0.0f);
            EXPECT_LE(depth, 0.1f + tolerance);
        }
    }
}

TEST_F(wheel_fixture, FirstSearchStopsAtTheMiddleCellWhileTheDeepestLooksFurther) {
    // Spacing 1, flat at 3 except row 9 raised to 5: the cells of row 8 rise
    // steeply ahead of the wheel, whose lowest point is over cell (7, 7).
    small_terrain ground(3, 1.0f, [](int, int row) { return row == 9 ? 5.0f : 3.0f; });
    place(7.3f, 3.0f + reach - 0.05f, 7.5f);
    vec3 point{}, normal{};
    float depth = 0;
    ASSERT_EQ(find_wheel_terrain_contact(ground.ground(), wheel, point, normal, depth), 1);
    EXPECT_NEAR(depth, 0.05f, tolerance);
    expect_near(normal, {0, 1, 0});

    // Plane y = 3 + 2 (z - 8): the centre (y 4.2, z 7.5) is 2.2 / sqrt 5 from it.
    ASSERT_EQ(find_wheel_terrain_contact_b(ground.ground(), wheel, point, normal, depth), 1);
    EXPECT_NEAR(depth, reach - 2.2f / std::sqrt(5.0f), tolerance);
    expect_near(normal, unit({0, 1, -2}));
}

TEST_F(wheel_fixture, OfEqualDepthsTheDeepestSearchKeepsTheFirstInRowThenColumnOrder) {
    // A wheel sunk far below a curved field gets the same depth, 2R, from
    // every triangle whose plan view holds its centre, with a point that
    // depends on the triangle's slope. Centres on a shared edge of two
    // triangles: within one cell, of two cells in a row, of two rows.
    auto height = [](int column, int row) {
        const float c = static_cast<float>(column), r = static_cast<float>(row);
        return 10 + 0.5f * c * r + 0.25f * r * r + 0.25f * c * c;
    };
    small_terrain ground(2, 2.0f, height);
    auto vertex = [&](int column, int row) {
        return vec3{2.0f * static_cast<float>(column), height(column, row), 2.0f * static_cast<float>(row)};
    };
    auto triangle = [&](int a0, int b0, int a1, int b1, int a2, int b2) {
        return ground_triangle{{vertex(a0, b0), vertex(a1, b1), vertex(a2, b2)}};
    };
    struct tie {
        const char* name;
        float x, z;
        bool axle_along_z;  // across the shared edge, so the two points differ
        ground_triangle first, second;
    } ties[] = {
        {"one cell, on its diagonal", 5, 5, false, triangle(2, 2, 2, 3, 3, 3), triangle(3, 3, 3, 2, 2, 2)},
        {"two cells of a row", 6, 5, true, triangle(3, 3, 3, 2, 2, 2), triangle(3, 2, 3, 3, 4, 2)},
        {"two rows", 5, 6, false, triangle(2, 2, 2, 3, 3, 3), triangle(2, 3, 2, 4, 3, 3)},
    };
    for (const tie& t : ties) {
        SCOPED_TRACE(t.name);
        place(t.x, -40.0f, t.z);
        dQuaternion q;
        dQFromAxisAndAngle(q, 0, 1, 0, t.axle_along_z ? std::acos(-1.0) / 2 : 0.0);
        dBodySetQuaternion(wheel.body, q);
        const vec3 c{t.x, -40.0f, t.z};
        const vec3 axle = t.axle_along_z ? vec3{0, 0, -1} : vec3{1, 0, 0};
        vec3 first_point, second_point, n;
        ASSERT_EQ(find_wheel_triangle_contact_b(c, axle, ring, tyre, t.first, first_point, n), 2 * ring);
        ASSERT_EQ(find_wheel_triangle_contact_b(c, axle, ring, tyre, t.second, second_point, n), 2 * ring);
        ASSERT_GT(std::fabs(first_point.y - second_point.y), 1e-3f) << "the two must be told apart";

        vec3 point{}, normal{};
        float depth = 0;
        ASSERT_EQ(find_wheel_terrain_contact_b(ground.ground(), wheel, point, normal, depth), 1);
        EXPECT_EQ(depth, 2 * ring);
        expect_near(point, first_point);
        expect_near(normal, {0, 1, 0});
    }
}

TEST_F(wheel_fixture, ContactOnACellBoundaryHasAUnitNormal) {
    // A roof ridge along x at z = 8, falling away by one foot in two on
    // either side: the wheel, rolling along z, hangs 0.15 ft above the ridge
    // with the lowest point of its ring, so only the triangles' boundary
    // touches the tyre.
    small_terrain ground(2, 2.0f, [](int, int row) { return 5.0f - static_cast<float>(std::abs(row - 4)); });
    place(5.0f, 5.0f + ring + 0.15f, 8.0f);
    vec3 point{}, normal{};
    float depth = 0;
    ASSERT_EQ(find_wheel_terrain_contact_b(ground.ground(), wheel, point, normal, depth), 1);
    EXPECT_NEAR(depth, tyre - 0.15f, tolerance);
    expect_near(point, {5.0f, 5.0f, 8.0f});
    EXPECT_NEAR(std::sqrt(normal.x * normal.x + normal.y * normal.y + normal.z * normal.z), 1.0f, 1e-6f);
    // Straight up, within what the edge search's root finding leaves.
    EXPECT_NEAR(normal.x, 0.0f, 1e-3f);
    EXPECT_NEAR(normal.y, 1.0f, 1e-6f);
    EXPECT_NEAR(normal.z, 0.0f, 1e-3f);
}

// Flat ground whose tile (column 1, row 2) is of type 1: friction 0.8 up to
// 10 ft/s rising to 1.6 at 20 ft/s (in the square of the speed), rolling
// resistance 4 at zero depth and 12 at full depth at every speed.
struct tiled_ground {
    small_terrain ground = flat_ground();
    std::vector<unsigned char> tiles = std::vector<unsigned char>(16, 0);
    tiled_ground() {
        terrain& g = ground.ground();
        tiles[2 * 4 + 1] = 1;
        g.tile_map = tiles.data();
        g.tile_friction[1][0] = 0.8f;
        g.tile_friction_speed[1][0] = 10.0f;
        g.tile_friction[1][1] = 1.6f;
        g.tile_friction_speed[1][1] = 20.0f;
        g.tile_roll_resist[1][0][0] = 4.0f;
        g.tile_roll_resist[1][0][1] = 12.0f;
        g.tile_roll_resist_speed[1][0] = 100.0f;
    }
};
constexpr float tile_x = 5.0f, tile_z = 9.0f;  // inside tile (1, 2)

TEST_F(wheel_fixture, ContactJointTakesFrictionFromTheTileAndSoftensWithDepth) {
    tiled_ground t;
    struct row {
        const char* name;
        float depth;
        vec3 velocity;
        float grip;
        float mu, erp, cfm;
        vec3 fdir;
    } rows[] = {
        // Across the path of a wheel rolling toward -z.
        {"grazing, slow", 0.0f, {0, 0, -5}, 1.0f, 0.8f, 0.03759f, 0.004812f, {-1, 0, 0}},
        {"half the tyre, between the points", tyre / 2, {0, 0, -std::sqrt(250.0f)}, 1.0f, 1.2f, 0.06024f,
         0.001928f, {-1, 0, 0}},
        {"beyond the tyre, reduced grip", 2 * tyre, {0, 0, 30}, 0.625f, 1.0f, 0.07246f, 0.0003710f, {1, 0, 0}},
        // Barely moving: along the ground in the wheel's plane instead.
        {"at rest", tyre, {0, 0, 0}, 1.0f, 0.8f, 0.07246f, 0.0003710f, {0, 0, -1}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        wheel.point = {tile_x, 3.0f, tile_z};
        wheel.normal = {0, 1, 0};
        wheel.point_velocity = r.velocity;
        wheel.depth = r.depth;
        dContact c = make_wheel_contact(t.ground.ground(), wheel, r.grip);
        EXPECT_EQ(c.surface.mode, 0x3018 | 2);
        EXPECT_NEAR(c.surface.mu, r.mu, 1e-5);
        EXPECT_NEAR(c.surface.soft_erp, r.erp, 1e-5);
        EXPECT_NEAR(c.surface.soft_cfm, r.cfm, 1e-6);
        expect_near({float(c.fdir1[0]), float(c.fdir1[1]), float(c.fdir1[2])}, r.fdir);
        EXPECT_EQ(c.geom.depth, static_cast<dReal>(r.depth));
        EXPECT_EQ(c.geom.normal[1], 1.0);
        EXPECT_EQ(c.geom.pos[2], static_cast<dReal>(tile_z));
    }

    // Elsewhere the default tile type (zeroed curve: friction 0).
    wheel.point = {1.0f, 3.0f, 1.0f};
    wheel.point_velocity = {0, 0, -5};
    EXPECT_EQ(make_wheel_contact(t.ground.ground(), wheel, 1.0f).surface.mu, 0.0);
}

TEST_F(wheel_fixture, RollingResistanceFadesBelowOneFootPerSecond) {
    tiled_ground t;
    wheel.point = {tile_x, 3.0f, tile_z};
    wheel.normal = {0, 1, 0};
    struct row {
        float speed, depth, magnitude;
    } rows[] = {{0.5f, 0.0f, 2.0f}, {2.0f, 0.0f, 4.0f}, {2.0f, tyre / 2, 8.0f}, {40.0f, 3 * tyre, 12.0f}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.speed);
        wheel.depth = r.depth;
        // Only the part along the ground counts.
        dBodySetLinearVel(wheel.body, 0, -7, -r.speed);
        expect_near(get_rolling_resistance(t.ground.ground(), wheel), {0, 0, r.magnitude});
    }
}

TEST_F(wheel_fixture, TouchingWheelGetsOneJointAndItsRecordFilled) {
    tiled_ground t;
    place(tile_x, 3.0f + reach - 0.125f, tile_z);
    dBodySetLinearVel(wheel.body, 0, 0, -12);
    ASSERT_EQ(update_wheel_contact(t.ground.ground(), wheel, 1.0f), 1);
    EXPECT_NEAR(wheel.depth, 0.125f, tolerance);
    expect_near(wheel.point, {tile_x, 2.875f, tile_z});
    expect_near(wheel.normal, {0, 1, 0});
    expect_near(wheel.point_velocity, {0, 0, -12});

    ASSERT_EQ(dBodyGetNumJoints(wheel.body), 1);
    dJointID joint = dBodyGetJoint(wheel.body, 0);
    EXPECT_EQ(dJointGetType(joint), dJointTypeContact);
    EXPECT_EQ(dJointGetBody(joint, 0), wheel.body);
    EXPECT_EQ(dJointGetBody(joint, 1), nullptr);
    EXPECT_EQ(dJointGetFeedback(joint), &wheel.feedback);

    // Half depth of the tyre: resistance 4 + 8 / 2, full since above 1 ft/s.
    const dReal* force = dBodyGetForce(wheel.body);
    EXPECT_NEAR(force[0], 0.0, 1e-4);
    EXPECT_NEAR(force[2], 8.0, 1e-4);

    dWorldStep(ode_world, time_step);
    EXPECT_GT(wheel.feedback.f1[1], 0.0);
}

}  // namespace
