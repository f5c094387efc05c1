// Rider coupling: the seat springs, the soft distance limits, the ejection
// test and the off-bike countdown with the pull back onto the seat.
#include "sim/rider_coupling.h"

#include "sim/body_contacts.h"
#include "sim/rider_throw.h"
#include "sim/steering.h"
#include "sim/vector_ops.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Stiffness and damping of the rider springs scale with the rider's mass.
constexpr double rider_spring_scale = 16.0 / 75.0;
constexpr int seat_pull_ticks = 512;  // off-bike ticks left when the pull back begins

vec3 world_point(dBodyID body, const float (&local)[3]) { return body_point(body, to_vec3(local)); }

// The seat point in frame coordinates.
void seat_point(const bike_info& info, float (&out)[3]) {
    for (int i = 0; i < 3; ++i) out[i] = info.rider_position[i] - info.frame_position[i];
}

// A one-sided spring toward the target: the normal follows the sign of the
// error. Nothing when there is neither stiffness nor damping.
void add_rider_spring(rider_springs& out, vec3 at, vec3 axis, float error, double k, double c, double scale) {
    k *= scale;
    c *= scale;
    if (!(k + c > 0)) return;
    out.springs[out.count++] = {at, error < 0 ? axis * -1.0f : axis, std::fabs(error), k, c};
}

// The rider off the bike meets his own frame and fork.
void collide_rider_with_own_bike(bike& b) {
    bike_parts& parts = b.parts;
    if (!parts.rider_shape) return;
    dBodyID rider = b.bodies[rider_body];
    shape_pose rider_pose = get_body_pose(rider);
    const std::pair<collision_shape*, dBodyID> others[] = {{parts.frame_shape, b.bodies[frame_body]},
                                                           {parts.fork_upper_shape, b.bodies[fork_upper_body]}};
    for (const auto& [shape, body] : others)
        if (shape) collide_shapes(*parts.rider_shape, rider, rider_pose, *shape, body, get_body_pose(body), contact_joints);
}

}  // namespace

void add_soft_contact(dBodyID a, dBodyID b, const vec3& position, const vec3& normal, float depth, double k, double c) {
    const double hk = time_step * k;
    dContact contact{};
    contact.surface.mode = dContactSoftERP | dContactSoftCFM;
    contact.surface.mu = 0;
    contact.surface.soft_erp = hk / (hk + c);
    contact.surface.soft_cfm = 1.0 / (hk + c);
    add_contact_joint(contact, position, normal, depth, a, b);
}

void add_distance_limit(dBodyID a, const float (&point_a)[3], dBodyID b, const float (&point_b)[3], float max_distance) {
    vec3 wa = world_point(a, point_a);
    vec3 d = world_point(b, point_b) - wa;
    float d2 = dot(d, d);
    if (d2 <= max_distance * max_distance) return;
    // The unnormalised normal scales the row with the distance.
    add_soft_contact(a, b, wa, d, std::sqrt(d2) - max_distance, 5000, 500);
}

void couple_rider_to_bike(bike& b) {
    rider_springs springs;
    find_rider_springs(b, springs);
    add_rider_springs(b, springs);
}

void add_rider_springs(const bike& b, const rider_springs& springs) {
    for (int i = 0; i < springs.count; ++i) {
        const rider_spring& s = springs.springs[i];
        add_soft_contact(b.bodies[rider_body], b.bodies[frame_body], s.at, s.normal, s.depth, s.k, s.c);
    }
}

void find_rider_springs(bike& b, rider_springs& out) {
    out.count = 0;
    dBodyID frame = b.bodies[frame_body];
    const dReal* r = dBodyGetRotation(frame);
    vec3 Y{float(r[1]), float(r[5]), float(r[9])};
    vec3 Z{float(r[2]), float(r[6]), float(r[10])};
    float seat[3];
    seat_point(b.info, seat);
    vec3 P = to_vec3(dBodyGetPosition(b.bodies[rider_body]));
    vec3 d = world_point(frame, seat) - P;
    float zoff = dot(d, Z);
    float yoff = dot(d, Y);
    const double scale = b.info.rider_mass * rider_spring_scale;

    float t = std::clamp((0.5f * b.sit_dab + 0.5f) * yoff - b.lean, -0.75f, 0.75f);
    float e = zoff - t;
    double k = 2500, c = 2500;
    if (zoff >= -0.75f && zoff <= 0.75f) {
        k = 100.0 * std::fabs(e) + 600.0 * b.rider_forward_spring;
        c = 0;
    }
    if (k * scale > 0) add_rider_spring(out, P, Z, e, k, c, scale);

    // Beyond its soft range the vertical spring stiffens, but from the force
    // it had at the edge of the range: a force that jumped there would hold a
    // seated rider resting near the edge in a chatter across it.
    const float sit = 0.125f - 0.5f * b.sit_dab;
    float v = yoff + sit;
    const double soft_k = 400.0 * b.rider_vertical_spring;
    k = soft_k;
    c = 100.0 * b.rider_vertical_damping;
    if (yoff < -0.75f || yoff > 0.5f) {
        const float edge = (yoff > 0.5f ? 0.5f : -0.75f) + sit;
        k = c = 2500;
        v = float((v - edge) + edge * soft_k / k);
    }
    add_rider_spring(out, P, Y, v, k, c, scale);

    dJointSetHinge2Param(b.joints[rider_joint], dParamSuspensionERP, 0);
    dJointSetHinge2Param(b.joints[rider_joint], dParamSuspensionCFM,
                         1.0 / ((30.0 * b.rider_forward_damping + 5.0) * scale));
}

