// The packed bike state: its encoder, its decoder, and writing or blending
// states into a bike.
#include "sim/packed_state.h"

#include "sim/rider_feet.h"
#include "sim/vector_ops.h"
#include "track/terrain.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr float pi = std::numbers::pi_v<float>;
// The number of steps in a field of three bytes, two bytes or one byte, so the top of each range
// lands on all bits set.
constexpr double max24 = 16777215.0;
constexpr double max16 = 65535.0;
constexpr double max8 = 255.0;
// Per world axis and to either side; a rider farther from the frame is sent at the limit.
constexpr float max_rider_offset = 16.0f;
constexpr float max_rpm = 32768.0f;
// Fits the three gear bits but lies above the 6 that pack_flags clamps a real gear to, so the two
// readings cannot be confused.
constexpr int off_bike_gear = 7;
constexpr std::uint8_t reserved_bits = 0;  // bit 0 of the swingarm and fork bytes

// Above it apply_bike_states pushes the bike with forces; at or below it the poses are written
// outright.
constexpr float fade_threshold = 0.25f;
// Caps the length of the force and, separately, that of the torque in blend_states.
constexpr float max_blend_push = 2500.0f;
constexpr int full_layout = 0;  // any version but the old one

// ---- Fields ----

// A field of the given range: rnd((clamp(v, low, low + span) - low) / span
// * top). A value that is not a number counts as the low end, an empty
// range as 0.
std::uint32_t quantise(float v, float low, float span, double top) {
    // The negated test also turns away a span that is not a number.
    if (!(span > 0.0f)) return 0;
    float high = low + span;
    if (!(v >= low)) v = low;
    if (v > high) v = high;
    // Rounds to the nearest step. Steering 0 in -pi/4..pi/2 with top 255 gives 0.5 * 255 + 0.5 =
    // 128, which decodes to about 0.003 rad: the middle of a range has no exact code.
    double q = std::floor(double(v - low) / double(span) * top + 0.5);
    return std::uint32_t(std::clamp(q, 0.0, top));
}

// The inverse, kept inside the range's ends against rounding.
double dequantise(std::uint32_t q, double low, double span, double top) {
    double v = low + span * (double(q) / top);
    // std::clamp needs its bounds in order, so a negative span swaps them.
    return span >= 0 ? std::clamp(v, low, low + span) : std::clamp(v, low + span, low);
}

// Lowest byte first whatever the machine's own order: 0x012345 in three bytes is stored as 45 23
// 01. Bits above the size are dropped, so value must already fit.
void put(std::uint8_t* bytes, int offset, std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i) bytes[offset + i] = std::uint8_t(value >> (8 * i));
}

// Reads what put wrote. There is no bounds check here; unpack_bike_state compares the size with
// the layout before the first call.
std::uint32_t get(std::span<const std::uint8_t> bytes, int offset, int size) {
    std::uint32_t value = 0;
    for (int i = 0; i < size; ++i) value |= std::uint32_t(bytes[offset + i]) << (8 * i);
    return value;
}

// Eight bytes, two for each component over -1..1. A component of 0 is stored as 32768 and comes
// back as 1/65535.
void put_quaternion(std::uint8_t* bytes, int offset, const dReal* q) {
    for (int i = 0; i < 4; ++i) put(bytes, offset + 2 * i, quantise(float(q[i]), -1.0f, 2.0f, max16), 2);
}

// Rounding each component on its own changes the length, so the result is scaled back to a unit
// quaternion before it is used as a rotation.
void get_quaternion(std::span<const std::uint8_t> bytes, int offset, float (&q)[4]) {
    double c[4], length2 = 0;
    for (int i = 0; i < 4; ++i) {
        c[i] = dequantise(get(bytes, offset + 2 * i, 2), -1.0f, 2.0f, max16);
        length2 += c[i] * c[i];
    }
    // No component decodes as exactly 0, so the length is never 0.
    double k = 1.0 / std::sqrt(length2);
    for (int i = 0; i < 4; ++i) q[i] = float(c[i] * k);
}

