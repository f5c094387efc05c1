// Playing a demo back: the header that race set-up reads before it builds
// the race, the chunks fed to the riders' histories a little ahead of the
// race clock (and the fixed records of the two older versions), and seeking
// by racing forward or by rereading from an earlier chunk of the chain.
// Whatever the file holds, the reader stays inside it and inside the race's
// tables; a demo it cannot follow stops with a message naming the file.
#include "game/demos.h"

#include "core/data_files.h"
#include "core/file_stream.h"
#include "core/memory.h"
#include "core/messages.h"
#include "game/classification.h"
#include "game/command_line.h"
#include "game/race_progress.h"
#include "game/race_state.h"
#include "game/race_tick.h"
#include "game/rider_history.h"
#include "sim/bike.h"
#include "sim/globals.h"
#include "track/erode_queue.h"
#include "track/track_directory.h"
#include "track/track_folder.h"

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Chunk and record ticks beyond this are not from any race.
constexpr long long max_demo_tick = 1 << 30;
// A recorded state is the pose at the end of the tick before its stamp:
// fed one tick early, a recorded rider passes each gate at the tick it
// passed it when the race was run.
constexpr int pose_lead = 1;

struct playback_state {
    file_handle file;
    std::string name;  // for messages
    int version = 0;
    char track[1024] = "";
    int tick_offset = 0;
    int first_state_tick = -1;
    int read_ahead_tick = 1;
    unsigned int previous = 0;
    long long next_chunk = 0, first_chunk = 0;
    long long size = LLONG_MAX;  // bytes of the file, when known
    bool ended = false;          // the file ran out; nothing more to read
};
playback_state play;
demo_header header;

const char* demo_file_name() {
    static std::string name;
    if (playback_demo_path) return playback_demo_path;
    name = time_trial_mode && track_dir ? std::string("@") + track_dir + "/fastlap.bvdemo" : "@demos/default.bvdemo";
    return name.c_str();
}

long long stream_size(file_stream* f) {
    struct stat st {};
    if (f->gzip || !f->file || fstat(fileno(f->file), &st) != 0) return LLONG_MAX;
    return std::min<long long>(st.st_size - f->base_offset, f->size_limit);
}

bool is_track_of_the_list(const char* dir) {
    for (int i = 0; i < track_list_count; ++i)
        if (track_dir_list && std::strcmp(track_dir_list[i], dir) == 0) return true;
    return false;
}

// The display name for messages: the data name without "@".
const char* shown(const std::string& name) { return name.c_str() + (name[0] == '@' ? 1 : 0); }

void stop_bad_demo(const char* why) {
    print_messagef("Demo \"%s\" stops here: %s", shown(play.name), why);
    play.file.reset();
}

// Reads and drops n bytes; false when the file ends first.
bool skip_bytes(long long n) {
    unsigned char buffer[4096];
    while (n > 0) {
        const int want = int(std::min<long long>(n, sizeof buffer));
        if (read_file_bytes(play.file.get(), {buffer, std::size_t(want)}) != want) return false;
        n -= want;
    }
    return true;
}

bool demo_tick_in_range(long long t) { return t >= 0 && t <= max_demo_tick; }

void store_record(const unsigned char (&record)[demo_record_bytes]) {
    const int ordinal = record[0];
    long long tick = 0;
    for (int b = 3; b >= 0; --b) tick = (tick << 8) | record[1 + b];
    tick = static_cast<int>(static_cast<unsigned int>(tick));  // a signed word
    if (ordinal >= recorded_rider_count || !demo_tick_in_range(tick)) return;
    const int slot = demo_slot_map[ordinal];
    if (slot < 0) return;  // a rider race set-up found no place for
    packed_bike_state state;
    std::memcpy(state.bytes, record + 5, packed_state_bytes);
    // The reset's state at tick 0 stays at 0: the ring's empty entries are -1.
    add_state_to_history(slot, state, std::max(int(tick) + play.tick_offset, 0));
}

// A chunk's payload of up to 1023 bytes as text, the rest dropped; false
// when the file ends first.
bool read_short_payload(unsigned int length, char (&text)[1024], bool& whole) {
    const int n = int(std::min<unsigned int>(length, 1023));
    const int got = read_file_bytes(play.file.get(), {reinterpret_cast<unsigned char*>(text), std::size_t(n)});
    text[std::max(got, 0)] = 0;
    whole = got == int(length);
    if (got == n && skip_bytes(length - unsigned(n))) return true;
    play.ended = true;
    return false;
}

