// Recording a race as a demo: the header with one block per recorded rider,
// then every 16 ticks a chunk with the states sampled every 4 ticks. The
// demo is written beside its final name and takes that name only once it is
// whole, so a crash or a full disk never costs the demo that was there.
#include "game/demos.h"

#include "core/data_files.h"
#include "core/file_stream.h"
#include "core/memory.h"
#include "core/messages.h"
#include "game/options.h"
#include "game/race_state.h"
#include "game/rider_history.h"
#include "sim/bike.h"
#include "track/track_folder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

const char* const default_demo = "@demos/default.bvdemo";

// An open file is what marks a recording as running. A rider's index in slots is the ordinal
// stored in its state records, so the list must not change while the file is open.
struct recording_state {
    file_handle file;
    std::string name;        // the finished demo's data name
    std::string part_name;   // the file being written beside it
    unsigned int previous = 0;  // the previous chunk's payload length
    bool failed = false;        // a write or a flush did not go through
    int slots[rider_slot_count];  // the recorded riders, in ordinal order
    int count = 0;
};
recording_state rec;

bool in_warm_up() { return net_socket != -1 && online_start_place == no_slot; }

// Offline, only riders driven on this machine count. Online, every occupied slot counts, except
// the local human's during warm-up.
bool is_recorded_slot(int s) {
    if (!rider_slots[s]) return false;
    const int mode = rider_slot_modes[s];
    if (net_socket == -1) return mode == mode_local_human || mode == mode_auto_pilot;
    return !in_warm_up() || mode != mode_local_human;
}

// A text as one field of a rider block: no line breaks, no field bars.
std::string field(const char* text) {
    std::string s = text ? text : "";
    // The demo reader splits rider blocks at these characters, so a name holding one would shift
    // every field after it.
    for (char& c : s)
        if (c == '\n' || c == '\r' || c == '|') c = ' ';
    return s;
}

// The first failed write stops all later ones, and finish_demo_recording then discards the part
// file.
void write_bytes(std::span<const unsigned char> bytes) {
    if (!rec.file || rec.failed) return;
    if (write_file_bytes(rec.file.get(), bytes) != int(bytes.size())) rec.failed = true;
}

// The head stores this length XORed with the previous one, which lets a reader walk the chain both
// ways. After a payload of 100 bytes, one of 60 is stored as 60 ^ 100 = 88; 88 ^ 100 gives 60
// going forward and 88 ^ 60 gives 100 going back. Every chunk must therefore pass through here, in
// file order.
void write_chunk_head(int type, unsigned int length) {
    unsigned char head[demo_chunk_head_bytes];
    encode_demo_chunk_head(head, {length, current_tick, type}, rec.previous);
    rec.previous = length;
    write_bytes(head);
}

void write_rider_block(int s) {
    const bike& b = *rider_slots[s];
    const rider_identity& id = rider_identities[s];
    const bool online = net_socket != -1;
    const char* skins[4] = {get_rider_body_texture_name(b), get_rider_bike_texture_name(b),
                            get_rider_wheels_texture_name(b), get_rider_head_texture_name(b)};
    if (online) {
        skins[0] = id.riding_gear;
        skins[1] = id.bike_graphics;
        skins[2] = id.wheel_graphics;
        skins[3] = id.helmet;
    }
    std::string block = field(get_rider_bike_name(b));
    for (const char* skin : skins) block += "|" + field(skin);
    // The empty line ends the block: the reader skips lines after the name until it meets one.
    block += "\n" + field(get_rider_number_text(b)) + "\n" + field(id.name) + "\n\n";
    write_bytes({reinterpret_cast<const unsigned char*>(block.data()), block.size()});
}

// "@demos/defaultNN.bvdemo".
std::string backup_name(int i) {
    char name[64];
    std::snprintf(name, sizeof name, "@demos/default%02d.bvdemo", i);
    return name;
}

// Works from the oldest number down so that no backup is overwritten before it has moved. With
// three backups, 01 becomes 02, 00 becomes 01, then the default demo becomes 00. The limit of 100
// keeps the numbers within 00 to 99.
void keep_backups() {
    const int n = std::clamp(demo_backups, 0, 100);
    for (int i = n - 2; i >= 0; --i) rename_home_file(backup_name(i).c_str(), backup_name(i + 1).c_str());
    if (n > 0) rename_home_file(default_demo, backup_name(0).c_str());
}

}  // namespace

int is_recording_demo() { return rec.file ? 1 : 0; }

const char* recording_demo_name() { return rec.file ? rec.name.c_str() : nullptr; }