// Bits 0-2 hold the gear or the off-bike mark, bit 3 the dab, bits 4-7 the throttle or, off the
// bike, the time since he came off. Off the bike neither gear, dab nor throttle is sent.
std::uint8_t pack_flags(const bike& b) {
    if (b.off_bike_ticks > 0) {
        // Maps ticks 1..128 onto 0..15, and later ticks stay at 15. Tick 64 gives 945 / 127 = 7,
        // which unpacks as 7 * 127 / 15 + 1 = 60. The long long keeps the product from
        // overflowing.
        long long nibble = std::min(15LL, (15LL * b.off_bike_ticks - 15) / 127);
        return std::uint8_t(off_bike_gear | (nibble << 4));
    }
    int gear = std::clamp(b.gear, 0, 6);
    int dab = b.dab_amount > 0.0f ? 8 : 0;
    float t = b.throttle * 15.0f;
    // A throttle of 0.5 gives 7.5, sent as 7 and read back as 0.467; below 1/15 it is sent as
    // closed.
    int nibble = t >= 1.0f ? int(std::min(t, 15.0f)) : 0;  // truncated; not a number gives 0
    return std::uint8_t(gear | dab | (nibble << 4));
}

// ---- Poses ----

struct pose {
    // Held apart from the ODE body so that pose_bodies can place each part from the one it hangs
    // on.
    dVector3 position;
    dMatrix3 rotation;
};

vec3 local_vector(const float (&a)[3], const float (&b)[3]) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }

// position + rotation * local.
void point_of(const pose& p, vec3 local, dVector3 out) {
    const dReal l[3] = {local.x, local.y, local.z};
    dMultiply0_331(out, p.rotation, l);
    for (int i = 0; i < 3; ++i) out[i] += p.position[i];
}

// rotation * (turn about the local axis by angle).
void turned(const dMatrix3 rotation, vec3 axis, float angle, dMatrix3 out) {
    dMatrix3 turn;
    // ODE normalises the axis itself, so callers may pass one of any length, as the steering axis
    // is.
    dRFromAxisAndAngle(turn, axis.x, axis.y, axis.z, angle);
    dMultiply0_333(out, rotation, turn);
}

vec3 unit(vec3 v) {
    float l = length(v);
    // A zero vector stays zero instead of dividing by zero; a travel along it then moves nothing.
    return l > 0.0f ? v * (1.0f / l) : vec3{};
}

void set_pose(dBodyID body, const pose& p) {
    dBodySetPosition(body, p.position[0], p.position[1], p.position[2]);
    dBodySetRotation(body, p.rotation);
}

// Holds copies, because ODE returns pointers into the live body and the next apply_values would
// change what they point to.
struct body_poses {
    dVector3 position[bike_body_count];
    dQuaternion orientation[bike_body_count];
};

body_poses get_poses(const bike& b) {
    body_poses poses;
    for (int i = 0; i < bike_body_count; ++i) {
        const dReal* p = dBodyGetPosition(b.bodies[i]);
        const dReal* q = dBodyGetQuaternion(b.bodies[i]);
        for (int k = 0; k < 3; ++k) poses.position[i][k] = p[k];
        for (int k = 0; k < 4; ++k) poses.orientation[i][k] = q[k];
    }
    return poses;
}

