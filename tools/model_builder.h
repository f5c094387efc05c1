// The model builder of the data generator: low-poly models made of
// primitives (tubes, boxes, lathed profiles, extruded profiles, curved
// sheets) and written as ZQ text. Every primitive orients its faces away
// from a reference (the axis of a tube, the centre of a box) and shares
// normals within its smoothing group, so the shading is right whatever order
// the points come in. Materials are meshes of their own; reflective overlays
// come last in a model, where the lit pass stops.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace zq_build {

inline constexpr double pi = 3.14159265358979323846;

// Skinned models carry up to this many bone weights per vertex.
inline constexpr int max_bones = 9;
using bone_weights = std::array<float, max_bones>;

// ---- Vectors ----

struct vec3 {
    float x = 0, y = 0, z = 0;
};

inline vec3 operator+(vec3 a, vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline vec3 operator-(vec3 a, vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline vec3 operator*(vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline float dot(vec3 a, vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline vec3 cross(vec3 a, vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline float length(vec3 a) { return std::sqrt(dot(a, a)); }
inline vec3 normalised(vec3 a) {
    float l = length(a);
    return l > 0 ? a * (1.0f / l) : vec3{};
}
inline vec3 from(const float (&p)[3]) { return {p[0], p[1], p[2]}; }

// Angles of k steps out of n: the last step repeats the first exactly, so
// the seam of a closed loop meets itself.
inline float cos_step(int k, int n, double phase = 0) { return static_cast<float>(std::cos(2 * pi * (k % n) / n + phase)); }
inline float sin_step(int k, int n, double phase = 0) { return static_cast<float>(std::sin(2 * pi * (k % n) / n + phase)); }

constexpr vec3 x_axis{1, 0, 0}, y_axis{0, 1, 0}, z_axis{0, 0, 1};

// ---- Materials ----

struct material {
    float kind;       // specular exponent, or -1 for a reflective overlay
    float intensity;
    float specular[3];
};

bool operator==(const material& a, const material& b);

// ---- Texture areas ----

struct uv {
    float u, v;
};

// File texture coordinates of a skin area: (u0, v0) its bottom-left and
// (u1, v1) its top-right, kept 1.5 texels inside so mipmaps bleed less.
struct uv_area {
    float u0, v0, u1, v1;
};

// s from the area's left to its right, t from its bottom to its top.
inline uv at(const uv_area& a, float s, float t) { return {a.u0 + (a.u1 - a.u0) * s, a.v0 + (a.v1 - a.v0) * t}; }

// ---- The builder ----

struct vertex {
    vec3 position, normal;
    uv texture;
    bone_weights weights;
    int group;  // vertices of one group at one position share their normal
};

struct mesh_data {
    material mat;
    std::vector<vertex> vertices;
    std::vector<int> triangles;
};

struct model_builder {
    int bone_count = 0;
    bone_weights weights{};  // for vertices added without weights of their own
    std::vector<mesh_data> meshes;
    int next_group = 0;
    float detail = 1;  // round parts get this share of their sides and segments

    // A primitive's count of sides scaled by the detail, at least minimum;
    // even when even is set (toothed rings).
    int sides(int count, int minimum = 3, bool even = false) const {
        int n = std::max(minimum, static_cast<int>(std::lround(count * detail)));
        return even && n % 2 ? n + 1 : n;
    }

    mesh_data& mesh(const material& m) {
        for (mesh_data& d : meshes)
            if (d.mat == m) return d;
        meshes.push_back({m, {}, {}});
        return meshes.back();
    }
    int group() { return next_group++; }
};

int add_vertex(mesh_data& m, vec3 p, uv t, const bone_weights& w, int group);

// Wound so the face's normal points along outward; slivers are left out, as
// the loader would drop them with a message.
void add_triangle(mesh_data& m, int a, int b, int c, vec3 outward);

// Area-weighted face normals summed per group and position.
void compute_normals(mesh_data& m);

// A grid of (rows + 1) x (cols + 1) vertices with quads between them; the
// quad in row i faces along outward(i, its centre).
struct grid_source {
    int rows, cols;
    std::function<vec3(int, int)> position;
    std::function<uv(int, int)> texture;
    std::function<vec3(int, vec3)> outward;
    std::function<bone_weights(int, int)> weights;  // optional
};

void grid(model_builder& b, const material& mat, const grid_source& g, int group);

// The grid with the builder's detail share of its rows and columns (at
// least min_rows and min_cols), each kept one a row or column of the full
// grid, the first and last always: a coarser level keeps the outline and
// the texture mapping. It calls the source's functions, so what they refer
// to must outlive it.
grid_source coarser(const model_builder& b, const grid_source& g, int min_rows, int min_cols);

// A flat fan round a centre, facing along normal.
void fan(model_builder& b, const material& mat, vec3 centre, uv centre_uv, const std::vector<vec3>& loop,
         const std::vector<uv>& loop_uv, vec3 normal, const bone_weights& w);

// ---- Tubes ----

struct ring {
    vec3 centre;
    float rx, ry;         // half-widths along the section's side and up axes
    bone_weights weights; // used when the builder skins
};

struct tube_options {
    int sides = 10;
    bool cap_start = false, cap_end = false;
    vec3 up_hint = y_axis;  // the section's side axis is square to this
    double phase = 0;       // turns the section, e.g. pi / 4 for a box section
};

// Rings swept along their centres; the section keeps its turn from ring to
// ring (no twist). u runs around, v along the length.
void tube(model_builder& b, const material& mat, const std::vector<ring>& rings, const uv_area& a, const tube_options& o = {});

// A round tube of one radius through the points.
void rod(model_builder& b, const material& mat, std::initializer_list<vec3> points, float radius, const uv_area& a,
         const tube_options& o = {});

// ---- Boxes ----

// Six flat faces round a centre on the axes ax, ay, az (unit, square to each
// other), each face showing the whole area.
void box(model_builder& b, const material& mat, vec3 centre, vec3 ax, vec3 ay, vec3 az, vec3 half, const uv_area& a);

void axis_box(model_builder& b, const material& mat, vec3 centre, vec3 half, const uv_area& a);

// A box whose long (z) axis runs from p to q; its y axis stays square to x.
void beam(model_builder& b, const material& mat, vec3 p, vec3 q, float half_width, float half_height, const uv_area& a);

// ---- Lathed parts round the x axis ----

struct profile_point {
    float radius, x;
};

struct lathe_options {
    int segments = 20;
    bool per_segment = false;  // each segment shows the whole area along v
    float reference_radius = 0;  // faces point away from this circle...
    float reference_x = 0;       // ...in the plane x = reference_x
    int group = -1;              // a shared smoothing group, or a new one
};

// The profile (radius, x) turned round the x axis through centre; u runs
// along the profile, v around.
void lathe(model_builder& b, const material& mat, vec3 centre, const std::vector<profile_point>& profile, const uv_area& a,
           const lathe_options& o);

// A flat ring in the plane x = x0 (both faces), its outer edge optionally
// toothed, mapped flat onto a face-on picture of radius picture_radius.
void flat_ring(model_builder& b, const material& mat, vec3 centre, float inner, float outer, float tooth_depth, int segments,
               float half_thickness, const uv_area& a, float picture_radius);

// ---- Extruded side profiles ----

struct point2 {
    float a, b;
};

struct slab_source {
    std::vector<point2> profile;              // convex, in either winding
    std::function<vec3(point2)> place;        // a profile point on the mid-plane
    float half_thickness, bevel;
    std::function<uv(vec3)> texture;          // by position
};

// A convex profile made solid: flat faces on both sides of the mid-plane and
// a rounded band round the edge (a square one below a detail of a half).
void slab(model_builder& b, const material& mat, const slab_source& s);

// A thin curved sheet, both faces: the front one along front(i, j).
struct sheet_source {
    int rows, cols;
    std::function<vec3(int, int)> position;
    std::function<uv(int, int)> texture;
    std::function<vec3(int, int)> front;
    float half_thickness;
};

void sheet(model_builder& b, const material& mat, const sheet_source& s);

// ---- Detail levels ----

// A coarser copy for a detail level: within each smoothing group the
// vertices that share a cell of a grid of cell feet (and of uv_cell in
// texture space, so texture seams stay apart) become the first of them, and
// the triangles that collapse are left out; small parts vanish. Without
// overlays the reflective meshes are left out.
model_builder simplified(const model_builder& b, float cell, float uv_cell, bool overlays);

// The lit meshes joined into one with the material of the largest of them,
// so a distant part costs one draw; from afar the materials' highlights
// cannot be told apart. Reflective overlays stay meshes of their own.
model_builder one_lit_material(const model_builder& b);

// ---- Writing ----

// The model as ZQ text, written through the game's own writer into memory.
std::string zq_text(model_builder& b);

}  // namespace zq_build
