// Fuzz target: arbitrary bytes as a ".shp" collision shape file.
#include "core/memory.h"
#include "fuzz/fuzz_input.h"
#include "sim/collision_shapes.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (collision_shape* copy = copy_collision_shape(fuzz_input_path(data, size))) {
        touch_bytes(copy->spheres, sizeof(collision_sphere) * static_cast<std::size_t>(copy->count));
        touch_bytes(copy->name, std::strlen(copy->name) + 1);
        free_memory(copy);
    }
    free_collision_shapes();  // every input has the same name: read each afresh
    return 0;
}
