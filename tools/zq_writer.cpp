// The ZQ model writer: every number printed so that reading it back gives
// the same float.
#include "tools/zq_writer.h"

#include <cstring>

namespace {

// Checks a model description and prints it to a stream as text, in one of three forms chosen by
// its version. The check runs before the first print, so a refused source leaves the stream
// untouched. A failed print doesn't stop the writing; the failure is remembered and ends in a
// result of 0.
bool fits_form(const zq_model_source& source) {
    if (source.version == 0) return source.meshes.size() == 1 && source.meshes[0].weights.empty();
    if (source.version != 1 && source.version != 2) return false;
    // Version 1 counts as zero bones, so the size test below also refuses weights given without a
    // skeleton.
    size_t bones = source.version == 2 ? static_cast<size_t>(source.bone_count) : 0;
    if (source.version == 2 && (source.bone_count < 0 || !source.skeleton || !*source.skeleton ||
                                std::strpbrk(source.skeleton, " \t\n\v\f\r")))
        return false;
    for (const zq_mesh_source& mesh : source.meshes) {
        if (mesh.weights.size() != mesh.vertices.size() * bones || mesh.triangles.size() % 3 != 0) return false;
    }
    return true;
}

bool write_vertices_and_triangles(file_stream* stream, const zq_mesh_source& mesh, size_t bones) {
    bool ok = true;
    for (size_t i = 0; i < mesh.vertices.size(); ++i) {
        const zq_vertex& v = mesh.vertices[i];
        // Nine significant digits are enough to tell any two floats apart, which is why each one
        // survives the round trip.
        ok &= print_to_file(stream, "%.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g", v.position[0], v.position[1],
                            v.position[2], v.normal[0], v.normal[1], v.normal[2], v.uv[0], v.uv[1]) > 0;
        // Weights are stored vertex by vertex: with 3 bones, vertex 2 owns entries 6 to 8, printed
        // on the vertex's own line.
        for (size_t k = 0; k < bones; ++k) ok &= print_to_file(stream, " %.9g", mesh.weights[i * bones + k]) > 0;
        ok &= print_to_file(stream, "\n") > 0;
    }
    for (size_t i = 0; i + 2 < mesh.triangles.size(); i += 3)
        ok &= print_to_file(stream, "%d %d %d\n", mesh.triangles[i], mesh.triangles[i + 1], mesh.triangles[i + 2]) > 0;
    return ok;
}

}  // namespace

int write_zq_model(file_stream* stream, const zq_model_source& source) {
    if (!fits_form(source)) return 0;
    bool ok = true;
    if (source.version == 0) {
        const zq_mesh_source& mesh = source.meshes[0];
        ok &= print_to_file(stream, "%zu %zu\n", mesh.vertices.size(), mesh.triangles.size() / 3) > 0;
        ok &= write_vertices_and_triangles(stream, mesh, 0);
        return ok && flush_file(stream) == 0;
    }
    size_t bones = 0;
    if (source.version == 2) {
        bones = static_cast<size_t>(source.bone_count);
        ok &= print_to_file(stream, "ZQ2\n%d %s\n", source.bone_count, source.skeleton) > 0;
    } else {
        ok &= print_to_file(stream, "ZQ1\n") > 0;
    }
    for (const zq_mesh_source& mesh : source.meshes) {
        ok &= print_to_file(stream, "%.9g %.9g %.9g %.9g %.9g %zu %zu\n", mesh.kind, mesh.intensity, mesh.colour[0],
                            mesh.colour[1], mesh.colour[2], mesh.vertices.size(), mesh.triangles.size() / 3) > 0;
        ok &= write_vertices_and_triangles(stream, mesh, bones);
    }
    // Buffered output may fail only when it is flushed, so success is decided here and not by the
    // prints alone.
    return ok && flush_file(stream) == 0;
}

int save_zq_model(const char* path, const zq_model_source& source) {
    file_handle stream(open_file(path, "wb"));
    return stream && write_zq_model(stream.get(), source);
}
