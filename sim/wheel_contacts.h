// Wheel contacts against the terrain: the searches that meet a wheel (a
// torus) with the ground triangles around it, and the one contact joint and
// rolling-resistance force per wheel per tick that come of the deepest hit.
#pragma once

#include "sim/bike.h"

#include "track/terrain.h"

#include <cmath>

// Cells (i from first, count of them) whose squares a bounding square of
// half-width reach around centre overlaps, along one axis.
struct cell_range {
    int first, count;
};
cell_range cells_along(float centre, float reach, float spacing);

// A cell's two triangles, split as the ground height query splits it, both
// ordered so their normals point up; outside the grid the border heights
// continue.
void cell_triangles(const terrain& ground, int i, int j, ground_triangle (&tris)[2]);

// The highest of the four corner heights of cell (i, j), read as
// cell_triangles reads them.
float get_cell_top(const terrain& ground, int i, int j);

// Whether a cell whose highest corner is at top lies below the reach of a
// wheel or sphere at centre, with room to spare for rounding: no point of
// its triangles is then within reach, and neither contact test can give a
// positive depth for them (a wheel sunk behind a face needs its centre
// under the triangle, which a centre above every corner is not).
inline bool is_below_reach(float top, vec3 centre, float reach) {
    return top < centre.y - (reach * 1.001f + 0x1p-10f + std::fabs(centre.y) * 0x1p-16f);
}

// A normal pointing down is laid flat when it has a real horizontal part,
// otherwise replaced by straight up; then normalised.
vec3 fix_normal(vec3 n);

// The deepest of test(triangle, point, normal) -> depth over the triangles
// under the square of half-width reach around centre, rows ascending, then
// columns, then the two triangles of a cell (cells below reach passed over,
// as they give nothing); only a strictly greater depth
// replaces the best, starting from 0. 1 with point, fixed-up normal and
// depth, else 0 and the outputs untouched.
template <class Test>
int find_deepest_terrain_contact(const terrain& ground, vec3 centre, float reach, Test&& test, vec3& point,
                                 vec3& normal, float& depth) {
    cell_range cols = cells_along(centre.x, reach, ground.spacing);
    cell_range rows = cells_along(centre.z, reach, ground.spacing);
    float best = 0.0f;
    vec3 best_point{}, best_normal{};
    for (int j = rows.first; j < rows.first + rows.count; ++j)
        for (int i = cols.first; i < cols.first + cols.count; ++i) {
            if (is_below_reach(get_cell_top(ground, i, j), centre, reach)) continue;
            ground_triangle tris[2];
            cell_triangles(ground, i, j, tris);
            for (const ground_triangle& tri : tris) {
                vec3 p, n;
                float d = test(tri, p, n);
                if (d > best) {
                    best = d;
                    best_point = p;
                    best_normal = n;
                }
            }
        }
    if (!(best > 0.0f)) return 0;
    point = best_point;
    normal = fix_normal(best_normal);
    depth = best;
    return 1;
}

// Deepest contact of the wheel with any terrain triangle near it; the first
// of equal depths wins. 1 with point, normal (unit, into the wheel) and depth
// when a positive depth was found, otherwise 0 and the outputs untouched.
int find_wheel_terrain_contact_b(const terrain& ground, const wheel_contact& wheel, vec3& point, vec3& normal,
                                 float& depth);

// The first triangle found touching, searched from the wheel's centre
// outward; the quick search of the dirt spray, which passes the record's own
// point, normal and depth as outputs. Outputs as above.
int find_wheel_terrain_contact(const terrain& ground, const wheel_contact& wheel, vec3& point, vec3& normal,
                               float& depth);

// The tile type under a ground point.
int get_wheel_tile_type(const terrain& ground, vec3 point);

// The contact joint's parameters for the record's current contact block:
// friction from the tile type times grip_factor, softness from the depth,
// first friction direction across the wheel's path.
dContact make_wheel_contact(const terrain& ground, const wheel_contact& wheel, float grip_factor);

// The rolling-resistance force on the wheel's centre of mass for the
// record's current contact block.
vec3 get_rolling_resistance(const terrain& ground, const wheel_contact& wheel);

// What a terrain search found for one wheel or sphere: the search's result
// and its outputs, kept to be made into a joint later.
struct terrain_hit {
    int found;
    vec3 point, normal;
    float depth;
};

// The search of update_wheel_contact alone (find_wheel_terrain_contact_b);
// changes nothing, so wheels may be searched side by side.
terrain_hit find_wheel_terrain_hit(const terrain& ground, const wheel_contact& wheel);

// update_wheel_contact with the search's hit given.
int apply_wheel_terrain_hit(const terrain& ground, wheel_contact& wheel, float grip_factor, const terrain_hit& hit);

// One wheel's contact of this tick: 1 with the contact joint made in
// contact_group, the rolling resistance added and the record filled; 0 when
// airborne, with only depth set (to 0).
int update_wheel_contact(const terrain& ground, wheel_contact& wheel, float grip_factor);
