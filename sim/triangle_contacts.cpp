// Wheel (torus) and sphere against one ground triangle. Degenerate input
// (a zero-area triangle, a zero axle) never gives a contact with non-finite
// values: such results are reported as no contact.
#include "sim/triangle_contacts.h"

#include <cmath>

namespace {

vec3 operator+(vec3 p, vec3 q) { return {p.x + q.x, p.y + q.y, p.z + q.z}; }
vec3 operator-(vec3 p, vec3 q) { return {p.x - q.x, p.y - q.y, p.z - q.z}; }
vec3 operator-(vec3 p) { return {-p.x, -p.y, -p.z}; }
vec3 operator*(vec3 p, float s) { return {p.x * s, p.y * s, p.z * s}; }
float dot(vec3 p, vec3 q) { return p.x * q.x + p.y * q.y + p.z * q.z; }
vec3 cross(vec3 p, vec3 q) { return {p.y * q.z - p.z * q.y, p.z * q.x - p.x * q.z, p.x * q.y - p.y * q.x}; }
float length(vec3 p) { return std::sqrt(dot(p, p)); }
vec3 normalised(vec3 p) { return p * (1.0f / length(p)); }

constexpr vec3 up{0.0f, 1.0f, 0.0f};
// The ring counts as touching the boundary within this distance.
constexpr float touch_distance = 0x1p-20f;

// v without its component along the axis a. A zero axis has no component to
// remove (the division would give NaN).
vec3 across_axis(vec3 v, vec3 a) {
    float aa = dot(a, a);
    if (aa == 0.0f)
        return v;
    return v - a * (dot(a, v) / aa);
}

bool finite(vec3 p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// A contact whose values are not all finite (from degenerate input) is no
// contact.
float checked(float depth, vec3 point, vec3 normal) {
    if (!std::isfinite(depth) || !finite(point) || !finite(normal))
        return 0.0f;
    return depth;
}

vec3 triangle_normal(const ground_triangle& tri) { return cross(tri.v[1] - tri.v[0], tri.v[2] - tri.v[0]); }

bool degenerate(vec3 N) { return !(dot(N, N) > 0.0f) || !finite(N); }

vec3 edge(const ground_triangle& tri, int i) { return tri.v[(i + 1) % 3] - tri.v[i]; }

// Inside the prism over the triangle whose walls are the edges swept along n.
bool inside_prism(const ground_triangle& tri, vec3 n, vec3 p) {
    for (int i = 0; i < 3; i++)
        if (dot(p - tri.v[i], cross(edge(tri, i), n)) > 0.0f)
            return false;
    return true;
}

// Distance from p to its nearest point of the ring.
float ring_distance(vec3 c, vec3 a, float R, vec3 p) { return length(find_closest_point_on_circle(c, a, R, p) - p); }

// A tyre whose ring meets the edge e: the normal is across both the edge and
// the ring's tangent at q (turned to the triangle's front), and the point is
// the tyre surface below the ring point nearest ring_near.
float tyre_edge_touch(vec3 c, vec3 a, float R, float r, vec3 e, vec3 N, vec3 q, vec3 ring_near, float depth,
                      vec3& point, vec3& normal, bool fall_back_to_N) {
    vec3 T = cross(q - c, a);
    if (dot(T, N) < 0.0f)
        T = -T;
    vec3 n = cross(e, T);
    if (fall_back_to_N && dot(n, n) < 0x1p-20f)  // edge along the tangent
        n = N;
    normal = normalised(n);
    point = find_closest_point_on_circle(c, a, R, ring_near) - normal * r;
    return depth;
}

// How far p lies outside the range of the three values.
float gap_to_range(float p, float a, float b, float c) {
    float lo = std::fmin(a, std::fmin(b, c)), hi = std::fmax(a, std::fmax(b, c));
    return p < lo ? lo - p : (p > hi ? p - hi : 0.0f);
}

// Whether every point of the triangle lies beyond reach of c, judged by its
// bounding box with a little to spare for rounding.
bool beyond_reach(vec3 c, float reach, const ground_triangle& tri) {
    const vec3 *v0 = &tri.v[0], *v1 = &tri.v[1], *v2 = &tri.v[2];
    float dx = gap_to_range(c.x, v0->x, v1->x, v2->x);
    float dy = gap_to_range(c.y, v0->y, v1->y, v2->y);
    float dz = gap_to_range(c.z, v0->z, v1->z, v2->z);
    float limit = reach * 1.001f + 0x1p-10f;
    return dx * dx + dy * dy + dz * dz > limit * limit;
}

// The tyre radius with room for rounding, measured along a direction of
// the given length.
float tyre_clearance(float r, float scale) { return (r * 1.001f + 0x1p-10f) * scale; }

// Whether the wheel's disc, whose lowest and highest points lie at low and
// high along the unnormalised normal N, is clear of the triangle's plane by
// more than the tyre radius, so that no edge or vertex comes within reach of
// the tyre.
bool disc_clear_of_plane(float r, vec3 N, float low, float high) {
    const float clearance = tyre_clearance(r, length(N));
    return low > clearance || -high > clearance;
}

// Whether the whole triangle lies to one side of the wheel's plane, further
// from it along the axle than the tyre radius: then every edge and vertex
// stays out of the tyre's reach.
bool triangle_beside_disc(vec3 c, vec3 a, float r, const ground_triangle& tri) {
    const float clearance = tyre_clearance(r, std::sqrt(dot(a, a)));
    float s0 = dot(tri.v[0] - c, a), s1 = dot(tri.v[1] - c, a), s2 = dot(tri.v[2] - c, a);
    return (s0 > clearance && s1 > clearance && s2 > clearance) ||
           (s0 < -clearance && s1 < -clearance && s2 < -clearance);
}

// Whether the edge and Newton tests of a wheel against a triangle can be
// skipped, as neither could find the tyre touching it. Only for an axle of
// about unit length: a vanishing one makes the edge test measure from a
// ball instead.
bool tyre_clear_of_triangle(vec3 c, vec3 a, float r, const ground_triangle& tri, vec3 N, float low, float high) {
    const float aa = dot(a, a);
    if (!(aa > 0.25f && aa < 4.0f)) return false;
    return disc_clear_of_plane(r, N, low, high) || triangle_beside_disc(c, a, r, tri);
}

float wheel_triangle_contact(vec3 c, vec3 a, float R, float r, const ground_triangle& tri, vec3& point,
                             vec3& normal, bool with_boundary) {
    vec3 N = triangle_normal(tri);
    if (degenerate(N))
        return 0.0f;
    // Every contact below lies within R + r of the centre, except that of a
    // wheel sunk behind the triangle's face: a triangle out of that reach,
    // with the centre in front of it, is passed over before the costly tests.
    if (dot(c - tri.v[0], N) > 0.0f && beyond_reach(c, R + r, tri))
        return 0.0f;
    vec3 D = cross(cross(N, a), a);
    if (dot(D, N) > 0.0f)
        D = -D;
    // An axle along the normal leaves every ring point equally low: any
    // direction in the wheel plane serves.
    if (dot(D, D) == 0.0f)
        D = find_closest_point_on_circle({0.0f, 0.0f, 0.0f}, a, 1.0f, {0.0f, 0.0f, 0.0f});
    vec3 u = normalised(D);
    vec3 L = c + u * R;
    vec3 H = c - u * R;
    vec3 n_hat = normalised(N);
    const vec3& V0 = tri.v[0];
    float low = dot(L - V0, N);

    if (low > 0.0f) {
        if (inside_prism(tri, N, L)) {
            vec3 F = L - N * (low / dot(N, N));
            float h = length(F - L);
            normal = n_hat;
            point = find_closest_point_on_circle(c, a, R, F) - n_hat * r;
            return checked(r - h, point, normal);
        }
    } else if (dot(H - V0, N) > 0.0f) {
        vec3 X;
        intersect_line_plane(c, D, V0, N, X);
        if (inside_prism(tri, N, X)) {
            normal = n_hat;
            point = find_closest_point_on_circle(c, a, R, L) - n_hat * r;
            return checked(get_point_plane_distance(V0, N, L) + r, point, normal);
        }
        bool side[3];
        for (int i = 0; i < 3; i++)
            side[i] = dot(tri.v[i] - c, a) <= 0.0f;
        for (int i = 0; i < 3; i++) {
            vec3 e = edge(tri, i);
            if (dot(X - tri.v[i], cross(e, N)) <= 0.0f || side[i] == side[(i + 1) % 3])
                continue;
            vec3 Y;
            intersect_line_plane(tri.v[i], e, c, a, Y);
            if (dot(Y - c, Y - c) < R * R) {
                float depth = tyre_edge_touch(c, a, R, r, e, N, Y, Y, r - touch_distance, point, normal, false);
                return checked(depth, point, normal);
            }
        }
    } else if (inside_prism(tri, up, c)) {
        point = L;
        normal = up;
        return checked(2.0f * R, point, normal);
    }

    if (!with_boundary || tyre_clear_of_triangle(c, a, r, tri, N, low, dot(H - V0, N)))
        return 0.0f;
    float distance = find_wheel_edge_contact(c, a, R, r, tri, N, point, normal);
    return checked(r - distance, point, normal);
}

// P(t) = R^2 h(t)^2 - k(t)^2 g(t) for one edge, as its five coefficients.
struct quartic {
    float p[5];  // p[i] multiplies t^i

    float value(float t) const { return (((p[4] * t + p[3]) * t + p[2]) * t + p[1]) * t + p[0]; }
    float slope(float t) const { return ((4.0f * p[4] * t + 3.0f * p[3]) * t + 2.0f * p[2]) * t + p[1]; }
};

// The roots of P are the stationary points of the squared distance between
// the edge point V + t e and the ring (w = c - V).
quartic edge_ring_quartic(vec3 e, vec3 w, vec3 a, float R) {
    float ee = dot(e, e), ew = dot(e, w), ea = dot(e, a), ww = dot(w, w), wa = dot(w, a), aa = dot(a, a);
    // k(t) = k1 t + k0; h(t) = h1 t + h0; g(t) = g2 t^2 + g1 t + g0.
    float k1 = ee, k0 = -ew;
    float h1 = ee - ea * ea / aa, h0 = -ew + ea * wa / aa;
    float g2 = ee - ea * ea / aa, g1 = -2.0f * ew + 2.0f * ea * wa / aa, g0 = ww - wa * wa / aa;
    // k(t)^2 = s2 t^2 + s1 t + s0.
    float s2 = k1 * k1, s1 = 2.0f * k1 * k0, s0 = k0 * k0;
    float RR = R * R;
    quartic q;
    q.p[4] = -(s2 * g2);
    q.p[3] = -(s2 * g1 + s1 * g2);
    q.p[2] = RR * h1 * h1 - (s2 * g0 + s1 * g1 + s0 * g2);
    q.p[1] = RR * 2.0f * h1 * h0 - (s1 * g0 + s0 * g1);
    q.p[0] = RR * h0 * h0 - s0 * g0;
    return q;
}

// At most four accepted Newton steps, each required not to worsen |P|.
float newton(const quartic& P, float t) {
    for (int accepted = 0; accepted < 4; accepted++) {
        float slope = P.slope(t);
        if (std::fabs(slope) < 0x1p-30f)
            break;
        float next = t - P.value(t) / slope;
        if (std::fabs(P.value(next)) > std::fabs(P.value(t)))
            break;
        t = next;
    }
    return t;
}

float clamp01(float t) { return t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t); }

// The sphere touching a boundary point at offset w from its centre.
float sphere_contact_along(vec3 s, float r, vec3 w, vec3& point, vec3& normal) {
    float distance = length(w);
    normal = w * (1.0f / distance);
    point = s - normal * r;
    return checked(r - distance, point, normal);
}

}  // namespace

