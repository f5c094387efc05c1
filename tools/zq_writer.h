// Writing ZQ model files, for the data generator and the tests: a model is
// described by plain records over the caller's arrays and written as text
// that the model loader reads back to the same meshes.
#pragma once

#include "core/file_stream.h"

#include <span>

struct zq_vertex {
    float position[3];
    float normal[3];
    float uv[2];  // as stored in the file; the loader turns v into 1 - v
};

struct zq_mesh_source {
    float kind = 32.0f;  // >= 0 specular exponent, -1 reflective, -2 self-lit
    float intensity = 1.0f;
    float colour[3] = {1.0f, 1.0f, 1.0f};
    std::span<const zq_vertex> vertices;
    std::span<const float> weights;  // bone_count per vertex, in bone order; empty without bones
    std::span<const int> triangles;  // three vertex indices per triangle
};

struct zq_model_source {
    int version = 1;                 // 1, 2 (with bones), or 0 for the legacy form of one mesh
    int bone_count = 0;              // version 2 only
    const char* skeleton = "none";   // the word after the bone count: one word, no blanks
    std::span<const zq_mesh_source> meshes;
};

// 1 when everything was written; 0 when the source cannot be written in its
// form (weights that do not match the bone count, a legacy model with other
// than one mesh) or a write failed.
int write_zq_model(file_stream* stream, const zq_model_source& source);
// Creates the file (and its folders) at path and writes the model.
int save_zq_model(const char* path, const zq_model_source& source);
