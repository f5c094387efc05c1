// Low-speed assists: dab when stopped, the back-up walk, the foot-down push,
// the realign after a fall, and the respawn point on the racing line.
#include "sim/assists.h"

#include "sim/bike_step.h"
#include "sim/body_contacts.h"
#include "sim/steering.h"
#include "track/terrain.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Works out, for one bike and tick, how the rider's feet hold, push or turn it at low speed.
// apply_low_speed_assists either walks the bike backward or sets sit_dab and, near a standstill,
// the brakes; step_righting takes a nonzero sit_dab as its cue to raise dab_amount and push, so it
// has to see the value the first one set. Before pushing a fallen bike it may turn it toward the
// point from find_respawn_point. Gates, lines and the leader come from the shared race_view, and
// motors go into the shared contact_group.
constexpr float pi = std::numbers::pi_v<float>;
constexpr int plain_gate = 100000;  // added to a sequence entry that is not a switch point

bool touching(const wheel_contact& c) { return c.depth > 0; }

// Columns of the physics library's 3 x 4 row-major rotation are the body's axes in world space, so
// column 2 reads r[2], r[6] and r[10]. The frame's z axis points backward.
vec3 frame_axis(dBodyID frame, int column) {
    const dReal* r = dBodyGetRotation(frame);
    return {float(r[column]), float(r[4 + column]), float(r[8 + column])};
}

// Wraps a sequence index beyond the first lap into the repeating lap; -1
// when there is no lap to wrap into.
int wrap_into_lap(int i, int first, int lap) {
    if (i < first) return i;
    if (lap <= 0) return -1;
    // With first 10 and lap 8, index 27 becomes 10 + 17 % 8 = 11.
    return first + (i - first) % lap;
}

// The slot of switch point g with points and the best time; slot 0 unless
// a later one beats it. Null when g is outside the table.
const racing_line* best_line(int g) {
    const auto& slots = race_view.racing_line_slots;
    const std::size_t base = std::size_t(g) * racing_line_slots_per_switch_point;
    if (g < 0 || base + racing_line_slots_per_switch_point > slots.size()) return nullptr;
    const racing_line* pick = &slots[base];
    for (int j = 1; j < racing_line_slots_per_switch_point; ++j) {
        const racing_line& s = slots[base + j];
        // An empty slot loses to one with points, and equal times keep the earlier slot. The pick
        // can still be empty, so callers check point_count.
        if (s.point_count > 0 && (pick->point_count <= 0 || s.best_ticks < pick->best_ticks)) pick = &s;
    }
    return pick;
}

void copy_point(const racing_line_point& p, float (&out)[3]) {
    for (int i = 0; i < 3; ++i) out[i] = p.position[i];
}

// The point of the bike's next gate; the frame's own position without gates.
void next_gate_point(const bike& b, float (&out)[3]) {
    const bike_race_view& v = race_view;
    int i = wrap_into_lap(b.next_gate, v.first_lap_gate_count, v.lap_gate_count);
    if (i < 0 || i >= int(v.race_gate_sequence.size())) i = int(v.race_gate_sequence.size()) - 1;
    int n = i >= 0 ? v.race_gate_sequence[i] : -1;
    if (n >= plain_gate) n -= plain_gate;
    if (n < 0 || n >= int(v.gate_points.size())) {
        const dReal* p = dBodyGetPosition(b.bodies[frame_body]);
        for (int k = 0; k < 3; ++k) out[k] = float(p[k]);
        return;
    }
    out[0] = v.gate_points[n].x;
    out[1] = v.gate_points[n].y;
    out[2] = v.gate_points[n].z;
}

bool reaches_ground(vec3 centre, float radius) {
    vec3 point, normal;
    float depth;
    return find_sphere_terrain_contact(*current_terrain, centre, radius, point, normal, depth) != 0;
}

// The lean the speed allows before the push stands the bike up.
float allowed_lean(const bike& b, float speed2) {
    if (speed2 <= 0) return 0;
    float speed = std::sqrt(speed2);
    float top2 = b.max_dab_speed * b.max_dab_speed;
    float a;
    if (speed <= slow_speed_upper) {
        // The curve rises steeply: at a tenth of the squared top speed, 1 - 0.9^32 already gives
        // about 97% of roll_limit_angle.
        float u = std::clamp(speed2 / top2, 0.0f, 1.0f);
        a = (1 - std::pow(1 - u, 32.0f)) * b.roll_limit_angle;
    } else if (speed < b.max_dab_speed) {
        float f = std::clamp((speed2 - 225) / (top2 - 225), 0.0f, 1.0f);
        a = b.roll_limit_angle + (2 * pi - b.roll_limit_angle) * f;
    } else {
        a = 2 * pi;
    }
    return 1.25f * a;
}

