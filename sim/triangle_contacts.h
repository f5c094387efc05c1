// Contact primitives of the simulation: a wheel (a torus: a ring of radius R
// around the axle, swept by a tube of radius r) and a plain sphere, each
// tested against one ground triangle. Single-precision arithmetic in world
// coordinates (feet); nothing is allocated.
//
// Every contact function returns the depth and writes a point and a normal;
// a depth of 0 or less means no contact, and then the point and normal are
// not meaningful. The normal points from the triangle toward the body, so
// moving the body along it by the depth separates them. A triangle's
// vertices are ordered so that (v1 - v0) x (v2 - v0) points away from its
// solid side (upward for terrain).
#pragma once

struct vec3 {
    float x, y, z;
};

struct ground_triangle {
    vec3 v[3];
};

// The point of the circle (centre c, axis a of any non-zero length, radius R)
// nearest p; for p on or next to the axis, a fixed direction across the axis.
vec3 find_closest_point_on_circle(vec3 c, vec3 a, float R, vec3 p);

// |(p - o) . d| / |d|: distance of p from the plane through o with normal d.
float get_point_plane_distance(vec3 o, vec3 d, vec3 p);

// Meets the line L + v t with the plane through P with normal m. 0 with
// out = L when the line is parallel to the plane, otherwise 1.
int intersect_line_plane(vec3 L, vec3 v, vec3 P, vec3 m, vec3& out);

// Wheel centre c, axle a (unit length in practice), ring radius R, tyre
// radius r. The first serves the quick search for the dirt spray; the second
// falls back to the triangle's boundary wherever the first finds nothing.
float find_wheel_triangle_contact(vec3 c, vec3 a, float R, float r, const ground_triangle& tri, vec3& point,
                                  vec3& normal);
float find_wheel_triangle_contact_b(vec3 c, vec3 a, float R, float r, const ground_triangle& tri, vec3& point,
                                    vec3& normal);

// Smallest distance between the ring and the triangle's edges and vertices
// (N is the triangle's unnormalised normal). The normal written is not
// normalised when the ring is clear of the boundary.
float find_wheel_edge_contact(vec3 c, vec3 a, float R, float r, const ground_triangle& tri, vec3 N, vec3& point,
                              vec3& normal);

// Sphere of centre s and radius r.
float find_sphere_triangle_contact(vec3 s, float r, const ground_triangle& tri, vec3& point, vec3& normal);
