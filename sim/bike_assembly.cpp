// Building a bike from its definition: bodies, masses and joints in the
// physics world, the tuning defaults, the reset to the rest pose, the
// release of everything the bike owns, and the per-tick dirt spray hook.
#include "sim/bike.h"

#include "core/messages.h"
#include "core/random.h"
#include "sim/dirt_spray.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace {

constexpr double pi = std::numbers::pi;

// Returns a pointer into info, so it is good only as long as info is. An index without a case of
// its own, rider_body among them, gives the rider's position.
const float* rest_position(const bike_info& info, int body) {
    switch (body) {
        case frame_body: return info.frame_position;
        case front_wheel_body: return info.front_wheel.centre;
        case rear_wheel_body: return info.rear_wheel.centre;
        case fork_upper_body: return info.fork_upper_position;
        case fork_lower_body: return info.fork_lower_position;
        case swingarm_body: return info.swingarm_position;
        default: return info.rider_position;
    }
}

// Clears the force and torque accumulators as well as the velocities: ODE applies whatever was
// added since the last step, so a leftover push would move the body on the next one.
void place_at_rest(dBodyID body, const float* position) {
    dMatrix3 identity;
    dRSetIdentity(identity);
    dBodySetPosition(body, position[0], position[1], position[2]);
    dBodySetRotation(body, identity);
    dBodySetLinearVel(body, 0, 0, 0);
    dBodySetAngularVel(body, 0, 0, 0);
    dBodySetForce(body, 0, 0, 0);
    dBodySetTorque(body, 0, 0, 0);
}

void rotate_mass_about_x(dMass& mass, double angle) {
    dMatrix3 r;
    dRFromAxisAndAngle(r, 1, 0, 0, angle);
    dMassRotate(&mass, r);
}

// Both fork legs: the same mass goes on the fork upper and the fork lower.
dMass fork_mass(const bike_info& info) {
    // Each leg holds half the fork's mass, half the spacing out from the middle. Equal legs at +x
    // and -x bring the combined centre of mass back to the origin, where dBodySetMass needs it.
    const double half_spacing = info.fork_leg_spacing / 2.0;
    dMass legs, leg;
    dMassSetCylinderTotal(&legs, info.fork_mass / 2.0, 2, info.fork_leg_spacing / 8.0, info.fork_leg_length * 2.0 / 3.0);
    dMassTranslate(&legs, half_spacing, 0, 0);
    dMassSetCylinderTotal(&leg, info.fork_mass / 2.0, 2, info.fork_leg_spacing / 8.0, info.fork_leg_length * 2.0 / 3.0);
    dMassTranslate(&leg, -half_spacing, 0, 0);
    dMassAdd(&legs, &leg);
    const double dy = double(info.fork_lower_position[1]) - info.fork_upper_position[1];
    const double dz = double(info.fork_lower_position[2]) - info.fork_upper_position[2];
    // The cylinders stand along y, so they are tilted to the line between the two fork bodies.
    // With dy = -1.5 and dz = 0.75 the angle is atan(-0.5), about -26.6 degrees. A cylinder is
    // alike at both ends, so it does not matter which body is the higher one.
    rotate_mass_about_x(legs, std::atan(dz / dy));
    return legs;
}

dMass swingarm_mass(const bike_info& info) {
    const double dx = double(info.rear_wheel.centre[0]) - info.swingarm_pivot[0];
    const double dy = double(info.rear_wheel.centre[1]) - info.swingarm_pivot[1];
    const double dz = double(info.rear_wheel.centre[2]) - info.swingarm_pivot[2];
    const double length = std::sqrt(dx * dx + dy * dy + dz * dz);
    const double w = info.frame_size[0];
    dMass sides, side;
    dMassSetBoxTotal(&sides, info.swingarm_side_mass, w / 4, w / 4, length);
    dMassTranslate(&sides, w / 2, 0, 0);
    dMassSetBoxTotal(&side, info.swingarm_side_mass, w / 4, w / 4, length);
    dMassTranslate(&side, -w / 2, 0, 0);
    dMassAdd(&sides, &side);
    // The boxes lie along z, and a positive turn about x carries +z towards -y, hence the minus
    // sign. With dy = -0.5 and dz = -2 the turn is -atan(0.25), about -14 degrees, which lines the
    // boxes up with the pivot and the wheel centre.
    rotate_mass_about_x(sides, -std::atan(dy / dz));
    return sides;
}