// The race is over for this rider once the leader has crossed the race's
// final gate before this rider's last finish line.
bool race_over_for(const bike& b) {
    const bike_race_view& v = race_view;
    const int F = v.first_lap_gate_count, L = v.lap_gate_count;
    // Index of the race's last finish crossing: 10 first-lap gates, 8 per lap and 3 laps give 2 *
    // 8 + 10 - 1 = 25.
    int E = v.race_lap_count > 0 ? (v.race_lap_count - 1) * L + F - 1 : 0;
    if (!v.leader || v.leader_gates_passed <= E || E < 0 || E >= v.leader->gate_ticks.count) return false;
    int leader_tick = v.leader->gate_ticks.data[E];
    if (leader_tick == -1) return false;
    int K = 0;
    // The rider's own latest finish crossing: with the same counts, next_gate 27 gives 9 + 17 / 8
    // * 8 = 25. Before the first finish line, gate 0 is used.
    if (b.next_gate >= F) K = F - 1 + (L > 0 ? (b.next_gate - F) / L * L : 0);
    return K >= 0 && K < b.gate_ticks.count && b.gate_ticks.data[K] >= leader_tick;
}

enum class realign_result { push, no_push };

// Turns a fallen, stopped bike toward the racing line.
realign_result realign(bike& b) {
    dBodyID frame = b.bodies[frame_body];
    const dReal* P = dBodyGetPosition(frame);
    float T[3];
    find_respawn_point(b, T, 0);
    float dx = T[0] - float(P[0]), dz = T[2] - float(P[2]);
    vec3 z = frame_axis(frame, 2);
    float l2 = z.x * z.x + z.z * z.z;
    // A z axis this close to vertical has no usable heading, and dividing by its tiny length would
    // magnify small errors, so the turn is skipped.
    if (l2 <= 1.0f / 1024.0f) return realign_result::push;
    float l = std::sqrt(l2);
    float bx = z.x / l, bz = z.z / l;
    // (bx, bz) points backward, so fwd is negative when the target lies ahead.
    float fwd = bx * dx + bz * dz;
    float side = bz * dx - bx * dz;
    float w = side < 0 ? pi / 2 : -pi / 2;
    static constexpr float up[3] = {0, 1, 0};
    float weight = 32 * b.total_mass;
    // Nearly facing the target: 10 ahead and 2 to the side passes since 2.5 > 2, and the motor
    // weakens to 0.8 of full strength. At 3 to the side the full turn continues and the push
    // waits.
    if (fwd < 0 && -0.25f * fwd > std::fabs(side)) {
        add_world_angular_motor(frame, up, w, 320 * b.total_mass * std::fabs(4 * side / fwd));
        return realign_result::push;
    }
    add_world_angular_motor(frame, up, w, 320 * b.total_mass);
    if (touching(b.rear_contact)) dBodyAddForce(b.bodies[rear_wheel_body], 0, weight, 0);
    if (touching(b.front_contact)) dBodyAddForce(b.bodies[front_wheel_body], 0, weight, 0);
    return realign_result::no_push;
}

void foot_down_push(bike& b, float lean, float speed2) {
    dBodyID frame = b.bodies[frame_body];
    const dReal* w = dBodyGetAngularVel(frame);
    dVector3 local;
    dBodyVectorFromWorld(frame, w[0], w[1], w[2], local);
    float wz = float(local[2]);
    float a = std::fabs(lean);
    // Aims for a roll rate against the lean, and the tests below push only while the roll falls
    // short of it. A sideways force F at height 4 gives a torque of -4F about z, hence the
    // opposite signs of F and r.
    float r = lean >= 0 ? -pi / 8 : pi / 8;
    if (a < pi / 16) r = a * r * 16 / pi;
    float F = 0;
    if (r > 0 && r > wz)
        F = -400;
    else if (r < 0 && r < wz)
        F = 400;
    if (a < pi / 32) F = a * F * 32 / pi;
    // A slow back-up walk gets the unscaled push. Otherwise p grows with the lean beyond
    // allowed_lean, reaching 1 at 0.25 rad over, and q with steering past half lock to the side
    // the lean selects; with both at 0.5 the push keeps 0.75.
    if (b.back_up < 0.125f || speed2 > 25) {
        float s = r < 0 ? b.steer : -b.steer;
        float q = std::clamp(2 * (s - 0.5f), 0.0f, 1.0f);
        float p = std::clamp((a - allowed_lean(b, speed2)) * 4, 0.0f, 1.0f);
        F *= p + (1 - p) * q;
        if (speed2 > slow_speed_lower * slow_speed_lower) F *= b.steer_saturation;
    }
    if (F == 0) return;
    if (frame_axis(frame, 1).y < 0.707f) {
        dBodyAddForceAtRelPos(frame, 0, std::fabs(F), 0, 0, 4, 0);
    } else {
        dBodyAddForceAtRelPos(frame, 0, std::fabs(F) / 8, 0, 0, 4, 0);
        dBodyAddRelForceAtRelPos(frame, F, 0, 0, 0, 4, 0);
    }
}

}  // namespace

