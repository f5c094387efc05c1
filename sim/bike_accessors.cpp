// How the other subsystems read and steer a bike: plain getters, the assist
// bits, the clamped setup setters, the setters that also change the physics
// masses, and the controls with their off-the-bike rule and the
// edge-triggered gear shift.
#include "sim/bike.h"

#include "core/textures.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Gives other code a checked way to read and change a bike. Setup values are clamped or mapped
// onto ranges from the bike's own definition copy, and a non-finite one leaves its field alone.
// The assist setters pack small values into two bytes that the getters and the low-speed assists
// unpack. Throttle, sit_dab, back-up and lean read as released while off_bike_ticks is above 0,
// and both gear setters go through available_gear. The sprocket, fork and shock setters need info
// filled in; the mass setter also needs the bodies created.
constexpr float pi = std::numbers::pi_v<float>;

float lerp(float a, float b, float s) { return a + s * (b - a); }

int assist_bits(unsigned char bits, int shift, int mask) { return (bits >> shift) & mask; }

// Clears the field, then stores the low bits of value, leaving the neighbours alone: 2 into bits
// 1-2 of 0xFF gives 0xF9 | 0x04 = 0xFD. Bits beyond the mask are dropped, so a one-bit flag given
// 2 becomes 0; pass 0 or 1.
void set_assist_bits(unsigned char& bits, int shift, int mask, int value) {
    bits = static_cast<unsigned char>((bits & ~(mask << shift)) | ((value & mask) << shift));
}

// A value that is not a finite number (from a corrupt setup file, say) leaves
// the setting as it was: clamping would pass a NaN on to the world step.
void set_clamped(float& field, float value, float low, float high) {
    if (std::isfinite(value)) field = std::clamp(value, low, high);
}

// While the rider is off the bike these controls count as released.
float on_bike_control(const bike& b, float value) { return b.off_bike_ticks > 0 ? 0.0f : value; }

// Damping factors (high-speed 0.25..4, low-speed -1..1) on the definition's bases.
void set_damping(float (&damping)[4], const float (&bases)[4], float hs_compression, float ls_compression,
                 float hs_rebound, float ls_rebound) {
    const float factors[4] = {hs_compression, ls_compression, hs_rebound, ls_rebound};
    for (int i = 0; i < 4; ++i) {
        // Even indices are the high-speed factors, which stay positive; low-speed ones may reach
        // zero or turn negative. A high-speed factor of 6 on a base of 200 stores 4 * 200 = 800.
        const bool high_speed = i % 2 == 0;
        // Checked one by one, so a bad factor leaves just its own damping unchanged.
        if (std::isfinite(factors[i]))
            damping[i] = std::clamp(factors[i], high_speed ? 0.25f : -1.0f, high_speed ? 4.0f : 1.0f) * bases[i];
    }
}

// A setting clamped to 0..1 and stored as the point of the range it picks.
void set_from_range(float& field, float min, float max, float setting) {
    // On a range of 10 to 30, a setting of 0.25 gives 15.
    if (std::isfinite(setting)) field = lerp(min, max, std::clamp(setting, 0.0f, 1.0f));
}

// Missing gears are skipped downward; first gear always exists.
int available_gear(const bike& b, int gear) {
    // Asking for 5 when gear 5 has no positive ratio tries 4, then 3 and so on. The loop ends at 0
    // without testing its ratio, and the clamp keeps the index within 0..5.
    int g = std::clamp(gear, 0, 5);
    while (g > 0 && b.info.gear_ratios[g] <= 0) g -= 1;
    return g;
}

}  // namespace

int get_setup_flag_bit0(const bike& b) { return assist_bits(b.assists, 0, 1); }
// Two bits wide, so the result is 0..3; the other assist fields give 0 or 1.
int get_setup_stop_wheelies(const bike& b) { return assist_bits(b.assists, 1, 3); }
int get_setup_front_antilock(const bike& b) { return assist_bits(b.assists, 3, 1); }
int get_setup_rear_antilock(const bike& b) { return assist_bits(b.assists, 4, 1); }
int get_setup_auto_shift(const bike& b) { return assist_bits(b.assists, 5, 1); }
int get_setup_dab_when_stopped(const bike& b) { return assist_bits(b.assists, 6, 1); }
// Read from assists2; the eight bits of assists are all taken.
int get_setup_arcade_physics(const bike& b) { return assist_bits(b.assists2, 0, 1); }