vec3 find_closest_point_on_circle(vec3 c, vec3 a, float R, vec3 p) {
    float near_axis = R * 1e-6f;
    vec3 d = across_axis(p - c, a);
    if (dot(d, d) < near_axis) {
        // Bits 0, 1, 2 of k pick x, y, z: the first that is not along the axis.
        for (int k = 0; k < 8; k++) {
            vec3 b{R * float(k & 1), R * float((k >> 1) & 1), R * float((k >> 2) & 1)};
            d = across_axis(b, a);
            if (dot(d, d) >= near_axis)
                break;
        }
    }
    float size = length(d);
    if (!(size > 0.0f))
        return c;
    return c + d * (R / size);
}

float get_point_plane_distance(vec3 o, vec3 d, vec3 p) { return std::fabs(dot(p - o, d)) / length(d); }

int intersect_line_plane(vec3 L, vec3 v, vec3 P, vec3 m, vec3& out) {
    float vm = dot(v, m);
    if (vm == 0.0f) {
        out = L;
        return 0;
    }
    out = L + v * (dot(P - L, m) / vm);
    return 1;
}

float find_wheel_triangle_contact(vec3 c, vec3 a, float R, float r, const ground_triangle& tri, vec3& point,
                                  vec3& normal) {
    return wheel_triangle_contact(c, a, R, r, tri, point, normal, false);
}