// The joint is allocated in contact_group, so emptying that group destroys it; callers keep no
// handle and add a new motor for each step.
void add_world_angular_motor(dBodyID body, const float (&axis)[3], float velocity, float max_force) {
    dJointID motor = dJointCreateAMotor(ode_world, contact_group);
    dJointAttach(motor, body, nullptr);
    dJointSetAMotorNumAxes(motor, 1);
    dJointSetAMotorAxis(motor, 0, 0, axis[0], axis[1], axis[2]);
    dJointSetAMotorParam(motor, dParamVel, velocity);
    dJointSetAMotorParam(motor, dParamFMax, max_force);
}

int count_real_gates(int n) {
    const bike_race_view& v = race_view;
    const int F = v.first_lap_gate_count, L = v.lap_gate_count;
    auto switch_points = [&](int from, int to) {
        int count = 0;
        for (int i = from; i < to && i < int(v.race_gate_sequence.size()); ++i)
            if (v.race_gate_sequence[i] < plain_gate) ++count;
        return count;
    };
    if (n <= 0) return 0;
    if (n < F || L <= 0) return switch_points(0, std::min(n, F));
    // For n = 27 with 10 first-lap entries and 8 per lap, q = 2 and r = 1: the first lap's count,
    // two whole laps' and entry 10 alone.
    int q = (n - F) / L, r = (n - F) % L;
    return v.first_lap_switch_point_count + q * v.lap_switch_point_count + switch_points(F, F + r);
}

void find_respawn_point(const bike& b, float (&out)[3], int ahead) {
    const bike_race_view& v = race_view;
    if (b.autopilot_personality != 0) {
        const int count = b.followed_line.count;
        if (b.autopilot_point < count) {
            copy_point(b.followed_line.data[std::clamp(b.autopilot_point, 0, count - 1)], out);
            return;
        }
        next_gate_point(b, out);
        return;
    }
    const int FS = v.first_lap_switch_point_count, LS = v.lap_switch_point_count;
    int g = wrap_into_lap(count_real_gates(b.next_gate) + ahead, FS, LS);
    const racing_line* line = g >= 0 ? best_line(g) : nullptr;
    // Besides unusable lines, this ends the recursion below: starting from ahead 0 it reaches at
    // most 2, then settles for the gate point.
    if (!line || line->point_count < 2 || ahead > 1) {
        next_gate_point(b, out);
        return;
    }
    const dReal* P = dBodyGetPosition(b.bodies[frame_body]);
    int nearest = 0;
    float best = 0;
    for (int i = 0; i < line->point_count; ++i) {
        const float* q = line->points[i].position;
        float dx = q[0] - float(P[0]), dy = q[1] - float(P[1]), dz = q[2] - float(P[2]);
        float d2 = dx * dx + dy * dy + dz * dz;
        if (i == 0 || d2 < best) {
            best = d2;
            nearest = i;
        }
    }
    // Nearest to the last point means this stretch is used up, so the search repeats on the next
    // switch point's line.
    if (nearest == line->point_count - 1) {
        find_respawn_point(b, out, ahead + 1);
        return;
    }
    copy_point(line->points[nearest], out);
    // Aims four points past the nearest, spilling into the next line: nearest 18 of 20 points
    // gives i = 22, point 2 there. The nearest point, already copied, remains the answer if that
    // line is empty.
    int i = nearest + 4;
    if (i < line->point_count) {
        copy_point(line->points[i], out);
        return;
    }
    int next = wrap_into_lap(g + 1, FS, LS);
    const racing_line* following = next >= 0 ? best_line(next) : nullptr;
    if (!following || following->point_count <= 0) return;
    copy_point(following->points[std::min(i - line->point_count, following->point_count - 1)], out);
}

