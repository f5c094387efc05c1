// Sphere and shape contacts: the terrain probe, shapes on the terrain, shape
// against shape and shape against tyre, with their joints and spring forces.
#include "sim/body_contacts.h"

#include "sim/vector_ops.h"
#include "sim/wheel_contacts.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Every sphere rests on the terrain with this spring and damper, whatever
// its own material.
constexpr float terrain_stiffness = 2500.0f;
constexpr float terrain_damping = 250.0f;

constexpr int approx1_soft_erp_soft_cfm = 0x3018;
constexpr int mu2_fdir1 = 0x0003;
constexpr float max_spring_force = 1000.0f;

// The tyre as a sphere at the ring point nearest an obstacle.
constexpr float tyre_friction = 1.0f;
constexpr float tyre_stiffness = 25000.0f;
constexpr float tyre_damping = 2500.0f;

struct softness {
    float erp, cfm;
};

softness soft_contact(float k, float d) {
    float hk = float(time_step) * k;
    float cfm = 1.0f / (hk + d);
    return {hk * cfm, cfm};
}

// The terrain contact of one sphere, with the joint on the body when given;
// direction, when not null, sets the second coefficient's friction axis.
int sphere_hit_joint(const terrain_hit& hit, float mu, const float* mu2, const vec3* direction, dBodyID body) {
    if (!hit.found) return 0;
    if (!body) return 1;
    const vec3 point = hit.point, normal = hit.normal;
    const float depth = hit.depth;
    dContact contact{};
    softness s = soft_contact(terrain_stiffness, terrain_damping);
    contact.surface.mode = approx1_soft_erp_soft_cfm;
    contact.surface.mu = mu;
    contact.surface.soft_erp = s.erp;
    contact.surface.soft_cfm = s.cfm;
    if (direction) {
        vec3 f = cross(normal, *direction);
        float f2 = dot(f, f);
        if (f2 > 0.0f) {
            f = f * (1.0f / std::sqrt(f2));
            contact.surface.mode |= mu2_fdir1;
            contact.surface.mu2 = *mu2;
            contact.fdir1[0] = f.x;
            contact.fdir1[1] = f.y;
            contact.fdir1[2] = f.z;
        }
    }
    add_contact_joint(contact, point, normal, depth, body, nullptr);
    return 1;
}

terrain_hit find_sphere_terrain_hit(const terrain& ground, vec3 centre, float radius) {
    terrain_hit hit{};
    hit.found = find_sphere_terrain_contact(ground, centre, radius, hit.point, hit.normal, hit.depth);
    return hit;
}

int sphere_on_terrain(const terrain& ground, vec3 centre, float radius, float mu, const float* mu2,
                      const vec3* direction, dBodyID body) {
    return sphere_hit_joint(find_sphere_terrain_hit(ground, centre, radius), mu, mu2, direction, body);
}

vec3 velocity_at(dBodyID body, vec3 point) { return body ? body_velocity_at(body, point) : vec3{}; }

vec3 centre_of(const collision_sphere& s) { return to_vec3(s.centre); }

// How far the posed shape's spheres reach from its position, as measured.
float posed_extent(const collision_shape& shape, vec3 position) {
    float extent = 0.0f;
    for (int i = 0; i < shape.count; ++i)
        extent = std::max(extent, length(centre_of(shape.spheres[i]) - position) + shape.spheres[i].radius);
    return extent;
}

// Whether the sphere lies wholly beyond extent of position, with room for
// rounding.
bool beyond(const collision_sphere& s, vec3 position, float extent) {
    vec3 d = centre_of(s) - position;
    float limit = (extent + s.radius) * 1.001f + 0x1p-10f;
    return dot(d, d) > limit * limit;
}

}  // namespace

