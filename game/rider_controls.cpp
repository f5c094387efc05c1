// The local rider's controls and bike setup applied to the bike.
#include "game/rider_controls.h"

#include "core/globals.h"
#include "core/messages.h"
#include "game/net_client.h"
#include "game/options.h"
#include "sim/bike.h"

#include <algorithm>
#include <cmath>

// Turns the local rider's inputs and setup options into calls on the bike's setters.
// apply_rider_controls handles one tick of inputs and keeps state between ticks for the sit/dab
// toggle; the clutch state is read back from the bike. apply_bike_setup converts the whole option
// set to the units the setters take, and applies either all of it or none.
int dab_active = 0;

namespace {

float previous_sit_dab = 0;
double last_refusal_time = 0;

constexpr double degrees = 0.017453292519943295;

// Exponential scale: 25 more on the setting doubles the factor, so 25 gives 0.5, 50 gives 1 and 75
// gives 2. The low-speed setting is linear instead, with 50 giving 0.
float high_speed_factor(double setting) { return float(std::pow(2.0, 0.04 * setting - 2)); }
float low_speed_offset(double setting) { return float(0.02 * setting - 1); }

}  // namespace

void apply_rider_controls(bike& b, const float* c) {
    set_rider_steer(b, bike_setup_choices[aid_reversed_steering]->current ? -c[0] : c[0]);
    set_rider_front_brake(b, c[2]);
    set_rider_rear_brake(b, c[3]);
    set_rider_throttle(b, c[1]);
    if (!bike_setup_choices[aid_sticky_sit_dab]->current) {
        set_rider_sit_dab(b, c[6]);
    } else {
        // Only an upward crossing of 0.5 toggles, so holding the control does nothing more: inputs
        // of 0.2, 0.7, 0.9 and 0.1 flip dab_active once, at 0.7.
        if (c[6] >= 0.5f && previous_sit_dab < 0.5f) dab_active = !dab_active;
        previous_sit_dab = c[6];
        set_rider_sit_dab(b, dab_active ? 1.0f : 0.0f);
    }
    set_rider_back_up(b, c[7]);
    set_rider_lean(b, c[8]);
    // The input is turned round and its last eighth adds nothing: 0 gives 1, 0.4375 gives 0.5, and
    // 0.875 or more gives 0.
    const float target = std::clamp(1.0f - float(8.0 / 7.0) * c[5], 0.0f, 1.0f);
    const float current = get_rider_clutch(b);
    // A lower target is taken at once, but a higher one is approached by 4 * time_step a tick, so
    // releasing the control does not engage the clutch in one jump.
    if (!(target > current))
        set_rider_clutch(b, target);
    else
        set_rider_clutch(b, current + float(4 * time_step));
    shift_rider_gear(b, c[4] > 0.5f ? +1 : (c[4] < -0.5f ? -1 : 0));
}

void apply_bike_setup(bike& b) {
    const dReal* v = dBodyGetLinearVel(get_rider_frame_body(b));
    const float vx = float(v[0]), vy = float(v[1]), vz = float(v[2]);
    if (std::sqrt(vx * vx + vy * vy + vz * vz) > 0.125f) {
        // The message needs an earlier refusal less than 10 before this one, and silent refusals
        // count too. With refusals at 100, 105 and 120, only the one at 105 prints.
        if (wall_clock - 10 < last_refusal_time) print_message("Settings not applied.  Mechanic can't keep up error.");
        last_refusal_time = wall_clock;
        return;
    }
    const bike_setup_values o = current_bike_setup();
    set_setup_leveling(b, float(o.leveling));
    set_setup_roll_damping(b, float(o.roll_damping));
    set_setup_roll_limit_angle(b, float(o.roll_limit_angle * degrees));
    set_setup_roll_limit_factor(b, float(o.roll_limit_factor));
    set_setup_steering_damping(b, float(o.steering_damping));
    set_setup_steering_strength(b, float(o.steering_strength));
    set_setup_max_steering_force(b, float(o.max_steering_force));
    set_setup_arcade_physics(b, arcade_locked ? 0 : o.arcade_physics);
    set_setup_front_antilock(b, o.front_brake);
    set_setup_rear_antilock(b, o.rear_brake);
    static const int wheelie_modes[3] = {0, 3, 2};
    // The option is an index, not the mode itself: 1 selects mode 3. The clamp keeps it inside the
    // table.
    set_setup_stop_wheelies(b, wheelie_modes[std::clamp(o.stop_wheelies, 0, 2)]);
    set_setup_auto_shift(b, o.automatic_shifting);
    set_setup_dab_when_stopped(b, o.dab_when_stopped);
    set_setup_realign_after_fall(b, o.realign_after_fall);
    set_setup_direct_steering(b, float(o.direct_steering));
    set_setup_slow_damping_speed(b, float(o.slow_damping_speed));
    set_setup_slow_damping_factor(b, float(o.slow_damping_factor));
    set_setup_landing_damping_falloff(b, float(o.landing_damping_falloff));
    set_setup_landing_damping_factor(b, float(o.landing_damping_factor));
    set_setup_full_lock_speed(b, float(o.full_lock_speed));
    set_setup_restricted_lock_speed(b, float(o.restricted_lock_speed));
    set_setup_restricted_lock_angle(b, float(o.restricted_lock_angle * degrees));
    set_setup_auto_clutch_rpm(b, float(o.auto_clutch_rpm));
    set_setup_front_brake_torque(b, float(o.front_brake_torque));
    set_setup_rear_brake_torque(b, float(o.rear_brake_torque));
    set_setup_max_dab_speed(b, float(o.max_dab_speed_mph * 1.4666666666666666));
    set_setup_sprockets(b, float(o.countershaft_sprocket), float(o.rear_sprocket));
    set_setup_fork(b, high_speed_factor(o.fork_hs_compression), low_speed_offset(o.fork_ls_compression),
                   high_speed_factor(o.fork_hs_rebound), low_speed_offset(o.fork_ls_rebound),
                   float(0.01 * o.fork_spring_rate), float(0.01 * o.fork_preload), float(0.01 * o.fork_oil_level));
    set_setup_shock(b, high_speed_factor(o.shock_hs_compression), low_speed_offset(o.shock_ls_compression),
                    high_speed_factor(o.shock_hs_rebound), low_speed_offset(o.shock_ls_rebound),
                    float(0.01 * o.shock_spring_rate), float(0.01 * o.shock_preload));
    set_setup_rider_springs(b, float(o.rider_vertical_spring * 0.01), float(o.rider_forward_spring * 0.01));
    set_setup_rider_damping(b, float(o.rider_vertical_damping * 0.01), float(o.rider_forward_damping * 0.01));
    set_setup_mass_distribution(b, float(o.rider_mass_distribution));
}
