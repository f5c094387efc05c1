// Contacts of the sphere sets that stand for every solid part other than a
// tyre: a sphere probing the terrain, a shape resting on it, two shapes
// meeting, and a shape meeting a wheel's tyre. Terrain contacts become soft
// contact joints; shape against shape either joints or a pair of spring
// forces, as the caller chooses. Every joint goes into contact_group and
// lives for one world step.
#pragma once

#include "sim/bike.h"
#include "sim/collision_shapes.h"
#include "sim/wheel_contacts.h"

#include <span>
#include <vector>

struct terrain;

// Where a shape's body is: world position and its row-major rotation
// (world = rotation * local + position).
struct shape_pose {
    vec3 position;
    float rotation[9];
};

// The pose of a body, as floats.
shape_pose get_body_pose(dBodyID body);

// What a shape-against-shape operation does with an overlap.
enum contact_response : int {
    detect_only = -1,
    contact_joints = 0,
    spring_forces = 1,  // any other value too
};

// The part of a wheel_contact that a sphere pair can fill.
struct contact_block {
    vec3 point;
    vec3 point_velocity;
    vec3 normal;
    float depth;
    dJointFeedback feedback;
};

// Copies a block into the wheel's own contact fields.
void set_wheel_contact_block(wheel_contact& wheel, const contact_block& block);

// Writes the shape's working spheres at the pose from its source's local
// centres. A shape that is not a copy (no source) is left alone: 0.
int transform_shape(collision_shape& shape, const shape_pose& pose);

// Puts the contact's point, normal and depth in and joins the two bodies
// (either may be null, the static world) with it for the next world step.
void add_contact_joint(dContact& contact, vec3 point, vec3 normal, float depth, dBodyID first, dBodyID second);

// Deepest contact of a sphere with the terrain triangles around it. 1 with
// point, normal (unit, into the sphere) and depth; else 0, outputs untouched.
int find_sphere_terrain_contact(const terrain& ground, vec3 centre, float radius, vec3& point, vec3& normal,
                                float& depth);

// Every sphere of the posed shape against the terrain; with a body, each
// touching sphere makes a contact joint with its own friction. 1 when any
// sphere touches, body or not.
int collide_shape_with_terrain(collision_shape& shape, dBodyID body, const shape_pose& pose, const terrain& ground);

// collide_shape_with_terrain in two halves: the posing and the searches,
// which touch only the shape's own working spheres (so distinct shapes may
// be searched side by side), 0 when the shape is not a copy; then the
// joints of the hits, in sphere order, 1 when any sphere touches.
int find_shape_terrain_hits(collision_shape& shape, const shape_pose& pose, const terrain& ground,
                            std::vector<terrain_hit>& hits);
int add_shape_terrain_joints(const collision_shape& shape, dBodyID body, std::span<const terrain_hit> hits);

// One sphere against the terrain, with a joint on the body when one is
// given: with mu2 along the second friction direction normal x direction
// when that is not zero. 1 when the sphere touches, body or not.
int add_sphere_terrain_contact(const terrain& ground, vec3 centre, float radius, float mu, float mu2, vec3 direction,
                               dBodyID body);
int add_sphere_terrain_contact_simple(const terrain& ground, vec3 centre, float radius, float mu, dBodyID body);

// Two world spheres, each on a body or on none (the static world). 1 when
// they overlap (touching is not overlapping); then, when a body is given,
// the block (if any) is filled and the response applied: body B is the
// one pushed along the normal from A toward B.
int collide_sphere_pair(const collision_sphere& a, dBodyID body_a, const collision_sphere& b, dBodyID body_b,
                        int response, contact_block* block);

// Every sphere pair of two posed shapes, each overlapping pair with its own
// response, after a bounding-sphere rejection. 1 when any pair overlaps.
int collide_shapes(collision_shape& a, dBodyID body_a, const shape_pose& pose_a, collision_shape& b, dBodyID body_b,
                   const shape_pose& pose_b, int response);

// The posed shape against a wheel's tyre. The deepest sphere contact is
// written into the wheel's contact block when the terrain gave the wheel
// none this tick, whatever the response. 1 when any sphere touches.
int collide_shape_with_wheel(collision_shape& shape, dBodyID body, const shape_pose& pose, wheel_contact& wheel,
                             int response);

// The shape tests above in two halves, so that many can be searched side by
// side and answered afterwards, one after another, as if each had been
// answered when met: a search only reads the bodies (no response moves one,
// nor changes what a later search finds) and writes only its own list.

// One overlapping sphere pair with a body on either side, as its response
// needs it: pushed (B's body) is pushed along the normal, away from other.
struct sphere_overlap {
    dBodyID pushed, other;
    vec3 point, normal;
    float depth;
    float stiffness, damping, friction;  // the smaller of the two spheres'
};

// A tyre test's deepest contact, offered to its wheel after the overlaps
// met before it have been answered.
struct wheel_offer {
    wheel_contact* wheel;
    contact_block block;
    std::size_t after;  // overlaps of the list before it
};

// What a run of searches met, in the order met.
struct contact_list {
    std::vector<sphere_overlap> overlaps;
    std::vector<wheel_offer> offers;
    void clear() {
        overlaps.clear();
        offers.clear();
    }
};

// How a search finds a shape's working spheres: posed at the given pose by
// the search itself (when the tests are one after another), or already
// posed at it, so that the search only reads the shape.
enum shape_posing : int {
    pose_when_tested = 0,
    already_posed = 1,
};

// collide_shapes' search: with answers, each overlap goes on the list. 1
// when any sphere pair overlaps.
int find_shape_overlaps(collision_shape& a, dBodyID body_a, const shape_pose& pose_a, collision_shape& b,
                        dBodyID body_b, const shape_pose& pose_b, int posing, int answers, contact_list& found);

// collide_shape_with_wheel's search: with answers, each overlap goes on the
// list; the deepest contact is offered to the wheel. 1 when any sphere
// touches.
int find_shape_wheel_overlaps(collision_shape& shape, dBodyID body, const shape_pose& pose, wheel_contact& wheel,
                              int posing, int answers, contact_list& found);

// The responses to a list, in its order: each overlap answered (springs
// from the velocities at that time), each offered contact block written
// when the wheel has none by then.
void apply_contact_list(const contact_list& found, int response);