// Poses the seven bodies from the values.
void pose_bodies(bike& b, const bike_state_values& s) {
    // The order follows the chain: the frame first, then the fork upper and swingarm placed from
    // it, the fork lower from the upper, and each wheel from the part that carries it. Only
    // positions and rotations are written, never velocities, which apply_bike_states relies on.
    const bike_info& info = b.info;
    pose frame;
    frame.position[0] = s.frame_position.x;
    frame.position[1] = s.frame_position.y;
    frame.position[2] = s.frame_position.z;
    const dQuaternion q = {s.frame_orientation[0], s.frame_orientation[1], s.frame_orientation[2],
                           s.frame_orientation[3]};
    dBodySetPosition(b.bodies[frame_body], frame.position[0], frame.position[1], frame.position[2]);
    dBodySetQuaternion(b.bodies[frame_body], q);
    dRfromQ(frame.rotation, q);

    pose fork_upper;
    // Points up the fork, from lower to upper. The upper part turns about its own centre, so
    // steering leaves its position alone.
    vec3 steering_axis = local_vector(info.fork_upper_position, info.fork_lower_position);
    point_of(frame, local_vector(info.fork_upper_position, info.frame_position), fork_upper.position);
    turned(frame.rotation, steering_axis, s.steering_angle, fork_upper.rotation);
    set_pose(b.bodies[fork_upper_body], fork_upper);

    pose swingarm;
    dMatrix3 arm_turn;
    dRFromAxisAndAngle(arm_turn, 1, 0, 0, s.swingarm_angle);
    // The arm's centre swings about the pivot, not about itself: the offset from the pivot is
    // turned, then the pivot is added back. At angle 0 this is just swingarm_position less
    // frame_position.
    const dReal arm[3] = {double(info.swingarm_position[0]) - info.swingarm_pivot[0],
                          double(info.swingarm_position[1]) - info.swingarm_pivot[1],
                          double(info.swingarm_position[2]) - info.swingarm_pivot[2]};
    dVector3 turned_arm;
    dMultiply0_331(turned_arm, arm_turn, arm);
    // A turn about x leaves x as it was, so that coordinate is taken straight from the rest
    // position.
    vec3 arm_local{info.swingarm_position[0] - info.frame_position[0],
                   float(info.swingarm_pivot[1] + turned_arm[1] - info.frame_position[1]),
                   float(info.swingarm_pivot[2] + turned_arm[2] - info.frame_position[2])};
    point_of(frame, arm_local, swingarm.position);
    turned(frame.rotation, {1, 0, 0}, s.swingarm_angle, swingarm.rotation);
    set_pose(b.bodies[swingarm_body], swingarm);

    pose fork_lower;
    vec3 fork = local_vector(info.fork_lower_position, info.fork_upper_position);
    // The slide runs along the line from upper to lower, so a positive position extends the fork:
    // parts 1.5 apart with a position of -0.25 end 1.25 apart.
    point_of(fork_upper, fork + unit(fork) * s.fork_position, fork_lower.position);
    // The lower part only slides, so it takes the upper's rotation, steering included.
    std::copy(std::begin(fork_upper.rotation), std::end(fork_upper.rotation), fork_lower.rotation);
    set_pose(b.bodies[fork_lower_body], fork_lower);

    dBodyID rider = b.bodies[rider_body];
    if (s.has_rider_pose) {
        const dQuaternion r = {s.rider_orientation[0], s.rider_orientation[1], s.rider_orientation[2],
                               s.rider_orientation[3]};
        // The offset is in world axes and the orientation is absolute, so neither is turned by the
        // frame.
        dBodySetPosition(rider, frame.position[0] + s.rider_offset.x, frame.position[1] + s.rider_offset.y,
                         frame.position[2] + s.rider_offset.z);
        dBodySetQuaternion(rider, r);
    } else {
        pose seat;
        // A state without a rider pose has only his travel along the rider axis; he then keeps the
        // frame's rotation.
        vec3 along = unit(to_vec3(info.rider_axis)) * s.rider_travel;
        point_of(frame, local_vector(info.rider_position, info.frame_position) + along, seat.position);
        std::copy(std::begin(frame.rotation), std::end(frame.rotation), seat.rotation);
        set_pose(rider, seat);
    }

    pose wheel;
    // The wheel's centre comes from the unturned fork lower; the spin about the axle changes only
    // the rotation.
    point_of(fork_lower, local_vector(info.front_wheel.centre, info.fork_lower_position), wheel.position);
    turned(fork_lower.rotation, {-1, 0, 0}, s.front_wheel_angle, wheel.rotation);
    set_pose(b.bodies[front_wheel_body], wheel);
    point_of(swingarm, local_vector(info.rear_wheel.centre, info.swingarm_position), wheel.position);
    turned(swingarm.rotation, {-1, 0, 0}, s.rear_wheel_angle, wheel.rotation);
    set_pose(b.bodies[rear_wheel_body], wheel);
}

// Puts the rider back on the hinge-2 from the seat, then back where the
// state has him.
void reseat_rider(bike& b) {
    dBodyID rider = b.bodies[rider_body], frame = b.bodies[frame_body];
    const dReal* p = dBodyGetPosition(rider);
    // Saved by value, since the calls below overwrite what p points to.
    const dReal saved_position[3] = {p[0], p[1], p[2]};
    dQuaternion saved_orientation;
    std::copy(dBodyGetQuaternion(rider), dBodyGetQuaternion(rider) + 4, saved_orientation);
    vec3 seat = body_point(frame, local_vector(b.info.rider_position, b.info.frame_position));
    dBodySetPosition(rider, seat.x, seat.y, seat.z);
    dBodySetRotation(rider, dBodyGetRotation(frame));
    // Attached while the rider stands at his rest place with the frame's rotation, so the joint is
    // joined in the seated pose and not in the one he was thrown into.
    dJointAttach(b.joints[rider_joint], rider, frame);
    dBodySetPosition(rider, saved_position[0], saved_position[1], saved_position[2]);
    dBodySetQuaternion(rider, saved_orientation);
}

