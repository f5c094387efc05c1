// Race set-up: reset and the release at shut-down.
#include "game/race_setup.h"

#include "core/globals.h"
#include "core/memory.h"
#include "core/messages.h"
#include "core/random.h"
#include "core/search_folders.h"
#include "core/textures.h"
#include "core/model.h"
#include "game/auto_pilot.h"
#include "game/back_on_course.h"
#include "game/classification.h"
#include "game/demos.h"
#include "game/learned_lines.h"
#include "game/net_client.h"
#include "game/options.h"
#include "game/race_state.h"
#include "game/rider_controls.h"
#include "game/rider_history.h"
#include "game/series.h"
#include "kevo/kevo.h"
#include "present/camera_views.h"
#include "present/engine_sound.h"
#include "present/loading_screen.h"
#include "present/particles.h"
#include "present/skin_lists.h"
#include "sim/bike.h"
#include "sim/terrain_collision.h"
#include "track/terrain.h"
#include "track/timing_gates.h"
#include "track/track_directory.h"
#include "track/track_folder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

// Entry i carries number 20 + i, which is how a series line-up finds its robot. Every bike name
// contains "125" or "250", and the class line-ups search for that text, so a new bike here needs
// one of the two in its name. A null skin means none is asked for.
const robot_rider robot_riders[robot_count] = {
    {"20", "brenix", "lx125", "rider_body-alt1", "rider_head-alt1", nullptr, nullptr},
    {"21", "brenix", "lx125", "rider_body-alt2", "rider_head-alt2", nullptr, nullptr},
    {"22", "brenix", "lx125", "rider_body-alt3", "rider_head-alt3", nullptr, nullptr},
    {"23", "brenix", "lx125", "rider_body-alt1", nullptr, "lx125-alt1", "wheels-alt1"},
    {"24", "brenix", "lx125", "rider_body-alt1", nullptr, nullptr, nullptr},
    {"25", "brenix", "vr125", "rider_body-alt2", "rider_head-alt1", nullptr, nullptr},
    {"26", "brenix", "vr125", "rider_body-alt3", "rider_head-alt2", nullptr, nullptr},
    {"27", "brenix", "vr125", "rider_body-alt1", "rider_head-alt2", "vr125-alt1", "wheels-alt1"},
    {"28", "brenix", "vr125", "rider_body-alt1", "rider_head-alt3", nullptr, nullptr},
    {"29", "brenix", "vr125", "rider_body-alt2", "rider_head-alt1", nullptr, nullptr},
    {"30", "brenix", "hx125", "rider_body-alt3", nullptr, nullptr, nullptr},
    {"31", "brenix", "hx125", "rider_body-alt1", "rider_head-alt1", "hx125-alt1", "wheels-alt1"},
    {"32", "brenix", "hx125", "rider_body-alt1", "rider_head-alt2", nullptr, nullptr},
    {"33", "brenix", "hx125", "rider_body-alt2", "rider_head-alt3", nullptr, nullptr},
    {"34", "brenix", "hx125", "rider_body-alt3", "rider_head-alt1", nullptr, nullptr},
    {"35", "brenix", "sp125", "rider_body-alt1", nullptr, "sp125-alt1", "wheels-alt1"},
    {"36", "brenix", "sp125", "rider_body-alt1", "rider_head-alt1", nullptr, nullptr},
    {"37", "brenix", "sp125", "rider_body-alt2", "rider_head-alt2", nullptr, nullptr},
    {"38", "brenix", "sp125", "rider_body-alt3", "rider_head-alt3", nullptr, nullptr},
    {"39", "brenix", "sp125", nullptr, "rider_head-alt1", nullptr, nullptr},
    {"40", "vosk", "hxf250", "rider_body-alt1", "rider_head-alt1", nullptr, nullptr},
    {"41", "vosk", "hxf250", "rider_body-alt2", "rider_head-alt2", nullptr, nullptr},
    {"42", "vosk", "hxf250", "rider_body-alt3", "rider_head-alt3", nullptr, nullptr},
    {"43", "vosk", "hxf250", nullptr, nullptr, nullptr, nullptr},
    {"44", "vosk", "hxf250", "rider_body-alt1", "rider_head-alt2", nullptr, nullptr},
    {"45", "vosk", "lx250f", "rider_body-alt2", "rider_head-alt3", nullptr, nullptr},
    {"46", "vosk", "lx250f", "rider_body-alt3", "rider_head-alt1", nullptr, nullptr},
    {"47", "vosk", "lx250f", nullptr, "rider_head-alt1", nullptr, nullptr},
    {"48", "vosk", "lx250f", "rider_body-alt1", "rider_head-alt3", nullptr, nullptr},
    {"49", "vosk", "lx250f", "rider_body-alt2", "rider_head-alt1", nullptr, nullptr},
    {"50", "vosk", "spz250", "rider_body-alt3", "rider_head-alt2", nullptr, nullptr},
    {"51", "vosk", "spz250", nullptr, nullptr, nullptr, nullptr},
    {"52", "vosk", "spz250", "rider_body-alt1", "rider_head-alt1", nullptr, nullptr},
    {"53", "vosk", "spz250", "rider_body-alt2", "rider_head-alt2", nullptr, nullptr},
    {"54", "vosk", "vr250f", "rider_body-alt3", "rider_head-alt3", nullptr, nullptr},
    {"55", "vosk", "vr250f", nullptr, "rider_head-alt1", nullptr, nullptr},
    {"56", "vosk", "vr250f", "rider_body-alt1", "rider_head-alt2", nullptr, nullptr},
    {"57", "vosk", "vr250f", "rider_body-alt2", "rider_head-alt3", nullptr, nullptr},
    {"58", "vosk", "vr250f", "rider_body-alt3", "rider_head-alt1", nullptr, nullptr},
    {"59", "vosk", "vr250f_se(2006)", nullptr, nullptr, nullptr, nullptr},
    {"60", "brenix", "hxf250", "rider_body-alt1", "rider_head-alt3", nullptr, nullptr},
    {"61", "brenix", "hxf250", "rider_body-alt2", "rider_head-alt1", nullptr, nullptr},
    {"62", "brenix", "hxf250", "rider_body-alt3", "rider_head-alt2", nullptr, nullptr},
    {"63", "brenix", "hxf250", nullptr, "rider_head-alt1", nullptr, nullptr},
    {"64", "brenix", "hxf250", "rider_body-alt1", "rider_head-alt1", nullptr, nullptr},
    {"65", "brenix", "lx250f", "rider_body-alt2", "rider_head-alt2", nullptr, nullptr},
    {"66", "brenix", "lx250f", "rider_body-alt3", "rider_head-alt3", nullptr, nullptr},
    {"67", "brenix", "lx250f", nullptr, nullptr, nullptr, nullptr},
    {"68", "brenix", "lx250f", "rider_body-alt1", "rider_head-alt2", nullptr, nullptr},
    {"69", "brenix", "lx250f", "rider_body-alt2", "rider_head-alt3", nullptr, nullptr},
    {"70", "brenix", "spz250", "rider_body-alt3", "rider_head-alt1", nullptr, nullptr},
    {"71", "brenix", "spz250", nullptr, "rider_head-alt1", nullptr, nullptr},
    {"72", "brenix", "spz250", "rider_body-alt1", "rider_head-alt3", nullptr, nullptr},
    {"73", "brenix", "spz250", "rider_body-alt2", "rider_head-alt1", nullptr, nullptr},
    {"74", "brenix", "spz250", "rider_body-alt3", "rider_head-alt2", nullptr, nullptr},
    {"75", "brenix", "vr250f", nullptr, nullptr, nullptr, nullptr},
    {"76", "brenix", "vr250f", "rider_body-alt1", "rider_head-alt1", nullptr, nullptr},
    {"77", "brenix", "vr250f", "rider_body-alt2", "rider_head-alt2", nullptr, nullptr},
    {"78", "brenix", "vr250f", "rider_body-alt3", "rider_head-alt3", nullptr, nullptr},
    {"79", "brenix", "vr250f_se(2006)", nullptr, nullptr, nullptr, nullptr},
    {"80", "taml", "hxf250", "rider_body-alt1", "rider_head-alt1", "hxf250-alt1", "wheels-alt1"},
    {"81", "taml", "hxf250", "rider_body-alt2", "rider_head-alt2", "hxf250-alt2", "wheels-alt2"},
    {"82", "taml", "hxf250", "rider_body-alt1", "rider_head-alt1", "hxf250-alt1", "wheels-alt1"},
    {"83", "taml", "hxf250", "rider_body-alt2", "rider_head-alt2", "hxf250-alt2", "wheels-alt2"},
    {"84", "taml", "hxf250", "rider_body-alt1", "rider_head-alt1", "hxf250-alt1", "wheels-alt1"},
    {"85", "taml", "lx250f", "rider_body-alt1", "rider_head-alt1", "lx250f-alt1", "wheels-alt1"},
    {"86", "taml", "lx250f", "rider_body-alt2", "rider_head-alt2", "lx250f-alt2", "wheels-alt2"},
    {"87", "taml", "lx250f", "rider_body-alt1", "rider_head-alt1", "lx250f-alt1", "wheels-alt1"},
    {"88", "taml", "lx250f", "rider_body-alt2", "rider_head-alt2", "lx250f-alt2", "wheels-alt2"},
    {"89", "taml", "lx250f", "rider_body-alt1", "rider_head-alt1", "lx250f-alt1", "wheels-alt1"},
    {"90", "taml", "vr250f", "rider_body-alt1", "rider_head-alt1", "vr250f-alt1", "wheels-alt1"},
    {"91", "taml", "vr250f", "rider_body-alt2", "rider_head-alt2", "vr250f-alt2", "wheels-alt2"},
    {"92", "taml", "vr250f", "rider_body-alt1", "rider_head-alt1", "vr250f-alt1", "wheels-alt1"},
    {"93", "taml", "vr250f", "rider_body-alt2", "rider_head-alt2", "vr250f-alt2", "wheels-alt2"},
    {"94", "taml", "vr250f", "rider_body-alt1", "rider_head-alt1", "vr250f-alt1", "wheels-alt1"},
    {"95", "taml", "spz250", "rider_body-alt1", "rider_head-alt1", "spz250-alt1", "wheels-alt1"},
    {"96", "taml", "spz250", "rider_body-alt2", "rider_head-alt2", "spz250-alt2", "wheels-alt2"},
    {"97", "taml", "spz250", "rider_body-alt1", "rider_head-alt1", "spz250-alt1", "wheels-alt1"},
    {"98", "taml", "spz250", "rider_body-alt2", "rider_head-alt2", "spz250-alt2", "wheels-alt2"},
    {"99", "taml", "spz250", "rider_body-alt1", "rider_head-alt1", "spz250-alt1", "wheels-alt1"},
};

