// Fuzz target: arbitrary bytes as the settings file "@config", read as
// start-up reads it, every line offered to the settings.
#include "fuzz/fuzz_input.h"
#include "game/config.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz_input_linked_as("config", data, size);
    read_config();
    return 0;
}
