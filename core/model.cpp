// Reading ZQ model files into meshes: the versioned and legacy forms, bone
// weights, tangents, dropping bad triangles, texture-coordinate density and
// the display lists of meshes that never change.
#include "core/model.h"

#include "core/messages.h"
#include "core/scanner.h"
#include "core/globals.h"

#include <GL/gl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <span>

namespace {

// Limits on what one file may make us allocate, whatever its headers claim.
constexpr int64_t max_file_meshes = 1024;
// As with the mesh and triangle limits, this is a total for the whole file: counts_fit adds up
// what earlier meshes took. It also keeps index products such as 3 * i far inside an int.
constexpr int64_t max_file_vertices = 1 << 20;
constexpr int64_t max_file_triangles = 1 << 21;
constexpr int64_t max_bones = 1024;

// Serves twice in compute_mesh_tangents: a texture-space determinant smaller than this counts as
// no mapping, and the substitute tangent gets this length so that ordinary contributions outweigh
// it.
const float tiny_tangent = 1.0f / 1048576.0f;  // 2^-20

struct vec3 {
    float x, y, z;
};

vec3 load3(const float* p) { return {p[0], p[1], p[2]}; }
vec3 operator-(vec3 a, vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
vec3 operator*(vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float dot(vec3 a, vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
vec3 cross(vec3 a, vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

void report_bad_model(const char* name, const char* what) {
    print_messagef("Bad model file '%.900s': %s", name, what);
}

// Bytes the stream can still deliver, or -1 when that is not known (a gzip
// stream inflates to an unknown length).
int64_t bytes_left(const file_stream* stream) {
    if (stream->gzip) return -1;
    struct stat info;
    if (fstat(fileno(stream->file), &info) != 0 || !S_ISREG(info.st_mode)) return -1;
    // The end is the nearer of the stream's own limit and the file's length measured from
    // base_offset. With a limit of 500, a base of 100 and a file of 400 bytes, end is 300.
    int64_t end = std::min<int64_t>(stream->size_limit, static_cast<int64_t>(info.st_size) - stream->base_offset);
    // A pushed-back byte is still to come and adds one. Clamping at 0 keeps a position past the
    // end from looking like the "unknown" result.
    return std::max<int64_t>(0, end - stream->position) + (stream->pushback >= 0 ? 1 : 0);
}

// Checks a mesh's counts before anything is allocated for it: against the
// file's limits and against the bytes left (every number takes at least one).
bool counts_fit(file_stream* stream, const char* name, int64_t vertices, int64_t triangles, int64_t bones,
                zq_read_state& state) {
    if (state.meshes + 1 > max_file_meshes || state.vertices + vertices > max_file_vertices ||
        state.triangles + triangles > max_file_triangles) {
        report_bad_model(name, "more meshes, vertices or triangles than a model may have");
        return false;
    }
    int64_t left = bytes_left(stream);
    // A vertex takes 8 numbers plus one weight per bone, a triangle 3. For 100 vertices, 5 bones
    // and 50 triangles that is 1300 + 150 = 1450, so fewer bytes than that refuse the mesh. An
    // unknown length passes, and a short file then shows up while reading.
    if (left >= 0 && vertices * (8 + bones) + triangles * 3 > left) {
        report_bad_model(name, "mesh counts beyond the file's data");
        return false;
    }
    state.meshes += 1;
    state.vertices += vertices;
    state.triangles += triangles;
    return true;
}

// One block for the record, its arrays and its name.
model* allocate_mesh(int vertices, int triangles, int bones, const char* name) {
    // These sizes must match the pointer walk below step for step. With 5 bones, 100 vertices and
    // 50 triangles there are 100 * 3 * 2 * 3 + 200 + 400 = 2400 floats and 400 + 150 = 550 ints.
    size_t n = static_cast<size_t>(vertices);
    size_t poses = bones > 0 ? 2 : 1;
    size_t floats = n * 3 * poses * 3 + n * 2 + (bones > 0 ? n * 4 : 0);
    size_t ints = (bones > 0 ? n * 4 : 0) + static_cast<size_t>(triangles) * 3;
    size_t name_bytes = std::strlen(name) + 1;
    size_t size = sizeof(model) + floats * sizeof(float) + ints * sizeof(int) + name_bytes;
    auto* block = static_cast<unsigned char*>(allocate_or_die(size));
    std::memset(block, 0, size);  // the weights and bone numbers start at 0

    auto* mesh = new (block) model{};
    // The name goes last because its length is arbitrary and would misalign an array placed after
    // it.
    auto* f = reinterpret_cast<float*>(block + sizeof(model));
    mesh->positions = f;
    f += n * 3 * poses;
    mesh->normals = f;
    f += n * 3 * poses;
    mesh->tangents = f;
    f += n * 3 * poses;
    mesh->texture_coords = f;
    f += n * 2;
    if (bones > 0) {
        mesh->weights = f;
        f += n * 4;
    }
    auto* i = reinterpret_cast<int*>(f);
    if (bones > 0) {
        mesh->bone_numbers = i;
        i += n * 4;
    }
    mesh->triangles = i;
    i += static_cast<size_t>(triangles) * 3;
    auto* text = reinterpret_cast<char*>(i);
    std::memcpy(text, name, name_bytes);
    mesh->name = text;

    mesh->vertex_count = vertices;
    mesh->triangle_count = triangles;
    mesh->bone_count = bones;
    return mesh;
}

void free_mesh(model* mesh) {
    // The list's number is stored in the block, so it must be given back to OpenGL before the
    // memory goes. The single free then releases the record, arrays and name together.
    if (mesh->display_list) glDeleteLists(mesh->display_list, 1);
    free_memory(mesh);
}

void free_meshes(model* head) {
    while (head) {
        model* next = head->next_mesh;
        free_mesh(head);
        head = next;
    }
}

// Position, normal and texture coordinate of vertex i; the rest pose gets a
// copy when the mesh has bones.
bool read_vertex(file_stream* stream, model& mesh, int i) {
    float* p = mesh.positions + 3 * i;
    float* nv = mesh.normals + 3 * i;
    float* uv = mesh.texture_coords + 2 * i;
    float v[8];
    if (scan_floats(stream, v) != 8) return false;
    std::memcpy(p, v, 3 * sizeof(float));
    std::memcpy(nv, v + 3, 3 * sizeof(float));
    std::memcpy(uv, v + 6, 2 * sizeof(float));
    // Flips the vertical texture axis: 0.25 in the file is stored as 0.75.
    uv[1] = 1.0f - uv[1];
    if (mesh.bone_count > 0) {
        // The rest pose starts vertex_count entries into each array; skin_mesh reads it there and
        // writes its result to the first half.
        size_t rest = 3 * static_cast<size_t>(mesh.vertex_count);
        std::memcpy(p + rest, p, 3 * sizeof(float));
        std::memcpy(nv + rest, nv, 3 * sizeof(float));
    }
    return true;
}

// Keeps the four strongest influences of vertex i (a new weight always
// replaces the smallest) and normalises them.
bool read_bone_weights(file_stream* stream, model& mesh, int i, bool& warned) {
    float* w = mesh.weights + 4 * i;
    int* bone = mesh.bone_numbers + 4 * i;
    // The file holds a weight for each bone in bone order, zeros included, so all are read to stay
    // in step with the next vertex.
    for (int k = 0; k < mesh.bone_count; ++k) {
        float weight;
        if (scan_floats(stream, std::span(&weight, 1)) != 1) return false;
        if (weight <= 0) continue;
        // Free slots hold 0 and so are the smallest, which means they fill up before a stored
        // weight is replaced. On a tie the lowest slot wins.
        int slot = 0;
        for (int s = 1; s < 4; ++s)
            if (w[s] < w[slot]) slot = s;
        if (w[slot] != 0 && !warned) {
            print_messagef("Warning: vertex with more than 4 bone influences in '%.900s'", mesh.name);
            warned = true;
        }
        w[slot] = weight;
        bone[slot] = k;
    }
    float sum = w[0] + w[1] + w[2] + w[3];
    for (int s = 0; s < 4; ++s) {
        // Weights 1, 1 and 2 sum to 4 and become 0.25, 0.25 and 0.5. A vertex without influences
        // gets four quarters of bone 0, so its weights still total 1 and it follows that bone
        // instead of collapsing to the origin.
        if (sum != 0) {
            w[s] *= 1.0f / sum;
        } else {
            w[s] = 0.25f;
            bone[s] = 0;
        }
    }
    return true;
}

bool read_triangles(file_stream* stream, model& mesh) {
    // Indices are stored unchecked; nothing may look up a vertex through them until
    // drop_bad_triangles has removed those out of range.
    for (int i = 0; i < mesh.triangle_count; ++i) {
        int* t = mesh.triangles + 3 * i;
        if (scan_ints(stream, std::span(t, 3)) != 3) return false;
    }
    return true;
}

// Keeps, in order, the triangles for which keep holds; returns how many went.
template <typename Keep>
int filter_triangles(model& mesh, Keep keep) {
    // Compacts in place: kept never passes i, so no triangle is overwritten before it is tested.
    // If triangle 1 of 0 to 3 is rejected, 2 moves to place 1, 3 to place 2, and the count becomes
    // 3.
    int kept = 0;
    for (int i = 0; i < mesh.triangle_count; ++i) {
        const int* t = mesh.triangles + 3 * i;
        if (!keep(t)) continue;
        if (kept != i) std::memmove(mesh.triangles + 3 * kept, t, 3 * sizeof(int));
        kept += 1;
    }
    int dropped = mesh.triangle_count - kept;
    mesh.triangle_count = kept;
    return dropped;
}

// Out-of-range triangles go before the tangents are summed, degenerate ones
// after.
int drop_bad_triangles(model& mesh) {
    // The tangent sums and the degeneracy test both follow the indices without checking them, so
    // this range test has to come first.
    int n = mesh.vertex_count;
    int dropped = filter_triangles(mesh, [n](const int* t) {
        return t[0] >= 0 && t[0] < n && t[1] >= 0 && t[1] < n && t[2] >= 0 && t[2] < n;
    });
    compute_mesh_tangents(mesh);
    dropped += filter_triangles(mesh, [&mesh](const int* t) { return !is_degenerate_triangle(mesh, t); });
    return dropped;
}

void compile_display_list(model& mesh) {
    // OpenGL copies the array contents into the list now, so triangles and tangents must be final;
    // later changes to the arrays do not show. The mesh must already hold a list number from
    // glGenLists.
    glNewList(mesh.display_list, GL_COMPILE);
    draw_mesh_arrays(mesh);
    glEndList();
}

// The vertex records (with their bone weights) and the triangles.
bool read_mesh_data(file_stream* stream, model& mesh) {
    bool warned = false;
    for (int i = 0; i < mesh.vertex_count; ++i) {
        if (!read_vertex(stream, mesh, i)) return false;
        if (mesh.bone_count > 0 && !read_bone_weights(stream, mesh, i, warned)) return false;
    }
    return read_triangles(stream, mesh);
}

// The one mesh of a file without a magic word.
model* read_legacy_model(file_stream* stream, const char* name, zq_read_state& state) {
    int vertices, triangles;
    if (scan_file(stream, "%d %d", &vertices, &triangles) != 2) {
        report_bad_model(name, "unreadable header");
        return nullptr;
    }
    if (vertices < 0 || triangles < 0) {
        report_bad_model(name, "negative count");
        return nullptr;
    }
    if (!counts_fit(stream, name, vertices, triangles, 0, state)) return nullptr;
    model* mesh = allocate_mesh(vertices, triangles, 0, name);
    mesh->kind = 32.0f;
    mesh->colour[0] = mesh->colour[1] = mesh->colour[2] = 1.0f;
    mesh->intensity = 1.0f;
    mesh->display_list = glGenLists(1);
    // On failure free_mesh also gives back the list number taken just above.
    if (!read_mesh_data(stream, *mesh)) {
        report_bad_model(name, "data ends inside a mesh");
        free_mesh(mesh);
        return nullptr;
    }
    state.dropped_triangles += drop_bad_triangles(*mesh);
    compile_display_list(*mesh);
    compute_uv_density(*mesh);
    return mesh;
}

// Each mesh takes the largest density of itself and every mesh after it, so
// the head ends with the model's maximum.
void spread_density(model* mesh) {
    // The recursion reaches the tail first and values travel back to the head: densities 1, 3, 2
    // become 3, 3, 2. Its depth is bounded by max_file_meshes.
    if (!mesh) return;
    spread_density(mesh->next_mesh);
    if (mesh->next_mesh) {
        mesh->density_s = std::max(mesh->density_s, mesh->next_mesh->density_s);
        mesh->density_t = std::max(mesh->density_t, mesh->next_mesh->density_t);
    }
}

void update_uv_density(model& mesh, int a, int b) {
    vec3 d = load3(mesh.positions + 3 * a) - load3(mesh.positions + 3 * b);
    float length = std::sqrt(dot(d, d));
    // Edges under 1/16 foot would give huge ratios, or a division by zero when both ends coincide.
    // A 2-foot edge along which u goes from 0 to 1 has density 0.5.
    if (length < 0.0625f) return;
    const float* ua = mesh.texture_coords + 2 * a;
    const float* ub = mesh.texture_coords + 2 * b;
    mesh.density_s = std::max(mesh.density_s, std::fabs(ua[0] - ub[0]) / length);
    mesh.density_t = std::max(mesh.density_t, std::fabs(ua[1] - ub[1]) / length);
}

// Texels for a wanted density, capped at 8192; 0 when the quotient means
// nothing as a size.
int texels_for(float texels_per_foot, float density) {
    // Comparing before dividing catches a zero density: a positive request then yields 8192. At
    // 512 texels per foot, density 0.25 gives 2048, while 0.03125 would need 16384 and is capped.
    if (texels_per_foot / 8192 > density) return 8192;
    float size = texels_per_foot / density;
    return size >= 0 && size <= 8192 ? static_cast<int>(size) : 0;
}

}  // namespace

model* read_zq_mesh(file_stream* stream, const char* name, int bone_count, zq_read_state& state) {
    float kind, intensity, red, green, blue;
    int vertices, triangles;
    int got = scan_file(stream, "%f %f %f %f %f %d %d", &kind, &intensity, &red, &green, &blue, &vertices, &triangles);
    // Recorded apart from a bad header, which is reported here, so that read_zq_model adds its "no
    // meshes" message just for an empty list.
    if (got == -1) {  // the end of the mesh list
        state.input_ended = true;
        return nullptr;
    }
    if (got != 7 || vertices < 0 || triangles < 0) {
        report_bad_model(name, "bad mesh header");
        return nullptr;
    }
    if (!counts_fit(stream, name, vertices, triangles, bone_count, state)) return nullptr;
    model* mesh = allocate_mesh(vertices, triangles, bone_count, name);
    mesh->kind = kind;
    mesh->reflective = kind == -1.0f;
    mesh->intensity = kind >= 0 ? 1.0f : intensity;
    mesh->colour[0] = red;
    mesh->colour[1] = green;
    mesh->colour[2] = blue;
    if (!read_mesh_data(stream, *mesh)) {
        report_bad_model(name, "data ends inside a mesh");
        free_mesh(mesh);
        return nullptr;
    }
    state.dropped_triangles += drop_bad_triangles(*mesh);
    // Skinned meshes and reflective ones change every frame unless the
    // shader programs do that work.
    if (shaders_active || (bone_count == 0 && kind >= 0)) {
        // Without a list the number stays 0 and draw_mesh reads the arrays, which skin_mesh and
        // compute_environment_coords can then rewrite between draws.
        mesh->display_list = glGenLists(1);
        compile_display_list(*mesh);
    }
    // Measured after the filtering, so dropped triangles do not count, and at load time, because
    // compute_environment_coords may later overwrite a reflective mesh's texture coordinates.
    compute_uv_density(*mesh);
    return mesh;
}

model* read_zq_model(const char* name) {
    file_handle stream(open_file(name, "rb"));
    if (!stream) return nullptr;
    zq_read_state state;
    model* head = nullptr;
    if (peek_file_char(stream.get()) == 'Z') {
        int version = 0, bones = 0;
        char word[1024];
        if (scan_file(stream.get(), "ZQ%d", &version) != 1) {
            report_bad_model(name, "no version number");
            return nullptr;
        }
        if (version == 2) {
            if (scan_file(stream.get(), "%d %1023s", &bones, word) != 2) {
                report_bad_model(name, "unreadable bone header");
                return nullptr;
            }
            if (bones < 0 || bones > max_bones) {
                report_bad_model(name, "bad bone count");
                return nullptr;
            }
        } else if (version != 1) {
            print_messagef("Bad model file '%.900s': unsupported version %d", name, version);
            return nullptr;
        }
        head = read_zq_mesh(stream.get(), name, bones, state);
        if (!head && state.input_ended) report_bad_model(name, "no meshes");
        model* last = head;
        // Runs until read_zq_mesh returns null, at the end of the list or at a bad mesh; in the
        // second case the meshes read so far are kept and returned. The head collects the
        // reflective flag that is_model_transparent looks at.
        while (last) {
            last->next_mesh = read_zq_mesh(stream.get(), name, bones, state);
            last = last->next_mesh;
            if (last && last->reflective) head->reflective = 1;
        }
        spread_density(head);
    } else {
        head = read_legacy_model(stream.get(), name, state);
    }
    stream.reset();
    if (state.dropped_triangles > 0)
        print_messagef("%d degenerate triangles deleted in %.100s", state.dropped_triangles, name);
    return head;
}

void free_model(model* head) {
    // The levels hang on the head, so they go while it still exists, and each link is read before
    // its block is freed. A null head frees nothing.
    model* level = head ? head->next_detail : nullptr;
    while (level) {
        model* next = level->next_detail;
        free_meshes(level);
        level = next;
    }
    free_meshes(head);
}

void compute_mesh_tangents(model& mesh) {
    // Triangle tangents are summed at their three corners and normalised at the end. The triangle
    // indices must be in range by now.
    int n = mesh.vertex_count;
    std::memset(mesh.tangents, 0, sizeof(float) * 3 * static_cast<size_t>(n));
    for (int i = 0; i < mesh.triangle_count; ++i) {
        const int* t = mesh.triangles + 3 * i;
        vec3 p = load3(mesh.positions + 3 * t[0]);
        vec3 e1 = load3(mesh.positions + 3 * t[1]) - p;
        vec3 e2 = load3(mesh.positions + 3 * t[2]) - p;
        const float* up = mesh.texture_coords + 2 * t[0];
        const float* uq = mesh.texture_coords + 2 * t[1];
        const float* ur = mesh.texture_coords + 2 * t[2];
        float du1 = uq[0] - up[0], dv1 = uq[1] - up[1];
        float du2 = ur[0] - up[0], dv2 = ur[1] - up[1];
        float det = du1 * dv2 - du2 * dv1;
        vec3 tangent;
        // Solves e1 = du1 * T + dv1 * B and e2 = du2 * T + dv2 * B for the directions T and B in
        // which u and v grow. Texture edges (1, 0) and (0, 1) give determinant 1, T = e1 and B =
        // e2.
        if (std::fabs(det) >= tiny_tangent) {
            float r = 1.0f / det;
            tangent = (e1 * dv2 - e2 * dv1) * r;
            vec3 bitangent = (e2 * du1 - e1 * du2) * r;
            // Holds for a mirrored mapping. Texture edges (1, 0) and (0, -1) give T = e1 and B =
            // -e2, whose cross product points along e2 x e1, so the tangent becomes -e1.
            if (dot(cross(tangent, bitangent), cross(e2, e1)) >= 0) tangent = tangent * -1.0f;
        } else {
            // No usable mapping: a tiny tangent along the longer edge only
            // decides the direction where nothing else contributes.
            float l1 = dot(e1, e1), l2 = dot(e2, e2);
            // If both edges have zero length the x axis stands in; in the other cases the length
            // divided by is above 0.
            if (l1 <= l2)
                tangent = l2 == 0 ? vec3{tiny_tangent, 0, 0} : e2 * (tiny_tangent / std::sqrt(l2));
            else
                tangent = e1 * (tiny_tangent / std::sqrt(l1));
        }
        for (int c = 0; c < 3; ++c) {
            float* sum = mesh.tangents + 3 * t[c];
            sum[0] += tangent.x;
            sum[1] += tangent.y;
            sum[2] += tangent.z;
        }
    }
    for (int i = 0; i < n; ++i) {
        float* tangent = mesh.tangents + 3 * i;
        vec3 v = load3(tangent);
        float length = std::sqrt(dot(v, v));
        // Either no triangle uses the vertex or its contributions cancelled; a fixed unit vector
        // avoids dividing by zero.
        if (length == 0) {
            v = {1, 0, 0};
            length = 1;
        }
        tangent[0] = v.x / length;
        tangent[1] = v.y / length;
        tangent[2] = v.z / length;
    }
    // skin_mesh starts from the rest-pose tangents, so they need the finished values too.
    if (mesh.bone_count > 0)
        std::memcpy(mesh.tangents + 3 * static_cast<size_t>(n), mesh.tangents, sizeof(float) * 3 * static_cast<size_t>(n));
}

bool is_degenerate_triangle(const model& mesh, const int* triangle) {
    vec3 p = load3(mesh.positions + 3 * triangle[0]);
    vec3 e1 = load3(mesh.positions + 3 * triangle[1]) - p;
    vec3 e2 = load3(mesh.positions + 3 * triangle[2]) - p;
    vec3 normal = cross(e1, e2);
    // The cross product's length is twice the triangle's area, so a doubled area under 2^-40
    // counts as degenerate.
    return dot(normal, normal) < std::ldexp(1.0f, -80);
}

void compute_uv_density(model& mesh) {
    // Starting from 0 lets this run again on the same mesh. An edge shared by two triangles is
    // measured twice, which does not alter a maximum.
    mesh.density_s = 0;
    mesh.density_t = 0;
    for (int i = 0; i < mesh.triangle_count; ++i) {
        const int* t = mesh.triangles + 3 * i;
        update_uv_density(mesh, t[0], t[1]);
        update_uv_density(mesh, t[1], t[2]);
        update_uv_density(mesh, t[2], t[0]);
    }
}

// The text lies in the head's own block and is gone once the model is freed.
const char* get_model_name(const model& head) { return head.name; }

void model_texture_size(const model& head, float texels_per_foot, int& width, int& height) {
    // Width and height are worked out independently from the head's densities, which
    // spread_density made the maxima of a versioned model. Fractions are cut off, and nothing
    // rounds to a power of two.
    width = texels_for(texels_per_foot, head.density_s);
    height = texels_for(texels_per_foot, head.density_t);
}
