// Moving a bike along a generated course's centreline without the physics:
// its front wheel set down at a distance along the line, so the gates see it
// pass as a rider on the line would.
#pragma once

#include "sim/bike.h"
#include "tools/track_course.h"

#include <cmath>

// The centreline point along feet from its start (wrapping each lap).
inline void course_position(const course& c, double along, float& x, float& z) {
    const int n = int(c.line.size());
    double d = std::fmod(along, double(n));
    if (d < 0) d += n;
    const int i = int(d);
    const float f = float(d - i);
    const course_point &p = c.line[std::size_t(i)], &q = c.line[std::size_t((i + 1) % n)];
    x = p.x + (q.x - p.x) * f;
    z = p.z + (q.z - p.z) * f;
}

// Moves the whole bike so that its front wheel stands over (x, z).
inline void place_front_wheel(bike& b, float x, float z) {
    const dReal* w = dBodyGetPosition(b.bodies[front_wheel_body]);
    translate_bike(b, x - float(w[0]), 0, z - float(w[2]));
}
