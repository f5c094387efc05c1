// Fuzz target: arbitrary bytes as a ZQ model file must give a model whose
// triangles and bone numbers all index what the mesh holds, or no model.
#include "core/model.h"
#include "fuzz/fuzz_input.h"

namespace {

void check_mesh(const model& mesh) {
    for (int i = 0; i < 3 * mesh.triangle_count; ++i)
        if (mesh.triangles[i] < 0 || mesh.triangles[i] >= mesh.vertex_count) __builtin_trap();
    for (int i = 0; mesh.weights && i < 4 * mesh.vertex_count; ++i)
        if (mesh.bone_numbers[i] < 0 || mesh.bone_numbers[i] >= mesh.bone_count) __builtin_trap();
    int poses = mesh.bone_count > 0 ? 2 : 1;
    touch_bytes(mesh.positions, sizeof(float) * 3 * mesh.vertex_count * poses);
    touch_bytes(mesh.tangents, sizeof(float) * 3 * mesh.vertex_count * poses);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    model* head = read_zq_model(fuzz_input_path(data, size));
    for (const model* mesh = head; mesh; mesh = mesh->next_mesh) check_mesh(*mesh);
    free_model(head);
    return 0;
}
