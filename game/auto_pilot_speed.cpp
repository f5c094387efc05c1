// The auto pilot's speed: the check for a rider in the way ahead, the
// throttle, brakes and clutch that hold the target speed, the pitch control
// in the air, and the throttle smoothing.
#include "game/auto_pilot.h"

#include "core/globals.h"
#include "game/auto_pilot_math.h"
#include "game/learned_lines.h"
#include "game/race_state.h"
#include "sim/bike.h"

#include <cmath>
#include <numbers>

using namespace auto_pilot_math;

namespace {

// Turns a target speed into throttle, brake and clutch settings. check_auto_pilot_traffic lays a
// rectangle over each rider's next second of travel, and the nearest rider ahead whose rectangle
// crosses goes to get_auto_pilot_target_speed, which may lower the target.
// control_auto_pilot_speed then writes the controls, and smooth_auto_pilot_throttle must follow
// it, since it scales the throttle it finds on the bike. The smoothed value stays on the bike from
// one call to the next.
constexpr float pi = std::numbers::pi_v<float>;

racing_line_point as_point(vec3 v) { return racing_line_point{{v.x, v.y, v.z}, 0, 0}; }

// Segment p-q crosses segment a-b in the x/z plane.
bool segments_cross(vec3 a, vec3 b, vec3 p, vec3 q) {
    const racing_line_point A = as_point(a), B = as_point(b), P = as_point(p), Q = as_point(q);
    // Each segment must have its ends on opposite sides of the other; one test alone would accept
    // a crossing beyond a segment's end.
    return are_points_on_opposite_sides(A, B, P, Q) && are_points_on_opposite_sides(P, Q, A, B);
}

vec3 ground_position(const bike& b) {
    vec3 p = frame_position(b);
    p.y = 0;
    return p;
}

void footprint(vec3 (&corners)[4], const bike& b, const velocity_frame& frame) {
    // The back axis points rearward, so the negative value is the front: 4 ft wide, from 4 ft
    // behind to 4 ft plus one second of travel ahead. At 50 ft/s it reaches 54 ft.
    get_footprint_corners(corners, ground_position(b), frame, -2, -(4 + frame_speed(b)), 2, 4);
}

bool edges_cross(const vec3 (&a)[4], const vec3 (&b)[4]) {
    for (int i = 0; i < 4; ++i) {
        const int j = (i + 1) % 4;
        if (segments_cross(a[i], a[j], b[i], b[j])) return true;
    }
    return false;
}

}  // namespace

void get_footprint_corners(vec3 (&corners)[4], vec3 position, const velocity_frame& frame, float lateral1, float along1,
                           float lateral2, float along2) {
    // The corners run round the rectangle, so each one and the next form an edge, as edges_cross
    // expects.
    for (int k = 0; k < 4; ++k) {
        const float lateral = k < 2 ? lateral1 : lateral2;
        const float along = k == 0 || k == 3 ? along1 : along2;
        corners[k] = position + frame.lateral * lateral + frame.back * along;
    }
}

float check_auto_pilot_traffic(bike& b, float r_now, const velocity_frame& frame, float v, float target) {
    vec3 mine[4];
    footprint(mine, b, frame);
    const vec3 X = frame_position(b);
    const bike* nearest = nullptr;
    float nearest_d2 = 0;
    for (bike* other : rider_slots) {
        if (!other || other == &b) continue;
        const velocity_frame of = get_velocity_frame(*other);
        vec3 theirs[4];
        footprint(theirs, *other, of);
        if (!edges_cross(mine, theirs)) continue;
        const vec3 Y = frame_position(*other);
        // Ahead: its lead along my way exceeds my lead along its way.
        if (!(dot(Y - X, -frame.back) > dot(X - Y, -of.back))) continue;
        const float d2 = horizontal_distance2(X, Y);
        if (!nearest || d2 < nearest_d2) {
            nearest = other;
            nearest_d2 = d2;
        }
    }
    return nearest ? get_auto_pilot_target_speed(b, r_now, frame, v, target, *nearest) : target;
}