// Sixteen elements, held from the start: the game flow appends to them
// every tick.
template <typename T>
void init_or_die(dyn_array<T>& array) {
    // Takes new storage without looking at what the array held, so an array already in use must be
    // released first. The elements themselves are left unset.
    array.data = static_cast<T*>(allocate_or_die(sizeof(T) * 16));
    array.capacity = 16;
    array.count = 0;
    array.element_size = static_cast<int>(sizeof(T));
}

void init_wheel_contact(wheel_contact& contact, dBodyID body, const wheel_geometry& wheel) {
    contact.body = body;
    contact.axle[0] = 1.0f;
    contact.axle[1] = 0.0f;
    contact.axle[2] = 0.0f;
    contact.ring_radius = wheel.ring_radius;
    contact.tyre_radius = wheel.tyre_radius;
}

dJointID make_hinge(dBodyID a, dBodyID b, const float* anchor) {
    // The bodies must already stand in their rest pose: ODE stores the anchor relative to both of
    // them at the moment it is set, which is also why the attach comes first. The joint belongs to
    // no group, so destroy_bike has to destroy it singly.
    dJointID joint = dJointCreateHinge(ode_world, nullptr);
    dJointAttach(joint, a, b);
    dJointSetHingeAnchor(joint, anchor[0], anchor[1], anchor[2]);
    return joint;
}

// What the contact search found last: a restarted race starts as a new
// bike does, with no contact and no contact force left from the last one.
void clear_contact_block(wheel_contact& contact) {
    // Only the results of a search are cleared. The body, axle and radii from init_wheel_contact
    // stay, because reset_bike does not set them again.
    contact.point = contact.point_velocity = contact.normal = vec3{};
    contact.depth = 0;
    contact.feedback = dJointFeedback{};
}

void clear_ruts(rut_recorder& recorder) {
    std::memset(recorder.points, 0, sizeof recorder.points);
    reset_rut_recorder(recorder);
}

}  // namespace

// Builds the wheel from a solid hub and sixteen small spheres spread round the ring, so most of
// the tyre's inertia sits out at ring_radius. The whole comes to hub_mass + tyre_mass.
void set_wheel_mass(dBodyID body, const wheel_geometry& wheel) {
    dMass total, ring_sphere;
    dMassSetSphereTotal(&total, wheel.hub_mass, wheel.hub_radius);
    dMassSetSphereTotal(&ring_sphere, wheel.tyre_mass / 16.0, wheel.tyre_radius);
    dMassTranslate(&ring_sphere, 0, wheel.ring_radius, 0);
    for (int i = 0; i < 16; ++i) {
        dMassAdd(&total, &ring_sphere);
        // Sixteen turns of 22.5 degrees make one full circle. The spheres then balance each other
        // and the centre of mass stays at the axle; changing the count alone would leave the wheel
        // lopsided, and its tyre mass wrong.
        rotate_mass_about_x(ring_sphere, pi / 8);
    }
    dBodySetMass(body, &total);
}

// Works from b.info, so the definition must have been copied in beforehand.
void set_bike_tuning_defaults(bike& b) {
    const bike_info& info = b.info;
    // Teeth are cut to whole numbers and held at 3 or more, which also keeps a zero countershaft
    // from dividing by zero: 49.8 and 13.2 teeth give 49 / 13, about 3.77.
    b.final_drive = std::max(3.0f, std::floor(info.rear_sprocket_teeth)) / std::max(3.0f, std::floor(info.countershaft_teeth));
    set_setup_fork(b, 1, 0, 1, 0, 0.5f, 0.5f, 0);
    b.shock_damping[0] = 2 * info.shock_hs_compression;
    b.shock_damping[1] = 0;
    b.shock_damping[2] = 2 * info.shock_hs_rebound;
    b.shock_damping[3] = 1 * info.shock_ls_rebound;
    // Spring rate and preload start halfway through their ranges: a range of 400 to 600 gives 500.
    b.shock_spring_rate = info.shock_spring_rate_min + 0.5f * (info.shock_spring_rate_max - info.shock_spring_rate_min);
    b.shock_preload = info.shock_preload_min + 0.5f * (info.shock_preload_max - info.shock_preload_min);
    b.rider_vertical_spring = 0.5f;
    b.rider_forward_spring = 0.5f;
    b.rider_vertical_damping = 0.75f;
    b.rider_forward_damping = 0.75f;
    b.roll_damping = 60;
    b.leveling = 20;
    b.roll_limit_factor = 10;
    b.roll_limit_angle = float(pi / 4);
    b.steering_damping = 45;
    b.steering_strength = 75;
    b.max_steering_force = 400;
    b.direct_steering = 1;
    b.slow_damping_speed = 0;
    b.slow_damping_factor = 1;
    b.landing_damping_falloff = 0.25f;
    b.landing_damping_factor = 2;
    b.auto_clutch_rpm = 5000;
    b.front_brake_torque = 250;
    b.rear_brake_torque = 250;
    b.max_dab_speed = 30;
    b.full_lock_speed = 10;
    b.restricted_lock_speed = 50;
    b.restricted_lock_angle = 0.0872665f;
    b.assists = 0x8d;
    // Unlike assists, which is replaced whole, this keeps the other bits: 0x07 becomes 0x06. The
    // old value is read, so the field must hold something defined before this runs.
    b.assists2 = static_cast<unsigned char>(b.assists2 & ~1u);
}