void apply_low_speed_assists(bike& b, float speed2) {
    dBodyID frame = b.bodies[frame_body];
    const float speed = std::sqrt(speed2);
    if (b.back_up > 0 && speed2 < 25) {
        const int tick = current_tick;
        // A smooth pulse of 128 ticks: 0 at both ends, 1 near the middle, so the walk goes in
        // steps.
        float p = float((1 - std::cos(double(tick % 128) * 2 * std::numbers::pi / 127)) / 2);
        // Until the first whole second after the start, one second of walking in four.
        int first_second = (race_view.race_start_tick / 128 + 1) * 128;
        if (tick < first_second && tick % 512 >= 128) p = 0;
        b.sit_dab = b.off_bike_ticks > 0 ? 0.0f : 1.0f;
        vec3 z = frame_axis(frame, 2);
        const float target[3] = {4 * p * z.x, 4 * p * z.y, 4 * p * z.z};
        apply_velocity_assist(frame, 2000, target);
        static constexpr float up[3] = {0, 1, 0};
        add_world_angular_motor(frame, up, -b.steer * p * pi / 2, 2000);
        return;
    }
    if (!(b.assists & 0x40) || speed2 > b.max_dab_speed * b.max_dab_speed) return;
    float lean = get_body_lean_angle(frame);
    if (speed > slow_speed_upper) {
        // The lean needed grows from 0 at speed 15 to pi / 4 at 30; at 22.5 it is pi / 8.
        float f = std::clamp((speed - 15) / 15, 0.0f, 1.0f);
        if (std::fabs(lean) < f * pi / 4) return;
    }
    const bool not_driving = b.throttle == 0 || b.clutch == 0;
    if (!(not_driving || speed2 < 25 || std::fabs(lean) > pi / 16)) return;
    // 1 at a standstill, falling to 0 at max_dab_speed: speed 5 of 20 gives 0.75.
    float g = b.max_dab_speed > 0 ? std::clamp((speed - b.max_dab_speed) / -b.max_dab_speed, 0.0f, 1.0f) : 1.0f;
    g = std::max(g, b.sit_dab);
    if (b.off_bike_ticks > 0) g = 0;
    b.sit_dab = std::clamp(g, 0.0f, 1.0f);
    if (speed2 < 25 && not_driving && touching(b.front_contact) && touching(b.rear_contact)) {
        b.front_brake = 1;
        b.rear_brake = 1;
        static constexpr float still[3] = {0, 0, 0};
        apply_velocity_assist(frame, 1000, still);
    }
}

void step_righting(bike& b) {
    const float h = float(time_step);
    if (b.off_bike_ticks > 0) {
        b.dab_amount = std::min(1.0f, b.dab_amount + 8 * h);
        return;
    }
    if (b.sit_dab == 0) return;
    dBodyID frame = b.bodies[frame_body];
    if (!touching(b.front_contact)) {
        const dReal* c = dBodyGetPosition(b.bodies[rider_body]);
        if (!reaches_ground({float(c[0]), float(c[1]), float(c[2])}, b.info.rider_position[1] + 1)) return;
    }
    const dReal* v = dBodyGetLinearVel(frame);
    float speed2 = float(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (speed2 > b.max_dab_speed * b.max_dab_speed) return;
    float lean = get_body_lean_angle(frame);
    // Above speed 15 a foot goes down only with both wheels touching and a lean of at least about
    // 34 degrees.
    if (speed2 > 225 && !(touching(b.front_contact) && touching(b.rear_contact) && std::fabs(lean) >= 3 * pi / 16))
        return;
    b.dab_amount = std::min(1.0f, b.dab_amount + 8 * h);
    // Arcade physics raises dab_amount but applies no force.
    if (b.assists2 & 1) return;
    if (speed2 >= 25) {
        if (b.contact_timer > 0) return;
    } else if (std::fabs(lean) > pi / 8 && std::fabs(lean) < 0.35f * pi && !race_view.gate_points.empty() &&
               b.next_gate > 0 && b.finished == 0) {
        if (race_over_for(b)) {
            // Setting finished also bars later realigns; the push still follows in this step.
            b.finished = 1;
        } else if ((b.assists & 0x80) && b.back_up <= 0.125f) {
            if (realign(b) == realign_result::no_push) return;
        }
    }
    foot_down_push(b, lean, speed2);
}
