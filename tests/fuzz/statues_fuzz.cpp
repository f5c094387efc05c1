// Fuzz target: arbitrary bytes as a track's "statues" file, the statues put
// in their grid and queried.
#include "fuzz/fuzz_input.h"
#include "track/statues.h"
#include "track/track_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    read_statues(fuzz_input_path(data, size));
    rebuild_statue_grid();
    for (const statue& s : statues) fuzz_sink = static_cast<unsigned>(query_statue_grid(s.position[0], s.position[2], 6).size());
    free_statues();
    for (auto& buffer : statue_query_buffers) buffer.release();
    return 0;
}