void add_contact_joint(dContact& contact, vec3 point, vec3 normal, float depth, dBodyID first, dBodyID second) {
    contact.geom.pos[0] = point.x;
    contact.geom.pos[1] = point.y;
    contact.geom.pos[2] = point.z;
    contact.geom.normal[0] = normal.x;
    contact.geom.normal[1] = normal.y;
    contact.geom.normal[2] = normal.z;
    contact.geom.depth = depth;
    dJointID joint = dJointCreateContact(ode_world, contact_group, &contact);
    dJointAttach(joint, first, second);
}

shape_pose get_body_pose(dBodyID body) {
    shape_pose pose;
    pose.position = to_vec3(dBodyGetPosition(body));
    const dReal* r = dBodyGetRotation(body);
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column) pose.rotation[row * 3 + column] = float(r[row * 4 + column]);
    return pose;
}

void set_wheel_contact_block(wheel_contact& wheel, const contact_block& block) {
    wheel.point = block.point;
    wheel.point_velocity = block.point_velocity;
    wheel.normal = block.normal;
    wheel.depth = block.depth;
    wheel.feedback = block.feedback;
}

int transform_shape(collision_shape& shape, const shape_pose& pose) {
    if (!shape.source) return 0;
    const float* r = pose.rotation;
    const collision_sphere* local = shape.source->spheres;
    int count = std::min(shape.count, shape.source->count);
    for (int i = 0; i < count; ++i) {
        const float* c = local[i].centre;
        float* w = shape.spheres[i].centre;
        w[0] = r[0] * c[0] + r[1] * c[1] + r[2] * c[2] + pose.position.x;
        w[1] = r[3] * c[0] + r[4] * c[1] + r[5] * c[2] + pose.position.y;
        w[2] = r[6] * c[0] + r[7] * c[1] + r[8] * c[2] + pose.position.z;
    }
    return 1;
}

int find_sphere_terrain_contact(const terrain& ground, vec3 centre, float radius, vec3& point, vec3& normal,
                                float& depth) {
    auto test = [&](const ground_triangle& tri, vec3& p, vec3& n) {
        return find_sphere_triangle_contact(centre, radius, tri, p, n);
    };
    return find_deepest_terrain_contact(ground, centre, radius, test, point, normal, depth);
}

int collide_shape_with_terrain(collision_shape& shape, dBodyID body, const shape_pose& pose, const terrain& ground) {
    std::vector<terrain_hit> hits;
    if (!find_shape_terrain_hits(shape, pose, ground, hits)) return 0;
    return add_shape_terrain_joints(shape, body, hits);
}

int find_shape_terrain_hits(collision_shape& shape, const shape_pose& pose, const terrain& ground,
                            std::vector<terrain_hit>& hits) {
    hits.clear();
    if (!transform_shape(shape, pose)) return 0;
    for (int i = 0; i < shape.count; ++i) {
        const collision_sphere& s = shape.spheres[i];
        hits.push_back(find_sphere_terrain_hit(ground, centre_of(s), s.radius));
    }
    return 1;
}

int add_shape_terrain_joints(const collision_shape& shape, dBodyID body, std::span<const terrain_hit> hits) {
    int touched = 0;
    for (std::size_t i = 0; i < hits.size(); ++i)
        touched |= sphere_hit_joint(hits[i], shape.spheres[i].friction, nullptr, nullptr, body);
    return touched;
}

int add_sphere_terrain_contact(const terrain& ground, vec3 centre, float radius, float mu, float mu2, vec3 direction,
                               dBodyID body) {
    return sphere_on_terrain(ground, centre, radius, mu, &mu2, &direction, body);
}

int add_sphere_terrain_contact_simple(const terrain& ground, vec3 centre, float radius, float mu, dBodyID body) {
    return sphere_on_terrain(ground, centre, radius, mu, nullptr, nullptr, body);
}