// The caller owns the bike and gives it back through destroy_bike, which also releases the loaded
// parts.
bike* create_bike(const char* name, int slot, const char* number_text, const char* body_skin, const char* head_skin,
                  const char* bike_skin, const char* wheels_skin) {
    const bike_info& definition = *resolve_bike_info(name);
    // Zeroed rather than left as it came, so that fields no step sets read
    // the same on every machine.
    bike* b = static_cast<bike*>(allocate_or_die(sizeof(bike)));
    std::memset(static_cast<void*>(b), 0, sizeof(bike));
    load_bike_parts(b->parts, definition, body_skin, head_skin, bike_skin, wheels_skin, number_text);
    assemble_bike(*b, definition, slot);
    return b;
}

// The order matters: the definition is copied first because the later steps read it, the bodies
// are placed before any joint is made, and reset_bike comes last because it uses the bodies, the
// rider's joint and the arrays. Nothing the bike already holds is released here.
void assemble_bike(bike& bk, const bike_info& definition, int slot) {
    bike* b = &bk;
    b->info = definition;
    b->engine_inertia = definition.engine_inertia;
    const bike_info& info = b->info;

    for (dBodyID& body : b->bodies) body = dBodyCreate(ode_world);
    // A wheel can spin fast, and ODE's finite rotation update stays accurate at high angular
    // speeds where the default one drifts.
    dBodySetFiniteRotationMode(b->bodies[front_wheel_body], 1);
    dBodySetFiniteRotationMode(b->bodies[rear_wheel_body], 1);
    for (int i = 0; i < bike_body_count; ++i) place_at_rest(b->bodies[i], rest_position(info, i));

    // The rider's mass is split: two thirds go into the frame's box and one third into his own
    // body. A 150 unit rider adds 100 to the frame and keeps 50, so the frame still carries his
    // larger share after a throw.
    dMass mass;
    dMassSetBoxTotal(&mass, info.frame_mass + info.rider_mass * 2.0 / 3.0, info.frame_size[0], info.frame_size[1],
                     info.frame_size[2]);
    dBodySetMass(b->bodies[frame_body], &mass);
    dMassSetSphereTotal(&mass, info.rider_mass / 3.0, 1);
    dBodySetMass(b->bodies[rider_body], &mass);
    set_wheel_mass(b->bodies[front_wheel_body], info.front_wheel);
    set_wheel_mass(b->bodies[rear_wheel_body], info.rear_wheel);
    mass = fork_mass(info);
    dBodySetMass(b->bodies[fork_upper_body], &mass);
    dBodySetMass(b->bodies[fork_lower_body], &mass);
    mass = swingarm_mass(info);
    dBodySetMass(b->bodies[swingarm_body], &mass);

    init_wheel_contact(b->front_contact, b->bodies[front_wheel_body], info.front_wheel);
    init_wheel_contact(b->rear_contact, b->bodies[rear_wheel_body], info.rear_wheel);

    dBodyID* bodies = b->bodies;
    dJointID* joints = b->joints;
    joints[front_axle_joint] = make_hinge(bodies[fork_lower_body], bodies[front_wheel_body], info.front_wheel.centre);
    dJointSetHingeAxis(joints[front_axle_joint], 1, 0, 0);
    joints[rear_axle_joint] = make_hinge(bodies[swingarm_body], bodies[rear_wheel_body], info.rear_wheel.centre);
    dJointSetHingeAxis(joints[rear_axle_joint], 1, 0, 0);

    // Runs from the fork lower to the fork upper. The steering hinge and the fork slider share it,
    // so the fork slides along the line it steers about. The two bodies must not rest at the same
    // point, or there is no direction to use.
    const double steer_axis[3] = {double(info.fork_upper_position[0]) - info.fork_lower_position[0],
                                  double(info.fork_upper_position[1]) - info.fork_lower_position[1],
                                  double(info.fork_upper_position[2]) - info.fork_lower_position[2]};
    joints[steering_joint] = make_hinge(bodies[fork_upper_body], bodies[frame_body], info.fork_upper_position);
    dJointSetHingeAxis(joints[steering_joint], steer_axis[0], steer_axis[1], steer_axis[2]);
    // Angles count from the pose in which the axis was set, so the bars turn 45 degrees to either
    // side of straight ahead.
    dJointSetHingeParam(joints[steering_joint], dParamLoStop, -pi / 4);
    dJointSetHingeParam(joints[steering_joint], dParamHiStop, pi / 4);

    joints[fork_slider_joint] = dJointCreateSlider(ode_world, nullptr);
    dJointAttach(joints[fork_slider_joint], bodies[fork_upper_body], bodies[fork_lower_body]);
    dJointSetSliderAxis(joints[fork_slider_joint], steer_axis[0], steer_axis[1], steer_axis[2]);
    dJointSetSliderParam(joints[fork_slider_joint], dParamBounce, 0);
    // The rest pose is position zero. With the upper as first body and the axis pointing up to it
    // from the lower, compression counts negative: a fork_travel of 1 allows -1 up to
    // top_out_clearance, so the fork starts almost fully extended.
    dJointSetSliderParam(joints[fork_slider_joint], dParamLoStop, -info.fork_travel);
    dJointSetSliderParam(joints[fork_slider_joint], dParamHiStop, top_out_clearance);

    joints[swingarm_joint] = make_hinge(bodies[swingarm_body], bodies[frame_body], info.swingarm_pivot);
    dJointSetHingeParam(joints[swingarm_joint], dParamBounce, 0);
    dJointSetHingeAxis(joints[swingarm_joint], 1, 0, 0);
    // A hinge stop is an angle, so swingarm_travel is used in radians, while fork_travel above is
    // a length.
    dJointSetHingeParam(joints[swingarm_joint], dParamLoStop, -info.swingarm_travel);
    dJointSetHingeParam(joints[swingarm_joint], dParamHiStop, top_out_clearance);

    joints[rider_joint] = dJointCreateHinge2(ode_world, nullptr);
    dJointAttach(joints[rider_joint], bodies[rider_body], bodies[frame_body]);
    // The anchor lies far off along z, so turning about the x axis moves the rider on a very wide
    // arc, nearly a straight line up and down. At a radius of 50, a rise of 1 strays from the
    // straight by only about 0.01.
    dJointSetHinge2Anchor(joints[rider_joint], 0, info.rider_position[1], -50);
    const dReal axis1[3] = {0, 1, 1};
    const dReal axis2[3] = {1, 0, 0};
    dJointSetHinge2Axes(joints[rider_joint], axis1, nullptr);
    dJointSetHinge2Axes(joints[rider_joint], nullptr, axis2);
    // Equal stops lock the first axis, leaving the turn about x as the free one.
    dJointSetHinge2Param(joints[rider_joint], dParamLoStop, 0);
    dJointSetHinge2Param(joints[rider_joint], dParamHiStop, 0);

    // ODE keeps these addresses and writes each step's joint forces through them, so the bike must
    // not move in memory while its joints exist.
    for (int i = 0; i < bike_joint_count; ++i) dJointSetFeedback(joints[i], &b->joint_feedback[i]);

    init_or_die(b->gate_ticks);
    init_or_die(b->line_record_a);
    init_or_die(b->line_record_b);
    init_or_die(b->followed_line);

    set_bike_tuning_defaults(*b);

    double total = 0;
    // Read back from the bodies, so the sum holds what the simulation really carries: fork_mass
    // counts once for each of the two fork bodies, and swingarm_side_mass once for each side.
    for (dBodyID body : b->bodies) {
        dBodyGetMass(body, &mass);
        total += mass.mass;
    }
    b->total_mass = float(total);

    reset_bike(*b);
    b->slot = slot;
}