// The feet leave the pegs with the rider body, from where they were while he
// was still on the bike.
void launch_feet(bike& b) {
    int off = b.off_bike_ticks;
    // Set to 0 for the one call so that the foot targets are worked out for a rider on the bike,
    // then put back.
    b.off_bike_ticks = 0;
    compute_rider_foot_targets(b, b.left_foot, nullptr, b.right_foot, nullptr);
    b.off_bike_ticks = off;
    dBodyID rider = b.bodies[rider_body];
    // Must follow the target call, as the velocity is taken at the foot's new position.
    b.left_foot_velocity = body_velocity_at(rider, b.left_foot);
    b.right_foot_velocity = body_velocity_at(rider, b.right_foot);
}

// The flags: off the bike the rider comes off his hinge; on it he is
// re-seated when he was off, with the state's gear and throttle.
void apply_flags(bike& b, const bike_state_values& s) {
    if (s.off_bike) {
        // A joint attached to no body has no effect in the world step, and it can be attached
        // again later.
        dJointAttach(b.joints[rider_joint], nullptr, nullptr);
        b.throttle = 0.0f;
        // At least 1 in an unpacked state, so a count above 0 is what marks the rider as off.
        b.off_bike_ticks = s.off_bike_ticks;
        return;
    }
    // Tested before the count is cleared, or the joint would stay detached. It relies on the frame
    // already being in place; apply_values therefore poses the bodies first.
    if (b.off_bike_ticks > 0) reseat_rider(b);
    b.off_bike_ticks = 0;
    // The gear field can carry 6, but no more than 5 is handed on.
    set_rider_gear(b, std::min(s.gear, 5));
    b.throttle = s.throttle;
}

void apply_values(bike& b, const bike_state_values& s) {
    pose_bodies(b, s);
    apply_flags(b, s);
    // From rpm to rad/s: 3000 rpm gives about 314.
    b.engine_speed = s.rpm * pi / 30.0f;
}

bool unpack_three(const bike& b, std::span<const std::uint8_t> current, std::span<const std::uint8_t> older,
                  std::span<const std::uint8_t> newer, int version, bike_state_values (&out)[3]) {
    // The results are in the order current, older, newer, which both callers index by number. The
    // bike is not touched here, so one state that is too short leaves it as it was.
    const terrain& ground = *current_terrain;
    return unpack_bike_state(current, version, ground, b.info, out[0]) &&
           unpack_bike_state(older, version, ground, b.info, out[1]) &&
           unpack_bike_state(newer, version, ground, b.info, out[2]);
}

void limit(vec3& v, float most) {
    float l = length(v);
    // Scales all three components alike, which keeps the direction.
    if (l > most) v = v * (most / l);
}

// The rider's offset from the frame in the frame's own axes.
vec3 rider_offset_in_frame(const bike_info& info, const bike_state_values& s) {
    if (!s.has_rider_pose)
        return local_vector(info.rider_position, info.frame_position) +
               unit(to_vec3(info.rider_axis)) * s.rider_travel;
    float m[9];
    quat_to_matrix(s.frame_orientation[0], s.frame_orientation[1], s.frame_orientation[2], s.frame_orientation[3], m);
    vec3 d = s.rider_offset;
    // Multiplies by the transpose of the rotation, which is its inverse, to bring the world offset
    // into the frame's axes.
    return {m[0] * d.x + m[3] * d.y + m[6] * d.z, m[1] * d.x + m[4] * d.y + m[7] * d.z,
            m[2] * d.x + m[5] * d.y + m[8] * d.z};
}

