// Drawing loaded models with OpenGL: the lit pass and the reflective pass,
// each choosing the detail level for the eye distance and skinning with a
// bone palette, the per-frame counters of what was drawn, and the editor's
// wireframe outlines.
#pragma once

#include "core/model.h"

// Every mesh drawn adds its vertex and triangle counts; the scene clears
// both each frame.
extern int drawn_vertex_count;
extern int drawn_triangle_count;

// A bone palette, as the callers pass it: count centres and translations
// (3 floats each) and rotations (9 floats each, column by column). Bone
// count 0 means no skinning, and the pointers may then be null.

// The ordinary and self-lit meshes, up to the first reflective one. Only
// position (3 floats, world) is read; camera and orientation are there to
// match the reflective pass.
void draw_model_lit(model* head, const float* camera, const float* position, const float* orientation,
                    const float* centres, const float* translations, const float* rotations, int bone_count);
// The reflective meshes with the environment map. camera: the eye in world
// coordinates; orientation: the model's rotation row by row (world =
// orientation x local + position).
void draw_model_reflective(model* head, const float* camera, const float* position, const float* orientation,
                           const float* centres, const float* translations, const float* rotations,
                           int bone_count);
// The two passes without bones.
// The scene's ambient colours (the light model's and light 0's), which the
// lit passes restore after a self-lit mesh; the track's lighting sets them.
void set_model_ambient(const float global_ambient[3], const float ambient[3]);

void draw_model(model* head, const float* camera, const float* position, const float* orientation);
void draw_model_reflections(model* head, const float* camera, const float* position, const float* orientation);

// 1 when the model needs the reflective pass: reflections are on and it has
// a reflective mesh.
int is_model_transparent(const model* head);

// The detail level (a head of its own, or the model itself) that applies at
// a model placed at position, seen from eye_position: the eye distance is
// scaled by model_lod_scale and by how large the view shows things, so a
// zoomed camera keeps the detail of a near one.
model* choose_model_detail(model* head, const float* position);

// How large the view being drawn shows a thing: its window pixels per foot
// at one foot from the eye. Detail distances hold for
// reference_view_pixels_per_foot (a 720-line window at the default field of
// view); a view twice as large takes each level at twice the distance.
constexpr float reference_view_pixels_per_foot = 336.0f;
void set_model_view_size(float pixels_per_foot);

// Counts one mesh and draws it from its display list, in immediate mode
// with the no-vertex-arrays setting, or from client arrays.
void draw_mesh(const model& mesh);
void draw_mesh_immediate(const model& mesh);
// Software skinning into the current pose; does nothing while the shader
// programs skin, or when bone_count is not the mesh's own.
void skin_mesh(model& mesh, const float* centres, const float* translations, const float* rotations,
               int bone_count);
// Environment texture coordinates of a reflective mesh, computed from its
// current pose and written over its texture coordinates.
void compute_environment_coords(model& mesh, const float* camera, const float* position, const float* orientation);

// Line loops around the triangles of the first mesh (the editor's top view).
void draw_mesh_wireframe(const model* head);
