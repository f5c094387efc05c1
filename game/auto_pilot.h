// The auto pilot of the computer riders: personalities, the per-tick driver
// (line picks, the start, recovery), the steering and lean controller, and
// the speed, throttle and brake control. It writes a bike's controls the way
// a player would and follows the learned racing lines.
//
// The bike keeps the auto pilot's state in its autopilot_ fields:
// autopilot_point is the target index into followed_line, autopilot_tick the
// tick of the last target advance, autopilot_mode the recover count,
// autopilot_slot_counter the next line segment, autopilot_value the start
// timer, autopilot_reaction the smoothed throttle, autopilot_since the grip
// limit tick and autopilot_recent_lines the followed line ids.
#pragma once

#include "sim/triangle_contacts.h"

struct bike;

struct autopilot_personality {
    const char* name;
    int mode_close, mode_far;  // line-weighting levels
    float gap;                 // seconds of lead that count as close
    float delay_min, delay_max;  // reaction after the start, seconds
};
inline constexpr int autopilot_personality_count = 5;
extern const autopilot_personality autopilot_personalities[autopilot_personality_count];

// Axes of a bike's motion: back = -v / |v| ((0, 0, 1) at rest), lateral =
// (back.z, 0, -back.x), up = (0, 1, 0).
struct velocity_frame {
    vec3 back, lateral, up;
};
velocity_frame get_velocity_frame(const bike& b);

// The row named exactly, else row 1 with a log line.
void set_auto_pilot_personality(bike& b, const char* name);
void drive_auto_pilot(bike& b);
// drive_auto_pilot in two parts, for riders driven side by side: the first
// advances the target and, on a tick with neither a line pick nor the start
// sequence, drives, reading nothing but the rider itself, the ground and
// where the other riders' frames are and how they move; false when it left
// the rest to the second, which reads and writes what the riders share (the
// running order, the line table, the random numbers) and so runs in slot
// order.
bool drive_auto_pilot_alone(bike& b);
void drive_auto_pilot_shared(bike& b);
// The launch controls s seconds after the launch moment.
void set_auto_pilot_start_controls(bike& b, float s);
// The weighting level a rider uses for its next pick: the personality's
// mode when close, or when far once it leads by more than its gap.
int get_auto_pilot_mode(const bike& b);

// Normal driving: steering, lean, and through the speed control the
// throttle, brakes and clutch.
void steer_auto_pilot(bike& b);
// One more than the fractional index along followed_line where the bike is
// level with the line.
float find_line_position(const bike& b);
// Signed radius (ft, positive to the right) of the turn from the bike to
// the aim point, given the turn it rides now.
float get_steer_target(const bike& b, vec3 aim, const velocity_frame& frame, float r_now);

// Corner k = position + lateral (lateral1 for k 0, 1, else lateral2) + back
// (along1 for k 0, 3, else along2).
void get_footprint_corners(vec3 (&corners)[4], vec3 position, const velocity_frame& frame, float lateral1, float along1,
                           float lateral2, float along2);
// The target speed after looking at the rider ahead.
float get_auto_pilot_target_speed(bike& b, float r_now, const velocity_frame& frame, float v, float target,
                                  const bike& other);
// The target speed after the check for a rider in the way ahead.
float check_auto_pilot_traffic(bike& b, float r_now, const velocity_frame& frame, float v, float target);
// Throttle, brakes and clutch for speed v against target, or the pitch
// control in the air.
void control_auto_pilot_speed(bike& b, float v, float target);
// The throttle scaled by q and limited in how fast it moves.
void smooth_auto_pilot_throttle(bike& b, float q);