float find_wheel_triangle_contact_b(vec3 c, vec3 a, float R, float r, const ground_triangle& tri, vec3& point,
                                    vec3& normal) {
    return wheel_triangle_contact(c, a, R, r, tri, point, normal, true);
}

float find_wheel_edge_contact(vec3 c, vec3 a, float R, float r, const ground_triangle& tri, vec3 N, vec3& point,
                              vec3& normal) {
    // Candidates in order: edges 0, 1, 2 (nearest edge point), then the
    // vertices; a later one wins only when strictly nearer.
    float best = INFINITY;
    int winner = -1;
    vec3 winner_point{};
    for (int i = 0; i < 3; i++) {
        vec3 V = tri.v[i];
        vec3 e = edge(tri, i);
        vec3 w = c - V;
        float ee = dot(e, e);
        quartic P = edge_ring_quartic(e, w, a, R);
        float t0 = dot(e, w) / ee;
        vec3 q = cross(cross(e, a), a);
        float spread = dot(q, q) >= R * 1e-6f ? std::fabs(dot(q * (R / length(q)), e)) / ee : R * 0.001f;
        vec3 lower = V + e * clamp01(newton(P, t0 - spread));
        vec3 upper = V + e * clamp01(newton(P, t0 + spread));
        float lower_distance = ring_distance(c, a, R, lower);
        float upper_distance = ring_distance(c, a, R, upper);
        vec3 nearest = upper_distance < lower_distance ? upper : lower;
        float distance = upper_distance < lower_distance ? upper_distance : lower_distance;
        if (distance < best) {
            best = distance;
            winner = i;
            winner_point = nearest;
        }
    }
    for (int k = 0; k < 3; k++) {
        // Distance to the wheel's flat disc, not to the ring.
        vec3 d = across_axis(tri.v[k] - c, a);
        if (dot(d, d) > R * R)
            d = d * (R / length(d));
        float distance = length(c + d - tri.v[k]);
        if (distance < best) {
            best = distance;
            winner = 3 + k;
            winner_point = tri.v[k];
        }
    }

    if (winner >= 3) {
        // A vertex pushes the wheel sideways along its axle.
        point = winner_point;
        normal = dot(winner_point - c, a) > 0.0f ? -a : a;
        return best;
    }
    if (winner < 0)  // nothing finite to measure (degenerate input)
        return INFINITY;
    vec3 Q = find_closest_point_on_circle(c, a, R, winner_point);
    if (best > touch_distance) {
        point = winner_point;
        normal = Q - winner_point;
        return best;
    }
    return tyre_edge_touch(c, a, R, r, edge(tri, winner), N, Q, winner_point, best, point, normal, true);
}

