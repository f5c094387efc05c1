// Fuzz target: arbitrary bytes as a learned-lines file of a track with two
// first-lap and three lap switch points, read, thinned and searched for its
// best chains. The three weighting levels run the same search over other
// weights: every line is weighed at each level, and the input's length
// picks the level searched, so an input costs one search, not three.
#include "core/memory.h"
#include "fuzz/fuzz_input.h"
#include "game/best_lines.h"
#include "game/learned_lines.h"
#include "sim/bike_step.h"
#include "track/timing_gates.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    constexpr int points = 5;
    static std::vector<racing_line_slot> slots(points * racing_line_slots_per_switch_point);
    static int chains[3 * points];
    first_lap_switch_point_count = 2;
    lap_switch_point_count = 3;
    for (racing_line_slot& s : slots) clear_racing_line_slot(s);
    racing_line_slots = slots.data();
    best_line_chains = chains;
    read_learned_lines_file(fuzz_input_path(data, size));
    thin_crossing_lines();
    unsigned sum = 0;
    for (const racing_line_slot& s : slots)
        for (int level = 0; level < 4; ++level) sum += unsigned(line_weight(s, level));
    const int level = int(size % 3);
    find_best_lines_for_level(chains + level * points, level);
    for (racing_line_slot& s : slots) {
        sum += unsigned(s.point_count);
        free_memory(s.points);
    }
    fuzz_sink = sum + unsigned(chains[level * points]);
    return 0;
}
