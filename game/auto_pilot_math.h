// Small arithmetic the auto pilot's three parts share: body queries taken to
// float, horizontal distances and clamped access to the followed line.
#pragma once

#include "sim/bike.h"
#include "sim/vector_ops.h"

#include <algorithm>

namespace auto_pilot_math {

inline float clamp01(float x) { return std::min(std::max(x, 0.0f), 1.0f); }
inline float clampf(float x, float lo, float hi) { return std::min(std::max(x, lo), hi); }

inline vec3 body_position(dBodyID body) { return to_vec3(dBodyGetPosition(body)); }
inline vec3 frame_position(const bike& b) { return body_position(b.bodies[frame_body]); }
inline vec3 frame_velocity(const bike& b) { return to_vec3(dBodyGetLinearVel(b.bodies[frame_body])); }
inline float frame_speed(const bike& b) { return length(frame_velocity(b)); }
// The frame's minus local z axis in the world.
inline vec3 frame_forward(const bike& b) {
    const dReal* r = dBodyGetRotation(b.bodies[frame_body]);
    return {-float(r[2]), -float(r[6]), -float(r[10])};
}
// A world vector in the frame body's coordinates.
inline vec3 in_frame(const bike& b, vec3 v) {
    dVector3 out;
    dBodyVectorFromWorld(b.bodies[frame_body], v.x, v.y, v.z, out);
    return to_vec3(out);
}
inline vec3 frame_angular_velocity(const bike& b) {
    return in_frame(b, to_vec3(dBodyGetAngularVel(b.bodies[frame_body])));
}

inline float horizontal_distance2(vec3 a, vec3 b) { return (a.x - b.x) * (a.x - b.x) + (a.z - b.z) * (a.z - b.z); }
inline float horizontal_distance(vec3 a, vec3 b) { return std::sqrt(horizontal_distance2(a, b)); }

inline vec3 point_position(const racing_line_point& p) { return {p.position[0], p.position[1], p.position[2]}; }

// Point i of the followed line, indices beyond its ends taking its first or
// last point; the line must not be empty.
inline const racing_line_point& line_point(const bike& b, int i) {
    return b.followed_line.data[std::min(std::max(i, 0), b.followed_line.count - 1)];
}

}  // namespace auto_pilot_math