float get_setup_direct_steering(const bike& b) { return b.direct_steering; }
float get_setup_slow_damping_speed(const bike& b) { return b.slow_damping_speed; }
float get_setup_slow_damping_factor(const bike& b) { return b.slow_damping_factor; }
float get_setup_leveling(const bike& b) { return b.leveling; }
float get_setup_max_steering_force(const bike& b) { return b.max_steering_force; }
float get_setup_roll_damping(const bike& b) { return b.roll_damping; }
float get_setup_roll_limit_angle(const bike& b) { return b.roll_limit_angle; }
float get_setup_roll_limit_factor(const bike& b) { return b.roll_limit_factor; }
float get_setup_steering_damping(const bike& b) { return b.steering_damping; }
float get_setup_steering_strength(const bike& b) { return b.steering_strength; }

float get_rider_throttle(const bike& b) { return b.throttle; }
float get_rider_clutch(const bike& b) { return b.clutch; }
int get_rider_gear(const bike& b) { return b.gear; }
dBodyID get_rider_body(const bike& b) { return b.bodies[rider_body]; }
dBodyID get_rider_frame_body(const bike& b) { return b.bodies[frame_body]; }
const char* get_rider_bike_name(const bike& b) { return b.info.name; }
const char* get_rider_bike_class(const bike& b) { return b.info.engine_class; }
const char* get_rider_number_text(const bike& b) { return b.parts.number_text; }
// The definition's top_rpm, not the running engine's speed.
float get_rider_rpm_point3(const bike& b) { return b.info.top_rpm; }
const char* get_rider_body_texture_name(const bike& b) { return get_texture_name(b.parts.body_texture); }
const char* get_rider_head_texture_name(const bike& b) { return get_texture_name(b.parts.head_texture); }
const char* get_rider_bike_texture_name(const bike& b) { return get_texture_name(b.parts.bike_texture); }
const char* get_rider_wheels_texture_name(const bike& b) { return get_texture_name(b.parts.wheels_texture); }

float get_rider_speed_mph(const bike& b) {
    dBodyID frame = b.bodies[frame_body];
    const dReal* r = dBodyGetRotation(frame);
    const dReal* v = dBodyGetLinearVel(frame);
    // Projects the velocity onto the frame's backward z axis, so a sideways slide adds nothing and
    // rolling backward reads negative. 15 / 22 turns feet per second into miles per hour: 44
    // forward gives 30.
    const double backward = r[2] * v[0] + r[6] * v[1] + r[10] * v[2];
    return float(-backward * 15.0 / 22.0);
}

void set_setup_flag_bit0(bike& b, int value) { set_assist_bits(b.assists, 0, 1, value); }
void set_setup_stop_wheelies(bike& b, int value) { set_assist_bits(b.assists, 1, 3, value); }
void set_setup_front_antilock(bike& b, int value) { set_assist_bits(b.assists, 3, 1, value); }
void set_setup_rear_antilock(bike& b, int value) { set_assist_bits(b.assists, 4, 1, value); }
void set_setup_auto_shift(bike& b, int value) { set_assist_bits(b.assists, 5, 1, value); }
void set_setup_dab_when_stopped(bike& b, int value) { set_assist_bits(b.assists, 6, 1, value); }
void set_setup_realign_after_fall(bike& b, int value) { set_assist_bits(b.assists, 7, 1, value); }
void set_setup_arcade_physics(bike& b, int value) { set_assist_bits(b.assists2, 0, 1, value); }

