// The auto pilot's personalities and its per-tick driver: target advance,
// the line pick when the followed line runs short, the start sequence at
// the gate, normal driving, and recovery when the rider stops making
// progress.
#include "game/auto_pilot.h"

#include "core/globals.h"
#include "core/random.h"
#include "game/auto_pilot_lines.h"
#include "game/auto_pilot_math.h"
#include "game/race_progress.h"
#include "game/race_state.h"
#include "kevo/kevo.h"
#include "sim/bike.h"
#include "sim/steering.h"

#include <cmath>
#include <cstring>
#include <numbers>

using namespace auto_pilot_math;

const autopilot_personality autopilot_personalities[autopilot_personality_count] = {
    {"empty", 0, 0, 0.0f, 0.0f, 0.0f},  {"vosk", 0, 0, 1.0f, 0.2f, 0.4f},   {"brenix", 2, 1, 10.0f, 0.2f, 0.4f},
    {"taml", 1, 0, 10.0f, 0.0f, 0.1f}, {"tester", 3, 3, 1.0f, 0.2f, 0.4f},
};

namespace {

constexpr unsigned char drive_assists = 0x3e;  // both wheelie controls, both antilocks, auto shift
constexpr unsigned char auto_shift_assist = 0x20;

// A uniform number in [0, 1) from the shared generator.
float uniform_random() { return float(double(get_random_u32() & 0x7fffffffu) * (1.0 / 2147483648.0)); }

float seconds(int ticks) { return float(ticks * time_step); }

bool second_gear(const bike& b) { return b.info.gear_ratios[1] > 0; }

// Held at the gate: brakes on, clutch out, in second where the box has it.
void hold(bike& b, float throttle) {
    b.assists &= static_cast<unsigned char>(~auto_shift_assist);
    set_rider_sit_dab(b, 1);
    set_rider_clutch(b, 0);
    set_rider_front_brake(b, 1);
    set_rider_rear_brake(b, 1);
    set_rider_steer(b, 0);
    set_rider_gear(b, second_gear(b) ? 1 : 0);
    set_rider_throttle(b, throttle);
}

void advance_target(bike& b) {
    const int count = b.followed_line.count;
    int& target = b.autopilot_point;
    if (target < 0 || target >= count) return;
    const vec3 P = point_position(b.followed_line.data[target]);
    const vec3 X = frame_position(b);
    const float radius = b.autopilot_mode == 3 ? 30.0f : 60.0f;
    const float d2 = horizontal_distance2(X, P);
    if (!(d2 < radius * radius)) return;
    if (d2 > 16 && target > 0) {
        // A target that lies behind the way the line runs waits until the
        // bike is close to it.
        const vec3 before = point_position(b.followed_line.data[target - 1]);
        const vec3 f = frame_forward(b);
        if (horizontal_distance2(before, P) > 1 && (P.x - before.x) * f.x + (P.z - before.z) * f.z < 0) return;
    }
    target += 1;
    b.autopilot_tick = current_tick;
    if (target >= count) {
        target = 0;
        b.followed_line.count = 0;
    }
    if (b.autopilot_mode > 0) b.autopilot_mode -= 1;
}

void stand_still(bike& b) {
    set_rider_throttle(b, 0);
    set_rider_clutch(b, 0);
    set_rider_front_brake(b, 1);
    set_rider_rear_brake(b, 1);
    set_rider_steer(b, 0);
    set_rider_sit_dab(b, 1);
}

// The start sequence; true while it holds the controls.
bool run_start(bike& b) {
    const float t = seconds(current_tick), t_start = seconds(race_start_tick), t_ready = seconds(start_signal_ticks);
    if (!(t < t_start + 5.0f)) return false;
    float& timer = b.autopilot_value;
    if (timer == 0) timer = float(double(get_random_u32() & 0x7fffffffu) * (1.0 / 1073741824.0));
    if (t < t_ready) {
        // Blipping the throttle at the gate.
        if (timer < 0) {
            hold(b, 1);
            if (t > -timer) timer = std::min(t + 2.0f + 0.5f * uniform_random(), t_ready);
        } else {
            hold(b, 0);
            if (t > timer) timer = -(t + 0.25f + 0.5f * uniform_random());
        }
        return true;
    }
    if (timer <= t_ready) timer = t_ready + 0.125f + 0.375f * uniform_random();
    if (timer < t_start) {
        if (t < timer) {
            hold(b, 0);
            return true;
        }
        const autopilot_personality& p = autopilot_personalities[b.autopilot_personality];
        timer = t_start + p.delay_min + (p.delay_max - p.delay_min) * uniform_random();
    }
    if (t < timer) {
        hold(b, 1);  // revving against the brakes
        return true;
    }
    if (t < timer + 2.0f) {
        set_auto_pilot_start_controls(b, t - timer);
        return true;
    }
    return false;
}

// The first index from `from` up to `to` - 1 where the line leaves the
// ground (a point and its next both airborne), or -1.
int first_airborne(const bike& b, int from, int to) {
    for (int j = from; j < to; ++j)
        if (line_point(b, j).speed < 0 && line_point(b, j + 1).speed < 0) return j;
    return -1;
}

void recover(bike& b) {
    const int count = b.followed_line.count;
    if (seconds(current_tick - b.autopilot_tick) > 40) {
        b.autopilot_mode = 3;
        b.autopilot_point = current_tick % count;
        b.autopilot_tick = current_tick;
    }
    const vec3 P = point_position(line_point(b, b.autopilot_point));
    const int u = int(find_line_position(b));
    const int airborne = first_airborne(b, u, std::min(u + 20, count));
    if (seconds(current_tick - b.autopilot_tick) <= 19) {
        // Lean toward the target.
        const dBodyID frame = b.bodies[frame_body];
        const float v = frame_speed(b);
        set_rider_sit_dab(b, 0);
        const float lean = get_body_lean_angle(frame);
        dVector3 local;
        dBodyGetPosRelPoint(frame, P.x, P.y, P.z, local);
        const float lx = float(local[0]), lz = float(local[2]);
        const float wz = frame_angular_velocity(b).z;
        float limit = 0.5f, target_speed = 15.0f;
        if (v < 10) {
            limit = 0.16666667f;
            set_rider_sit_dab(b, 1);
            if (std::fabs(lean) > 0.16666667f) target_speed = 5.0f;
        } else if (v < 20) {
            limit = 0.5f * (1.0f / 3 + (2.0f / 3) * (v - 10) * 0.1f);
        }
        float desired;
        if (std::fabs(lx) <= -lz)
            desired = clampf(0.5f * lx / lz, -limit, limit);
        else
            desired = lx < 0 ? limit : -limit;
        if (-lz < 4 * std::fabs(lx) || (airborne >= u && airborne <= u + 8)) b.autopilot_mode = 3;
        set_rider_steer(b, clampf(2 * (wz - clampf(4 * (desired - lean), -4, 4)), -1, 1));
        control_auto_pilot_speed(b, v, target_speed);
        return;
    }
    // Long without progress: push the bike toward the target.
    const dBodyID wheel = b.bodies[front_wheel_body];
    const vec3 d = P - body_position(wheel);
    const float n = length(d);
    const float k = n > 0 ? 5.0f / n : 0.0f;
    const float velocity[3] = {d.x * k, d.y * k, d.z * k};
    apply_velocity_assist(wheel, 2000, velocity);
    dBodyAddForce(b.bodies[frame_body], 0, 16 * double(b.total_mass), 0);
    const float angle = float(dJointGetHingeAngle(b.joints[steering_joint]));
    const float rate = float(dJointGetHingeAngleRate(b.joints[steering_joint]));
    set_rider_steer(b, clampf(-(angle + rate) * 0.25f, -1, 1));
    set_rider_sit_dab(b, 1);
    set_rider_clutch(b, 0);
    set_rider_throttle(b, 0);
    set_rider_front_brake(b, 0);
    set_rider_rear_brake(b, 0);
}

// Normal driving, or the recovery when the rider stopped making progress.
void drive_on(bike& b) {
    if (b.autopilot_mode == 0)
        steer_auto_pilot(b);
    else
        recover(b);
}

}  // namespace

