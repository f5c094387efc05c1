// Wheel and sphere contacts against single triangles, with the expected
// depths, points and normals worked out by hand; and the triangles the
// searches pass over as out of reach never touching.
#include "sim/triangle_contacts.h"
#include "sim/wheel_contacts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace {

constexpr float tolerance = 1e-5f;
constexpr float root_half = 0.70710678f;

// A wide flat triangle in the plane y = 0, normal up; its plan view holds
// every point with x + z < 0 inside x, z > -10.
constexpr ground_triangle flat{{{-10, 0, -10}, {-10, 0, 10}, {10, 0, -10}}};
// Sloping up toward +x, n = (-0.6, 0.8, 0); plan view x, z >= 0, x + z <= 4.
constexpr ground_triangle slope{{{0, 0, 0}, {0, 0, 4}, {4, 3, 0}}};
// Steeper, n = (-0.8, 0.6, 0); plan view x, z >= 0, x / 3 + z / 4 <= 1.
constexpr ground_triangle steep{{{0, 0, 0}, {0, 0, 4}, {3, 4, 0}}};
// A right-angled triangle at y = 0: edge 0 along +z (x = 0), edge 1 the
// hypotenuse, edge 2 along -x (z = 0).
constexpr ground_triangle corner{{{0, 0, 0}, {0, 0, 1}, {1, 0, 0}}};

constexpr vec3 up{0, 1, 0};
constexpr vec3 axle_x{1, 0, 0};


struct expected_contact {
    float depth;  // 0 for no contact
    vec3 point;
    vec3 normal;
};

void expect_near(vec3 got, vec3 want, float within) {
    EXPECT_NEAR(got.x, want.x, within);
    EXPECT_NEAR(got.y, want.y, within);
    EXPECT_NEAR(got.z, want.z, within);
}

void expect_contact(float depth, vec3 point, vec3 normal, const expected_contact& want, float within = tolerance) {
    if (want.depth <= 0.0f) {
        EXPECT_LE(depth, 0.0f);
        return;
    }
    EXPECT_NEAR(depth, want.depth, tolerance);
    expect_near(point, want.point, within);
    expect_near(normal, want.normal, within);
}

