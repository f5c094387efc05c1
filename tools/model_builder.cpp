// The model builder's primitives and its ZQ writing.
#include "tools/model_builder.h"

#include "tools/zq_writer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <tuple>

namespace zq_build {

// Builds triangle meshes from primitives and turns them into ZQ text. Most primitives describe a
// surface as callbacks in a grid_source, which grid() evaluates into vertices and quads; flat ends
// go through fan(), and box() places its corners itself. New faces pass through add_triangle(),
// which settles their winding from an outward vector, so callers need not order corners. Meshes
// collect in the model_builder, one per material as told apart by this comparison. Normals stay
// zero until zq_text() calls compute_normals(), so all geometry has to be in place before that.
bool operator==(const material& a, const material& b) {
    // The fields are compared exactly, with no tolerance: a material whose numbers come out
    // slightly different gets a mesh of its own.
    return a.kind == b.kind && a.intensity == b.intensity && a.specular[0] == b.specular[0] &&
           a.specular[1] == b.specular[1] && a.specular[2] == b.specular[2];
}

int add_vertex(mesh_data& m, vec3 p, uv t, const bone_weights& w, int group) {
    // The normal stays zero here until compute_normals(). Growing the vector can move the
    // vertices, so callers keep the returned index, not a reference.
    m.vertices.push_back({p, {}, t, w, group});
    return static_cast<int>(m.vertices.size()) - 1;
}

// Only the sign of the dot product with outward counts, so outward needs neither unit length nor
// an exact direction, just the correct half-space.
void add_triangle(mesh_data& m, int a, int b, int c, vec3 outward) {
    const vec3 pa = m.vertices[static_cast<size_t>(a)].position;
    vec3 n = cross(m.vertices[static_cast<size_t>(b)].position - pa, m.vertices[static_cast<size_t>(c)].position - pa);
    // The cross product is twice the area long, so this drops triangles under about 5e-7 in area.
    // Grids rely on it where a row shrinks to one point, as at a lathe profile's radius of 0. The
    // vertices stay in the mesh.
    if (dot(n, n) < 1e-12f) return;
    if (dot(n, outward) < 0) std::swap(b, c);
    m.triangles.insert(m.triangles.end(), {a, b, c});
}

// Two passes: the first adds up face normals under a key of group and exact position, the second
// reads them back. Vertices that differ only in texture, such as the two ends of a tube's seam,
// thereby get one normal. Positions must match to the last bit to be joined.
void compute_normals(mesh_data& m) {
    std::map<std::tuple<int, float, float, float>, vec3> sums;
    auto key = [&](const vertex& v) { return std::make_tuple(v.group, v.position.x, v.position.y, v.position.z); };
    for (size_t i = 0; i + 2 < m.triangles.size(); i += 3) {
        const vertex& a = m.vertices[static_cast<size_t>(m.triangles[i])];
        const vertex& b = m.vertices[static_cast<size_t>(m.triangles[i + 1])];
        const vertex& c = m.vertices[static_cast<size_t>(m.triangles[i + 2])];
        // Left unnormalised on purpose: its length is twice the triangle's area, which gives the
        // weighting. Its direction depends on the winding add_triangle() chose.
        vec3 n = cross(b.position - a.position, c.position - a.position);
        for (const vertex* v : {&a, &b, &c}) sums[key(*v)] = sums[key(*v)] + n;
    }
    for (vertex& v : m.vertices) {
        vec3 n = normalised(sums[key(v)]);
        // A vertex that no triangle uses, or whose faces cancel out, has a zero sum; it gets the y
        // axis so that a unit normal is still written.
        v.normal = dot(n, n) > 0 ? n : y_axis;
    }
}

void grid(model_builder& b, const material& mat, const grid_source& g, int group) {
    // This reference points into b.meshes, so the callbacks of g must not add a mesh to the same
    // builder while the grid is being made.
    mesh_data& m = b.mesh(mat);
    const int first = static_cast<int>(m.vertices.size());
    for (int i = 0; i <= g.rows; ++i)
        for (int j = 0; j <= g.cols; ++j)
            add_vertex(m, g.position(i, j), g.texture(i, j), g.weights ? g.weights(i, j) : b.weights, group);
    // Offset by first because the mesh may already hold other primitives. With first = 40 and 10
    // columns, vertex (1, 2) is 40 + 11 + 2 = 53.
    auto index = [&](int i, int j) { return first + i * (g.cols + 1) + j; };
    for (int i = 0; i < g.rows; ++i)
        for (int j = 0; j < g.cols; ++j) {
            // Corners in order round the quad; both triangles share the diagonal from a to d, and
            // its midpoint stands for the quad's centre.
            int a = index(i, j), c = index(i, j + 1), d = index(i + 1, j + 1), e = index(i + 1, j);
            vec3 centre = (m.vertices[static_cast<size_t>(a)].position + m.vertices[static_cast<size_t>(d)].position) * 0.5f;
            vec3 out = g.outward(i, centre);
            // Each half is tested by itself, so a quad with one edge shrunk to a point still
            // leaves one good triangle.
            add_triangle(m, a, c, d, out);
            add_triangle(m, a, d, e, out);
        }
}

grid_source coarser(const model_builder& b, const grid_source& g, int min_rows, int min_cols) {
    // The minimum, or a detail above 1, could ask for more rows than the source has, so the full
    // count is the upper limit.
    const int rows = std::min(g.rows, b.sides(g.rows, min_rows)), cols = std::min(g.cols, b.sides(g.cols, min_cols));
    if (rows == g.rows && cols == g.cols) return g;
    // Spreads the kept steps evenly over the full ones: with 10 full and 4 kept, steps 0 to 4 pick
    // 0, 3, 5, 8 and 10. As kept is no larger than full, no row is picked twice.
    auto pick = [](int k, int full, int kept) { return static_cast<int>(std::lround(static_cast<double>(k) * full / kept)); };
    auto row = [=](int i) { return pick(i, g.rows, rows); };
    auto col = [=](int j) { return pick(j, g.cols, cols); };
    // The lambdas hold their own copy of g, so the source object itself may go away, but not what
    // its callbacks refer to.
    grid_source c{rows, cols, [=](int i, int j) { return g.position(row(i), col(j)); },
                  [=](int i, int j) { return g.texture(row(i), col(j)); },
                  // A kept quad row faces the way the full row at its middle does.
                  [=](int i, vec3 p) { return g.outward(std::min(g.rows - 1, (row(i) + row(i + 1)) / 2), p); },
                  {}};
    // Left empty when the source has no weights, so that grid() still falls back to the builder's.
    if (g.weights) c.weights = [=](int i, int j) { return g.weights(row(i), col(j)); };
    return c;
}

// The rim may run either way round, but loop_uv needs an entry for each loop point, and the centre
// has to lie inside the loop for the triangles not to overlap.
void fan(model_builder& b, const material& mat, vec3 centre, uv centre_uv, const std::vector<vec3>& loop,
         const std::vector<uv>& loop_uv, vec3 normal, const bone_weights& w) {
    mesh_data& m = b.mesh(mat);
    // A new group keeps the fan's normals flat even where its rim touches another surface.
    const int group = b.group();
    int c = add_vertex(m, centre, centre_uv, w, group);
    int first = static_cast<int>(m.vertices.size());
    for (size_t k = 0; k < loop.size(); ++k) add_vertex(m, loop[k], loop_uv[k], w, group);
    // The remainder closes the loop: with 5 points the last triangle joins points 4 and 0.
    for (size_t k = 0; k < loop.size(); ++k)
        add_triangle(m, c, first + static_cast<int>(k), first + static_cast<int>((k + 1) % loop.size()), normal);
}

// Finds a tangent, side and up axis for each ring, then makes the skin as one grid and the caps as
// fans. It needs at least two rings, since a single one has no tangent and its section would
// shrink to a point.
void tube(model_builder& b, const material& mat, const std::vector<ring>& rings, const uv_area& a, const tube_options& options) {
    tube_options o = options;
    o.sides = b.sides(options.sides);
    const int n = static_cast<int>(rings.size());
    std::vector<vec3> tangent(static_cast<size_t>(n)), side(static_cast<size_t>(n)), up(static_cast<size_t>(n));
    std::vector<float> along(static_cast<size_t>(n), 0.0f);
    for (int i = 0; i < n; ++i) {
        // The tangent spans both neighbours, so a section at a bend lies midway between the two
        // directions; the end rings use their one neighbour.
        vec3 t = rings[static_cast<size_t>(std::min(i + 1, n - 1))].centre - rings[static_cast<size_t>(std::max(i - 1, 0))].centre;
        tangent[static_cast<size_t>(i)] = normalised(t);
        if (i > 0) along[static_cast<size_t>(i)] = along[static_cast<size_t>(i - 1)] + length(rings[static_cast<size_t>(i)].centre - rings[static_cast<size_t>(i - 1)].centre);
    }
    // A hint within about 18 degrees of the first tangent would make the cross product below
    // nearly vanish. A tube going straight up with the default hint therefore uses the x axis, and
    // its side axis becomes -z.
    vec3 hint = std::fabs(dot(tangent[0], normalised(o.up_hint))) > 0.95f ? x_axis : o.up_hint;
    side[0] = normalised(cross(tangent[0], hint));
    for (int i = 1; i < n; ++i) {
        vec3 s = side[static_cast<size_t>(i - 1)];
        // Carries the previous side axis on by removing its part along the new tangent, which
        // avoids twist. The path must not turn so sharply that a tangent falls on the previous
        // side axis, or nothing is left to normalise.
        side[static_cast<size_t>(i)] = normalised(s - tangent[static_cast<size_t>(i)] * dot(s, tangent[static_cast<size_t>(i)]));
    }
    for (int i = 0; i < n; ++i) up[static_cast<size_t>(i)] = cross(tangent[static_cast<size_t>(i)], side[static_cast<size_t>(i)]);
    // Rings all at one place have no length; 1 avoids dividing by zero in the texture mapping.
    const float total = along.back() > 0 ? along.back() : 1.0f;
    auto point = [&](int i, int k) {
        const ring& r = rings[static_cast<size_t>(i)];
        return r.centre + side[static_cast<size_t>(i)] * (r.rx * cos_step(k, o.sides, o.phase)) +
               up[static_cast<size_t>(i)] * (r.ry * sin_step(k, o.sides, o.phase));
    };
    // Column o.sides repeats the position of column 0 but has u = 1 instead of 0, so the texture
    // wraps without running backwards. Faces point away from the middle of the axis between their
    // two rings.
    grid_source g{n - 1, o.sides, point,
                  [&](int i, int k) { return at(a, static_cast<float>(k) / o.sides, along[static_cast<size_t>(i)] / total); },
                  [&](int i, vec3 c) { return c - (rings[static_cast<size_t>(i)].centre + rings[static_cast<size_t>(i + 1)].centre) * 0.5f; },
                  [&](int i, int) { return b.bone_count ? rings[static_cast<size_t>(i)].weights : b.weights; }};
    grid(b, mat, g, b.group());
    for (int end = 0; end < 2; ++end) {
        if (!(end == 0 ? o.cap_start : o.cap_end)) continue;
        const int i = end == 0 ? 0 : n - 1;
        std::vector<vec3> loop;
        std::vector<uv> loop_uv;
        for (int k = 0; k < o.sides; ++k) {
            loop.push_back(point(i, k));
            // The cap shows a disc in the middle of the area, reaching 0.1 to 0.9 each way; the
            // section's phase does not turn the picture.
            loop_uv.push_back(at(a, 0.5f + 0.4f * cos_step(k, o.sides), 0.5f + 0.4f * sin_step(k, o.sides)));
        }
        // The tangent points into the tube at the start and out of it at the end.
        vec3 normal = tangent[static_cast<size_t>(i)] * (end == 0 ? -1.0f : 1.0f);
        fan(b, mat, rings[static_cast<size_t>(i)].centre, at(a, 0.5f, 0.5f), loop, loop_uv, normal,
            b.bone_count ? rings[static_cast<size_t>(i)].weights : b.weights);
    }
}

void rod(model_builder& b, const material& mat, std::initializer_list<vec3> points, float radius, const uv_area& a,
         const tube_options& o) {
    std::vector<ring> rings;
    // The rings carry the builder's current weights, so a rod in a skinned model moves as one
    // piece with them.
    for (vec3 p : points) rings.push_back({p, radius, radius, b.weights});
    tube(b, mat, rings, a, o);
}

void box(model_builder& b, const material& mat, vec3 centre, vec3 ax, vec3 ay, vec3 az, vec3 half, const uv_area& a) {
    const vec3 axes[3] = {ax * half.x, ay * half.y, az * half.z};
    mesh_data& m = b.mesh(mat);
    for (int f = 0; f < 6; ++f) {
        // Faces come in pairs per axis, negative side first: f = 3 gives k = 1 and s = 1, the +y
        // face, with z as u and x as v.
        const int k = f / 2;
        const float s = f % 2 ? 1.0f : -1.0f;
        const vec3 n = axes[k] * s, u = axes[(k + 1) % 3], v = axes[(k + 2) % 3];
        // One group per face keeps the edges hard, though the corners coincide.
        const int group = b.group();
        int first = static_cast<int>(m.vertices.size());
        add_vertex(m, centre + n - u - v, at(a, 0, 0), b.weights, group);
        add_vertex(m, centre + n + u - v, at(a, 1, 0), b.weights, group);
        add_vertex(m, centre + n + u + v, at(a, 1, 1), b.weights, group);
        add_vertex(m, centre + n - u + v, at(a, 0, 1), b.weights, group);
        add_triangle(m, first, first + 1, first + 2, n);
        add_triangle(m, first, first + 2, first + 3, n);
    }
}

void axis_box(model_builder& b, const material& mat, vec3 centre, vec3 half, const uv_area& a) {
    box(b, mat, centre, x_axis, y_axis, z_axis, half, a);
}

void beam(model_builder& b, const material& mat, vec3 p, vec3 q, float half_width, float half_height, const uv_area& a) {
    vec3 az = normalised(q - p);
    vec3 ax = std::fabs(az.x) > 0.95f ? y_axis : normalised(cross(y_axis, az));
    vec3 ay = cross(az, ax);
    // Centred halfway with half the length along az, so the end faces lie on p and q.
    box(b, mat, (p + q) * 0.5f, ax, ay, az, {half_width, half_height, length(q - p) * 0.5f}, a);
}

void lathe(model_builder& b, const material& mat, vec3 centre, const std::vector<profile_point>& profile, const uv_area& a,
           const lathe_options& options) {
    lathe_options o = options;
    o.segments = b.sides(options.segments, 8);
    const int rows = static_cast<int>(profile.size()) - 1;
    // Lathes given the same group are shaded smoothly into each other where their points coincide
    // exactly, provided they share a material.
    const int group = o.group >= 0 ? o.group : b.group();
    auto position = [&](int i, int k) {
        const profile_point& p = profile[static_cast<size_t>(i)];
        return centre + vec3{p.x, p.radius * cos_step(k, o.segments), p.radius * sin_step(k, o.segments)};
    };
    // Faces point away from the nearest point of the reference circle. With a reference radius of
    // 1, a face at radius 1.1 in the circle's plane looks outwards and one at 0.9 inwards, so a
    // closed ring section comes out right on both sides.
    auto outward = [&](int, vec3 c) {
        vec3 radial = normalised(vec3{0, c.y - centre.y, c.z - centre.z});
        return c - (centre + vec3{o.reference_x, 0, 0} + radial * o.reference_radius);
    };
    const int columns = o.per_segment ? 1 : o.segments;
    // Per segment, each pass makes a grid one column wide, shifted by s, so v runs from 0 to 1
    // again each time. The common group keeps the shading smooth across these grids.
    for (int s = 0; s < (o.per_segment ? o.segments : 1); ++s) {
        grid_source g{rows, columns, [&](int i, int k) { return position(i, k + s); },
                      [&](int i, int k) { return at(a, static_cast<float>(i) / rows, static_cast<float>(k) / columns); }, outward, {}};
        grid(b, mat, g, group);
    }
}

void flat_ring(model_builder& b, const material& mat, vec3 centre, float inner, float outer, float tooth_depth, int full_segments,
               float half_thickness, const uv_area& a, float picture_radius) {
    // Odd steps are cut back by the tooth depth, so the count must be even: with an odd one the
    // last step would be a gap where step 0, at the same angle, is a tip.
    const int segments = b.sides(full_segments, 8, true);
    for (float side : {-1.0f, 1.0f}) {
        vec3 c = centre + vec3{side * half_thickness, 0, 0};
        // Row 0 is the inner edge and row 1 the toothed one. In the texture, z runs across and y
        // up, and a radius equal to picture_radius reaches the area's edge; half of it lands at
        // 0.75.
        grid_source g{1, segments,
                      [&](int i, int k) {
                          float r = i == 0 ? inner : outer - (k % 2 ? tooth_depth : 0.0f);
                          return c + vec3{0, r * cos_step(k, segments), r * sin_step(k, segments)};
                      },
                      [&](int i, int k) {
                          float r = i == 0 ? inner : outer - (k % 2 ? tooth_depth : 0.0f);
                          float f = 0.5f / picture_radius;
                          return at(a, 0.5f + r * sin_step(k, segments) * f, 0.5f + r * cos_step(k, segments) * f);
                      },
                      [&](int, vec3) { return vec3{side, 0, 0}; }, {}};
        grid(b, mat, g, b.group());
    }
}

void slab(model_builder& b, const material& mat, const slab_source& s) {
    const int n = static_cast<int>(s.profile.size());
    point2 mid{0, 0};
    // The mean of the corners lies inside a convex profile, which both the inset and the end fans
    // depend on.
    for (point2 p : s.profile) mid = {mid.a + p.a / n, mid.b + p.b / n};
    const vec3 c = s.place(mid);
    // The normal comes from unit steps along a and b, so place() must map the profile onto a flat
    // plane and keep the two directions apart.
    const vec3 normal = normalised(cross(s.place({mid.a + 1, mid.b}) - c, s.place({mid.a, mid.b + 1}) - c));
    // A coarse level has no bevel: its rows of the band fold flat and go.
    const float bevel = b.detail < 0.5f ? 0.0f : s.bevel;
    // Moves a point towards the middle by the bevel, but at most halfway: at a distance of 0.1 a
    // bevel of 0.08 moves it 0.05. This keeps small profiles from collapsing.
    auto inset = [&](point2 p) {
        float da = mid.a - p.a, db = mid.b - p.b, d = std::sqrt(da * da + db * db);
        float f = d > 0 ? std::min(bevel / d, 0.5f) : 0.0f;
        return point2{p.a + da * f, p.b + db * f};
    };
    // A half thickness of 0.05 with a bevel of 0.01 gives -0.05, -0.04, 0.04 and 0.05; only the
    // two outermost levels use the inset outline.
    const float level[4] = {-s.half_thickness, -(s.half_thickness - bevel), s.half_thickness - bevel, s.half_thickness};
    auto position = [&](int i, int k) {
        point2 p = s.profile[static_cast<size_t>(k % n)];
        if (i == 0 || i == 3) p = inset(p);
        return s.place(p) + normal * level[i];
    };
    // The outward vector is the offset from the centre with its part along the normal removed, so
    // band faces look sideways, bevels included.
    grid_source band{3, n, position, [&](int i, int k) { return s.texture(position(i, k)); },
                     [&](int, vec3 q) { return q - (c + normal * dot(q - c, normal)); }, {}};
    grid(b, mat, band, b.group());
    for (int side = 0; side < 2; ++side) {
        const int i = side == 0 ? 0 : 3;
        std::vector<vec3> loop;
        std::vector<uv> loop_uv;
        for (int k = 0; k < n; ++k) {
            // Taking the band's own outer row makes the flat face meet it without a gap.
            loop.push_back(position(i, k));
            loop_uv.push_back(s.texture(loop.back()));
        }
        vec3 centre = c + normal * level[i];
        fan(b, mat, centre, s.texture(centre), loop, loop_uv, normal * (side == 0 ? -1.0f : 1.0f), b.weights);
    }
}

void sheet(model_builder& b, const material& mat, const sheet_source& s) {
    for (float side : {1.0f, -1.0f}) {
        // front() has to be of unit length for half_thickness to be a true distance. The middle
        // column's front orients a whole row, so the others in that row must stay within a right
        // angle of it.
        grid_source g{s.rows, s.cols, [&](int i, int j) { return s.position(i, j) + s.front(i, j) * (side * s.half_thickness); },
                      s.texture,
                      [&](int i, vec3) { return s.front(i, s.cols / 2) * side; }, {}};
        // Each face has its own group; in a shared one, the opposite normals of a sheet with no
        // thickness would cancel out.
        grid(b, mat, coarser(b, g, 1, 1), b.group());
    }
}

model_builder simplified(const model_builder& b, float cell, float uv_cell, bool overlays) {
    model_builder out;
    out.bone_count = b.bone_count;
    out.weights = b.weights;
    // Carrying the counter over keeps groups added to the copy later from clashing with those
    // already in its vertices.
    out.next_group = b.next_group;
    // Rounding down keeps cells equally wide across zero; a plain cast would put -0.5 and 0.5 of a
    // cell into the same slot.
    auto slot = [](float value, float size) { return static_cast<int>(std::floor(value / size)); };
    for (const mesh_data& m : b.meshes) {
        if (!overlays && m.mat.kind == -1) continue;
        // Every triangle of a mesh may collapse, leaving it empty; zq_text() skips such meshes.
        mesh_data& level = out.meshes.emplace_back(mesh_data{m.mat, {}, {}});
        std::map<std::array<int, 6>, int> cells;
        std::vector<int> index(m.vertices.size());
        for (size_t i = 0; i < m.vertices.size(); ++i) {
            const vertex& v = m.vertices[i];
            const std::array<int, 6> key = {v.group,
                                            slot(v.position.x, cell),
                                            slot(v.position.y, cell),
                                            slot(v.position.z, cell),
                                            slot(v.texture.u, uv_cell),
                                            slot(v.texture.v, uv_cell)};
            // The first vertex met in a cell stands for it unchanged, with no averaging. With
            // cells of 0.1, x = 0.12 and 0.19 merge, while 0.21 stays apart from 0.19.
            auto [found, added] = cells.try_emplace(key, static_cast<int>(level.vertices.size()));
            if (added) level.vertices.push_back(v);
            index[i] = found->second;
        }
        for (size_t t = 0; t + 2 < m.triangles.size(); t += 3) {
            const int a = index[static_cast<size_t>(m.triangles[t])], c = index[static_cast<size_t>(m.triangles[t + 1])],
                      d = index[static_cast<size_t>(m.triangles[t + 2])];
            if (a == c || c == d || d == a) continue;
            const vec3 pa = m.vertices[static_cast<size_t>(m.triangles[t])].position;
            // Moving corners to their cells' vertices can turn a thin triangle over, so the
            // original face's direction decides the new winding.
            const vec3 outward = cross(m.vertices[static_cast<size_t>(m.triangles[t + 1])].position - pa,
                                       m.vertices[static_cast<size_t>(m.triangles[t + 2])].position - pa);
            add_triangle(level, a, c, d, outward);
        }
    }
    return out;
}

model_builder one_lit_material(const model_builder& b) {
    model_builder out = b;
    out.meshes.clear();
    const mesh_data* largest = nullptr;
    for (const mesh_data& m : b.meshes)
        if (m.mat.kind != -1 && (!largest || m.triangles.size() > largest->triangles.size())) largest = &m;
    if (largest) {
        mesh_data& joined = out.meshes.emplace_back(mesh_data{largest->mat, {}, {}});
        for (const mesh_data& m : b.meshes) {
            if (m.mat.kind == -1) continue;
            // Each mesh's indices count from its own first vertex, so they are shifted by what is
            // already joined.
            const int base = static_cast<int>(joined.vertices.size());
            // Normals are summed within one mesh, so vertices of different materials that share a
            // group and position get a common normal after joining.
            joined.vertices.insert(joined.vertices.end(), m.vertices.begin(), m.vertices.end());
            for (int t : m.triangles) joined.triangles.push_back(base + t);
        }
    }
    // Added only after the joining is done, since growing out.meshes can move the joined mesh that
    // the reference above names.
    for (const mesh_data& m : b.meshes)
        if (m.mat.kind == -1) out.meshes.push_back(m);
    return out;
}

std::string zq_text(model_builder& b) {
    // This reorders the caller's meshes, and the loop below fills in their normals, so b is
    // changed. The order within the lit meshes and within the overlays is kept.
    std::stable_partition(b.meshes.begin(), b.meshes.end(), [](const mesh_data& m) { return m.mat.kind != -1; });
    std::vector<std::vector<zq_vertex>> vertices;
    std::vector<std::vector<float>> weights;
    std::vector<zq_mesh_source> meshes;
    for (mesh_data& m : b.meshes) {
        if (m.triangles.empty()) continue;
        compute_normals(m);
        std::vector<zq_vertex>& vs = vertices.emplace_back();
        std::vector<float>& ws = weights.emplace_back();
        for (const vertex& v : m.vertices) {
            vs.push_back({{v.position.x, v.position.y, v.position.z}, {v.normal.x, v.normal.y, v.normal.z}, {v.texture.u, v.texture.v}});
            if (b.bone_count) ws.insert(ws.end(), v.weights.begin(), v.weights.end());
        }
        zq_mesh_source source;
        source.kind = m.mat.kind;
        source.intensity = m.mat.intensity;
        std::copy(std::begin(m.mat.specular), std::end(m.mat.specular), source.colour);
        source.vertices = vs;
        source.weights = ws;
        source.triangles = m.triangles;
        meshes.push_back(source);
    }
    zq_model_source model;
    model.version = b.bone_count ? 2 : 1;
    model.bone_count = b.bone_count;
    model.skeleton = "rider";
    model.meshes = meshes;

    char* buffer = nullptr;
    size_t size = 0;
    // The C library allocates the buffer as the stream grows; buffer and size are only up to date
    // after a flush or close.
    std::FILE* memory = open_memstream(&buffer, &size);
    if (!memory) return {};
    auto stream = std::make_unique<file_stream>();
    attach_file_stream(*stream, memory, 0, 0x7fffffff, 0);
    int ok = write_zq_model(stream.get(), model);
    release_file_stream(stream.get());
    // Read after the stream is released, for that reason. A failed write gives an empty string,
    // just as a stream that can't be opened does.
    std::string text = ok ? std::string(buffer, size) : std::string();
    // The memory stream's buffer belongs to the caller, and the string already has its own copy.
    std::free(buffer);
    return text;
}

}  // namespace zq_build