void set_auto_pilot_personality(bike& b, const char* name) {
    for (int i = 1; i < autopilot_personality_count; ++i)
        if (name && std::strcmp(name, autopilot_personalities[i].name) == 0) {
            b.autopilot_personality = i;
            return;
        }
    kevo_log("auto pilot personality '%s' not found\n", name ? name : "");
    b.autopilot_personality = 1;
}

int get_auto_pilot_mode(const bike& b) {
    const autopilot_personality& p = autopilot_personalities[b.autopilot_personality];
    int gap = 0;
    if (running_order_count > 1 && rider_slots[running_order[0].slot] == &b) {
        const bike* second = rider_slots[running_order[1].slot];
        const int g = running_order[1].gates_passed - 1;
        const int mine = get_rider_gate_tick(b, g), theirs = second ? get_rider_gate_tick(*second, g) : -1;
        if (mine > 0 && theirs > 0 && theirs > mine) gap = theirs - mine;
    }
    return seconds(gap) <= p.gap ? p.mode_close : p.mode_far;
}

void set_auto_pilot_start_controls(bike& b, float s) {
    float r = 4 * s;
    if (r < 0) r = 0;
    if (r < 0.75f) {
        b.assists &= static_cast<unsigned char>(~auto_shift_assist);
        set_rider_gear(b, second_gear(b) ? 1 : 0);
    } else {
        b.assists |= auto_shift_assist;
        r = std::min(r, 1.0f);
    }
    set_rider_throttle(b, 1);
    set_rider_sit_dab(b, clamp01(1 - r));
    set_rider_clutch(b, r);
    set_rider_front_brake(b, 0);
    set_rider_rear_brake(b, 0);
    set_rider_steer(b, 0);
}

bool drive_auto_pilot_alone(bike& b) {
    if (b.autopilot_personality <= 0 || b.autopilot_personality >= autopilot_personality_count) return true;
    b.assists |= drive_assists;
    advance_target(b);
    // The line pick reads the running order and the line table and marks
    // the lines it passes over; the start draws from the shared generator.
    if (b.autopilot_point >= b.followed_line.count - 10) return false;
    if (seconds(current_tick) < seconds(race_start_tick) + 5.0f) return false;
    drive_on(b);
    return true;
}

void drive_auto_pilot_shared(bike& b) {
    if (b.autopilot_point >= b.followed_line.count - 10) pick_auto_pilot_line(b);
    if (b.autopilot_point >= b.followed_line.count) {
        stand_still(b);
        return;
    }
    if (run_start(b)) return;
    drive_on(b);
}

void drive_auto_pilot(bike& b) {
    if (!drive_auto_pilot_alone(b)) drive_auto_pilot_shared(b);
}
