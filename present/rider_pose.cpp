// Rider pose: the limb solver, the arm, leg and pelvis bones, the head's
// turn and the lean-back.
#include "present/rider_pose.h"

#include "sim/bike.h"
#include "sim/rider_feet.h"
#include "sim/vector_ops.h"

#include <algorithm>
#include <cmath>

namespace {

// A zero vector stays zero rather than turning into NaNs.
vec3 norm(vec3 v) {
    float l = length(v);
    return l > 0 ? v * (1.0f / l) : v;
}

vec3 load(const float* p) { return {p[0], p[1], p[2]}; }
void store(float* out, vec3 v) {
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}

// Rotations are stored row by row, so column i is the world direction of the body's axis i.
vec3 column(const body_placement& b, int i) { return {b.rotation[i], b.rotation[3 + i], b.rotation[6 + i]}; }

// Turns a direction only; world_point adds the position for points.
vec3 world_vector(const body_placement& b, vec3 d) { return column(b, 0) * d.x + column(b, 1) * d.y + column(b, 2) * d.z; }
vec3 world_point(const body_placement& b, vec3 p) { return load(b.position) + world_vector(b, p); }
vec3 world_point(const body_placement& b, const float (&p)[3]) { return world_point(b, load(p)); }

// Writes the axes one after another, which makes the bone matrix column by column, the opposite of
// body_placement.
void set_bone(rider_bone_set& bones, int k, vec3 joint, vec3 x, vec3 y, vec3 z) {
    store(bones.joints[k], joint);
    store(bones.matrices[k], x);
    store(bones.matrices[k] + 3, y);
    store(bones.matrices[k] + 6, z);
}

vec3 ik(vec3 root, float l1, vec3 target, float l2, vec3 pole) {
    float joint[3], r[3], t[3], p[3];
    store(r, root);
    store(t, target);
    store(p, pole);
    solve_two_bone_ik(joint, r, l1, t, l2, p);
    return load(joint);
}

// Some unit vector square to the unit vector u.
vec3 any_square_to(vec3 u) {
    // The x axis serves unless u lies nearly along it, where the cross product would vanish; then
    // y takes over, so u = (1, 0, 0) gives (0, 0, 1).
    vec3 other = std::fabs(u.x) < 0.9f ? vec3{1, 0, 0} : vec3{0, 1, 0};
    return norm(cross(u, other));
}

}  // namespace

body_placement get_body_placement(dBodyID body) {
    body_placement b;
    store(b.position, to_vec3(dBodyGetPosition(body)));
    const dReal* r = dBodyGetRotation(body);
    // ODE pads each row of its matrix to four numbers, hence the stride of 4 on the right and 3 on
    // the left.
    for (int row = 0; row < 3; ++row)
        for (int c = 0; c < 3; ++c) b.rotation[row * 3 + c] = float(r[row * 4 + c]);
    return b;
}

// Works in the plane of root, target and pole: go a along the line to the target, then h square to
// it on the pole's side. With both lengths 1 and the target 1.2 away, a is 0.6 and h is 0.8.
void solve_two_bone_ik(float joint[3], const float root_in[3], float l1, const float target_in[3], float l2,
                       const float pole_in[3]) {
    const vec3 root = load(root_in), to_target = load(target_in) - root, to_pole = load(pole_in) - root;
    float d = length(to_target);
    vec3 u;
    // A distance that is zero, infinite or NaN fails here and takes the fallback direction.
    if (d > 1e-6f && std::isfinite(d)) {
        u = to_target * (1.0f / d);
    } else {
        // A target at the root gives no direction: reach toward the pole.
        u = length(to_pole) > 1e-6f ? norm(to_pole) : vec3{0, -1, 0};
        d = 0;
    }
    // The lower bound keeps the triangle possible and the upper one keeps the limb slightly bent:
    // two lengths of 1 and a target 3 away give d = 1.9.
    d = std::max(std::min(d, 0.95f * (l1 + l2)), std::fabs(l1 - l2));
    // d can be 0 only with equal lengths; the joint then goes straight out to the side by l1.
    const float a = d > 0 ? (d * d + l1 * l1 - l2 * l2) / (2 * d) : 0.0f;
    // Only the pole's direction away from the line matters, not its distance.
    vec3 side = to_pole - u * dot(to_pole, u);
    side = length(side) > 1e-6f ? norm(side) : any_square_to(u);
    // At the shortest reach a equals l1 in size, and rounding could make the difference slightly
    // negative.
    const float h = std::sqrt(std::max(l1 * l1 - a * a, 0.0f));
    store(joint, root + u * a + side * h);
}