void start_demo_recording() {
    // Must come before keep_backups, so that the earlier demo already has its final name when the
    // backups are shifted.
    if (rec.file) finish_demo_recording();
    if (time_trial_mode && track_dir) {
        rec.name = std::string("@") + track_dir + "/lastlap.bvdemo";
    } else {
        keep_backups();
        rec.name = default_demo;
    }
    rec.part_name = rec.name + ".part";
    rec.file.reset(open_file(rec.part_name.c_str(), "wb"));
    if (!rec.file) return;
    rec.failed = false;
    rec.count = 0;
    for (int s = 0; s < rider_slot_count; ++s)
        if (is_recorded_slot(s)) rec.slots[rec.count++] = s;
    char line[64];
    std::snprintf(line, sizeof line, "BV06 %d %d %d %d\n", rec.count, race_duration_ticks, race_extra_laps,
                  race_start_tick);
    const std::string head = std::string(line) + field(track_dir) + "\n";
    write_bytes({reinterpret_cast<const unsigned char*>(head.data()), head.size()});
    for (int r = 0; r < rec.count; ++r) write_rider_block(rec.slots[r]);
    // Readers start the chain with a previous length of 0, so the first chunk must be encoded
    // against 0 too.
    rec.previous = 0;
}

// A flush samples and writes at once, whatever the tick. Otherwise states wait in the rider
// histories as unsent until a tick divisible by 16.
void write_demo_chunk(int flush) {
    if (!rec.file) return;
    if (flush || current_tick % 4 == 0) {
        for (int s = 0; s < rider_slot_count; ++s) {
            bike* b = rider_slots[s];
            if (!b || (rider_slot_modes[s] != mode_local_human && rider_slot_modes[s] != mode_auto_pilot)) continue;
            packed_bike_state state;
            encode_bike_state(*b, state);
            add_state_to_history(s, state, current_tick);
        }
    }
    if (!flush && current_tick % 16 != 0) return;
    // The head goes out before the records, so they are counted first; the count must match what
    // the loops below write. With nothing unsent no chunk is written and the chain is untouched.
    int n = 0;
    for (int r = 0; r < rec.count; ++r) n += rider_histories[rec.slots[r]].unsent;
    if (n == 0) return;
    write_chunk_head(demo_chunk_states, unsigned(demo_record_bytes * n));
    for (int r = 0; r < rec.count; ++r) {
        rider_history& h = rider_histories[rec.slots[r]];
        for (int k = h.unsent - 1; k >= 0; --k) {
            // Steps from the oldest unsent entry to the newest at head, wrapping round the ring.
            // With head 2 and 4 unsent, the entries are history_length - 1, 0, 1 and 2.
            const int i = (h.head - k + history_length) % history_length;
            unsigned char record[demo_record_bytes];
            // The ordinal, not the slot, is stored, because playback maps ordinals to slots of its
            // own. The tick follows with its low byte first.
            record[0] = static_cast<unsigned char>(r);
            const unsigned int tick = static_cast<unsigned int>(h.ticks[i]);
            for (int b = 0; b < 4; ++b) record[1 + b] = static_cast<unsigned char>(tick >> (8 * b));
            std::memcpy(record + 5, h.states[i].bytes, packed_state_bytes);
            write_bytes(record);
        }
        h.unsent = 0;
    }
    if (flush_file(rec.file.get()) != 0) rec.failed = true;
}

// Playback keeps only the first 1023 bytes of a message, and ignores an erode command or terrain
// edit longer than that.
void append_demo_chunk(int type, std::span<const unsigned char> payload) {
    if (!rec.file) return;
    write_chunk_head(type, unsigned(payload.size()));
    write_bytes(payload);
    if (flush_file(rec.file.get()) != 0) rec.failed = true;
}

void finish_demo_recording() {
    if (rec.file) {
        if (flush_file(rec.file.get()) != 0) rec.failed = true;
        // Taken out of the handle so that the result of closing can be checked before the rename;
        // the stream's memory then has to be freed by hand.
        file_stream* f = rec.file.release();
        if (release_file_stream(f) != 0) rec.failed = true;  // the last bytes reach the disk here
        free_memory(f);
        if (rec.failed) {
            remove_home_file(rec.part_name.c_str());
            print_messagef("Demo \"%s\" not saved: it could not be written whole", rec.name.c_str() + 1);
        } else if (!rename_home_file(rec.part_name.c_str(), rec.name.c_str())) {
            print_messagef("Demo \"%s\" not saved: it could not be renamed", rec.name.c_str() + 1);
        }
    }
    // Runs even when no recording was open. The name is cleared whether or not the rename worked,
    // so one request applies once.
    if (demo_save_name[0]) {
        const std::string saved = std::string("@demos/") + demo_save_name;
        rename_home_file(default_demo, saved.c_str());
        demo_save_name[0] = 0;
    }
}
