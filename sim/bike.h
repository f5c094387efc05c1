// One rider on one bike in one rider slot: the definition copy, the seven
// rigid bodies and six joints in the physics world, the wheel contacts, the
// controls, engine, gearbox and setup, the part handles, and the race,
// auto-pilot, feet and crash state; with its assembly, reset, destruction and
// the accessors through which the other subsystems read and steer it.
#pragma once

#include "core/memory.h"
#include "sim/globals.h"
#include "sim/bike_info.h"
#include "sim/bike_parts.h"
#include "sim/triangle_contacts.h"
#include "track/ruts.h"

#include <ode/ode.h>

#include <span>

// Body indices; in a part mask bit i stands for body i.
enum bike_body : int {
    frame_body = 0,
    front_wheel_body = 1,
    rear_wheel_body = 2,
    fork_upper_body = 3,  // the steering body
    fork_lower_body = 4,
    swingarm_body = 5,
    rider_body = 6,
    bike_body_count = 7,
};

enum bike_joint : int {
    front_axle_joint = 0,
    rear_axle_joint = 1,
    steering_joint = 2,
    fork_slider_joint = 3,
    swingarm_joint = 4,
    rider_joint = 5,  // hinge-2
    bike_joint_count = 6,
};

// How far (ft, rad) the fork slider's and the swingarm hinge's high stops
// lie beyond the rest pose. A bike at rest exactly on both stops gives the
// physics library's solver a degenerate problem, which it gives up on,
// dropping every force of the step: the bike falls through the ground.
inline constexpr double top_out_clearance = 1.0 / 65536;

// One wheel's contact: the wheel (a torus) and what the contact search
// found this tick; depth 0 or less means airborne.
struct wheel_contact {
    dBodyID body;
    float axle[3];  // body coordinates
    float ring_radius;
    float tyre_radius;
    vec3 point;
    vec3 point_velocity;
    vec3 normal;
    float depth;
    dJointFeedback feedback;
};

struct bike {
    bike_info info;
    dBodyID bodies[bike_body_count];
    dJointID joints[bike_joint_count];
    dJointFeedback joint_feedback[bike_joint_count];
    wheel_contact front_contact, rear_contact;

    // Controls.
    float throttle;     // 0..1
    float clutch;       // 0..1, 1 = engaged
    float front_brake;  // 0..1
    float rear_brake;   // 0..1
    float steer;        // -1..1
    float sit_dab;      // 0..1
    float dab_amount;   // 0..1 ramp
    float back_up;      // 0..1
    float lean;         // -1..1

    int gear;        // 0..5, 0 = first gear
    int last_shift;  // the last shift control seen: -1, 0 or +1

    float drive_angle;   // drivetrain wind-up, radians
    float engine_speed;  // rad/s
    float engine_inertia;
    float final_drive;

    // Suspension setup; damping is (hs compression, ls compression,
    // hs rebound, ls rebound).
    float fork_damping[4];
    float fork_spring_rate, fork_preload, fork_oil_level;
    float shock_damping[4];
    float shock_spring_rate, shock_preload;
    float rider_vertical_spring, rider_vertical_damping;
    float rider_forward_spring, rider_forward_damping;

    // Race progress, kept by the game flow.
    int next_gate;
    dyn_array<int> gate_ticks;
    dyn_array<racing_line_sample> line_record_a;
    dyn_array<racing_line_sample> line_record_b;
    int line_cancel_bits;
    dyn_array<racing_line_point> followed_line;

    // Auto pilot, kept by the game flow.
    int autopilot_slot_counter;
    int autopilot_point;  // cursor into followed_line
    int autopilot_tick;
    int autopilot_mode;
    int autopilot_personality;  // 0 = no auto pilot
    float autopilot_reaction;
    float autopilot_value;
    int autopilot_since;
    int autopilot_recent_lines[4];

    float total_mass;  // of the seven bodies at creation

    // Setup values (radians, feet per second).
    float roll_damping, leveling, roll_limit_factor, roll_limit_angle;
    float steering_damping, steering_strength, max_steering_force, direct_steering;
    float slow_damping_speed, slow_damping_factor;
    float landing_damping_falloff, landing_damping_factor;
    float auto_clutch_rpm, front_brake_torque, rear_brake_torque;
    float max_dab_speed, full_lock_speed, restricted_lock_speed, restricted_lock_angle;