TEST(ClosestPointOnCircle, PointsOnAndOffTheAxis) {
    struct row {
        const char* name;
        vec3 c, a;
        float R;
        vec3 p, want;
    } rows[] = {
        // x is tried first and lies along the axis; y is the first across it.
        {"on an x axis", {1, 2, 3}, {1, 0, 0}, 2, {5, 2, 3}, {1, 4, 3}},
        {"on a z axis", {1, 2, 3}, {0, 0, 1}, 2, {1, 2, 3}, {3, 2, 3}},
        // The axis need not be of unit length; the part along it is dropped.
        {"off the axis", {1, 2, 3}, {0, 0, 2}, 2, {4, 6, 10}, {2.2f, 3.6f, 3}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        expect_near(find_closest_point_on_circle(r.c, r.a, r.R, r.p), r.want, tolerance);
    }
}

TEST(PlaneHelpers, DistanceAndLineIntersection) {
    EXPECT_FLOAT_EQ(get_point_plane_distance({0, 1, 0}, {0, 2, 0}, {5, -3, 1}), 4.0f);

    vec3 out;
    EXPECT_EQ(intersect_line_plane({0, 1, 0}, {1, -1, 0}, {0, 0, 0}, up, out), 1);
    expect_near(out, {1, 0, 0}, tolerance);
    EXPECT_EQ(intersect_line_plane({2, 1, 3}, {1, 0, 0}, {0, 0, 0}, up, out), 0);
    expect_near(out, {2, 1, 3}, tolerance);
}

TEST(WheelTriangleContact, UprightWheelOnAFlatTriangleTouchesByTheTyreRadius) {
    // Lowest ring point exactly on the plane: the full tyre radius, with
    // values exact in floats.
    vec3 point, normal;
    float depth = find_wheel_triangle_contact({-2, 1, -2}, axle_x, 1.0f, 0.25f, flat, point, normal);
    EXPECT_EQ(depth, 0.25f);
    EXPECT_EQ(point.x, -2.0f);
    EXPECT_EQ(point.y, -0.25f);
    EXPECT_EQ(point.z, -2.0f);
    EXPECT_EQ(normal.x, 0.0f);
    EXPECT_EQ(normal.y, 1.0f);
    EXPECT_EQ(normal.z, 0.0f);
}

struct wheel_row {
    const char* name;
    vec3 c, a;
    float R, r;
    ground_triangle tri;
    expected_contact base;
};

// Both tests agree wherever the base test finds a contact.
const wheel_row wheel_rows[] = {
    {"hovering by less than the tyre radius", {-2, 1.125f, -2}, axle_x, 1, 0.25f, flat,
     {0.125f, {-2, -0.125f, -2}, up}},
    {"hovering by exactly the tyre radius", {-2, 1.25f, -2}, axle_x, 1, 0.25f, flat, {0, {}, {}}},
    {"hovering above the tyre's reach", {-2, 1.5f, -2}, axle_x, 1, 0.25f, flat, {0, {}, {}}},
    {"ring half a foot into the plane", {-2, 0.5f, -2}, axle_x, 1, 0.25f, flat, {0.75f, {-2, -0.75f, -2}, up}},
    // The axle turned up by 53 degrees: the lowest ring point moves across
    // to x + 0.8 R.
    {"leaning wheel resting on the plane", {-2, 0.6f, -2}, {0.6f, 0.8f, 0}, 1, 0.25f, flat,
     {0.25f, {-1.2f, -0.25f, -2}, up}},
    {"leaning wheel into the plane", {-2, 0.3f, -2}, {0.6f, 0.8f, 0}, 1, 0.25f, flat,
     {0.55f, {-1.2f, -0.55f, -2}, up}},
    // Upright across the fall line: the wheel plane x = 2 meets the slope
    // level at y = 1.5, the lowest ring point is 0.125 above that, which is
    // 0.1 from the plane along its normal.
    {"upright wheel across a slope", {2, 2.625f, 1}, axle_x, 1, 0.25f, slope,
     {0.15f, {2.15f, 1.425f, 1}, {-0.6f, 0.8f, 0}}},
    {"whole ring below, centre under the triangle", {-2, -1.5f, -2}, axle_x, 1, 0.25f, flat,
     {2.0f, {-2, -2.5f, -2}, up}},
    {"whole ring below, centre beside the triangle", {5, -1.5f, 5}, axle_x, 1, 0.25f, flat, {0, {}, {}}},
    // Lying flat on its side: every ring point is lowest.
    {"axle along the normal", {-2, 0.125f, -2}, up, 1, 0.25f, flat, {0.125f, {-1, -0.125f, -2}, up}},
};

TEST(WheelTriangleContact, TableOfPoses) {
    for (const wheel_row& row : wheel_rows) {
        SCOPED_TRACE(row.name);
        vec3 point, normal;
        float depth = find_wheel_triangle_contact(row.c, row.a, row.R, row.r, row.tri, point, normal);
        expect_contact(depth, point, normal, row.base);
        if (row.base.depth > 0.0f) {
            depth = find_wheel_triangle_contact_b(row.c, row.a, row.R, row.r, row.tri, point, normal);
            expect_contact(depth, point, normal, row.base);
        }
    }
}

TEST(WheelTriangleContact, RingPiercingThePlaneThroughAnEdgeTakesAFixedDepth) {
    // Wheel plane x = 0, ring from y = 0 to 2; the triangle at y = 0.5 lies
    // beyond z = 0.5, so the centre line misses it, but its edge from
    // (1, 0.5, 0.5) to (-1, 0.5, 0.5) crosses the wheel plane inside the ring
    // at Y = (0, 0.5, 0.5).
    const ground_triangle tri{{{-1, 0.5f, 0.5f}, {0, 0.5f, 2}, {1, 0.5f, 0.5f}}};
    vec3 point, normal;
    float depth = find_wheel_triangle_contact({0, 1, 0}, axle_x, 1, 0.25f, tri, point, normal);
    EXPECT_EQ(depth, 0.25f - 0x1p-20f);
    // The ring's tangent at Y is (0, 1, 1)/sqrt 2; across it and the edge.
    expect_near(normal, {0, root_half, -root_half}, tolerance);
    vec3 ring_point{0, 1 - root_half, root_half};
    expect_near(point, {0, ring_point.y - 0.25f * root_half, ring_point.z + 0.25f * root_half}, tolerance);
}

TEST(WheelTriangleContact, BoundaryFallbackWhereTheBaseTestFindsNothing) {
    const float far = std::sqrt(1.01f);  // from the centre to the nearest edge point
    const float edge_normal = std::sqrt(164.0f);
    struct row {
        const char* name;
        vec3 c;
        float R;
        ground_triangle tri;
        expected_contact fallback;
    } rows[] = {
        // The ring pierces y = 0 at z = 0 but the triangle starts at z = 0.1:
        // the ring passes 0.1 ft short of the edge from (1, 0, 0.1) to
        // (-1, 0, 0.1), whose nearest point is its middle.
        {"ring short of an edge",
         {0, 1, 0},
         1,
         {{{-1, 0, 0.1f}, {0, 0, 2}, {1, 0, 0.1f}}},
         {0.25f - (far - 1), {0, 0, 0.1f}, {0, 1 - 1 / far, 0.1f / far - 0.1f}}},
        // A vertex 0.1 ft beside the hub, the rest of the triangle further
        // out: pushed sideways along the axle, away from the vertex.
        {"vertex beside the wheel's flank",
         {0, 1, 0},
         1,
         {{{0.1f, 1, 0}, {2, 1, 1}, {2, 1, -1}}},
         {0.15f, {0.1f, 1, 0}, {-1, 0, 0}}},
        // An edge through the ring point (0, 2, 4) of a ring of radius 5, not
        // counted by the crossing test (|Y - c| = R is not inside the ring):
        // the normal is across the edge (-2, 0, -2) and the ring's tangent
        // (0, 4, 3) there.
        {"edge through the ring",
         {0, 5, 0},
         5,
         {{{-1, 2, 3}, {0, 2, 6}, {1, 2, 5}}},
         {0.25f, {-0.25f * 8 / edge_normal, 2 - 0.25f * 6 / edge_normal, 4 + 0.25f * 8 / edge_normal},
          {8 / edge_normal, 6 / edge_normal, -8 / edge_normal}}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        vec3 point, normal;
        EXPECT_EQ(find_wheel_triangle_contact(r.c, axle_x, r.R, 0.25f, r.tri, point, normal), 0.0f);
        float depth = find_wheel_triangle_contact_b(r.c, axle_x, r.R, 0.25f, r.tri, point, normal);
        // Four Newton steps toward a double root leave the edge point
        // slightly off the middle; the distance is flat there.
        expect_contact(depth, point, normal, r.fallback, 2e-4f);
    }
}

struct sphere_row {
    const char* name;
    vec3 s;
    float r;
    ground_triangle tri;
    expected_contact want;
};

const sphere_row sphere_rows[] = {
    {"resting on the face", {-2, 0.5f, -2}, 1, flat, {0.5f, {-2, -0.5f, -2}, up}},
    {"above the face, out of reach", {-2, 1.5f, -2}, 1, flat, {0, {}, {}}},
    // Half a radius below the slope along its normal from (2, 1.5, 1).
    {"centre half a radius below a slope", {2.3f, 1.1f, 1}, 1, slope, {1.5f, {2.9f, 0.3f, 1}, {-0.6f, 0.8f, 0}}},
    // More than a radius below: pushed straight up.
    {"centre 1.5 radii below a slope", {2.9f, 0.3f, 1}, 1, slope, {2.5f, {2.9f, -0.7f, 1}, up}},
    // 1.5 radii below (1.5, 2, 1.5) along the normal of the steep triangle:
    // inside its prism but outside its plan view.
    {"centre 1.5 radii below a steep triangle", {2.7f, 1.1f, 1.5f}, 1, steep, {0, {}, {}}},
    // Beyond the hypotenuse, but edge 0 (x = 0) is tried first and its
    // segment holds the foot (0, 0, 0.5).
    {"beyond a later edge", {0.8f, 0.6f, 0.5f}, 1.5f, corner, {0.5f, {-0.4f, -0.3f, 0.5f}, {0.8f, 0.6f, 0}}},
    // Beyond vertex 1 where no edge segment holds the foot.
    {"beyond a vertex", {-0.48f, 0.6f, 1.64f}, 1.25f, corner,
     {0.25f, {-0.48f + 0.6f, 0.6f - 0.75f, 1.64f - 0.8f}, {-0.48f, 0.6f, 0.64f}}},
    {"beyond a vertex, out of reach", {-0.48f, 0.6f, 1.64f}, 0.75f, corner, {0, {}, {}}},
    // Wound the other way the triangle's solid side is above it: a sphere
    // half a radius above is half a radius inside, pushed down.
    {"above a triangle facing down", {0.2f, 0.5f, 0.2f}, 1, {{corner.v[0], corner.v[2], corner.v[1]}},
     {1.5f, {0.2f, 1.5f, 0.2f}, {0, -1, 0}}},
};

TEST(SphereTriangleContact, TableOfPlaces) {
    for (const sphere_row& row : sphere_rows) {
        SCOPED_TRACE(row.name);
        vec3 point, normal;
        float depth = find_sphere_triangle_contact(row.s, row.r, row.tri, point, normal);
        expect_contact(depth, point, normal, row.want);
    }
}

TEST(TriangleContacts, MovingAlongTheNormalByTheDepthSeparates) {
    for (const sphere_row& row : sphere_rows) {
        vec3 point, normal;
        float depth = find_sphere_triangle_contact(row.s, row.r, row.tri, point, normal);
        // Straight-up pushes from below are not a separation along the face.
        if (depth <= 0.0f || depth > 2 * row.r)
            continue;
        SCOPED_TRACE(row.name);
        vec3 moved{row.s.x + normal.x * depth, row.s.y + normal.y * depth, row.s.z + normal.z * depth};
        EXPECT_NEAR(find_sphere_triangle_contact(moved, row.r, row.tri, point, normal), 0.0f, tolerance);
    }
    for (const wheel_row& row : wheel_rows) {
        vec3 point, normal;
        float depth = find_wheel_triangle_contact_b(row.c, row.a, row.R, row.r, row.tri, point, normal);
        // The ring sunk whole below the plane is pushed up by 2R, not separated.
        if (depth <= 0.0f || depth >= 2 * row.R)
            continue;
        SCOPED_TRACE(row.name);
        vec3 moved{row.c.x + normal.x * depth, row.c.y + normal.y * depth, row.c.z + normal.z * depth};
        EXPECT_NEAR(find_wheel_triangle_contact_b(moved, row.a, row.R, row.r, row.tri, point, normal), 0.0f,
                    tolerance);
    }
}

TEST(TriangleContacts, DegenerateInputNeverGivesANonFiniteContact) {
    const ground_triangle degenerate[] = {
        {{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}},  // collinear
        {{{0, 0, 0}, {0, 0, 0}, {1, 0, 1}}},  // a zero edge
        {{{1, 1, 1}, {1, 1, 1}, {1, 1, 1}}},  // a single point
    };
    const vec3 places[] = {{0, 0, 0}, {1, 0.5f, 0}, {0.5f, -0.2f, 0.5f}, {1, 1, 1}};
    const vec3 axles[] = {axle_x, up, {0, 0, 0}};
    auto finite = [](vec3 p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); };
    for (const ground_triangle& tri : degenerate)
        for (vec3 place : places) {
            vec3 point, normal;
            EXPECT_LE(find_sphere_triangle_contact(place, 1, tri, point, normal), 0.0f);
            for (vec3 a : axles) {
                EXPECT_LE(find_wheel_triangle_contact(place, a, 1, 0.25f, tri, point, normal), 0.0f);
                EXPECT_LE(find_wheel_triangle_contact_b(place, a, 1, 0.25f, tri, point, normal), 0.0f);
            }
        }
    // A zero axle over a real triangle: whatever it gives is finite.
    for (vec3 place : places) {
        vec3 point, normal;
        float depth = find_wheel_triangle_contact_b(place, {0, 0, 0}, 1, 0.25f, flat, point, normal);
        EXPECT_TRUE(std::isfinite(depth));
        if (depth > 0.0f) {
            EXPECT_TRUE(finite(point));
            EXPECT_TRUE(finite(normal));
        }
    }
}

}  // namespace