// Brings an assembled bike back to its starting state for a new race. The slot, tuning, masses and
// loaded parts are left as they are.
void reset_bike(bike& b) {
    static constexpr int order[] = {fork_upper_body, fork_lower_body, swingarm_body, frame_body,
                                    front_wheel_body, rear_wheel_body, rider_body};
    for (int body : order) place_at_rest(b.bodies[body], rest_position(b.info, body));

    b.gear = 0;
    b.last_shift = 0;
    b.next_gate = 0;
    // Only the counts go back to zero; the storage is kept for the next race.
    b.gate_ticks.count = 0;
    b.line_record_a.count = 0;
    b.line_record_b.count = 0;
    b.followed_line.count = 0;
    b.autopilot_mode = 0;
    b.autopilot_slot_counter = 0;
    b.throttle = b.clutch = b.front_brake = b.rear_brake = b.steer = 0;
    b.sit_dab = b.dab_amount = b.back_up = b.lean = 0;
    b.drive_angle = 0;
    b.engine_speed = 0;
    b.autopilot_reaction = 0;
    b.autopilot_value = 0;
    b.autopilot_point = 0;
    b.autopilot_tick = 0;
    b.autopilot_personality = 0;
    std::memset(b.autopilot_recent_lines, 0, sizeof b.autopilot_recent_lines);
    b.lap_spoiled = 0;
    b.line_cancel_bits = 0;
    b.finished = 0;
    b.incident_flag = 0;
    b.takeoff_tick = 0;
    b.landing_tick = 0;
    b.off_bike_ticks = 0;
    b.crash_count = 0;
    b.left_foot = b.left_foot_velocity = b.right_foot = b.right_foot_velocity = vec3{};
    b.contact_timer = 0;
    b.steer_saturation = 0;
    for (vec3& v : b.rider_velocity_ring) v = vec3{};
    std::memset(b.joint_feedback, 0, sizeof b.joint_feedback);
    clear_contact_block(b.front_contact);
    clear_contact_block(b.rear_contact);
    b.autopilot_since = -1000000;
    // Must differ from any real tick: apply_bike_pair_contacts compares it with current_tick, and
    // a 0 here would pass for a contact during tick 0.
    b.last_contact_tick = -1;
    b.landing_damping = 1;
    // Full fade makes is_bike_active answer 1; a zero would leave the bike inactive.
    b.fade = 1;
    b.last_finite_position = vec3{};
    b.last_finite_tick = -1;

    // The rider may have been thrown off: seat him on the frame again.
    dBodyID frame = b.bodies[frame_body];
    dBodyID rider = b.bodies[rider_body];
    dVector3 seat;
    // The seat is the rider's offset from the frame, carried into the world through the frame's
    // present pose. With the frame at height 2 and the rider at 3.5, the offset is 1.5 and he
    // lands at 3.5 again.
    dBodyGetRelPointPos(frame, double(b.info.rider_position[0]) - b.info.frame_position[0],
                        double(b.info.rider_position[1]) - b.info.frame_position[1],
                        double(b.info.rider_position[2]) - b.info.frame_position[2], seat);
    dBodySetPosition(rider, seat[0], seat[1], seat[2]);
    dBodySetRotation(rider, dBodyGetRotation(frame));
    // Attached only once he is in place, so that the joint does not have to drag him back to the
    // seat.
    dJointAttach(b.joints[rider_joint], rider, frame);

    clear_ruts(b.front_ruts);
    clear_ruts(b.rear_ruts);
}

