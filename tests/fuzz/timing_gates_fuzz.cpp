// Fuzz target: arbitrary bytes as a track's "timing_gates" file.
#include "fuzz/fuzz_input.h"
#include "track/statues.h"
#include "track/timing_gates.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    read_timing_gates(fuzz_input_path(data, size));
    if (timing_gate_count > 0) {
        fuzz_sink = static_cast<unsigned>(race_gate_sequence[first_lap_gate_count + lap_gate_count - 1]);
    }
    free_timing_gates();
    free_statues();
    return 0;
}