namespace {

// The terrain searches pass over a triangle whose every corner lies below a
// body's reach, and a wheel skips the boundary tests when its disc is clear
// of the plane by more than the tyre: random triangles of steep and gentle
// terrain cells and bodies just above that height, in every direction and
// with any axle, must never give a contact there.
TEST(SkippedTriangles, BelowTheReachNeitherASphereNorAWheelTouches) {
    std::mt19937 random(41);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    int tested = 0;
    for (int n = 0; n < 200000; ++n) {
        const float spacing = n % 2 ? 2.0f : 1.0f, steepness = n % 3 == 0 ? 20.0f : 2.0f;
        const float x0 = 1000 + spacing * float(n % 7), z0 = 800 + spacing * float(n % 5);
        auto height = [&] { return 50 + steepness * unit(random); };
        const ground_triangle tri{{{x0, height(), z0}, {x0, height(), z0 + spacing}, {x0 + spacing, height(), z0}}};
        const float top = std::max({tri.v[0].y, tri.v[1].y, tri.v[2].y});
        const float ring = 0.9f + 0.3f * unit(random), tyre = 0.25f + 0.1f * unit(random);
        const float radius = 0.2f + 0.5f * (1 + unit(random));
        // A centre anywhere over the cell and the cells round it, a little
        // above the height at which a body of the reach is passed over.
        vec3 c{x0 + 2 * spacing * unit(random), 0, z0 + 2 * spacing * unit(random)};
        const float lift = 0.05f * (1 + unit(random));
        vec3 axle{unit(random), unit(random), unit(random)};
        const float length = std::sqrt(axle.x * axle.x + axle.y * axle.y + axle.z * axle.z);
        if (!(length > 0.1f)) continue;
        axle = {axle.x / length, axle.y / length, axle.z / length};
        vec3 point, normal;
        c.y = top + radius * 1.001f + 0x1p-10f + std::fabs(top) * 0x1p-16f + lift;
        if (is_below_reach(top, c, radius)) {
            ++tested;
            EXPECT_LE(find_sphere_triangle_contact(c, radius, tri, point, normal), 0.0f) << n;
        }
        c.y = top + (ring + tyre) * 1.001f + 0x1p-10f + std::fabs(top) * 0x1p-16f + lift;
        if (is_below_reach(top, c, ring + tyre)) {
            ++tested;
            EXPECT_LE(find_wheel_triangle_contact_b(c, axle, ring, tyre, tri, point, normal), 0.0f) << n;
        }
        // A disc clear of the plane by more than the tyre, in front or
        // behind: no edge or corner comes within the tyre.
        const vec3 e1{tri.v[1].x - tri.v[0].x, tri.v[1].y - tri.v[0].y, tri.v[1].z - tri.v[0].z};
        const vec3 e2{tri.v[2].x - tri.v[0].x, tri.v[2].y - tri.v[0].y, tri.v[2].z - tri.v[0].z};
        const vec3 N{e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x};
        const float nn = std::sqrt(N.x * N.x + N.y * N.y + N.z * N.z);
        c.y = top - 3 * (ring + tyre) + 6 * (ring + tyre) * (1 + unit(random)) / 2;
        const float along = ((c.x - tri.v[0].x) * N.x + (c.y - tri.v[0].y) * N.y + (c.z - tri.v[0].z) * N.z) / nn;
        const float tilt = (axle.x * N.x + axle.y * N.y + axle.z * N.z) / nn;
        const float spread = ring * std::sqrt(std::max(0.0f, 1 - tilt * tilt));
        if (along - spread > tyre * 1.01f + 0.01f || along + spread < -(tyre * 1.01f + 0.01f)) {
            ++tested;
            EXPECT_GE(find_wheel_edge_contact(c, axle, ring, tyre, tri, N, point, normal), tyre) << n;
        }
    }
    EXPECT_GT(tested, 300000);
}

}  // namespace