// Maps four undated names to their 2008 models and returns other names unchanged. Only whole names
// match, so "vr250f_se(2006)" passes through as it is. The name must not be null, which the call
// in reset_race tests for.
const char* current_bike_name(const char* name) {
    static const char* const legacy[][2] = {
        {"hxf250", "hxf250(2008)"}, {"lx250f", "lx250f(2008)"}, {"spz250", "spz250(2008)"}, {"vr250f", "vr250f(2008)"}};
    for (const auto& pair : legacy)
        if (std::strcmp(name, pair[0]) == 0) return pair[1];
    return name;
}

namespace {

// "@" + entry + ".png", interned; null for none.
const char* skin_data_name(const char* entry) {
    if (!entry) return nullptr;
    char name[128];
    // "rider_body-alt1" becomes "@rider_body-alt1.png". The buffer is local, so the interned
    // string is what may be kept after the return.
    std::snprintf(name, sizeof name, "@%s.png", entry);
    return intern_string(name);
}

void destroy_race_bikes() {
    kevo_log("Deallocating bikes\n");
    for (int s = 0; s < rider_slot_count; ++s) {
        free_rider_voice(rider_voices[s]);
        destroy_bike(rider_slots[s]);
        rider_slots[s] = nullptr;
    }
    // The running order names riders by slot, and those slots are now null. With the count at 0,
    // has_rider_finished stops before it looks for a leader.
    running_order_count = 0;
    kevo_log("Finished deallocating bikes\n");
}

int robot_order[robot_count];

void shuffle_robot_order() {
    for (int i = 0; i < robot_count; ++i) robot_order[i] = i;
    // Takes its seed from the tick at which the last race ended, so this has to run before
    // reset_race sets current_tick to 0; after that every race would get the same robot order.
    seed_random(uint32_t(current_tick));
    // The modulus is j, not j + 1, so each place swaps with a strictly lower one. Every index
    // stays in the array exactly once.
    for (int j = robot_count - 1; j >= 1; --j) std::swap(robot_order[j], robot_order[(get_random_u32() >> 16) % uint32_t(j)]);
}

// Moves the last robot from 79 down to next + 1 that matches into place next.
template <typename Match>
void bring_forward(int next, Match match) {
    // Stops above next, so robots already given a slot aren't taken again. When nothing matches,
    // the order is unchanged and the caller uses whichever robot stands at next.
    for (int i = robot_count - 1; i > next; --i)
        if (match(robot_riders[robot_order[i]])) {
            std::swap(robot_order[i], robot_order[next]);
            return;
        }
}

// Online: the local rider at its start place (place 0 in warm-up), the
// others behind the grid until their first states arrive.
grid_place online_grid_place(bool local, int placed_remotes) {
    // A local rider without a place gets grid place 0, or the middle of the terrain when the track
    // has no start positions. Remote riders are numbered from p upwards, which offline_grid_place
    // turns into rows behind the grid.
    const int p = start_position_count;
    const float size = current_terrain->size;
    if (local && online_start_place == no_slot)
        return p > 0 ? offline_grid_place(0, p, start_positions, start_angles, size) : grid_place{size / 2, size / 2, 0};
    int index = local ? online_start_place : p + placed_remotes;
    // When the local rider's own place is behind the grid, the remotes step over it. With 40
    // positions and local place 42, the first three remotes get 40, 41 and 43.
    if (!local && p <= online_start_place && index >= online_start_place) index += 1;
    return offline_grid_place(index, p, start_positions, start_angles, size);
}

// An online rider from its identity: the names the server sent, each
// checked to be the game's own when it arrived; an empty skin is none.
void identity_rider(const rider_identity& id, const char*& bike_name, const char*& number, const char* (&skins)[4]) {
    bike_name = id.bike;
    number = id.number;
    const char* entries[4] = {id.riding_gear, id.helmet, id.bike_graphics, id.wheel_graphics};
    for (int k = 0; k < 4; ++k) skins[k] = entries[k] && entries[k][0] ? entries[k] : nullptr;
}

// The directory of the track the Track option selects; null without tracks.
const char* chosen_track_dir() {
    if (opt_track.current < 0 || opt_track.current >= track_list_count || !track_dir_list) return nullptr;
    return track_dir_list[opt_track.current];
}

// Returns 1 at once when the wanted track is already loaded and no reload is asked for; in that
// case the generations and texture_memory keep their values. Otherwise the old track is freed
// before track_dir is replaced, and the result is that of load_track.
int load_chosen_track(const char* wanted) {
    if (track_dir && !track_reload_needed && wanted && std::strcmp(wanted, track_dir) == 0) return 1;
    track_reload_needed = 0;
    if (track_dir) free_track();
    texture_generation += 1;
    model_generation += 1;
    texture_memory = 0;
    // The caller's string may not last as long as the track, so the interned copy is kept. The
    // const_cast only fits the type of track_dir.
    track_dir = wanted ? const_cast<char*>(intern_string(wanted)) : nullptr;
    return load_track();
}

// The terrain sample height under (x, z), at the sample's clamped indices.
float ground_sample_under(float x, float z) {
    const terrain& g = *current_terrain;
    const int n = g.grid_size;
    // Written as !(spacing > 0) so that a NaN spacing is refused as well as zero and negative
    // ones.
    if (!g.heights || n <= 0 || !(g.spacing > 0)) return 0.0f;
    // Positions outside the terrain take the nearest edge sample. Heights are stored row by row,
    // with z choosing the row and x the column.
    int column = std::clamp(int(x / g.spacing), 0, n - 1), row = std::clamp(int(z / g.spacing), 0, n - 1);
    return g.heights[row * n + column];
}

// Places the bike at (x, z) facing heading, raised from the ground sample in
// quarter feet until nothing touches.
void settle_bike(bike& b, float x, float z, float heading) {
    float h = ground_sample_under(x, z);
    for (int tries = 0;; ++tries) {
        // Each try starts again from the reset pose, because the rotation and translation act on
        // the bike's present pose and would add up over the tries. The turn comes before the move,
        // while the bike is still at its reset position.
        reset_bike(b);
        rotate_bike(b, 0, 1, 0, heading);
        translate_bike(b, x, h, z);
        // Raised for the next try before the test, so when the loop ends the bike stands a quarter
        // foot below the value in h.
        h += 0.25f;
        if (!check_rider_crash(b)) break;
        // A bike that still touches 1000 ft up stands on no ground we know.
        if (tries == 4000) {
            // 4000 tries of 0.25 ft make the 1000 ft. The bike is left at that height instead of
            // the loop running on without end.
            kevo_log("Bike in slot %d found no free place\n", b.slot);
            break;
        }
    }
}

}  // namespace

