// Fuzz target: arbitrary bytes as a track's "billboards", "flaggers" and
// "cameras" files in turn.
#include "fuzz/fuzz_input.h"
#include "track/billboards.h"
#include "track/track_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const char* path = fuzz_input_path(data, size);
    read_billboards(path);
    read_flaggers(path);
    read_cameras(path);
    for (const flagger& f : flaggers) touch_bytes(&billboards[f.billboard], sizeof(billboard));
    for (int camera : gate_cameras) fuzz_sink = fuzz_sink + static_cast<unsigned>(camera);
    free_billboards();
    trackside_cameras.release();
    return 0;
}
