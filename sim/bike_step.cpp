// The per-bike step in its fixed order, with the pieces that live nowhere
// else: the activity test, the per-tick bookkeeping, the arcade steering,
// the steering damper, the joint reaction balance and the guard against a
// state that is no longer finite.
#include "sim/bike_step.h"

#include "core/messages.h"
#include "sim/assists.h"
#include "sim/drivetrain.h"
#include "sim/rider_coupling.h"
#include "sim/rider_feet.h"
#include "sim/rider_steering.h"
#include "sim/steering.h"
#include "sim/suspension.h"
#include "track/terrain.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numbers>

bike_race_view race_view;

namespace {

constexpr float pi = std::numbers::pi_v<float>;

bool touching(const wheel_contact& c) { return c.depth > 0; }

bool finite(const dReal* v, int n) {
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(v[i])) return false;
    return true;
}

float squared_speed(dBodyID body) {
    const dReal* v = dBodyGetLinearVel(body);
    return float(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

bool finite(const vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Where a bike whose state went bad stood last: its frame while that is
// finite, else where the frame was after the last good step, else between
// the wheels' contact points. False when none of them is known.
bool last_known_place(const bike& b, float& x, float& z) {
    const dReal* p = dBodyGetPosition(b.bodies[frame_body]);
    if (finite(p, 3)) {
        x = float(p[0]);
        z = float(p[2]);
        return true;
    }
    if (b.last_finite_tick >= 0 && finite(b.last_finite_position)) {
        x = b.last_finite_position.x;
        z = b.last_finite_position.z;
        return true;
    }
    float sx = 0, sz = 0;
    int n = 0;
    for (const wheel_contact* c : {&b.front_contact, &b.rear_contact})
        if (touching(*c) && finite(c->point)) {
            sx += c->point.x;
            sz += c->point.z;
            n += 1;
        }
    if (n == 0) return false;
    x = sx / float(n);
    z = sz / float(n);
    return true;
}

bool bodies_are_finite(const bike& b) {
    for (dBodyID body : b.bodies)
        if (!finite(dBodyGetPosition(body), 3) || !finite(dBodyGetQuaternion(body), 4) ||
            !finite(dBodyGetLinearVel(body), 3) || !finite(dBodyGetAngularVel(body), 3))
            return false;
    return true;
}

bool forces_are_finite(const bike& b) {
    for (dBodyID body : b.bodies)
        if (!finite(dBodyGetForce(body), 3) || !finite(dBodyGetTorque(body), 3)) return false;
    return true;
}

bool is_own_joint(const bike& b, dJointID joint) {
    return std::find(std::begin(b.joints), std::end(b.joints), joint) != std::end(b.joints);
}

// Lets go of the one-step joints (contacts, motors) that hold the bike's
// bodies, so that the values they were made from stay out of the step.
void detach_step_joints(bike& b) {
    for (dBodyID body : b.bodies)
        for (int i = 0; i < dBodyGetNumJoints(body);) {
            dJointID joint = dBodyGetJoint(body, i);
            if (is_own_joint(b, joint))
                ++i;
            else
                dJointAttach(joint, nullptr, nullptr);
        }
}

void stamp_takeoff_and_landing(bike& b) {
    if (touching(b.front_contact) || touching(b.rear_contact)) {
        if (b.takeoff_tick > b.landing_tick) b.landing_tick = current_tick;
    } else if (dBodyGetLinearVel(b.bodies[frame_body])[1] < 0 && b.takeoff_tick <= b.landing_tick) {
        b.takeoff_tick = current_tick;
    }
}

void steer_arcade(bike& b) {
    dBodyID frame = b.bodies[frame_body];
    if (!touching(b.front_contact)) {
        // Where the bike will be in a second: still in the air, the bars centre.
        const dReal* p = dBodyGetPosition(frame);
        const dReal* v = dBodyGetLinearVel(frame);
        vec3 q{float(p[0] + v[0]), float(p[1] + v[1]) - 16, float(p[2] + v[2])};
        if (q.y - get_terrain_height(*current_terrain, q.x, q.z) >= b.info.frame_position[1]) {
            float s = (b.assists & 1) ? b.steering_strength * b.steer * b.direct_steering : 0.0f;
            float angle = float(dJointGetHingeAngle(b.joints[steering_joint]));
            apply_steering_torque(b, (-50 * angle + s) * 1.5f);
            return;
        }
    }
    float lean = get_body_lean_angle(frame);
    float target = -b.steer * pi / 4;
    float k = std::clamp((b.roll_damping - 40) * 0.025f, 0.0f, 1.0f);
    float e = lean - target;
    float w = (1.5f - 0.5f * k) * 16 * std::min(std::fabs(e), 0.0625f);
    if (!(lean < target)) w = -w;
    const dReal* r = dBodyGetRotation(frame);
    const float axis[3] = {float(r[2]), float(r[6]), float(r[10])};
    add_world_angular_motor(frame, axis, w, 1000);

    apply_steering_torque(b, compute_steer_input(b, get_front_slip_angle(b) - 0.5f * b.steer) * b.steering_strength);

    dVector3 v;
    dBodyGetRelPointVel(frame, 0, 0, 20, v);
    dBodyAddForceAtRelPos(frame, -0.25 * v[0], -0.25 * v[1], -0.25 * v[2], 0, 0, 20);
}

// Opposes the front wheel's turning relative to the frame about anything
// but its axle.
void damp_steering(bike& b) {
    dBodyID wheel = b.bodies[front_wheel_body];
    const dReal* wheel_rate = dBodyGetAngularVel(wheel);
    const dReal* frame_rate = dBodyGetAngularVel(b.bodies[frame_body]);
    const double w[3] = {wheel_rate[0] - frame_rate[0], wheel_rate[1] - frame_rate[1], wheel_rate[2] - frame_rate[2]};
    dVector3 a;
    dBodyVectorToWorld(wheel, 1, 0, 0, a);
    const double along = a[0] * w[0] + a[1] * w[1] + a[2] * w[2];
    const double s = b.steering_damping;
    const double t[3] = {s * (along * a[0] - w[0]), s * (along * a[1] - w[1]), s * (along * a[2] - w[2])};
    dBodyAddTorque(wheel, t[0], t[1], t[2]);
    dBodyAddTorque(b.bodies[frame_body], -t[0], -t[1], -t[2]);
}

}  // namespace

int bike_state_is_finite(const bike& b) {
    return bodies_are_finite(b) && std::isfinite(b.engine_speed) && std::isfinite(b.drive_angle) ? 1 : 0;
}

void reset_broken_bike(bike& b) {
    float x = 0, z = 0;
    const bool placed = last_known_place(b, x, z);
    print_messagef("Bike in slot %d went out of bounds at tick %d and was reset", b.slot, current_tick);
    const bike kept = b;  // the arrays' storage stays with the bike
    reset_bike(b);
    b.next_gate = kept.next_gate;
    b.gate_ticks.count = kept.gate_ticks.count;
    b.line_record_a.count = kept.line_record_a.count;
    b.line_record_b.count = kept.line_record_b.count;
    b.line_cancel_bits = kept.line_cancel_bits;
    b.followed_line.count = kept.followed_line.count;
    b.autopilot_mode = kept.autopilot_mode;
    b.autopilot_slot_counter = kept.autopilot_slot_counter;
    b.autopilot_point = kept.autopilot_point;
    b.autopilot_tick = kept.autopilot_tick;
    b.autopilot_personality = kept.autopilot_personality;
    b.autopilot_reaction = kept.autopilot_reaction;
    b.autopilot_value = kept.autopilot_value;
    b.autopilot_since = kept.autopilot_since;
    std::copy(std::begin(kept.autopilot_recent_lines), std::end(kept.autopilot_recent_lines), b.autopilot_recent_lines);
    b.lap_spoiled = kept.lap_spoiled;
    b.finished = kept.finished;
    b.crash_count = kept.crash_count;
    b.gear = kept.gear;
    b.fade = kept.fade;
    if (placed) {
        const float* rest = b.info.frame_position;
        translate_bike(b, x - rest[0], get_terrain_height(*current_terrain, x, z), z - rest[2]);
    }
}

void reset_broken_bikes_before_step(std::span<bike* const> bikes) {
    for (bike* b : bikes) {
        if (!b || !(b->fade > 0.25f)) continue;
        if (bodies_are_finite(*b) && forces_are_finite(*b)) continue;
        detach_step_joints(*b);
        reset_broken_bike(*b);
    }
}

void apply_joint_reactions(bike& b) {
    if (current_tick <= 1 || b.off_bike_ticks >= 1) return;
    const dReal* O = dBodyGetPosition(b.bodies[frame_body]);
    double F[3] = {0, 0, 0}, T[3] = {0, 0, 0};
    for (int i = 0; i < bike_joint_count; ++i) {
        dBodyID b1 = dJointGetBody(b.joints[i], 0);
        dBodyID b2 = dJointGetBody(b.joints[i], 1);
        if (!b1 || !b2) return;
        const dJointFeedback& f = b.joint_feedback[i];
        const dReal* p1 = dBodyGetPosition(b1);
        const dReal* p2 = dBodyGetPosition(b2);
        const double r1[3] = {p1[0] - O[0], p1[1] - O[1], p1[2] - O[2]};
        const double r2[3] = {p2[0] - O[0], p2[1] - O[1], p2[2] - O[2]};
        for (int k = 0; k < 3; ++k) {
            const int u = (k + 1) % 3, v = (k + 2) % 3;
            F[k] += f.f1[k] + f.f2[k];
            T[k] += f.t1[k] + f.t2[k] + (r1[u] * f.f1[v] - r1[v] * f.f1[u]) + (r2[u] * f.f2[v] - r2[v] * f.f2[u]);
        }
    }
    dBodyAddForce(b.bodies[frame_body], -F[0], -F[1], -F[2]);
    dBodyAddTorque(b.bodies[frame_body], -T[0], -T[1], -T[2]);
}

namespace {

// The per-tick bookkeeping before the rider's part of the step.
void begin_step(bike& b) {
    const double h = time_step;
    if (b.lap_spoiled == 0 && current_tick * h > race_view.race_start_tick * h + 2 &&
        squared_speed(b.bodies[frame_body]) < slow_speed_lower * slow_speed_lower)
        b.lap_spoiled = 1;
    b.contact_timer = b.contact_timer > 1 ? b.contact_timer - 1 : 0.0f;
    stamp_takeoff_and_landing(b);
}

// Whether the rest of the step makes no joint but the seat springs' and
// reads nothing of the race: the rider stays on, and the bike is not so
// slow that it walks, is turned toward the line or ends its race.
bool rest_keeps_to_itself(const bike& b) {
    return rider_stays_on(b) && !(squared_speed(b.bodies[frame_body]) < 25);
}

// The step from the low-speed assists on; the seat springs' joints are made
// at once unless `springs` holds them for later.
void step_from_assists(bike& b, rider_springs* springs) {
    dBodyID frame = b.bodies[frame_body];
    const float sit_dab = b.sit_dab, front_brake = b.front_brake, rear_brake = b.rear_brake;
    apply_low_speed_assists(b, squared_speed(frame));
    if (springs)
        find_rider_springs(b, *springs);
    else
        couple_rider_to_bike(b);
    apply_fork_force(b);
    apply_shock_force(b);
    if (!(b.assists2 & 1))
        apply_rider_steering(b);
    else if (b.off_bike_ticks <= 0)
        steer_arcade(b);
    step_drivetrain(b);
    damp_steering(b);
    apply_joint_reactions(b);
    step_righting(b);
    b.sit_dab = sit_dab;
    b.front_brake = front_brake;
    b.rear_brake = rear_brake;
    update_feet(b);

    const dReal* v = dBodyGetLinearVel(b.bodies[rider_body]);
    b.rider_velocity_ring[current_tick & 3] = {float(v[0]), float(v[1]), float(v[2])};
    const dReal* p = dBodyGetPosition(frame);
    if (finite(p, 3)) {
        b.last_finite_position = {float(p[0]), float(p[1]), float(p[2])};
        b.last_finite_tick = current_tick;
    }
}

}  // namespace

void step_bike(bike& b) {
    bike_step_part part;
    step_bike_alone(b, part);
    finish_bike_step(b, part);
}

void step_bike_alone(bike& b, bike_step_part& part) {
    part.done = bike_step_part::nothing;
    if (b.fade <= 0.25f || !bike_state_is_finite(b)) return;
    begin_step(b);
    part.done = bike_step_part::bookkeeping;
    if (!rest_keeps_to_itself(b)) return;
    step_from_assists(b, &part.springs);
    part.done = bike_step_part::all_but_springs;
}

void finish_bike_step(bike& b, const bike_step_part& part) {
    switch (part.done) {
    case bike_step_part::all_but_springs:
        add_rider_springs(b, part.springs);
        return;
    case bike_step_part::nothing:
        if (b.fade <= 0.25f) {
            update_feet(b);
            return;
        }
        if (!bike_state_is_finite(b)) reset_broken_bike(b);
        begin_step(b);
        [[fallthrough]];
    case bike_step_part::bookkeeping:
        check_rider_ejection(b);
        if (b.off_bike_ticks > 0) recover_rider(b);
        step_from_assists(b, nullptr);
    }
}