void compute_arm_pose(const bike& b, const body_placement& rider, rider_bone_set& bones) {
    const bike_info& info = b.info;
    const body_placement fork = get_body_placement(b.bodies[fork_upper_body]);
    const float(&ls)[3] = info.shoulder_points[0];
    const float(&rs)[3] = info.shoulder_points[1];
    const float(&lh)[3] = info.hip_points[0];
    const vec3 sl = world_point(rider, ls), sr = world_point(rider, rs);
    const vec3 gl = world_point(fork, info.grip_points[0]), gr = world_point(fork, info.grip_points[1]);
    // d is the shoulder line and e the grip line, both from left to right.
    const vec3 d = sr - sl, e = gr - gl;
    const vec3 spine = world_vector(rider, {0, ls[1] - lh[1], ls[2] - lh[2]});

    // The elbow pole lies outward, below and behind the shoulder. The lower shoulder's pole drops
    // further: with the right shoulder 0.2 higher, the left pole is 1.3 down instead of 1.
    // Subtracting e moves it further out along the handlebar.
    const vec3 left_pole = world_point(rider, {ls[0] - 0.5f, ls[1] - (std::max(d.y, 0.0f) * 1.5f + 1.0f), ls[2] + 2.0f}) - e;
    const vec3 elbow_l = ik(sl, info.upper_arm_length, gl, info.forearm_length, left_pole);
    const vec3 right_pole =
        world_point(rider, {rs[0] + 0.5f, rs[1] - (b.throttle * 0.125f + std::max(-d.y, 0.0f) * 1.5f + 0.9f), rs[2] + 2.0f}) + e;
    const vec3 elbow_r = ik(sr, info.upper_arm_length, gr, info.forearm_length, right_pole);

    // Both forearms have x running from the rider's left to his right, so the left one goes hand
    // to elbow and the right one elbow to hand. Crossing with e keeps y square to the handlebar.
    vec3 x = norm(elbow_l - gl), y = norm(cross(-e, x));
    set_bone(bones, 0, elbow_l, x, y, cross(x, y));
    x = norm(gr - elbow_r);
    y = norm(cross(e, x));
    set_bone(bones, 1, elbow_r, x, y, cross(x, y));
    x = norm(sl - elbow_l);
    // The upper arms take their twist from the spine instead of the handlebar, so the shoulder end
    // follows the torso.
    vec3 z = norm(cross(x, spine));
    set_bone(bones, 2, sl, x, cross(z, x), z);
    x = norm(elbow_r - sr);
    z = norm(cross(x, spine));
    set_bone(bones, 3, sr, x, cross(z, x), z);
}

void compute_leg_pose(const bike& b, const body_placement& rider, rider_bone_set& bones) {
    const bike_info& info = b.info;
    vec3 feet[2];
    float weights[2];
    compute_rider_foot_targets(b, feet[0], &weights[0], feet[1], &weights[1]);
    const vec3 hips[2] = {world_point(rider, info.hip_points[0]), world_point(rider, info.hip_points[1])};
    const vec3 h = hips[1] - hips[0];
    for (int side = 0; side < 2; ++side) {
        const float(&hip)[3] = info.hip_points[side];
        const float out = side == 0 ? -0.5f : 0.5f;
        // The knee pole is out to the side and 2 along -z, the rider's forward, so knees bend
        // forward.
        const vec3 pole = world_point(rider, {hip[0] + out, hip[1], hip[2] - 2.0f});
        const vec3 knee = ik(hips[side], info.thigh_length, feet[side], info.shin_length, pole);

        // y runs up the thigh, and x comes out as the part of the hip line square to it.
        vec3 y = norm(hips[side] - knee), z = norm(cross(h, y));
        set_bone(bones, 6 + side, hips[side], cross(y, z), y, z);

        const vec3 c = cross(hips[side] - knee, feet[side] - knee);
        // The shin's sideways axis moves from the hip line at weight 0 to the normal of the leg's
        // plane at weight 1. A nearly straight leg has no usable plane and keeps the hip line.
        const vec3 s = dot(c, c) >= 0.001f ? h + (c - h) * weights[side] : h;
        // Aims at the real foot target, not the shortened reach of the solver, so the shin points
        // at the foot even when it is too far away.
        y = norm(knee - feet[side]);
        z = norm(cross(s, y));
        set_bone(bones, 4 + side, knee, cross(y, z), y, z);
    }
}

void compute_pelvis_bone(const bike& b, const body_placement& rider, rider_bone_set& bones) {
    const bike_info& info = b.info;
    const vec3 mid_hip = world_point(rider, {0, info.hip_points[0][1], info.hip_points[0][2]});
    const vec3 mid_shoulder = world_point(rider, {0, info.shoulder_points[0][1], info.shoulder_points[0][2]});
    // Both midpoints have x = 0 in the rider's frame, so y is already square to x and the cross
    // product has unit length.
    const vec3 x = world_vector(rider, {1, 0, 0}), y = norm(mid_shoulder - mid_hip);
    set_bone(bones, 8, mid_hip, x, y, cross(x, y));
}

