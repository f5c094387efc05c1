// Fuzz target: arbitrary bytes as a demo file, opened for playback, read
// ahead over a race's worth of ticks and rewound along its chunk chain. The
// reader may refuse the file or stop partway, but every name it keeps must
// be one of the game's own, and every history ring it fills must stay in
// tick order.
#include "fuzz/fuzz_input.h"
#include "fuzz/fuzz_physics.h"
#include "game/demos.h"
#include "game/race_state.h"
#include "game/rider_history.h"
#include "sim/bike_info.h"
#include "track/erode_queue.h"
#include "track/track_directory.h"

#include <cstring>
#include <vector>

namespace {

struct fuzz_race {
    std::vector<float> heights;
    char track[4] = "trk";
    char* tracks[1] = {track};

    fuzz_race() {
        use_empty_search_folders();
        write_fuzz_fixture("rider_body-alt1.png", "png");
        start_fuzz_physics(heights);
        track_dir_list = tracks;
        track_list_count = 1;
    }
};

bool kept_name_is_safe(const char* skin) { return !skin || is_listed_skin_name(skin); }

void require_rings_in_order() {
    for (int s = 0; s < rider_slot_count; ++s) {
        const rider_history& h = rider_histories[s];
        require(h.head >= 0 && h.head < history_length && h.unsent >= 0 && h.unsent <= history_length);
        int newer = h.ticks[h.head];
        for (int k = 1; k < history_length && newer != -1; ++k) {
            const int t = h.ticks[(h.head - k + history_length) % history_length];
            require(t == -1 || t < newer);
            newer = t;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz_race race;
    playback_demo_path = fuzz_input_path(data, size);
    clear_rider_histories();
    current_tick = 0;
    erode_rate = 0;
    reset_erode_queue();
    if (!open_demo_playback()) return 0;
    require(recorded_rider_count >= 0 && recorded_rider_count <= max_demo_riders);
    for (int r = 0; r < recorded_rider_count; ++r) {
        const demo_rider_entry& e = demo_rider_info[r];
        require(!e.bike || find_bike_info(e.bike));
        for (const char* skin : {e.riding_gear, e.helmet, e.bike_graphics, e.wheel_graphics})
            require(kept_name_is_safe(skin));
        require(std::strlen(e.number) <= 3);
        demo_slot_map[r] = r;
    }
    require(std::strcmp(playback_track_name(), "trk") == 0);
    for (int t = 0; t <= 4096 && is_playing_demo(); t += 48) {
        current_tick = t;
        read_demo_chunks();
        require_rings_in_order();
    }
    erode_rate = 0;
    seek_demo(-2.0);
    require_rings_in_order();
    erode_rate = 0;
    close_demo_playback();
    playback_demo_path = nullptr;
    return 0;
}