void set_setup_roll_damping(bike& b, float value) { set_clamped(b.roll_damping, value, 0.0f, 100.0f); }
void set_setup_leveling(bike& b, float value) { set_clamped(b.leveling, value, 0.0f, 100.0f); }
void set_setup_roll_limit_factor(bike& b, float value) { set_clamped(b.roll_limit_factor, value, 0.0f, 64.0f); }
void set_setup_roll_limit_angle(bike& b, float value) { set_clamped(b.roll_limit_angle, value, 0.0f, pi); }
void set_setup_steering_damping(bike& b, float value) { set_clamped(b.steering_damping, value, 0.0f, 100.0f); }
void set_setup_steering_strength(bike& b, float value) { set_clamped(b.steering_strength, value, 0.0f, 100.0f); }
void set_setup_max_steering_force(bike& b, float value) { set_clamped(b.max_steering_force, value, 0.0f, 1000.0f); }
void set_setup_direct_steering(bike& b, float value) { set_clamped(b.direct_steering, value, 0.0f, 1.0f); }
void set_setup_slow_damping_speed(bike& b, float value) { set_clamped(b.slow_damping_speed, value, 0.0f, 100.0f); }
void set_setup_slow_damping_factor(bike& b, float value) { set_clamped(b.slow_damping_factor, value, 1.0f, 10.0f); }
void set_setup_landing_damping_falloff(bike& b, float value) {
    set_clamped(b.landing_damping_falloff, value, 0.0f, 0.5f);
}
void set_setup_landing_damping_factor(bike& b, float value) {
    set_clamped(b.landing_damping_factor, value, 1.0f, 3.0f);
}
void set_setup_auto_clutch_rpm(bike& b, float value) { set_clamped(b.auto_clutch_rpm, value, 0.0f, 5000.0f); }
void set_setup_front_brake_torque(bike& b, float value) { set_clamped(b.front_brake_torque, value, 0.0f, 500.0f); }
void set_setup_rear_brake_torque(bike& b, float value) { set_clamped(b.rear_brake_torque, value, 0.0f, 500.0f); }
// The floor of 7 matters beyond tuning: the low-speed assists divide by this speed and by its
// square.
void set_setup_max_dab_speed(bike& b, float value) { set_clamped(b.max_dab_speed, value, 7.0f, 100.0f); }
void set_setup_full_lock_speed(bike& b, float value) { set_clamped(b.full_lock_speed, value, 1.0f, 100.0f); }
void set_setup_restricted_lock_speed(bike& b, float value) {
    set_clamped(b.restricted_lock_speed, value, 1.0f, 100.0f);
}
void set_setup_restricted_lock_angle(bike& b, float value) {
    set_clamped(b.restricted_lock_angle, value, 0.0f, pi / 4);
}

void set_setup_sprockets(bike& b, float countershaft_offset, float rear_offset) {
    // Both offsets are checked first, so one bad value leaves the whole ratio unchanged.
    if (!std::isfinite(countershaft_offset) || !std::isfinite(rear_offset)) return;
    // floor makes whole teeth, so a fraction rounds down: 13 teeth with +1.7 become 14, with -0.5
    // become 12.
    const float front = std::floor(b.info.countershaft_teeth + std::clamp(countershaft_offset, -2.0f, 2.0f));
    const float rear = std::floor(b.info.rear_sprocket_teeth + std::clamp(rear_offset, -2.0f, 2.0f));
    // At least three teeth on each side keep the divisor above zero; 50 rear over 13 front gives
    // about 3.85.
    b.final_drive = std::max(3.0f, rear) / std::max(3.0f, front);
}

// Scales the definition's bases, not the current settings, so repeated calls do not add up.
// Damping arguments are factors, while spring rate, preload and oil level are 0..1 positions
// within the definition's ranges.
void set_setup_fork(bike& b, float hs_compression, float ls_compression, float hs_rebound, float ls_rebound,
                    float spring_rate, float preload, float oil_level) {
    const bike_info& info = b.info;
    const float bases[4] = {info.fork_hs_compression, info.fork_ls_compression, info.fork_hs_rebound, info.fork_ls_rebound};
    set_damping(b.fork_damping, bases, hs_compression, ls_compression, hs_rebound, ls_rebound);
    set_from_range(b.fork_spring_rate, info.fork_spring_rate_min, info.fork_spring_rate_max, spring_rate);
    set_from_range(b.fork_preload, info.fork_preload_min, info.fork_preload_max, preload);
    set_from_range(b.fork_oil_level, info.fork_oil_level_min, info.fork_oil_level_max, oil_level);
}

