// Model drawing: the lit and reflective passes with their detail-level
// choice and software skinning, the three ways of putting a mesh on screen
// (display list, client arrays, immediate mode), the drawn counters and the
// wireframe outlines.
#include "core/model_draw.h"

#include "core/gl_extensions.h"
#include "core/shaders.h"
#include "core/globals.h"

#include <GL/gl.h>

#include <cmath>

// draw_mesh adds to both totals whichever way the mesh reaches the screen. Compiling a display
// list adds nothing, because that calls draw_mesh_arrays directly.
int drawn_vertex_count = 0;
int drawn_triangle_count = 0;

namespace {

// Until a track's lighting sets them: the light model's and light 0's
// ambient colours of a track without a "lighting" file.
float scene_global_ambient[3] = {0.2f, 0.2f, 0.2f};
// Kept with the global colour so that restore_after_self_lit can put back what
// set_self_lit_material overwrites.
float scene_ambient[3] = {0.5f, 0.5f, 0.5f};

// Eye distances are multiplied by this before the levels are chosen.
float view_distance_factor = 1.0f;

struct vec3 {
    float x, y, z;
};

vec3 load3(const float* p) { return {p[0], p[1], p[2]}; }
void store3(float* p, vec3 v) {
    p[0] = v.x;
    p[1] = v.y;
    p[2] = v.z;
}
vec3 operator+(vec3 a, vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
vec3 operator-(vec3 a, vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
vec3 operator*(vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float dot(vec3 a, vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// A zero vector stays zero rather than turning into NaNs.
vec3 normalise(vec3 v) {
    float length = std::sqrt(dot(v, v));
    return length > 0 ? v * (1.0f / length) : v;
}
// r: a 3x3 matrix column by column, as OpenGL stores it.
vec3 rotate_columns(const float* r, vec3 v) {
    return {r[0] * v.x + r[3] * v.y + r[6] * v.z, r[1] * v.x + r[4] * v.y + r[7] * v.z,
            r[2] * v.x + r[5] * v.y + r[8] * v.z};
}
// m: a 3x3 matrix row by row.
vec3 rotate_rows(const float* m, vec3 v) {
    return {m[0] * v.x + m[1] * v.y + m[2] * v.z, m[3] * v.x + m[4] * v.y + m[5] * v.z,
            m[6] * v.x + m[7] * v.y + m[8] * v.z};
}
// The transpose of a rotation is its inverse, so this undoes rotate_rows with the same matrix.
vec3 rotate_rows_transposed(const float* m, vec3 v) {
    return {m[0] * v.x + m[3] * v.y + m[6] * v.z, m[1] * v.x + m[4] * v.y + m[7] * v.z,
            m[2] * v.x + m[5] * v.y + m[8] * v.z};
}

void set_self_lit_material(const model& mesh) {
    // With the global ambient, diffuse and specular colours black, the mesh's colour comes in
    // through light 0's ambient term, which does not depend on the light's direction. The light
    // settings are shared by whatever is drawn next, so restore_after_self_lit must follow the
    // draw.
    const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    const float glow[4] = {mesh.colour[0], mesh.colour[1], mesh.colour[2], mesh.intensity};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, black);
    glLightfv(GL_LIGHT0, GL_AMBIENT, glow);
    glMaterialfv(GL_FRONT, GL_DIFFUSE, black);
    glMaterialfv(GL_FRONT, GL_SPECULAR, black);
    glMaterialf(GL_FRONT, GL_SHININESS, 1.0f);
}

// The track's ambient colours and a white diffuse material again.
void restore_after_self_lit() {
    // Specular colour and shininess are left as they are, since set_lit_material sets both for the
    // next lit mesh.
    const float global[4] = {scene_global_ambient[0], scene_global_ambient[1], scene_global_ambient[2], 1.0f};
    const float ambient[4] = {scene_ambient[0], scene_ambient[1], scene_ambient[2], 1.0f};
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, global);
    glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
    glMaterialfv(GL_FRONT, GL_DIFFUSE, white);
}

void set_lit_material(const model& mesh) {
    const float specular[4] = {mesh.colour[0], mesh.colour[1], mesh.colour[2], mesh.intensity};
    glMaterialfv(GL_FRONT, GL_SPECULAR, specular);
    // Kinds of 0.125 or less, 0 included, are raised to 0.125; a kind of 32 is used unchanged.
    glMaterialf(GL_FRONT, GL_SHININESS, mesh.kind > 0.125f ? mesh.kind : 0.125f);
}

// One client texture-coordinate array on texture unit `unit`.
void enable_unit_array(GLenum unit, GLint size, GLenum type, const void* data) {
    // The pointer and enable calls act on the selected client unit, so the selection comes first.
    // The unit stays selected afterwards, and the caller has to go back to unit 0.
    gl_ext_functions.glClientActiveTextureARB(unit);
    glTexCoordPointer(size, type, 0, data);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
}

void disable_unit_array(GLenum unit) {
    gl_ext_functions.glClientActiveTextureARB(unit);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
}

}  // namespace

void set_model_ambient(const float global_ambient[3], const float ambient[3]) {
    // Makes no OpenGL call: the new colours reach it when restore_after_self_lit next runs.
    for (int c = 0; c < 3; ++c) {
        scene_global_ambient[c] = global_ambient[c];
        scene_ambient[c] = ambient[c];
    }
}

void set_model_view_size(float pixels_per_foot) {
    // At half the reference scale the factor is 2, so levels are chosen as if the model were twice
    // as far away. A size of 0 or less falls back to 1 instead of dividing by it.
    view_distance_factor = pixels_per_foot > 0 ? reference_view_pixels_per_foot / pixels_per_foot : 1.0f;
}

model* choose_model_detail(model* head, const float* position) {
    vec3 d = load3(position) - load3(eye_position);
    const float scale = model_lod_scale * view_distance_factor;
    // Distances are compared squared, which saves a square root; the scale is therefore squared as
    // well.
    float reach = dot(d, d) * scale * scale;
    model* chosen = head;
    for (model* level = head->next_detail; level; level = level->next_detail) {
        float x = level->detail_distance - model_lod_bias;
        // The chain is sorted by distance, so the first level out of reach ends the search. With
        // levels at 8 and 16, no bias, scale 1 and the eye 10 feet away, 64 is within 100 but 256
        // is not, and the level at 8 is drawn. The x > 0 test matters because squaring would hide
        // the sign of a level that the bias has brought below 0.
        if (x > 0 && x * x > reach) break;
        chosen = level;
    }
    return chosen;
}

void draw_model_lit(model* head, const float*, const float* position, const float*, const float* centres,
                    const float* translations, const float* rotations, int bone_count) {
    if (!head) return;
    model* level = choose_model_detail(head, position);
    set_shader_bones(bone_count, centres, translations, rotations);
    for (model* mesh = level; mesh; mesh = mesh->next_mesh) {
        // Reflective meshes end the chain for this pass.
        if (mesh->kind == -1.0f) break;
        bool self_lit = mesh->kind == -2.0f;
        if (self_lit)
            set_self_lit_material(*mesh);
        else
            set_lit_material(*mesh);
        // Has to precede draw_mesh, which sends the current pose. A level whose bone count differs
        // from the caller's is left as it is by skin_mesh.
        if (bone_count > 0) skin_mesh(*mesh, centres, translations, rotations, bone_count);
        draw_mesh(*mesh);
        if (self_lit) restore_after_self_lit();
    }
}

void draw_model_reflective(model* head, const float* camera, const float* position, const float* orientation,
                           const float* centres, const float* translations, const float* rotations,
                           int bone_count) {
    if (!head) return;
    model* level = choose_model_detail(head, position);
    set_shader_bones(bone_count, centres, translations, rotations);
    for (model* mesh = level; mesh; mesh = mesh->next_mesh) {
        // Looks through the whole chain, since a reflective mesh may stand anywhere in it.
        if (mesh->kind != -1.0f) continue;
        // From the pose of the last skinning: this draw's skinning follows.
        if (!shaders_active) compute_environment_coords(*mesh, camera, position, orientation);
        // Intensity is multiplied into the colour and alpha stays 1: intensity 0.5 with colour (1,
        // 0.8, 0.6) gives (0.5, 0.4, 0.3).
        glColor4f(mesh->intensity * mesh->colour[0], mesh->intensity * mesh->colour[1],
                  mesh->intensity * mesh->colour[2], 1.0f);
        if (bone_count > 0) skin_mesh(*mesh, centres, translations, rotations, bone_count);
        draw_mesh(*mesh);
    }
}

void draw_model(model* head, const float* camera, const float* position, const float* orientation) {
    // A bone count of 0 skips the skinning, so the three null arrays are not needed for it.
    draw_model_lit(head, camera, position, orientation, nullptr, nullptr, nullptr, 0);
}

void draw_model_reflections(model* head, const float* camera, const float* position, const float* orientation) {
    draw_model_reflective(head, camera, position, orientation, nullptr, nullptr, nullptr, 0);
}

int is_model_transparent(const model* head) {
    // The head's flag speaks for all its meshes, because read_zq_model raises it when a later one
    // is reflective. A null model gives 0.
    return head && reflections_enabled && head->reflective ? 1 : 0;
}

void compute_environment_coords(model& mesh, const float* camera, const float* position, const float* orientation) {
    // The eye as seen from the model's origin, in the model's axes.
    vec3 eye_offset = rotate_rows_transposed(orientation, load3(position) - load3(camera));
    for (int i = 0; i < mesh.vertex_count; ++i) {
        // eye_offset is position minus camera, so v runs from the eye to the vertex.
        vec3 v = load3(mesh.positions + 3 * i) + eye_offset;
        vec3 n = load3(mesh.normals + 3 * i);
        // Mirrors v at the surface, which takes a unit normal, then turns the result into world
        // axes; v itself may have any length because the result is normalised.
        vec3 w = normalise(rotate_rows(orientation, v - n * (2 * dot(v, n))));
        // The clamp keeps rounding just outside -1 to 1 from making acos return NaN. The factor is
        // 1 / (2 pi), so a runs from 0 for straight up to 0.5 for straight down.
        float a = std::acos(std::fmax(-1.0f, std::fmin(1.0f, w.y))) * 0.15915494309189535f;
        // Straight up or down has no horizontal direction: the centre.
        float across = w.x * w.x + w.z * w.z;
        float k = across > 0 ? 1.0f / std::sqrt(across) : 0.0f;
        // The direction becomes a point in a disc around (0.5, 0.5), with a as its distance from
        // the centre: (1, 0, 0) has a = 0.25 and lands on (0.75, 0.5). The mesh's previous texture
        // coordinates are overwritten.
        mesh.texture_coords[2 * i] = w.x * k * a + 0.5f;
        mesh.texture_coords[2 * i + 1] = w.z * k * a + 0.5f;
    }
}

void skin_mesh(model& mesh, const float* centres, const float* translations, const float* rotations,
               int bone_count) {
    // With shaders active the arrays keep their pose and the programs do the skinning. The count
    // must match because the stored bone numbers index the caller's arrays, which hold 3, 3 and 9
    // floats per bone.
    if (shaders_active || bone_count != mesh.bone_count || bone_count <= 0) return;
    int n = mesh.vertex_count;
    // Each call starts from the rest pose in the second half, so errors do not build up from one
    // frame to the next.
    const float* rest_positions = mesh.positions + 3 * n;
    const float* rest_normals = mesh.normals + 3 * n;
    const float* rest_tangents = mesh.tangents + 3 * n;
    for (int i = 0; i < n; ++i) {
        vec3 position{0, 0, 0}, normal{0, 0, 0}, tangent{0, 0, 0};
        for (int slot = 0; slot < 4; ++slot) {
            float w = mesh.weights[4 * i + slot];
            if (!(w > 0)) continue;
            int b = mesh.bone_numbers[4 * i + slot];
            const float* r = rotations + 9 * b;
            // The vertex turns about the bone's centre, and the translation is where that centre
            // ends up. With no rotation, centre (1, 0, 0) and translation (0, 0, 5), a vertex at
            // (2, 0, 0) moves to (1, 0, 5).
            vec3 moved = rotate_columns(r, load3(rest_positions + 3 * i) - load3(centres + 3 * b)) +
                         load3(translations + 3 * b);
            position = position + moved * w;
            normal = normal + rotate_columns(r, load3(rest_normals + 3 * i)) * w;
            tangent = tangent + rotate_columns(r, load3(rest_tangents + 3 * i)) * w;
        }
        store3(mesh.positions + 3 * i, position);
        // A blend of differently turned unit vectors is shorter than 1: equal parts of two
        // perpendicular ones give about 0.707. Positions need no such step because the weights sum
        // to 1.
        store3(mesh.normals + 3 * i, normalise(normal));
        store3(mesh.tangents + 3 * i, normalise(tangent));
    }
}

void draw_mesh(const model& mesh) {
    drawn_vertex_count += mesh.vertex_count;
    drawn_triangle_count += mesh.triangle_count;
    // A list takes precedence and shows the arrays as they were when it was compiled.
    if (mesh.display_list)
        glCallList(mesh.display_list);
    else if (no_vertex_arrays)
        draw_mesh_immediate(mesh);
    else
        draw_mesh_arrays(mesh);
}

void draw_mesh_arrays(const model& mesh) {
    glVertexPointer(3, GL_FLOAT, 0, mesh.positions);
    // Applies to the client unit selected at the time, which is expected to be unit 0.
    glTexCoordPointer(2, GL_FLOAT, 0, mesh.texture_coords);
    glNormalPointer(GL_FLOAT, 0, mesh.normals);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    // The programs read the tangent from unit 1 and the bone weights and
    // numbers from units 2 and 3.
    bool weighted = mesh.weights != nullptr;
    if (shaders_active) {
        enable_unit_array(GL_TEXTURE1_ARB, 3, GL_FLOAT, mesh.tangents);
        if (weighted) {
            enable_unit_array(GL_TEXTURE2_ARB, 4, GL_FLOAT, mesh.weights);
            enable_unit_array(GL_TEXTURE3_ARB, 4, GL_INT, mesh.bone_numbers);
        }
    }
    // The stored indices go to OpenGL as unsigned, which relies on loading having dropped
    // triangles with negative ones.
    glDrawElements(GL_TRIANGLES, 3 * mesh.triangle_count, GL_UNSIGNED_INT, mesh.triangles);
    if (shaders_active) {
        if (weighted) {
            disable_unit_array(GL_TEXTURE3_ARB);
            disable_unit_array(GL_TEXTURE2_ARB);
        }
        disable_unit_array(GL_TEXTURE1_ARB);
        // Unit 0 must be selected again before the disabling below, which would otherwise miss its
        // texture-coordinate array, and for the next mesh's glTexCoordPointer.
        gl_ext_functions.glClientActiveTextureARB(GL_TEXTURE0_ARB);
    }
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
}

void draw_mesh_immediate(const model& mesh) {
    const gl_ext_function_table& gl = gl_ext_functions;
    glBegin(GL_TRIANGLES);
    for (int i = 0; i < 3 * mesh.triangle_count; ++i) {
        int v = mesh.triangles[i];
        if (shaders_active) {
            gl.glMultiTexCoord3fvARB(GL_TEXTURE1_ARB, mesh.tangents + 3 * v);
            if (mesh.weights) {
                gl.glMultiTexCoord4fvARB(GL_TEXTURE2_ARB, mesh.weights + 4 * v);
                gl.glMultiTexCoord4ivARB(GL_TEXTURE3_ARB, mesh.bone_numbers + 4 * v);
            }
        }
        glNormal3fv(mesh.normals + 3 * v);
        glTexCoord2fv(mesh.texture_coords + 2 * v);
        // glVertex3fv emits the vertex with the attributes set so far, so it has to come last.
        glVertex3fv(mesh.positions + 3 * v);
    }
    glEnd();
}

void draw_mesh_wireframe(const model* head) {
    if (!head) return;
    // Outlines the given mesh alone, without following next_mesh, and does not touch the drawn
    // counters. Each triangle is its own closed loop, so shared edges are drawn twice.
    for (int t = 0; t < head->triangle_count; ++t) {
        glBegin(GL_LINE_LOOP);
        for (int corner = 0; corner < 3; ++corner) glVertex3fv(head->positions + 3 * head->triangles[3 * t + corner]);
        glEnd();
    }
}
