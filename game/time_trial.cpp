// Time trial laps: the lap handling of the race tick, the fastest lap kept
// as the track's "fastlap.bvdemo" and the ghost riders read from it.
#include "game/time_trial.h"

#include "core/data_files.h"
#include "core/file_stream.h"
#include "core/messages.h"
#include "game/classification.h"
#include "game/demos.h"
#include "game/gate_crossing.h"
#include "game/race_progress.h"
#include "game/race_setup.h"
#include "game/race_state.h"
#include "game/rider_history.h"
#include "present/engine_sound.h"
#include "sim/bike.h"
#include "track/timing_gates.h"
#include "track/track_folder.h"

#include <algorithm>
#include <string>

namespace {

// The lap counts of slots 0 and 1 at the start of the tick.
int laps_before[2] = {};

int laps_of_slot(int s) { return rider_slots[s] ? get_rider_lap_and_gate(*rider_slots[s]).laps : 0; }

void lower_best(int lap) {
    if (lap > 0 && (time_trial_best_ticks == 0 || lap < time_trial_best_ticks)) time_trial_best_ticks = lap;
}

// The whole of a data file through the file layer; false when it does not
// open.
bool read_data_file(const char* name, std::string& bytes) {
    file_handle in(open_file(name, "rb"));
    if (!in) return false;
    unsigned char block[1024];
    for (int n; (n = read_file_bytes(in.get(), block)) > 0;) bytes.append(reinterpret_cast<const char*>(block), std::size_t(n));
    return true;
}

// The attempt just recorded becomes the fastest lap, written whole beside
// the old one and then put in its place.
void keep_as_fastest_lap(const char* last, const char* fast) {
    std::string bytes;
    if (!read_data_file(last, bytes)) return;
    if (!replace_home_file(fast, bytes)) print_messagef("Can't write '%.900s'", fast);
}

// The ghost riders of the fastest lap, from slot 1, waiting at gate g.
void seat_ghost_riders(int g) {
    const int n = std::min(recorded_rider_count, rider_slot_count - 1);
    for (int r = 0; r < n; ++r) {
        const demo_rider_entry& e = demo_rider_info[r];
        const int s = r + 1;
        bike* b = create_bike(e.bike ? current_bike_name(e.bike) : nullptr, s, e.number, e.riding_gear, e.helmet,
                              e.bike_graphics, e.wheel_graphics);
        rider_slots[s] = b;
        rider_slot_modes[s] = mode_history;
        rider_identities[s].name = e.name;
        setup_rider_engine_sound(rider_voices[s], b, e.bike_graphics);
        disable_bike(*b);
        reset_rider_to_gate(*b, g);
        demo_slot_map[r] = s;
    }
}

}  // namespace

int time_trial_lap_ticks(const bike& b) {
    const int first = first_lap_gate_count - 1, last = first_lap_gate_count + lap_gate_count - 1;
    if (first < 0) return 0;
    for (int g = first; g <= last; ++g)
        if (get_rider_gate_tick(b, g) == -1) return 0;
    return get_rider_gate_tick(b, last) - get_rider_gate_tick(b, first);
}

void remember_time_trial_laps() {
    laps_before[0] = laps_of_slot(0);
    laps_before[1] = laps_of_slot(1);
}

void end_time_trial_attempt() {
    close_demo_playback();
    write_demo_chunk(1);
    finish_demo_recording();
    recorded_rider_count = 0;
    for (int s = 1; s < rider_slot_count; ++s) {
        free_rider_voice(rider_voices[s]);
        destroy_bike(rider_slots[s]);
        rider_slots[s] = nullptr;
        rider_slot_modes[s] = mode_history;
        // The next ghost must not replay what is left of this one's states.
        clear_rider_history(s);
    }
}

void update_time_trial_laps() {
    // The ghost's own lap counts as a best lap too.
    if (rider_slots[1] && laps_of_slot(1) != laps_before[1]) lower_best(time_trial_lap_ticks(*rider_slots[1]));
    bike* own = rider_slots[0];
    if (!own || laps_of_slot(0) == laps_before[0]) return;
    const int reached = get_rider_next_gate(*own);
    const int ghost_reached = rider_slots[1] ? get_rider_next_gate(*rider_slots[1]) : -1;
    end_time_trial_attempt();
    if (!race_has_gates() || !track_dir) return;
    const owned_text fast = track_file_path("fastlap.bvdemo");
    const owned_text last = track_file_path("lastlap.bvdemo");
    const bool fastest_known = file_handle(open_file(fast.get(), "rb")) != nullptr;
    const int lap = time_trial_lap_ticks(*own);
    time_trial_last_ticks = lap;
    lower_best(lap);
    // Faster: at the lap line while the ghost was still short of it.
    if (!fastest_known || (reached >= 0 && reached > ghost_reached && lap > 0)) keep_as_fastest_lap(last.get(), fast.get());
    open_demo_playback();
    const int g = std::max(first_lap_gate_count - 1, 0);
    seat_ghost_riders(g);
    reset_rider_to_gate(*own, g);
    update_rider_progress_and_lines(*own);
    // The finished lap took this tick's state; the new lap must begin with
    // one of its own, which the history would drop as a duplicate.
    clear_rider_history(0);
    start_demo_recording();
    write_demo_chunk(1);
    update_race_classification();
}