float get_auto_pilot_target_speed(bike& b, float r_now, const velocity_frame& frame, float v, float target,
                                  const bike& other) {
    const float T = std::min(float((current_tick - race_start_tick) * time_step), 100.0f);
    // k is 0 for the first 3 s of the race, 1 from 5 to 20 s, then falls to 0.2 at 100 s, where T
    // is capped. The gap follows it from 12 ft to 20 and back to 13.6.
    const float k = clamp01((T - 3) * 0.5f) * clamp01((T - 120) * -0.01f);
    const float gap = 12 + 8 * k;
    const vec3 X = frame_position(b), Y = frame_position(other);
    const float D = length(Y - X);
    // The other rider's speed along my path: its velocity less the part
    // toward or away from the centre of my turn.
    const vec3 q = std::isfinite(r_now) ? Y - (X + frame.lateral * r_now) : frame.lateral;
    const vec3 vo = frame_velocity(other);
    const float qq = dot(q, q);
    const vec3 along = qq > 0 ? vo - q * (dot(vo, q) / qq) : vo;
    const float path_speed = dot(along, frame.back) < 0 ? length(along) : 0.0f;
    if (D >= gap && path_speed < target) {
        const float x = (path_speed - v) * -0.2f;
        // x is the time to match the other's speed at 5 ft/s², y how far past it that would end.
        // With v 40, path_speed 20, D 58 and a gap of 20, x is 4 s and y is 120 - 138 = -18. That
        // is 2 ft inside the gap, so f is 2/3 and a target of 40 drops to 26.7.
        const float y = (-2.5f * x * x + v * x) - (x * path_speed + D);
        if (y > -gap) {
            const float f = clamp01((y + gap) / 3);
            target += (path_speed - target) * f;
            for (int& id : b.autopilot_recent_lines) id = 0;  // a run disturbed by traffic
        }
    }
    // Inside the gap the rider falls back, at 75% of the other's speed when k is 1, but is never
    // told to go faster than its target.
    if (D < gap && (1 - 0.25f * k) * path_speed <= target) return (1 - 0.25f * k) * path_speed;
    return target;
}

void control_auto_pilot_speed(bike& b, float v, float target) {
    // Only the rear wheel's contact decides; with the front wheel alone on the ground, the pitch
    // control still runs.
    if (b.rear_contact.depth <= 0) {
        set_rider_front_brake(b, 0);
        set_rider_rear_brake(b, 0);
        set_rider_clutch(b, 1);
        const float fy = float(dBodyGetPosition(b.bodies[front_wheel_body])[1]);
        const float ry = float(dBodyGetPosition(b.bodies[rear_wheel_body])[1]);
        const float w = frame_angular_velocity(b).x;
        // A positive w pitches the nose up. Once it falls faster than 45 degrees/s the other
        // branch catches it, even with the front wheel still higher.
        if ((fy >= ry || w >= 0) && w >= -pi / 4) {
            // Nose up: a braked rear wheel pitches it down.
            set_rider_throttle(b, 0);
            if (fy > ry + 1 && w >= -pi / 8) {
                set_rider_clutch(b, 0);
                set_rider_rear_brake(b, 1);
            } else {
                set_rider_clutch(b, 0.125f);
            }
        } else {
            // Nose down: the driven rear wheel pitches it up.
            set_rider_throttle(b, 1);
            set_rider_clutch(b, 0.125f);
        }
        return;
    }
    if (v < target - 1) {
        set_rider_throttle(b, 1);
        set_rider_front_brake(b, 0);
        set_rider_rear_brake(b, 0);
    } else {
        // The throttle fades over the last 1 ft/s below the target and the brakes build over the
        // first 1 ft/s above it. For a target of 50, 49.25 gives throttle 0.75 and 50.5 gives both
        // brakes 0.5.
        const float e = v - (target - 1);
        if (e >= 1) {
            set_rider_throttle(b, 0);
            set_rider_front_brake(b, clamp01(e - 1));
            set_rider_rear_brake(b, clamp01(e - 1));
        } else {
            set_rider_throttle(b, clamp01(1 - e));
            set_rider_front_brake(b, 0);
            set_rider_rear_brake(b, 0);
        }
    }
    if (b.gear > 0) {
        set_rider_clutch(b, 1);
    } else {
        const float rpm = b.engine_speed * 9.549296f;
        // In gear 0 the clutch opens as the revs fall, so the engine isn't dragged down: full at
        // shift_down_rpm, half at 500 rpm below it, none at 1000 below.
        set_rider_clutch(b, clamp01((rpm - (b.info.shift_down_rpm - 1000)) / 1000));
    }
}

void smooth_auto_pilot_throttle(bike& b, float q) {
    const float t = q * b.throttle;
    float& smoothed = b.autopilot_reaction;
    float next;
    // For an eighth of a second after a grip limit the throttle drops at once but rises by at most
    // 1/32 per call. Otherwise it rises at once and falls by at most 1/32, so a cut from 1 to 0
    // takes 32 calls.
    if (float(current_tick * time_step) >= float(b.autopilot_since * time_step) + 0.125f)
        next = t < smoothed - 0.03125f ? smoothed - 0.03125f : std::min(t, 1.0f);
    else
        next = std::max(0.0f, std::min(t, smoothed + 0.03125f));
    smoothed = next;
    set_rider_throttle(b, clamp01(next));
}
