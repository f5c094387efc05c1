// Fuzz target: arbitrary bytes as a rider setup file "@setups/<name>", read
// as the console's readsetup reads it.
#include "fuzz/fuzz_input.h"
#include "game/rider_setup.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz_input_linked_as("setups/fuzz", data, size);
    fuzz_sink = unsigned(read_setup_file("fuzz"));
    return 0;
}
