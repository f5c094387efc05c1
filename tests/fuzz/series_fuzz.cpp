// Fuzz target: arbitrary bytes as a points-series file and its standings:
// the bytes up to the first NUL are "@series/fuzz.series", the rest its
// "_standings" file. A series that loads gets its standings read, its
// totals and its standings table after every round.
#include "fuzz/fuzz_input.h"
#include "game/series.h"
#include "track/track_directory.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The tracks the tests' series name.
    static char hollowmere[] = "hollowmere", redcut[] = "redcut";
    static char* tracks[] = {hollowmere, redcut};
    track_dir_list = tracks;
    track_list_count = 2;
    const std::uint8_t* nul = static_cast<const std::uint8_t*>(std::memchr(data, 0, size));
    const std::size_t split = nul ? std::size_t(nul - data) : size;
    // Memory files behind links made once: files written for every input
    // cost more than the reading.
    const char* series_file = fuzz_memory_file(1, data, split);
    const char* standings_file = fuzz_memory_file(2, data + std::min(split + 1, size), size - std::min(split + 1, size));
    static bool linked = false;
    if (!linked) {
        link_fuzz_input("series/fuzz.series", series_file);
        link_fuzz_input("series/fuzz.series_standings", standings_file);
        linked = true;
    }
    points_series series{};
    if (load_points_series("series/fuzz.series", series)) {
        read_series_standings(series);
        update_series_totals(series);
        unsigned sum = 0;
        for (int rounds = 0; rounds <= series.completed_events; ++rounds)
            for (const series_standings_row& row : series_round_standings(series, rounds)) sum += unsigned(row.points);
        fuzz_sink = sum;
    }
    return 0;
}