namespace {

// Whether the spheres overlap; with a body on either side, the overlap.
int find_sphere_overlap(const collision_sphere& a, dBodyID body_a, const collision_sphere& b, dBodyID body_b,
                        sphere_overlap& found) {
    vec3 ca = centre_of(a), cb = centre_of(b);
    vec3 delta = cb - ca;
    float reach = a.radius + b.radius;
    if (!(dot(delta, delta) < reach * reach)) return 0;
    found.pushed = body_b;
    found.other = body_a;
    if (!body_a && !body_b) return 1;

    float dist = length(delta);
    // Concentric spheres have no direction apart: push straight up.
    vec3 n = dist > 0.0f ? delta * (1.0f / dist) : vec3{0.0f, 1.0f, 0.0f};
    float depth = reach - dist;
    found.point = ca + n * (a.radius - depth / 2);
    found.normal = n;
    found.depth = depth;
    found.stiffness = std::min(a.stiffness, b.stiffness);
    found.damping = std::min(a.damping, b.damping);
    found.friction = std::min(a.friction, b.friction);
    return 1;
}

bool has_body(const sphere_overlap& o) { return o.pushed || o.other; }

// The block of an overlap, moving with body A (other).
contact_block block_of(const sphere_overlap& o) {
    contact_block block;
    block.point = o.point;
    block.point_velocity = velocity_at(o.other, o.point);
    block.normal = o.normal;
    block.depth = o.depth;
    std::memset(&block.feedback, 0, sizeof block.feedback);
    return block;
}

void answer_overlap(const sphere_overlap& o, int response) {
    if (response == detect_only || !has_body(o)) return;
    const vec3 p = o.point, n = o.normal;
    const float k = o.stiffness, d = o.damping;
    if (response == contact_joints) {
        softness s = soft_contact(k, d);
        dContact contact{};
        contact.surface.mode = approx1_soft_erp_soft_cfm;
        contact.surface.mu = o.friction;
        contact.surface.soft_erp = s.erp;
        contact.surface.soft_cfm = s.cfm;
        add_contact_joint(contact, p, n, o.depth, o.pushed, o.other);
        return;
    }
    // Closing speed through the damper plus the spring; may pull when the
    // spheres part faster than the spring pushes.
    float force = (dot(velocity_at(o.other, p), n) - dot(velocity_at(o.pushed, p), n)) * d + o.depth * k;
    force = std::clamp(force, -max_spring_force, max_spring_force);
    if (o.pushed && dBodyIsEnabled(o.pushed))
        dBodyAddForceAtPos(o.pushed, n.x * force, n.y * force, n.z * force, p.x, p.y, p.z);
    if (o.other && dBodyIsEnabled(o.other))
        dBodyAddForceAtPos(o.other, -n.x * force, -n.y * force, -n.z * force, p.x, p.y, p.z);
}

// Whether the shape's working spheres stand at the pose: a shape that is no
// copy has none and touches nothing.
bool posed_at(collision_shape& shape, const shape_pose& pose, int posing) {
    return posing == already_posed ? shape.source != nullptr : transform_shape(shape, pose) != 0;
}

// The lists of the tests made one after another, one a thread.
contact_list& scratch_list() {
    thread_local contact_list found;
    found.clear();
    return found;
}

}  // namespace

int collide_sphere_pair(const collision_sphere& a, dBodyID body_a, const collision_sphere& b, dBodyID body_b,
                        int response, contact_block* block) {
    sphere_overlap o;
    if (!find_sphere_overlap(a, body_a, b, body_b, o)) return 0;
    if (!has_body(o)) return 1;
    if (block) *block = block_of(o);
    answer_overlap(o, response);
    return 1;
}