// The three write separate bones and can run in any order, but must get the same placement or the
// limbs come away from the torso.
void compute_rider_bones(const bike& b, const body_placement& rider, rider_bone_set& bones) {
    compute_arm_pose(b, rider, bones);
    compute_leg_pose(b, rider, bones);
    compute_pelvis_bone(b, rider, bones);
}

void compute_head_pose(const bike& b, const body_placement& rider, float neck_out[3], float orientation[9]) {
    store(neck_out, world_point(rider, b.info.torso_point));
    const vec3 y_axis = column(rider, 1), z_axis = column(rider, 2);
    vec3 v = to_vec3(dBodyGetLinearVel(b.bodies[rider_body]));
    // A backward part of the motion does not turn the head round.
    const float back = dot(z_axis, v);
    if (back >= 0) v = v - z_axis * back;
    // w points opposite to the motion, because z is the backward axis of rider and helmet.
    vec3 w = z_axis - v;
    const float w2 = dot(w, w);
    // Below a length of 32 the turn is only partial: at 16 the head goes halfway. The y part is
    // left alone, as it is not read again.
    if (w2 < 1024) {
        const float f = std::sqrt(w2) / 32;
        w.x = z_axis.x + f * (w.x - z_axis.x);
        w.z = z_axis.z + f * (w.z - z_axis.z);
    }
    const float hl = std::sqrt(w.x * w.x + w.z * w.z);
    // Sets how far the back axis rises: the slope falls from about 0.6 near standstill to 0.25
    // from 60 upward. At hl = 30 the rise is 5.25 + 7.5 = 12.75.
    const float up = std::max((60 - hl) * hl * 0.0058333334f, 0.0f) + 0.25f * hl;
    const vec3 t = norm({w.x, up, w.z});
    // Two unit vectors, the rider's up axis tipped forward (a) and backward (bb); 0.5547 is 1 /
    // sqrt(3.25).
    const vec3 a = (y_axis * 1.5f - z_axis) * 0.5547002f, bb = (y_axis * 1.5f + z_axis) * 0.5547002f;
    const vec3 world_up{0, 1, 0};
    vec3 k = world_up;
    const float off = length(world_up - a);
    // The helmet's up direction follows the world's, but stays within 0.5 of a when the rider is
    // tipped far over.
    if (off > 0.5f) k = a + (world_up - a) * (0.5f / off);
    // Stretches t threefold along a; the limit below is a ball of radius 0.75 in that space, and
    // the later step shrinks it back to a third. Nodding along a is thus held tighter than
    // turning, and a direction within the limit comes out unchanged.
    vec3 p = t + a * (2 * dot(t, a));
    const float from_b = length(p - bb);
    if (from_b > 0.75f) p = bb + (p - bb) * (0.75f / from_b);
    p = p - a * ((2.0f / 3.0f) * dot(p, a));
    // The two cross products make the three axes square to each other, with p kept as the exact
    // back axis.
    const vec3 n1 = cross(k, p), n2 = cross(p, n1);
    const vec3 columns[3] = {norm(n1), norm(n2), norm(p)};
    for (int c = 0; c < 3; ++c) {
        orientation[c] = columns[c].x;
        orientation[3 + c] = columns[c].y;
        orientation[6 + c] = columns[c].z;
    }
}

float lean_back_factor(const bike& b) {
    const bike_info& info = b.info;
    const vec3 shoulders = body_point(b.bodies[rider_body], {0, info.shoulder_points[0][1], info.shoulder_points[0][2]});
    const vec3 grips = body_point(b.bodies[fork_upper_body], {0, info.grip_points[0][1], info.grip_points[0][2]});
    // Shoulders 1.25 or more from the grips give 0, 0.75 gives 0.5, and 0.25 or less gives 1. The
    // distance comes from the physics bodies, so the lean cannot feed back into itself.
    return std::clamp(1.25f - length(shoulders - grips), 0.0f, 1.0f);
}

body_placement reach_lean_back(const bike& b) {
    body_placement p = get_body_placement(b.bodies[rider_body]);
    const float w = lean_back_factor(b);
    if (!(w > 0)) return p;
    // Taken before the rotation changes, so the placement can be shifted at the end to bring this
    // hip back.
    const vec3 hip = world_point(p, b.info.hip_points[0]);
    const vec3 x = column(p, 0);
    // The up axis tips toward the back axis while x stays fixed, which makes this a pure turn
    // about x.
    const vec3 y1 = norm(column(p, 1) + column(p, 2) * (0.375f * w));
    const vec3 z = cross(x, y1), y = cross(z, x);
    const vec3 columns[3] = {x, y, z};
    for (int c = 0; c < 3; ++c) {
        p.rotation[c] = columns[c].x;
        p.rotation[3 + c] = columns[c].y;
        p.rotation[6 + c] = columns[c].z;
    }
    // The left hip stays where it was.
    store(p.position, load(p.position) + hip - world_point(p, b.info.hip_points[0]));
    return p;
}