    bike_parts parts;  // part handles, then number_text

    int slot;  // 0..159
    int last_contact_tick;
    int lap_spoiled;
    float landing_damping;  // 1 = none
    int takeoff_tick, landing_tick;
    int off_bike_ticks;  // above 0 while the rider is off after a crash
    int crash_count;
    vec3 left_foot, left_foot_velocity, right_foot, right_foot_velocity;
    vec3 rider_velocity_ring[4];
    int finished;
    int incident_flag;  // 0 none, 1 a crash or stall since the last gate, 2 charged to the lines
    float contact_timer;  // ticks
    float steer_saturation;
    float fade;  // bodies are simulated while above 0.25
    // The frame's position after the last step that left it finite; tick -1
    // since a reset.
    vec3 last_finite_position;
    int last_finite_tick;
    rut_recorder front_ruts, rear_ruts;
    unsigned char assists;   // bit 0 airborne direct steering, 1-2 stop wheelies, 3 front antilock,
                             // 4 rear antilock, 5 auto shift, 6 dab when stopped, 7 realign after fall
    unsigned char assists2;  // bit 0 arcade physics
};

inline constexpr int number_texture_bytes = 87381;  // 128 x 128 RGBA with its mipmaps

// Never null; texts may be null (a null skin is the definition's).
bike* create_bike(const char* name, int slot, const char* number_text, const char* body_skin, const char* head_skin,
                  const char* bike_skin, const char* wheels_skin);
// The physics half of create_bike, for a zeroed record whose parts are
// already loaded (or left empty): definition copy, bodies, masses, joints,
// tuning defaults and the reset.
void assemble_bike(bike& b, const bike_info& definition, int slot);
void reset_bike(bike& b);
// Null is allowed and does nothing.
void destroy_bike(bike* b);
// Hands the wheels to the dirt spray; called once per tick before the world step.
void emit_bike_roost(bike& b, int locally_simulated);

void set_wheel_mass(dBodyID body, const wheel_geometry& wheel);
void set_bike_tuning_defaults(bike& b);

// ---- Accessors and setters ----
// A float setter given a value that is not finite leaves its setting as it was.
int get_setup_flag_bit0(const bike& b);
int get_setup_stop_wheelies(const bike& b);
int get_setup_front_antilock(const bike& b);
int get_setup_rear_antilock(const bike& b);
int get_setup_auto_shift(const bike& b);
int get_setup_dab_when_stopped(const bike& b);
int get_setup_arcade_physics(const bike& b);
float get_setup_direct_steering(const bike& b);
float get_setup_slow_damping_speed(const bike& b);
float get_setup_slow_damping_factor(const bike& b);
float get_setup_leveling(const bike& b);
float get_setup_max_steering_force(const bike& b);
float get_setup_roll_damping(const bike& b);
float get_setup_roll_limit_angle(const bike& b);
float get_setup_roll_limit_factor(const bike& b);
float get_setup_steering_damping(const bike& b);
float get_setup_steering_strength(const bike& b);
float get_rider_throttle(const bike& b);
float get_rider_clutch(const bike& b);
int get_rider_gear(const bike& b);
dBodyID get_rider_body(const bike& b);
dBodyID get_rider_frame_body(const bike& b);
const char* get_rider_bike_name(const bike& b);
const char* get_rider_bike_class(const bike& b);
const char* get_rider_number_text(const bike& b);
float get_rider_rpm_point3(const bike& b);
const char* get_rider_body_texture_name(const bike& b);
const char* get_rider_head_texture_name(const bike& b);
const char* get_rider_bike_texture_name(const bike& b);
const char* get_rider_wheels_texture_name(const bike& b);
float get_rider_speed_mph(const bike& b);

void set_setup_flag_bit0(bike& b, int value);
void set_setup_stop_wheelies(bike& b, int value);
void set_setup_front_antilock(bike& b, int value);
void set_setup_rear_antilock(bike& b, int value);
void set_setup_auto_shift(bike& b, int value);
void set_setup_dab_when_stopped(bike& b, int value);
void set_setup_realign_after_fall(bike& b, int value);
void set_setup_arcade_physics(bike& b, int value);

