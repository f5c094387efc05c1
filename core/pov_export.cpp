// Writing a model's meshes as ray-tracer mesh2 objects for the editor's
// scene export.
#include "core/model.h"

namespace {

// "," after every entry but the last.
const char* separator(int i, int count) { return i + 1 < count ? "," : ""; }

// Reads three floats per entry, so values must hold 3 * count of them. A count of 0 still gives a
// well-formed block holding just the number 0.
void write_vector_block(file_stream* stream, const char* block, const float* values, int count) {
    print_to_file(stream, "\t%s {\n\t\t%d\n", block, count);
    for (int i = 0; i < count; ++i) {
        const float* v = values + 3 * i;
        print_to_file(stream, "\t\t<%f,%f,%f>%s\n", v[0], v[1], v[2], separator(i, count));
    }
    print_to_file(stream, "\t}\n");
}

// Positions, normals and texture coordinates all have vertex_count entries in the same order, so
// one index triple in face_indices picks all three for a corner and no separate normal or uv index
// lists are written.
void write_pov_mesh(const model& mesh, file_stream* stream) {
    int n = mesh.vertex_count;
    print_to_file(stream, "mesh2 {\n");
    write_vector_block(stream, "vertex_vectors", mesh.positions, n);
    write_vector_block(stream, "normal_vectors", mesh.normals, n);
    print_to_file(stream, "\tuv_vectors {\n\t\t%d\n", n);
    for (int i = 0; i < n; ++i) {
        const float* uv = mesh.texture_coords + 2 * i;
        print_to_file(stream, "\t\t<%f,%f>%s\n", uv[0], uv[1], separator(i, n));
    }
    print_to_file(stream, "\t}\n");
    int t = mesh.triangle_count;
    print_to_file(stream, "\tface_indices {\n\t\t%d\n", t);
    for (int i = 0; i < t; ++i) {
        const int* f = mesh.triangles + 3 * i;
        print_to_file(stream, "\t\t<%d,%d,%d>%s\n", f[0], f[1], f[2], separator(i, t));
    }
    print_to_file(stream, "\t}\n}\n");
}

}  // namespace

// The stream stays open for the caller. A lone mesh is written bare, while a chain is wrapped in a
// union so that the model is still one object in the scene. The head is itself the first mesh of
// the chain.
void export_pov_model(const model& head, file_stream* stream) {
    if (!head.next_mesh) {
        write_pov_mesh(head, stream);
        return;
    }
    print_to_file(stream, "union {\n");
    for (const model* mesh = &head; mesh; mesh = mesh->next_mesh) write_pov_mesh(*mesh, stream);
    print_to_file(stream, "}\n");
}
