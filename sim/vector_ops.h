// Float vector arithmetic of the contact and state code, and the bridges
// between its vectors and the physics library's doubles.
#pragma once

#include "sim/triangle_contacts.h"

#include <ode/ode.h>

#include <cmath>

// Combines float vectors component by component and carries points and velocities across to ODE
// and back. The two body functions pass float coordinates to ODE, receive the answer in a dVector3
// and narrow it through to_vec3.
inline vec3 operator+(vec3 a, vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline vec3 operator-(vec3 a, vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline vec3 operator-(vec3 a) { return {-a.x, -a.y, -a.z}; }
inline vec3 operator*(vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline float dot(vec3 a, vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline vec3 cross(vec3 a, vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline float length(vec3 a) { return std::sqrt(dot(a, a)); }

// Reads three elements, so the unused fourth of a dVector3 is dropped.
inline vec3 to_vec3(const dReal* v) { return {float(v[0]), float(v[1]), float(v[2])}; }
inline vec3 to_vec3(const float (&v)[3]) { return {v[0], v[1], v[2]}; }

// Includes the part of the velocity that comes from the body's spin.
inline vec3 body_velocity_at(dBodyID body, vec3 world) {
    dVector3 v;
    dBodyGetPointVel(body, world.x, world.y, world.z, v);
    return to_vec3(v);
}

inline vec3 body_point(dBodyID body, vec3 local) {
    dVector3 w;
    dBodyGetRelPointPos(body, local.x, local.y, local.z, w);
    return to_vec3(w);
}