grid_place offline_grid_place(int slot, int start_places, const float (*positions)[3], const float* headings,
                              float terrain_size) {
    // Without start positions the riders line up along x from the middle of the terrain, 5 units
    // apart, all with heading 0. This also keeps the modulus below from dividing by zero.
    if (start_places <= 0) return {terrain_size / 2 + 5.0f * float(slot), terrain_size / 2, 0.0f};
    const int r = slot % start_places, q = slot / start_places;
    // q is the number of full grids ahead of this slot. With 40 positions, slot 3 stands 10 * 1/16
    // = 0.625 behind position 3, and slot 43 stands 10 * 17/16 = 10.625 behind the same one.
    const float behind = 10.0f * (float(q) + 1.0f / 16);
    return {positions[r][0] + behind * std::sin(headings[r]), positions[r][2] + behind * std::cos(headings[r]),
            headings[r]};
}

// Tears the last race down, loads the track, fills every slot from the line-up and sets the clock
// and lap counts. A null lineup means a time trial. Returns 0 when the track can't be loaded, and
// by then the old bikes are already gone, so the caller can't go on with the previous race.
int reset_race(const int* lineup, int play_demo, int record_demo, int duration_ticks, int laps, int skill) {
    // Comes first, while the last race's bikes and running order still exist; destroy_race_bikes
    // clears both.
    save_series_event_result();
    show_loading_step("Resetting...");
    kevo_log("Resetting\n");
    max_loading_delay = 0;
    shuffle_robot_order();

    show_loading_step("Remembering lines");
    // The lines belong to the track still loaded, so they are saved before load_chosen_track can
    // free it.
    if (track_dir) save_learned_lines();
    close_demo_playback();
    show_loading_done("Remembering lines");
    finish_demo_recording();
    // Forgets the last demo's riders. Left over, the count would fill this race's empty slots with
    // them.
    recorded_rider_count = 0;

    show_loading_step("Cleaning up");
    destroy_race_bikes();
    show_loading_done("Cleaning up");

    current_tick = 0;
    race_duration_ticks = duration_ticks;
    race_extra_laps = laps;
    start_signal_ticks = ticks_of_seconds(5);
    const bool online = net_socket != -1;
    erode_rate = online ? -1 : start_erode_rate;
    // Offline the start falls at a random moment from 13 seconds up to just under 15: the masked
    // number divided by 2^31 lies in 0 up to 1, so 0.5 gives 14 seconds. Online the server sets
    // the tick, so that all clients start together.
    race_start_tick = online ? int(net_race_start_tick)
                             : int((1 / time_step) * (13 + 2 * double(get_random_u32() & 0x7fffffffu) / 2147483648.0));
    time_trial_mode = lineup == nullptr;

    // Online these are kept, because the slots below are filled from the identities and start
    // place the server has already sent.
    if (!online) {
        for (rider_identity& id : rider_identities) id = rider_identity{};
        net_server_tick = latest_server_tick = 0;
        last_reported_gate = 0;
        online_start_place = last_rider_info_slot = no_slot;
        clear_rider_histories();
    }

    // A demo that opens decides the track, then the server, then the menu. The demo is opened
    // inside this condition, so one that fails to open falls through to the other two.
    const char* wanted = (play_demo && open_demo_playback()) ? playback_track_name()
                         : online                               ? server_track_name
                                                                : chosen_track_dir();
    // An already loaded track would be reused as it is, changed ground included. The flag makes
    // load_chosen_track read it afresh.
    if (online && track_dir && current_terrain && (current_terrain->modified_flags & 1)) track_reload_needed = 1;
    if (!load_chosen_track(wanted)) return 0;
    if (online) current_terrain->edit_lock = 1;
    sync_bike_race_view();

    // The line-up is edited below, so this works on a copy and leaves the caller's array alone.
    int working[rider_slot_count];
    if (time_trial_mode) {
        time_trial_last_ticks = time_trial_best_ticks = 0;
        std::fill(std::begin(working), std::end(working), lineup_empty);
        working[0] = lineup_human;
        // Puts the clock at 300 seconds, well past an offline start tick of at most 15 seconds, so
        // a time trial begins with the start already behind it.
        current_tick = ticks_of_seconds(300);
    } else {
        std::copy(lineup, lineup + rider_slot_count, working);
    }

    int first = no_slot;
    for (int s = 0; s < rider_slot_count && first == no_slot; ++s)
        if (working[s] != lineup_empty) first = s;
    // With recorded riders an empty line-up is fine, since they take the empty slots. Without them
    // an empty line-up gets one robot in slot 0, so the race has a rider.
    if (recorded_rider_count > 0)
        viewed_slot = first == no_slot ? 0 : first;
    else if (first == no_slot)
        working[0] = lineup_robot;
    else
        viewed_slot = first;
    bool human_seen = false;
    for (int s = 0; s < rider_slot_count; ++s) {
        if (working[s] != lineup_human) continue;
        if (human_seen) {
            // A second human is turned into an empty slot, which a recorded rider may then take.
            // The view goes to the one human who remains, whichever slot was picked above.
            working[s] = lineup_empty;
        } else {
            viewed_slot = s;
            human_seen = true;
        }
    }

    show_loading_step("Analyzing lines");
    load_learned_lines(skill);
    show_loading_done("Analyzing lines");

    show_loading_step("Loading bikes");
    int next_robot = 0, placed_remotes = 0;
    int next_recorded = 0;
    for (int s = 0; s < rider_slot_count; ++s) {
        // Worked out before this slot's rider is counted in placed_remotes, so the first remote
        // sees 0 there.
        const grid_place place = online ? online_grid_place(working[s] == lineup_human, placed_remotes)
                                        : offline_grid_place(s, start_position_count, start_positions, start_angles,
                                                             current_terrain->size);
        // Stands in for a recorded rider whose bike name is missing; the other kinds of rider set
        // their own.
        const char* bike_name = "sp125";
        const char* number = nullptr;
        const char* skins[4] = {};
        const robot_rider* robot = nullptr;
        char series_number[16] = "";
        // Remote and recorded riders keep this mode. The human and robot branches replace it.
        int mode = mode_history;
        const int code = working[s];
        if (code == lineup_human && online) {
            mode = mode_local_human;
            identity_rider(rider_identities[s], bike_name, number, skins);
        } else if (code == lineup_human) {
            mode = mode_local_human;
            bike_name = choice_text(opt_bike);
            number = opt_number.text;
            rider_identities[s].name = intern_string(opt_name.text);
            for (int k = 0; k < skin_list_count; ++k) skins[k] = chosen_skin_name(k);
        } else if (code == lineup_robot || code == lineup_robot_125 || code == lineup_robot_250 ||
                   code >= lineup_series_robot) {
            if (code == lineup_robot_125 || code == lineup_robot_250) {
                const char* part = code == lineup_robot_125 ? "125" : "250";
                bring_forward(next_robot, [&](const robot_rider& r) { return std::strstr(r.bike, part) != nullptr; });
            } else if (code >= lineup_series_robot) {
                // The code carries the race number on top of lineup_series_robot, so base + 45
                // looks for robot "45". If no robot has the number, the next one in the order
                // rides with it instead.
                std::snprintf(series_number, sizeof series_number, "%d", code - lineup_series_robot);
                bring_forward(next_robot, [&](const robot_rider& r) { return std::strcmp(r.number, series_number) == 0; });
            }
            mode = mode_auto_pilot;
            robot = &robot_riders[robot_order[next_robot]];
            bike_name = robot->bike;
            number = series_number[0] ? series_number : robot->number;
            const char* entries[4] = {robot->riding_gear, robot->helmet, robot->bike_graphics, robot->wheel_graphics};
            for (int k = 0; k < 4; ++k) skins[k] = skin_data_name(entries[k]);
        } else if (code == lineup_remote) {
            identity_rider(rider_identities[s], bike_name, number, skins);
            placed_remotes += 1;
        } else if (code == lineup_empty && next_recorded < recorded_rider_count) {
            // Recorded riders take the empty slots in ascending order, and demo_slot_map remembers
            // which slot each got. If the slots with no code are 1 and 4, recorded rider 0 maps to
            // 1 and rider 1 to 4.
            const demo_rider_entry& r = demo_rider_info[next_recorded];
            demo_slot_map[next_recorded++] = s;
            bike_name = r.bike ? r.bike : bike_name;
            number = r.number;
            const char* entries[4] = {r.riding_gear, r.helmet, r.bike_graphics, r.wheel_graphics};
            std::copy(entries, entries + 4, skins);
            rider_identities[s].name = r.name;
        } else if (code == lineup_empty) {
            rider_slot_modes[s] = mode_history;
            continue;
        }
        show_loading_progress("Loading bikes");
        // Robots and others with undated names get the dated model here, so "hxf250" loads as
        // "hxf250(2008)".
        bike* b = create_bike(bike_name ? current_bike_name(bike_name) : nullptr, s, number, skins[0], skins[1], skins[2], skins[3]);
        rider_slots[s] = b;
        // A bike that can't be created leaves its slot null and in history mode, and the loop goes
        // on without it. Code that walks the slots has to expect null.
        rider_slot_modes[s] = b ? mode : mode_history;
        if (!b) continue;
        if (robot) rider_identities[s].name = "Roborider";
        setup_rider_engine_sound(rider_voices[s], b, skins[2]);
        settle_bike(*b, place.x, place.z, place.heading);
        if (mode == mode_local_human) {
            // Read after settle_bike, so the false start origin is where the bike really came to
            // stand, lift included.
            const dReal* p = dBodyGetPosition(get_rider_frame_body(*b));
            false_start_origin[0] = float(p[0]);
            false_start_origin[1] = float(p[1]);
            false_start_origin[2] = float(p[2]);
            false_start_hold = 0;
            enable_bike(*b);
        } else if (mode == mode_history) {
            disable_bike(*b);
            set_setup_roll_damping(*b, 100);
            set_setup_full_lock_speed(*b, 5);
            set_setup_restricted_lock_speed(*b, 50);
            set_setup_restricted_lock_angle(*b, 0.04363323f);
        } else {
            enable_bike(*b);
            // Only auto pilot riders reach this branch, so robot is set here. The index moves on
            // after the bike exists; had creation failed, the next robot slot would use the same
            // robot.
            set_auto_pilot_personality(*b, practice_mode ? "tester" : robot->personality);
            next_robot += 1;
        }
    }
    show_loading_done("Loading bikes");
    // Unlike the clearing further up, this one also runs online, once the bikes are in their
    // slots.
    clear_rider_histories();
    if (record_demo) start_demo_recording();
    clear_debris();
    reset_line_picks();

    print_messagef("%d MB texture memory used\n", int(texture_memory >> 20));
    // Purging waits until the track and all bikes are loaded, so what this race uses has been
    // asked for by now.
    purge_textures(0);
    purge_models(0);

    // A timed race gets a lap count out of reach: a million laps need at least as many gates, and
    // a rider's record stops at 65536 ticks. In a lap race the half-way lap is rounded up, 3 for 5
    // laps and 2 for 4.
    if (race_duration_ticks) {
        half_time_leader_lap = race_lap_count = 1000000;
    } else {
        race_lap_count = race_extra_laps;
        half_time_leader_lap = (race_extra_laps + 1) / 2;
    }
    for (int i = 0; i < start_position_count; ++i) {
        start_gate_drop[i] = 1.0f;
        start_gate_drop_speed[i] = 0.0f;
    }

    kevo_log("Max loading delay was %f (%s)\n", max_loading_delay, slowest_loading_step);

    write_demo_chunk(1);
    read_demo_chunks();
    race_finished = 0;
    // Rebuilds the running order that destroy_race_bikes emptied. The view check below needs it to
    // find a rider when the viewed slot has no bike.
    update_race_classification();
    sync_bike_race_view();

    if (!rider_slots[viewed_slot] && running_order_count > 0) viewed_slot = running_order[0].slot;
    // ODE destroys the joints held in the group, so the first step begins without contacts from
    // earlier.
    dJointGroupEmpty(contact_group);
    // The menu's setup belongs to the player, so it is applied only when the viewed bike is the
    // local human's, not a robot's or a recorded one.
    if (rider_slots[viewed_slot] && rider_slot_modes[viewed_slot] == mode_local_human)
        apply_bike_setup(*rider_slots[viewed_slot]);
    if (time_trial_mode) put_rider_back_on_course();
    if (rider_slots[viewed_slot]) place_free_camera_above(get_rider_frame_body(*rider_slots[viewed_slot]));
    tune_working_set();
    return 1;
}

// The release at shut-down. Results and learned lines are saved while the bikes and the track
// still exist, and the ODE world goes last, because destroying it also destroys the bodies in it
// that the bikes refer to.
void free_race_bikes() {
    save_series_event_result();
    save_learned_lines();
    dJointGroupDestroy(contact_group);
    contact_group = nullptr;
    destroy_race_bikes();
    close_demo_playback();
    recorded_rider_count = 0;
    finish_demo_recording();
    free_track();
    dWorldDestroy(ode_world);
    ode_world = nullptr;
}
