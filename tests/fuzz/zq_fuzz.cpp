// Fuzz target of the ZQ model reader: any bytes as a model file must give a
// model whose triangles all index its vertices, or no model; never a crash,
// an overread or a giant allocation.
#include "core/model.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// One file per fuzzing process, rewritten for every input.
const std::string& input_path() {
    static const std::string path = [] {
        const char* tmp = std::getenv("TMPDIR");
        return std::string(tmp && *tmp ? tmp : "/tmp") + "/zq_fuzz_" + std::to_string(getpid()) + ".zq";
    }();
    return path;
}

void check_mesh(const model& mesh) {
    for (int i = 0; i < 3 * mesh.triangle_count; ++i)
        if (mesh.triangles[i] < 0 || mesh.triangles[i] >= mesh.vertex_count) __builtin_trap();
    for (int i = 0; mesh.weights && i < 4 * mesh.vertex_count; ++i)
        if (mesh.bone_numbers[i] < 0 || mesh.bone_numbers[i] >= mesh.bone_count) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::FILE* file = std::fopen(input_path().c_str(), "wb");
    if (!file) return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    model* head = read_zq_model(input_path().c_str());
    for (const model* mesh = head; mesh; mesh = mesh->next_mesh) check_mesh(*mesh);
    free_model(head);
    return 0;
}