int blend_states(bike& b, std::span<const std::uint8_t> current, std::span<const std::uint8_t> older,
                 std::span<const std::uint8_t> newer, int n, int version) {
    // Steers the simulated bike towards the current state with forces for the coming world step,
    // rather than placing it. The flags, gear, throttle and engine speed are still taken whole at
    // any fade.
    bike_state_values s[3];
    if (!unpack_three(b, current, older, newer, version, s)) return 0;
    const bike_state_values& now = s[0];
    n = std::max(n, 1);

    float k = 0.0f, d = 0.0f;
    // Stiffness and damping stay 0 here, so no force pulls the bike while the fade is above 0.75.
    if (b.fade > 0.75f) {
    } else if (b.fade > 0.5f) {
        // Rises from nothing at 0.75 to full at 0.5; a fade of 0.625 gives q 0.5, k 2500 and d
        // -250.
        float q = std::clamp(4.0f * (0.75f - b.fade), 0.0f, 1.0f);
        k = 5000.0f * q;
        d = -500.0f * q;
    } else {
        // Starts at the 5000 where the band above ends, so the pull does not jump at 0.5. A fade
        // of 0.25 gives 27500 and 0 gives 50000, with the damping unchanged.
        float q = std::clamp(2.0f * (0.5f - b.fade), 0.0f, 1.0f);
        k = 5000.0f + 45000.0f * q;
        d = -500.0f;
    }

    dBodyID frame = b.bodies[frame_body];
    vec3 position = to_vec3(dBodyGetPosition(frame));
    vec3 velocity = to_vec3(dBodyGetLinearVel(frame));
    // The speed the sender had, from two states n ticks apart; n was raised to at least 1, so this
    // never divides by zero.
    vec3 target_velocity = (s[2].frame_position - s[1].frame_position) * (1.0f / (float(n) * float(time_step)));
    // d is negative, so the second term works against the difference in velocity.
    vec3 force = (now.frame_position - position) * k + (velocity - target_velocity) * d;
    limit(force, max_blend_push);
    dBodyAddForce(frame, force.x, force.y, force.z);

    const dReal* q = dBodyGetQuaternion(frame);
    const float orientation[4] = {float(q[0]), float(q[1]), float(q[2]), float(q[3])};
    float w[3];
    get_angular_velocity_between(w, orientation, now.frame_orientation);
    // The rate is the one that makes the turn in a single tick, so times time_step it is the angle
    // still to go. The damping here is against the whole spin, not the difference from a target
    // spin.
    vec3 torque = vec3{w[0], w[1], w[2]} * (k * float(time_step)) + to_vec3(dBodyGetAngularVel(frame)) * d;
    limit(torque, max_blend_push);
    dBodyAddTorque(frame, torque.x, torque.y, torque.z);

    dJointID steering = b.joints[steering_joint];
    float a = float(dJointGetHingeAngle(steering)), rate = float(dJointGetHingeAngleRate(steering));
    // Steers through the bike's own control instead of a force. At 0.1 with a target of 0.3 and no
    // rate this asks for 0.05; a rate towards the target lessens it.
    b.steer = std::clamp(0.25f * (now.steering_angle - a - rate), -1.0f, 1.0f);

    // Before apply_flags, which sets the count and would hide that he was still on.
    if (now.off_bike && b.off_bike_ticks <= 0) launch_feet(b);
    apply_flags(b, now);
    b.sit_dab = now.off_bike ? 0.0f : float(now.dab);

    if (now.off_bike) {
        b.lean = 0.0f;
    } else {
        vec3 offset = rider_offset_in_frame(b.info, now);
        vec3 rest = local_vector(b.info.rider_position, b.info.frame_position);
        // Positive when he is below his rest place or farther along +z. Being 0.4 lower gives 0.2,
        // or the full 0.4 with a dab.
        float lean = (rest.y - offset.y) * (0.5f + 0.5f * b.sit_dab) - (rest.z - offset.z);
        b.lean = std::clamp(lean, -1.0f, 1.0f);
    }
    b.engine_speed = now.rpm * pi / 30.0f;
    return 1;
}

}  // namespace

// Any version but the old one counts as the full layout, which fills bytes 0 to 38; the old one
// fills 0 to 25.
int packed_state_size(int version) { return version == old_state_version ? old_packed_state_bytes : packed_state_bytes; }