int find_shape_overlaps(collision_shape& a, dBodyID body_a, const shape_pose& pose_a, collision_shape& b,
                        dBodyID body_b, const shape_pose& pose_b, int posing, int answers, contact_list& found) {
    vec3 apart = pose_b.position - pose_a.position;
    float reach = a.bounding_radius + b.bounding_radius;
    if (!(dot(apart, apart) < reach * reach)) return 0;
    if (!posed_at(a, pose_a, posing) || !posed_at(b, pose_b, posing)) return 0;
    // A sphere beyond the other shape's posed spheres (measured, with room
    // for rounding) overlaps none of them: the pairs left out could only
    // have been found apart, and the rest keep their order.
    const float extent_a = posed_extent(a, pose_a.position), extent_b = posed_extent(b, pose_b.position);
    int near_b[64];
    int near_count = 0;
    const bool listed = b.count <= 64;
    if (listed)
        for (int j = 0; j < b.count; ++j)
            if (!beyond(b.spheres[j], pose_a.position, extent_a)) near_b[near_count++] = j;
    // A shape too large for the list tries all of its spheres.
    const int candidates = listed ? near_count : b.count;
    int touched = 0;
    sphere_overlap o;
    for (int i = 0; i < a.count; ++i) {
        const collision_sphere& s = a.spheres[i];
        if (beyond(s, pose_b.position, extent_b)) continue;
        for (int k = 0; k < candidates; ++k) {
            if (!find_sphere_overlap(s, body_a, b.spheres[listed ? near_b[k] : k], body_b, o)) continue;
            touched = 1;
            if (answers && has_body(o)) found.overlaps.push_back(o);
        }
    }
    return touched;
}

int collide_shapes(collision_shape& a, dBodyID body_a, const shape_pose& pose_a, collision_shape& b, dBodyID body_b,
                   const shape_pose& pose_b, int response) {
    contact_list& found = scratch_list();
    int touched =
        find_shape_overlaps(a, body_a, pose_a, b, body_b, pose_b, pose_when_tested, response != detect_only, found);
    apply_contact_list(found, response);
    return touched;
}

int find_shape_wheel_overlaps(collision_shape& shape, dBodyID body, const shape_pose& pose, wheel_contact& wheel,
                              int posing, int answers, contact_list& found) {
    vec3 c = to_vec3(dBodyGetPosition(wheel.body));
    vec3 apart = c - pose.position;
    float reach = wheel.tyre_radius + wheel.ring_radius + shape.bounding_radius;
    if (!(dot(apart, apart) < reach * reach)) return 0;
    vec3 axle = body_point(wheel.body, to_vec3(wheel.axle)) - c;
    if (!posed_at(shape, pose, posing)) return 0;

    int touched = 0;
    contact_block best{};
    sphere_overlap o;
    for (int j = 0; j < shape.count; ++j) {
        const collision_sphere& s = shape.spheres[j];
        vec3 q = find_closest_point_on_circle(c, axle, wheel.ring_radius, centre_of(s));
        collision_sphere tyre{{q.x, q.y, q.z}, wheel.tyre_radius, tyre_friction, tyre_stiffness, tyre_damping};
        if (!find_sphere_overlap(tyre, wheel.body, s, body, o)) continue;
        touched = 1;
        if (!has_body(o)) continue;
        if (answers) found.overlaps.push_back(o);
        contact_block block = block_of(o);
        if (block.depth > best.depth) best = block;
    }
    if (best.depth > 0.0f) found.offers.push_back({&wheel, best, found.overlaps.size()});
    return touched;
}

int collide_shape_with_wheel(collision_shape& shape, dBodyID body, const shape_pose& pose, wheel_contact& wheel,
                             int response) {
    contact_list& found = scratch_list();
    int touched = find_shape_wheel_overlaps(shape, body, pose, wheel, pose_when_tested, response != detect_only, found);
    apply_contact_list(found, response);
    return touched;
}

void apply_contact_list(const contact_list& found, int response) {
    std::size_t k = 0;
    for (const wheel_offer& offer : found.offers) {
        for (; k < offer.after; ++k) answer_overlap(found.overlaps[k], response);
        if (offer.wheel->depth <= 0.0f) set_wheel_contact_block(*offer.wheel, offer.block);
    }
    for (; k < found.overlaps.size(); ++k) answer_overlap(found.overlaps[k], response);
}