void destroy_bike(bike* b) {
    if (!b) return;
    // Destroying a body only detaches its joints, so they still need destroying themselves. Both
    // must go before the bike's memory, since the joints point at the feedback blocks inside it.
    for (dBodyID body : b->bodies) dBodyDestroy(body);
    for (dJointID joint : b->joints) dJointDestroy(joint);
    b->gate_ticks.release();
    b->line_record_a.release();
    b->line_record_b.release();
    b->followed_line.release();
    bike_parts& parts = b->parts;
    if (parts.number_texture) {
        glDeleteTextures(1, &parts.number_texture);
        // The counter restarts at each race set-up, so it may already be
        // below this texture's share.
        texture_memory = texture_memory > unsigned(number_texture_bytes) ? texture_memory - number_texture_bytes : 0;
    }
    for (collision_shape* shape : {parts.frame_shape, parts.fork_upper_shape, parts.fork_lower_shape, parts.swingarm_shape,
                                   parts.rider_shape, parts.front_wheel_shape, parts.rear_wheel_shape})
        free_memory(shape);
    free_memory(b);
}

void emit_bike_roost(bike& b, int locally_simulated) {
    // The setting is in hundredths of a particle per call: 250 gives 2 for certain and a third in
    // half of the calls, 2.5 on average.
    int count = roost_frequency / 100;
    // The number is drawn even when the remainder is 0, so the generator advances by one here
    // whatever the setting.
    if (int(get_random_u32() % 100) < roost_frequency % 100) count += 1;
    if (count <= 0) return;
    // Both wheels get the count from the one roll above.
    emit_roost(b.front_contact, locally_simulated, count, float(pi / 8));
    emit_roost(b.rear_contact, locally_simulated, count, float(2 * pi));
}
