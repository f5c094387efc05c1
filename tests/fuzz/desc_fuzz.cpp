// Fuzz target: arbitrary bytes as a track's "desc", whose first line names
// the track in the track list that start-up builds.
#include "fuzz/fuzz_input.h"
#include "game/track_list.h"
#include "track/track_directory.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static bool linked = false;
    const char* input = fuzz_input_path(data, size);
    if (!linked) {
        // Two tracks, so that the named one is sorted against another.
        write_fuzz_fixture("tracks/a/terrain.hf", "");
        write_fuzz_fixture("tracks/b/terrain.hf", "");
        write_fuzz_fixture("tracks/b/desc", "Middle\n");
        link_fuzz_input("tracks/a/desc", input);
        linked = true;
    }
    fuzz_sink = unsigned(scan_tracks());
    free_track_list();
    return 0;
}