void set_setup_shock(bike& b, float hs_compression, float ls_compression, float hs_rebound, float ls_rebound,
                     float spring_rate, float preload) {
    const bike_info& info = b.info;
    // The order has to match the factors in set_damping and the layout of shock_damping: high and
    // low speed compression, then high and low speed rebound.
    const float bases[4] = {info.shock_hs_compression, info.shock_ls_compression, info.shock_hs_rebound,
                            info.shock_ls_rebound};
    set_damping(b.shock_damping, bases, hs_compression, ls_compression, hs_rebound, ls_rebound);
    set_from_range(b.shock_spring_rate, info.shock_spring_rate_min, info.shock_spring_rate_max, spring_rate);
    set_from_range(b.shock_preload, info.shock_preload_min, info.shock_preload_max, preload);
}

void set_setup_rider_springs(bike& b, float vertical, float forward) {
    set_clamped(b.rider_vertical_spring, vertical, 0.0f, 1.0f);
    set_clamped(b.rider_forward_spring, forward, 0.0f, 1.0f);
}

void set_setup_rider_damping(bike& b, float vertical, float forward) {
    set_clamped(b.rider_vertical_damping, vertical, 0.0f, 1.0f);
    set_clamped(b.rider_forward_damping, forward, 0.0f, 1.0f);
}

void set_setup_mass_distribution(bike& b, float share) {
    if (!std::isfinite(share)) return;
    const bike_info& info = b.info;
    const float s = std::clamp(share, 0.33f, 0.5f);
    dMass mass;
    // The mass the rider body gives up goes to the frame, so their sum stays fixed: frame 200,
    // rider 160 and share 0.4 give 296 and 64. The box form also recomputes the frame's inertia
    // from its size.
    dMassSetBoxTotal(&mass, info.frame_mass + (1 - s) * info.rider_mass, info.frame_size[0], info.frame_size[1],
                     info.frame_size[2]);
    dBodySetMass(b.bodies[frame_body], &mass);
    // The same dMass can be reused because dBodySetMass copies it and this call overwrites it
    // whole.
    dMassSetSphereTotal(&mass, s * info.rider_mass, 1);
    dBodySetMass(b.bodies[rider_body], &mass);
}

void set_rider_throttle(bike& b, float value) { set_clamped(b.throttle, on_bike_control(b, value), 0.0f, 1.0f); }
void set_rider_sit_dab(bike& b, float value) { set_clamped(b.sit_dab, on_bike_control(b, value), 0.0f, 1.0f); }
void set_rider_back_up(bike& b, float value) { set_clamped(b.back_up, on_bike_control(b, value), 0.0f, 1.0f); }
void set_rider_lean(bike& b, float value) { set_clamped(b.lean, on_bike_control(b, value), -1.0f, 1.0f); }
// From here on the controls ignore off_bike_ticks: clutch, brakes and steering still follow their
// input after a crash.
void set_rider_clutch(bike& b, float value) { set_clamped(b.clutch, value, 0.0f, 1.0f); }
void set_rider_front_brake(bike& b, float value) { set_clamped(b.front_brake, value, 0.0f, 1.0f); }
void set_rider_rear_brake(bike& b, float value) { set_clamped(b.rear_brake, value, 0.0f, 1.0f); }
void set_rider_steer(bike& b, float value) { set_clamped(b.steer, value, -1.0f, 1.0f); }

void shift_rider_gear(bike& b, int shift) {
    // last_shift is left alone while the rider is off, so a shift first pressed then and still
    // held takes effect on the first call after he is back.
    if (b.off_bike_ticks > 0 || shift == b.last_shift || shift < -1 || shift > 1) return;
    // Storing 0 too is what arms the next shift: +1, +1, 0, +1 shifts twice.
    b.last_shift = shift;
    b.gear = available_gear(b, b.gear + shift);
}

// Sets the gear outright, even with the rider off, and leaves last_shift as it was.
void set_rider_gear(bike& b, int gear) { b.gear = available_gear(b, gear); }