float find_sphere_triangle_contact(vec3 s, float r, const ground_triangle& tri, vec3& point, vec3& normal) {
    vec3 N = triangle_normal(tri);
    if (degenerate(N))
        return 0.0f;
    if (!inside_prism(tri, N, s)) {
        // The first edge whose segment holds the foot of s, even when
        // another edge is nearer.
        for (int k = 0; k < 3; k++) {
            vec3 e = edge(tri, k);
            float t = dot(s - tri.v[k], e) / dot(e, e);
            if (t >= 0.0f && t <= 1.0f) {
                return sphere_contact_along(s, r, (s - tri.v[k]) - e * t, point, normal);
            }
        }
        int nearest = 0;
        for (int k = 1; k < 3; k++)
            if (dot(s - tri.v[k], s - tri.v[k]) < dot(s - tri.v[nearest], s - tri.v[nearest]))
                nearest = k;
        return sphere_contact_along(s, r, s - tri.v[nearest], point, normal);
    }
    vec3 n_hat = normalised(N);
    float depth = r - dot(s - tri.v[0], n_hat);
    if (depth <= 2.0f * r) {
        normal = n_hat;
        point = s - n_hat * r;
        return checked(depth, point, normal);
    }
    // More than r below the plane: pushed straight up, if under the triangle
    // in plan view.
    if (!inside_prism(tri, up, s))
        return 0.0f;
    normal = up;
    point = s - up * r;
    return checked(depth, point, normal);
}