namespace {

// The two tests that throw the rider off: his speed relative to the bike
// and his acceleration.
struct ejection_tests {
    bool by_speed, by_acceleration;
};

ejection_tests test_ejection(const bike& b) {
    const float h = float(time_step);
    float k = 1.5f;
    if (b.takeoff_tick <= b.landing_tick) {
        // Airtime beyond 0.559 s, felt fully from 0.685 s, for the first
        // eighth of a second after touch-down.
        float a = std::clamp((float(b.landing_tick - b.takeoff_tick) * h - 0.559f) * 7.9365087f, 0.0f, 1.0f);
        float g = std::clamp((float(current_tick - b.landing_tick) * h - 0.25f) * -8.0f, 0.0f, 1.0f);
        k = 1.5f - 0.5f * a * g;
    }
    dBodyID rider = b.bodies[rider_body];
    vec3 P = to_vec3(dBodyGetPosition(rider));
    vec3 v = to_vec3(dBodyGetLinearVel(rider));
    vec3 w = v - body_velocity_at(b.bodies[frame_body], P);
    float speed_limit = 31.0f * k;
    // Four ticks' change of velocity, with gravity taken out.
    vec3 q = (v - b.rider_velocity_ring[current_tick & 3]) * (0.25f / h) + vec3{0, 32, 0};
    float accel_limit = 1376.0f * k;
    return {dot(w, w) > speed_limit * speed_limit, dot(q, q) > accel_limit * accel_limit};
}

bool can_be_thrown(const bike& b) { return b.off_bike_ticks == 0 && !(b.assists2 & 1); }

}  // namespace

void check_rider_ejection(bike& b) {
    if (!can_be_thrown(b)) return;
    const ejection_tests t = test_ejection(b);
    if (t.by_speed && b.off_bike_ticks == 0) throw_rider_off(b);
    if (t.by_acceleration && b.off_bike_ticks == 0) throw_rider_off(b);
}

bool rider_stays_on(const bike& b) {
    if (!can_be_thrown(b)) return false;
    const ejection_tests t = test_ejection(b);
    return !t.by_speed && !t.by_acceleration;
}

void recover_rider(bike& b) {
    dBodyID frame = b.bodies[frame_body];
    dBodyID rider = b.bodies[rider_body];
    dBodyID fork = b.bodies[fork_upper_body];
    const bike_info& info = b.info;
    vec3 rv = to_vec3(dBodyGetLinearVel(rider));
    if (dot(rv, rv) >= 4.0f) {
        float reach = 0.875f * (info.upper_arm_length + info.forearm_length);
        add_distance_limit(rider, info.shoulder_points[0], fork, info.grip_points[0], reach);
        add_distance_limit(rider, info.shoulder_points[1], fork, info.grip_points[1], reach);
        if (b.off_bike_ticks >= seat_pull_ticks) {
            const float hip[3] = {0, info.hip_points[1][1], info.hip_points[1][2]};
            const float grip[3] = {0, info.grip_points[1][1], info.grip_points[1][2] + 10};
            add_distance_limit(rider, hip, fork, grip, 8);
        }
        collide_rider_with_own_bike(b);
    } else {
        b.off_bike_ticks -= 1;
    }

    const int n = b.off_bike_ticks;
    if (n < seat_pull_ticks) {
        float L = 5.0f * std::clamp(float(n - 128) / 384.0f, 0.0f, 1.0f);
        float seat[3];
        seat_point(info, seat);
        static constexpr float offsets[3][3] = {{0, 0, 0}, {-5, 10, 0}, {5, 10, 0}};
        for (const auto& o : offsets) {
            const float on_frame[3] = {seat[0] + o[0], seat[1] + o[1], seat[2] + o[2]};
            add_distance_limit(frame, on_frame, rider, o, L);
        }
        if (n < 320) {
            float lean = get_body_lean_angle(frame);
            int side = lean < 0 ? 0 : 1;
            const float* peg = info.peg_points[side];
            const float above_peg[3] = {peg[0], peg[1] + 3, peg[2] + 1};
            vec3& foot = side == 0 ? b.left_foot : b.right_foot;
            vec3& velocity = side == 0 ? b.left_foot_velocity : b.right_foot_velocity;
            vec3 d = world_point(frame, above_peg) - foot;
            if (dot(d, d) > 0) {
                vec3 u = d * 32.0f;
                float l = std::sqrt(dot(u, u));
                if (l > 1) u = u * (1.0f / l);
                velocity = u * 4.0f;
            }
        }
    }
    if (n == 0) {
        float seat[3];
        seat_point(info, seat);
        vec3 s = world_point(frame, seat);
        dBodySetPosition(rider, s.x, s.y, s.z);
        dBodySetRotation(rider, dBodyGetRotation(frame));
        dJointAttach(b.joints[rider_joint], rider, frame);
    }
}
