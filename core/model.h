// Polygon models: the ZQ model files, the mesh record they load into, the
// shared model cache with its generations, and the ray-tracer mesh export.
#pragma once

#include "core/file_stream.h"
#include "core/memory.h"

#include <cstdint>

// One mesh. A model is its first mesh (the head); the head alone carries the
// generation, the model-wide reflective flag and density, and the detail
// levels. Each mesh is one block: this record, then its arrays in the order
// positions, normals, tangents, texture coordinates, weights, bone numbers,
// triangles, then the name.
struct model {
    const char* name;         // the name the file was loaded under
    model* next_mesh;         // owned by the head
    int generation;           // model_generation at the last load_model (head)
    int reflective;           // head: any mesh has kind -1; others: this one has
    unsigned display_list;    // 0 = none
    int vertex_count;
    int triangle_count;       // triangles kept after loading
    int bone_count;           // bones of the file, 0 = not skinned
    float colour[3];
    float intensity;          // 1 when kind >= 0
    float kind;               // >= 0 specular exponent, -1 reflective, -2 self-lit
    // With bones, positions, normals and tangents hold 2n entries: the current
    // (skinned) pose, then the rest pose.
    float* positions;         // 3 per vertex
    float* normals;           // 3 per vertex
    float* tangents;          // 3 per vertex
    float* texture_coords;    // u, 1 - v per vertex
    float* weights;           // 4 per vertex summing to 1; null without bones
    int* bone_numbers;        // 4 per vertex; null without bones
    int* triangles;           // 3 vertex indices per triangle
    float density_s;          // largest change of u (v) per foot along an edge;
    float density_t;          // head: the maximum over every mesh
    float detail_distance;    // 0 for the full model
    model* next_detail;       // next lower-detail version, by distance; owned
};

// Heads of every cached model; owns them.
extern dyn_array<model*> model_cache;

// A shared model by data name ("@...") or path, or null when it cannot be
// read. Stays valid until purge_models frees it; callers never free it. On
// the first load of a data name, the data files named like it with "_lod" and
// a number x after its stem become its detail levels at distance 2^x.
model* load_model(const char* name);
// Reads one file without the cache.
model* read_zq_model(const char* name);
// What reading one file has gathered so far: the triangles dropped as out of
// range or degenerate (reported once per file), whether the mesh list ended
// with the input, and what its meshes have used of the limits on one model's
// size.
struct zq_read_state {
    int dropped_triangles = 0;
    bool input_ended = false;
    int64_t meshes = 0;
    int64_t vertices = 0;
    int64_t triangles = 0;
};
// The next mesh of a versioned file, or null at the end of the list or when
// the mesh is bad (which ends the list too).
model* read_zq_mesh(file_stream* stream, const char* name, int bone_count, zq_read_state& state);
// all = 0 frees the models whose generation is neither 0 nor model_generation;
// otherwise every model and the cache's storage.
void purge_models(int all);
// Frees a model read by read_zq_model: its detail levels, meshes and lists.
void free_model(model* head);

const char* get_model_name(const model& head);
// The texture size that gives texels_per_foot on this model, capped at 8192.
void model_texture_size(const model& head, float texels_per_foot, int& width, int& height);

void compute_mesh_tangents(model& mesh);
bool is_degenerate_triangle(const model& mesh, const int* triangle);
void compute_uv_density(model& mesh);

// Writes the model's meshes (never its detail levels) as mesh2 objects, in a
// union when there are several.
void export_pov_model(const model& head, file_stream* stream);

// Model drawing: the vertex-array path, also compiled into the display lists
// made at load time.
void draw_mesh_arrays(const model& mesh);