void read_state_payload(const demo_chunk_head& head) {
    if (play.first_state_tick == -1) {
        play.first_state_tick = head.tick;
        if (time_trial_mode)
            play.tick_offset = current_tick - head.tick - pose_lead;
        else
            current_tick = head.tick;  // the race clock jumps to the demo's first state
    }
    for (unsigned int k = 0; k < head.length / demo_record_bytes; ++k) {
        unsigned char record[demo_record_bytes];
        if (read_file_bytes(play.file.get(), record) != demo_record_bytes) {
            play.ended = true;
            return;
        }
        store_record(record);
    }
}

// One chunk; false when reading stops.
bool read_one_chunk() {
    unsigned char raw[demo_chunk_head_bytes];
    if (read_file_bytes(play.file.get(), raw) != demo_chunk_head_bytes) {
        play.ended = true;  // a cut-off file ends the playback quietly
        return false;
    }
    const demo_chunk_head head = decode_demo_chunk_head(raw, play.previous);
    const long long end = play.next_chunk + demo_chunk_head_bytes + head.length;
    if (end > play.size) {
        stop_bad_demo("a chunk runs past the end of the file");
        return false;
    }
    if (!demo_tick_in_range(head.tick)) {
        stop_bad_demo("a chunk has no tick of a race");
        return false;
    }
    bool whole = false;
    char text[1024];
    switch (head.type) {
    case demo_chunk_states:
        if (head.length % demo_record_bytes == 0)
            read_state_payload(head);
        else if (!skip_bytes(head.length))
            play.ended = true;
        break;
    case demo_chunk_message:
        if (read_short_payload(head.length, text, whole)) print_message(text);
        break;
    case demo_chunk_erode_command: {
        const bool read = read_short_payload(head.length, text, whole);
        long rate = 0;
        char* after = nullptr;
        if (read && whole && std::strncmp(text, "erode ", 6) == 0) {
            rate = std::strtol(text + 6, &after, 10);
            if (after != text + 6) erode_rate = int(std::clamp<long>(rate, -1, 1 << 20));
        }
        break;
    }
    case demo_chunk_terrain_edit:
        if (read_short_payload(head.length, text, whole) && whole)
            queue_erode_packet(reinterpret_cast<const unsigned char*>(text), int(head.length));
        break;
    default:
        if (!skip_bytes(head.length)) play.ended = true;
        break;
    }
    if (!play.file) return false;
    play.previous = head.length;
    play.next_chunk = end;
    if (play.first_state_tick != -1) play.read_ahead_tick = int(head.tick + play.tick_offset);
    return !play.ended;
}

void read_chained_chunks() {
    for (int n = 0; n < 128 && play.file && !play.ended; ++n) {
        if (play.read_ahead_tick - 64 > current_tick) return;
        if (!read_one_chunk()) return;
    }
}

// The older versions: one record per recorded rider per tick.
void read_fixed_records() {
    if (play.read_ahead_tick - 8 > current_tick) return;
    if (play.first_state_tick == -1) {
        play.first_state_tick = current_tick;
        play.read_ahead_tick = current_tick;
    }
    const int size = get_demo_state_size(play.version);
    do {
        int taken = 0;
        for (int s = 0; s < rider_slot_count && taken < recorded_rider_count; ++s) {
            if (!rider_slots[s] || rider_slot_modes[s] != mode_history) continue;
            packed_bike_state state{};
            if (read_file_bytes(play.file.get(), {state.bytes, std::size_t(size)}) == size)
                add_state_to_history(s, state, play.read_ahead_tick);
            taken += 1;
        }
        if (taken < recorded_rider_count && !skip_bytes(static_cast<long long>(recorded_rider_count - taken) * size))
            play.ended = true;
        play.read_ahead_tick += 1;
    } while (play.read_ahead_tick - 8 <= current_tick);
}

bool pure_playback() {
    for (int s = 0; s < rider_slot_count; ++s)
        if (rider_slots[s] && rider_slot_modes[s] != mode_history) return false;
    return true;
}