void set_setup_roll_damping(bike& b, float value);
void set_setup_leveling(bike& b, float value);
void set_setup_roll_limit_factor(bike& b, float value);
void set_setup_roll_limit_angle(bike& b, float value);
void set_setup_steering_damping(bike& b, float value);
void set_setup_steering_strength(bike& b, float value);
void set_setup_max_steering_force(bike& b, float value);
void set_setup_direct_steering(bike& b, float value);
void set_setup_slow_damping_speed(bike& b, float value);
void set_setup_slow_damping_factor(bike& b, float value);
void set_setup_landing_damping_falloff(bike& b, float value);
void set_setup_landing_damping_factor(bike& b, float value);
void set_setup_auto_clutch_rpm(bike& b, float value);
void set_setup_front_brake_torque(bike& b, float value);
void set_setup_rear_brake_torque(bike& b, float value);
void set_setup_max_dab_speed(bike& b, float value);
void set_setup_full_lock_speed(bike& b, float value);
void set_setup_restricted_lock_speed(bike& b, float value);
void set_setup_restricted_lock_angle(bike& b, float value);

void set_setup_sprockets(bike& b, float countershaft_offset, float rear_offset);
void set_setup_fork(bike& b, float hs_compression, float ls_compression, float hs_rebound, float ls_rebound,
                    float spring_rate, float preload, float oil_level);
void set_setup_shock(bike& b, float hs_compression, float ls_compression, float hs_rebound, float ls_rebound,
                     float spring_rate, float preload);
void set_setup_rider_springs(bike& b, float vertical, float forward);
void set_setup_rider_damping(bike& b, float vertical, float forward);
// The rider's share of the rider mass, 0.33..0.5; the frame carries the rest.
void set_setup_mass_distribution(bike& b, float share);

void set_rider_throttle(bike& b, float value);
void set_rider_sit_dab(bike& b, float value);
void set_rider_back_up(bike& b, float value);
void set_rider_lean(bike& b, float value);
void set_rider_clutch(bike& b, float value);
void set_rider_front_brake(bike& b, float value);
void set_rider_rear_brake(bike& b, float value);
void set_rider_steer(bike& b, float value);
// Edge-triggered: a held +1 shifts once.
void shift_rider_gear(bike& b, int shift);
void set_rider_gear(bike& b, int gear);

// ---- Whole-bike operations ----
// Per body in bike_body order its position (3) and quaternion (w, x, y, z),
// then the throttle and the engine speed in rpm.
inline constexpr int bike_snapshot_floats = 51;

void translate_bike(bike& b, float dx, float dy, float dz);
// Sets every orientation to the rotation (the bike is expected in its reset
// pose) and turns every position about the world origin.
void rotate_bike(bike& b, float axis_x, float axis_y, float axis_z, float angle);
void enable_bike(bike& b);
void disable_bike(bike& b);
// For a bike touched by another: a sleeping bike wakes, a fading one is
// held at the edge of simulation.
void wake_bike(bike& b);
// Once per tick for a remote rider: fades the bike out of simulation.
void fade_bike(bike& b);
void get_bike_snapshot(const bike& b, std::span<float, bike_snapshot_floats> out);
// After tick 0 the bodies also get the velocities that carry them to the
// snapshot in one tick.
void set_bike_snapshot(bike& b, std::span<const float, bike_snapshot_floats> in);

// Row-major 3 x 3 rotation of the quaternion.
void quat_to_matrix(float w, float x, float y, float z, float (&m)[9]);
// Axis in, rotation vector (axis times angle) out: the turn about the axis
// that carries before to before + change. before receives its normalised
// projection onto the plane across the axis.
void get_rotation_between(float (&axis)[3], float (&before)[3], const float (&change)[3]);
// The world angular velocity that turns orientation a into b in one tick
// (quaternions w, x, y, z).
void get_angular_velocity_between(float (&out)[3], const float (&a)[4], const float (&b)[4]);