void pack_bike_state(const bike& b, const terrain& ground, packed_bike_state& out) {
    std::uint8_t* bytes = out.bytes;
    // The ranges are not sent: the reader must use a terrain of the same size and minimum height
    // and the same bike travels, or every value scales wrongly. A position outside the terrain is
    // sent at its edge.
    const float S = ground.size, H = ground.min_height;
    dBodyID frame = b.bodies[frame_body];
    const dReal* p = dBodyGetPosition(frame);
    put(bytes, 0, quantise(float(p[0]), 0.0f, S, max24), 3);
    put(bytes, 3, quantise(float(p[1]), H, S, max24), 3);
    put(bytes, 6, quantise(float(p[2]), 0.0f, S, max24), 3);
    put_quaternion(bytes, 9, dBodyGetQuaternion(frame));

    const float T = b.info.swingarm_travel, F = b.info.fork_travel;
    bytes[17] = std::uint8_t(quantise(float(dJointGetHingeAngle(b.joints[steering_joint])), -pi / 4, pi / 2, max8));
    // Clearing bit 0 leaves 128 levels. The centre is sent as 128 and reads back as 0.004 of the
    // travel; the upper end is sent as 254 and reads back as 0.992 of it.
    auto with_reserved = [](std::uint32_t q) { return std::uint8_t((q & ~1u) | reserved_bits); };
    bytes[18] = with_reserved(quantise(float(dJointGetHingeAngle(b.joints[swingarm_joint])), -T, T, max8));
    bytes[19] = with_reserved(quantise(float(dJointGetSliderPosition(b.joints[fork_slider_joint])), -F, F, max8));

    const dReal* r = dBodyGetPosition(b.bodies[rider_body]);
    for (int i = 0; i < 3; ++i) {
        // Along world axes, matching how pose_bodies adds it; one step is about 0.0005.
        float offset = float(r[i]) - float(p[i]);
        put(bytes, 20 + 2 * i, quantise(offset, -max_rider_offset, 2 * max_rider_offset, max16), 2);
    }
    put_quaternion(bytes, 26, dBodyGetQuaternion(b.bodies[rider_body]));
    bytes[34] = std::uint8_t(quantise(float(dJointGetHingeAngle(b.joints[front_axle_joint])), -pi, 2 * pi, max8));
    bytes[35] = std::uint8_t(quantise(float(dJointGetHingeAngle(b.joints[rear_axle_joint])), -pi, 2 * pi, max8));
    bytes[36] = pack_flags(b);
    // A step is about half an rpm; an engine turning backwards is sent as 0.
    put(bytes, 37, quantise(b.engine_speed * 30.0f / pi, 0.0f, max_rpm, max16), 2);
}

// Needs current_terrain to be set.
void encode_bike_state(const bike& b, packed_bike_state& out) { pack_bike_state(b, *current_terrain, out); }

int unpack_bike_state(std::span<const std::uint8_t> state, int version, const terrain& ground, const bike_info& info,
                      bike_state_values& out) {
    const bool old = version == old_state_version;
    // Refused before out is written. A longer state is accepted and its extra bytes are ignored.
    if (state.size() < std::size_t(packed_state_size(version))) return 0;
    const float S = ground.size, H = ground.min_height;
    const float T = info.swingarm_travel, F = info.fork_travel;
    // Clears what the layout or the flags leave out: the rider pose or travel, the throttle or the
    // off-bike ticks.
    out = {};
    out.frame_position = {float(dequantise(get(state, 0, 3), 0.0f, S, max24)),
                          float(dequantise(get(state, 3, 3), H, S, max24)),
                          float(dequantise(get(state, 6, 3), 0.0f, S, max24))};
    get_quaternion(state, 9, out.frame_orientation);
    out.steering_angle = float(dequantise(state[17], -pi / 4, pi / 2, max8));
    out.swingarm_angle = float(dequantise(state[18], -T, T, max8));
    out.fork_position = float(dequantise(state[19], -F, F, max8));

    // Where the layouts part: the full one has 14 bytes of rider pose at 20, the old one a single
    // byte of travel, and the fields after them keep the same order.
    int wheels = 34;
    if (old) {
        out.rider_travel = float(dequantise(state[20], info.rider_travel_min,
                                            double(info.rider_travel_max) - info.rider_travel_min, max8));
        wheels = 21;
    } else {
        out.has_rider_pose = 1;
        for (int i = 0; i < 3; ++i) {
            float& c = i == 0 ? out.rider_offset.x : i == 1 ? out.rider_offset.y : out.rider_offset.z;
            c = float(dequantise(get(state, 20 + 2 * i, 2), -max_rider_offset, 2 * max_rider_offset, max16));
        }
        get_quaternion(state, 26, out.rider_orientation);
    }
    out.front_wheel_angle = float(dequantise(state[wheels], -pi, 2 * pi, max8));
    out.rear_wheel_angle = float(dequantise(state[wheels + 1], -pi, 2 * pi, max8));

    int flags = state[wheels + 2];
    out.gear = flags & 7;
    out.dab = (flags >> 3) & 1;
    out.nibble = flags >> 4;
    out.off_bike = out.gear == off_bike_gear;
    if (out.off_bike)
        out.off_bike_ticks = out.nibble * 127 / 15 + 1;
    else
        out.throttle = std::clamp(float(out.nibble) / 15.0f, 0.0f, 1.0f);
    out.rpm = float(dequantise(get(state, wheels + 3, 2), 0.0f, max_rpm, max16));
    return 1;
}