// Walks the chain back to the last chunk stamped at or before tick.
void rewind_chain(int tick) {
    file_stream* f = play.file.get();
    while (play.next_chunk > play.first_chunk) {
        const long long start = play.next_chunk - (static_cast<long long>(play.previous) + demo_chunk_head_bytes);
        if (start < play.first_chunk || start > INT_MAX || !seek_file(f, int(start))) break;
        unsigned char raw[demo_chunk_head_bytes];
        if (read_file_bytes(f, raw) != demo_chunk_head_bytes) break;
        const demo_chunk_head head = decode_demo_chunk_head(raw, 0);
        play.next_chunk = start;
        play.previous = head.length ^ play.previous;  // the length before it
        if (head.tick <= tick) break;
    }
    if (play.next_chunk <= INT_MAX) seek_file(f, int(play.next_chunk));
    play.ended = false;
}

void wind_back_progress(int t) {
    for (int s = 0; s < rider_slot_count; ++s) {
        bike* b = rider_slots[s];
        if (!b) continue;
        for (int n = get_rider_next_gate(*b); n > 0; n = get_rider_next_gate(*b)) {
            const int at = get_rider_gate_tick(*b, n - 1);
            if (at != -1 && at <= t) break;
            reset_rider_to_gate(*b, n - 1);
            race_finished = 0;
        }
    }
    update_race_classification();
}

}  // namespace

int is_playing_demo() { return play.file ? 1 : 0; }
int playback_demo_version() { return play.file ? play.version : 0; }
const char* playback_track_name() { return play.track[0] ? play.track : nullptr; }

void close_demo_playback() {
    play.file.reset();
    play.track[0] = 0;
    history_state_version = 5;
}

int open_demo_playback() {
    close_demo_playback();
    for (demo_rider_entry& r : demo_rider_info) r = demo_rider_entry{};
    std::fill(std::begin(demo_slot_map), std::end(demo_slot_map), -1);
    recorded_rider_count = 0;
    play.name = demo_file_name();
    play.file.reset(open_file(play.name.c_str(), "rb"));
    if (!play.file) {
        // The time trial's ghost and the default demo may well not exist yet.
        if (playback_demo_path) print_messagef("Can't open demo \"%s\"", shown(play.name));
        return 0;
    }
    const char* problem = nullptr;
    if (!read_demo_header(play.file.get(), header, problem) ||
        (!is_track_of_the_list(header.track) && (problem = "its track is not installed"))) {
        print_messagef("Can't play demo \"%s\": %s", shown(play.name), problem);
        play.file.reset();
        return 0;
    }
    std::memcpy(play.track, header.track, sizeof play.track);
    std::copy(header.riders, header.riders + header.rider_count, demo_rider_info);
    recorded_rider_count = header.rider_count;
    race_duration_ticks = header.duration_ticks;
    race_extra_laps = header.extra_laps;
    race_start_tick = header.start_tick;
    play.version = header.version;
    history_state_version = play.version == 6 ? 5 : play.version;
    play.size = stream_size(play.file.get());
    play.read_ahead_tick = 1;
    play.first_state_tick = -1;
    play.tick_offset = -pose_lead;
    play.previous = 0;
    play.next_chunk = play.first_chunk = header.length;
    play.ended = false;
    return 1;
}

void read_demo_chunks() {
    if (!play.file) return;
    if (play.version == 6)
        read_chained_chunks();
    else if (!play.ended)
        read_fixed_records();
}

void seek_demo(double seconds) {
    if (!play.file || is_recording_demo() || !pure_playback()) return;
    if (seconds > 0 && (play.version == 6 || accurate_skip)) {
        const int target = int(current_tick + seconds / time_step);
        const int roost = roost_frequency;
        roost_frequency = 0;
        while (current_tick < target) run_race_tick();
        roost_frequency = roost;
        return;
    }
    const int t = std::max(int(current_tick + seconds / time_step - 1), 0);
    if (play.version == 6) {
        rewind_chain(std::max(t - 64, 0) - play.tick_offset);
    } else {
        const long long at = play.first_chunk + static_cast<long long>(t) * recorded_rider_count *
                                                    get_demo_state_size(play.version);
        if (at > INT_MAX || !seek_file(play.file.get(), int(at))) return;
        play.ended = false;
    }
    play.read_ahead_tick = t;
    if (t < current_tick) wind_back_progress(t);
    current_tick = t;
    clear_rider_histories();
    read_demo_chunks();
    run_race_tick();
}
