// Wheel contacts against the terrain: the cell and triangle walk around a
// wheel, the two searches over it, and the per-tick contact joint with its
// tile friction, depth-dependent softness and rolling resistance.
#include "sim/wheel_contacts.h"

#include "sim/globals.h"
#include "track/terrain.h"
#include "track/tile_types.h"

#include <algorithm>
#include <cmath>

namespace {

// Meets a wheel with the triangles of the cells beneath it and turns a hit into one ODE contact
// joint and one drag force. Each search takes the wheel's world pose once and tests it triangle by
// triangle. The deepest hit travels as a terrain_hit to apply_wheel_terrain_hit, which writes it
// into the wheel record; make_wheel_contact and get_rolling_resistance then read the record, not
// the hit, so it must be filled before they run.
vec3 operator-(vec3 a, vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
vec3 operator*(vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float dot(vec3 a, vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
vec3 cross(vec3 a, vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
vec3 to_vec3(const dReal* v) {
    return {static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2])};
}

struct wheel_pose {
    vec3 centre;
    vec3 axle;  // world direction
    float ring_radius, tyre_radius;
};

// The axle is the local axle point carried to world space less the body's centre, so it turns with
// the body and keeps the length of wheel.axle.
wheel_pose pose_of(const wheel_contact& wheel) {
    vec3 c = to_vec3(dBodyGetPosition(wheel.body));
    dVector3 tip;
    dBodyGetRelPointPos(wheel.body, wheel.axle[0], wheel.axle[1], wheel.axle[2], tip);
    return {c, to_vec3(tip) - c, wheel.ring_radius, wheel.tyre_radius};
}

// The wheel's pose and the cells under its bounding square.
struct search_square {
    wheel_pose wheel;
    cell_range cols, rows;
};

// The square takes the full outer radius on every side however the wheel leans or steers, so it
// covers the wheel in each pose.
search_square square_around(const terrain& ground, const wheel_contact& wheel) {
    wheel_pose w = pose_of(wheel);
    float reach = w.ring_radius + w.tyre_radius;
    return {w, cells_along(w.centre.x, reach, ground.spacing), cells_along(w.centre.z, reach, ground.spacing)};
}

// Visit v of a range of k indices, from the middle outward: the middle, one
// after, one before, two after, ...
int middle_out(int k, int v) {
    // With k = 5 the middle is 2 and the visits go 2, 3, 1, 4, 0; with k = 4 it is 1 and they go
    // 1, 2, 0, 3. Each index comes up once.
    int mid = (k - 1) >> 1;
    return v % 2 == 0 ? mid - (v >> 1) : mid + 1 + (v >> 1);
}

vec3 sample_vertex(const terrain& ground, int x, int z) {
    int n = ground.grid_size;
    // Only the height lookup is clamped; x and z keep their true position, so triangles beyond the
    // grid have real extent instead of collapsing onto the border.
    int cx = std::clamp(x, 0, n - 1);
    int cz = std::clamp(z, 0, n - 1);
    float height = ground.heights[n * cz + cx];
    return {static_cast<float>(x) * ground.spacing, height, static_cast<float>(z) * ground.spacing};
}

// Penetration over the tyre radius, capped at 1.
float depth_measure(const wheel_contact& wheel) { return std::min(1.0f, wheel.depth / wheel.tyre_radius); }

}  // namespace

cell_range cells_along(float centre, float reach, float spacing) {
    // floor rather than a bare cast keeps cells below zero apart: -0.25 must give -1, not 0. For
    // centre 10, reach 3 and spacing 4 the edges fall at 1.75 and 3.25, giving first 1, end 4 and
    // a count of 3.
    int first = static_cast<int>(std::floor((centre - reach) / spacing));
    int end = static_cast<int>(std::ceil((centre + reach) / spacing));
    return {first, std::max(0, end - first)};
}

// The cell's two triangles, split as the ground height query splits it, both
// ordered so their normals point up.
void cell_triangles(const terrain& ground, int i, int j, ground_triangle (&tris)[2]) {
    // The diagonal alternates like a chessboard: when i and j are both even or both odd it joins
    // (i, j) to (i + 1, j + 1), otherwise (i + 1, j) to (i, j + 1).
    int p = ((i ^ j) & 1) == 0 ? 1 : 0;
    tris[0] = {{sample_vertex(ground, i, j), sample_vertex(ground, i, j + 1), sample_vertex(ground, i + 1, j + p)}};
    tris[1] = {{sample_vertex(ground, i + 1, j + 1), sample_vertex(ground, i + 1, j),
                sample_vertex(ground, i, j + 1 - p)}};
}

// The clamps must match those of sample_vertex, or a search could skip a cell whose triangles
// stand higher than the top given here.
float get_cell_top(const terrain& ground, int i, int j) {
    int n = ground.grid_size;
    int x0 = std::clamp(i, 0, n - 1), x1 = std::clamp(i + 1, 0, n - 1);
    int z0 = std::clamp(j, 0, n - 1), z1 = std::clamp(j + 1, 0, n - 1);
    const float* h = ground.heights;
    return std::max(std::max(h[n * z0 + x0], h[n * z0 + x1]), std::max(h[n * z1 + x0], h[n * z1 + x1]));
}

// A normal pointing down is laid flat when it has a real horizontal part,
// otherwise replaced by straight up; boundary contacts arrive unnormalised.
vec3 fix_normal(vec3 n) {
    if (n.y < 0.0f) {
        // The horizontal part counts from a length of 1/32 up. (0.6, -0.8, 0) becomes (1, 0, 0)
        // after scaling, while (0.01, -1, 0) becomes straight up.
        if (n.x * n.x + n.z * n.z >= 1.0f / 1024.0f)
            n.y = 0.0f;
        else
            n = {0.0f, 1.0f, 0.0f};
    }
    return n * (1.0f / std::sqrt(dot(n, n)));
}

int find_wheel_terrain_contact_b(const terrain& ground, const wheel_contact& wheel, vec3& point, vec3& normal,
                                 float& depth) {
    wheel_pose w = pose_of(wheel);
    auto test = [&](const ground_triangle& tri, vec3& p, vec3& n) {
        return find_wheel_triangle_contact_b(w.centre, w.axle, w.ring_radius, w.tyre_radius, tri, p, n);
    };
    return find_deepest_terrain_contact(ground, w.centre, w.ring_radius + w.tyre_radius, test, point, normal, depth);
}

int find_wheel_terrain_contact(const terrain& ground, const wheel_contact& wheel, vec3& point, vec3& normal,
                               float& depth) {
    search_square sq = square_around(ground, wheel);
    const wheel_pose& w = sq.wheel;
    const cell_range &cols = sq.cols, &rows = sq.rows;
    for (int vj = 0; vj < rows.count; ++vj) {
        int j = rows.first + middle_out(rows.count, vj);
        for (int vi = 0; vi < cols.count; ++vi) {
            int i = cols.first + middle_out(cols.count, vi);
            // Tested before the triangles are built, so a cell out of reach costs four height
            // reads.
            if (is_below_reach(get_cell_top(ground, i, j), w.centre, w.ring_radius + w.tyre_radius)) continue;
            ground_triangle tris[2];
            cell_triangles(ground, i, j, tris);
            for (const ground_triangle& tri : tris) {
                vec3 p, n;
                float d = find_wheel_triangle_contact(w.centre, w.axle, w.ring_radius, w.tyre_radius, tri, p, n);
                // Any positive depth ends the walk, so the depth reported need not be the
                // greatest. The outputs are written only here.
                if (d > 0.0f) {
                    point = p;
                    normal = fix_normal(n);
                    depth = d;
                    return 1;
                }
            }
        }
    }
    return 0;
}

int get_wheel_tile_type(const terrain& ground, vec3 point) {
    float last = static_cast<float>((1 << ground.grid_order) - 1);
    auto index = [&](float coordinate) {
        // A tile spans two grid cells each way. With spacing 4 and grid_order 3, x = 17 gives
        // 2.125, so column 2, and z = 9 gives row 1: entry (1 << 3) + 2 = 10. Clamping before the
        // cast gives points off the map the border tile.
        return static_cast<int>(std::clamp(coordinate * 0.5f / ground.spacing, 0.0f, last));
    };
    return ground.tile_map[(index(point.z) << ground.grid_order) + index(point.x)];
}

dContact make_wheel_contact(const terrain& ground, const wheel_contact& wheel, float grip_factor) {
    dContact contact{};
    int type = get_wheel_tile_type(ground, wheel.point);
    float mu = get_tile_friction(ground, type, dot(wheel.point_velocity, wheel.point_velocity)) * grip_factor;

    float m = depth_measure(wheel);
    float m3 = m * m * m;
    float k = 24000.0f * m3 + 1000.0f;
    float d = 2300.0f * m3 + 200.0f;
    // Spring k and damper d become ODE's pair: ERP = hk / (hk + d), CFM = 1 / (hk + d). At half
    // depth m3 is 0.125, so k = 4000 and d = 487.5; from full depth on they stay at 25000 and
    // 2500.
    float hk = static_cast<float>(time_step) * k;
    float soft_cfm = 1.0f / (d + hk);
    float soft_erp = hk * soft_cfm;

    // Across the path; from the axle when the point barely moves.
    vec3 f = cross(wheel.normal, wheel.point_velocity);
    // The normal has unit length, so this compares the sliding speed with 1/32 ft/s; a point
    // moving straight along the normal falls here too.
    if (dot(f, f) < 1.0f / 1024.0f) {
        dVector3 axle;
        dBodyVectorToWorld(wheel.body, wheel.axle[0], wheel.axle[1], wheel.axle[2], axle);
        f = cross(wheel.normal, to_vec3(axle));
    }

    contact.surface.mode = 0x3018;  // approx1 | soft ERP | soft CFM
    float f2 = dot(f, f);
    // ODE needs a unit fdir1 when the flag is set. With a zero f the flag stays off and ODE picks
    // its own friction directions.
    if (f2 > 0.0f) {
        f = f * (1.0f / std::sqrt(f2));
        contact.surface.mode |= 2;  // first friction direction
        contact.fdir1[0] = f.x;
        contact.fdir1[1] = f.y;
        contact.fdir1[2] = f.z;
    }
    contact.surface.mu = mu;
    contact.surface.soft_erp = soft_erp;
    contact.surface.soft_cfm = soft_cfm;
    contact.geom.pos[0] = wheel.point.x;
    contact.geom.pos[1] = wheel.point.y;
    contact.geom.pos[2] = wheel.point.z;
    contact.geom.normal[0] = wheel.normal.x;
    contact.geom.normal[1] = wheel.normal.y;
    contact.geom.normal[2] = wheel.normal.z;
    contact.geom.depth = wheel.depth;
    return contact;
}

vec3 get_rolling_resistance(const terrain& ground, const wheel_contact& wheel) {
    vec3 v = to_vec3(dBodyGetLinearVel(wheel.body));
    // Removing the part along the normal leaves the motion along the ground, so bouncing meets no
    // rolling resistance.
    vec3 vt = v - wheel.normal * dot(v, wheel.normal);
    float s = std::sqrt(dot(vt, vt));
    float at_zero, at_full;
    get_tile_roll_resist(ground, get_wheel_tile_type(ground, wheel.point), s, at_zero, at_full);
    float magnitude = at_zero + (at_full - at_zero) * depth_measure(wheel);
    // Below 1 ft/s the force fades with the speed.
    if (s > 1.0f) vt = vt * (1.0f / s);
    // With at_zero 2, at_full 10 and half depth the magnitude is 6: at 4 ft/s the force is 6
    // against the motion, at 0.5 ft/s it is 3, and at rest it is zero.
    return vt * -magnitude;
}

terrain_hit find_wheel_terrain_hit(const terrain& ground, const wheel_contact& wheel) {
    terrain_hit hit{};
    hit.found = find_wheel_terrain_contact_b(ground, wheel, hit.point, hit.normal, hit.depth);
    return hit;
}

int update_wheel_contact(const terrain& ground, wheel_contact& wheel, float grip_factor) {
    return apply_wheel_terrain_hit(ground, wheel, grip_factor, find_wheel_terrain_hit(ground, wheel));
}

int apply_wheel_terrain_hit(const terrain& ground, wheel_contact& wheel, float grip_factor, const terrain_hit& hit) {
    if (!hit.found) {
        // The other contact fields keep their values from the last touch, so depth is what tells
        // whether they are current.
        wheel.depth = 0.0f;
        return 0;
    }
    const vec3 point = hit.point, normal = hit.normal;
    const float depth = hit.depth;
    dVector3 velocity;
    dBodyGetPointVel(wheel.body, point.x, point.y, point.z, velocity);
    wheel.point_velocity = to_vec3(velocity);
    wheel.point = point;
    wheel.normal = normal;
    wheel.depth = depth;

    dContact contact = make_wheel_contact(ground, wheel, grip_factor);
    dJointID joint = dJointCreateContact(ode_world, contact_group, &contact);
    // The wheel is the first body, which is the one ODE expects the normal to point into; the null
    // second body stands for the fixed world.
    dJointAttach(joint, wheel.body, nullptr);
    // ODE keeps this pointer and writes the joint's forces through it during the step, so the
    // wheel record must stay in place as long as the joint exists.
    dJointSetFeedback(joint, &wheel.feedback);

    vec3 force = get_rolling_resistance(ground, wheel);
    dBodyAddForce(wheel.body, force.x, force.y, force.z);
    return 1;
}