// Places the bike at once and leaves the body velocities as they were; a refused state changes
// nothing.
int decode_bike_state(bike& b, std::span<const std::uint8_t> state, int version) {
    bike_state_values s;
    if (!unpack_bike_state(state, version, *current_terrain, b.info, s)) return 0;
    apply_values(b, s);
    return 1;
}

int apply_bike_states(bike& b, std::span<const std::uint8_t> current, std::span<const std::uint8_t> older,
                      std::span<const std::uint8_t> newer, int n, int version) {
    if (b.fade > fade_threshold) return blend_states(b, current, older, newer, n, version);

    bike_state_values s[3];
    if (!unpack_three(b, current, older, newer, version, s)) return 0;
    // Read now, because each apply_values below sets the count from its own state.
    const bool was_on = b.off_bike_ticks <= 0;

    // The bike is posed at the older and then the newer state only to measure how far each body
    // moved between them.
    apply_values(b, s[1]);
    body_poses before = get_poses(b);
    apply_values(b, s[2]);
    const double ticks = n < 2 ? 1.0 : double(n);
    for (int i = 0; i < bike_body_count; ++i) {
        dBodyID body = b.bodies[i];
        const dReal* p = dBodyGetPosition(body);
        const double h = ticks * time_step;
        // Each body gets its own velocity, so the wheels and rider move as they did for the
        // sender: 2 ft over 4 ticks gives 2 / (4 * time_step).
        dBodySetLinearVel(body, (p[0] - before.position[i][0]) / h, (p[1] - before.position[i][1]) / h,
                          (p[2] - before.position[i][2]) / h);
        const dReal* q = dBodyGetQuaternion(body);
        const float from[4] = {float(before.orientation[i][0]), float(before.orientation[i][1]),
                               float(before.orientation[i][2]), float(before.orientation[i][3])};
        const float to[4] = {float(q[0]), float(q[1]), float(q[2]), float(q[3])};
        float w[3];
        get_angular_velocity_between(w, from, to);
        // Divided by the ticks alone, as the rate already allows for time_step.
        dBodySetAngularVel(body, w[0] / ticks, w[1] / ticks, w[2] / ticks);
    }
    // Last, so that the pose and flags of the current state stand; the velocities just set survive
    // it.
    apply_values(b, s[0]);

    // Keep the rear wheel's lowest point out of the ground.
    dVector3 down;
    // Measured along the frame's own down, so it leans with the bike.
    dBodyVectorToWorld(b.bodies[frame_body], 0, -b.rear_contact.ring_radius, 0, down);
    const dReal* wheel = dBodyGetPosition(b.bodies[rear_wheel_body]);
    vec3 lowest{float(wheel[0] + down[0]), float(wheel[1] + down[1]), float(wheel[2] + down[2])};
    float ground = get_terrain_height(*current_terrain, lowest.x, lowest.z);
    // Lifts the whole bike, which keeps its parts together at the joints: ground at 10 and a
    // lowest point at 9.8 raises it by 0.2. It is never lowered.
    if (ground > lowest.y) translate_bike(b, 0.0f, ground - lowest.y, 0.0f);

    // After the velocities and the lift, since the feet take both from the bodies.
    if (was_on && b.off_bike_ticks > 0) launch_feet(b);
    // Reaches 1 from 0 in an eighth of a second; nothing here lowers it again.
    if (s[0].off_bike || s[0].dab) b.dab_amount = std::min(1.0f, b.dab_amount + 8.0f * float(time_step));
    return 1;
}

// Uses forces at any fade, even at or below the threshold where apply_bike_states would place the
// bike, and reads the full layout only.
int blend_bike_state(bike& b, std::span<const std::uint8_t> current, std::span<const std::uint8_t> older,
                     std::span<const std::uint8_t> newer, int n) {
    return blend_states(b, current, older, newer, n, full_layout);
}
