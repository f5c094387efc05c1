// The reliable channel's contents and the rider information text.
#include "game/reliable_messages.h"

#include "core/memory.h"
#include "core/messages.h"
#include "game/classification.h"
#include "game/demos.h"
#include "game/file_upload.h"
#include "game/net_client.h"
#include "game/options.h"
#include "game/race_progress.h"
#include "game/race_state.h"
#include "kevo/kevo.h"
#include "present/skin_lists.h"
#include "sim/bike.h"
#include "sim/rider_throw.h"
#include "track/erode_queue.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// Builds the client's outgoing reliable messages and carries out those the server sends. Going
// out, each queue function and the terrain sender start a fresh node with begin_reliable_message,
// which numbers it and links it at the tail, then fill it through append_sub_record. Coming in,
// run_server_message hands a packet's sub-record to the chat, gate-time, text-command or terrain
// branch. format_rider_info and parse_rider_info are the two ends of one text layout, so they must
// change together.
reliable_message* reliable_queue = nullptr;
held_reliable_message* held_reliable_messages = nullptr;
std::uint32_t reliable_send_seq = 0, reliable_recv_seq = 0;
int rider_info_changed = 0;

namespace {
// A refused gate-time record is logged once per connection.
bool gate_refusal_logged = false;
}  // namespace

reliable_message& begin_reliable_message() {
    auto* m = static_cast<reliable_message*>(allocate_or_die(sizeof(reliable_message)));
    std::memset(m, 0, sizeof *m);
    m->bytes[0] = packet_reliable;
    write_u32(m->bytes + 1, std::uint32_t(local_rider_slot));
    write_u32(m->bytes + 5, net_connection_id);
    m->sequence = reliable_send_seq++;
    write_u32(m->bytes + 9, m->sequence);
    m->length = client_reliable_header;
    // Walking the address of each link handles an empty queue like a filled one: with no nodes,
    // end still points at reliable_queue itself. The node is linked holding only its header, so
    // callers append the sub-record straight away.
    reliable_message** end = &reliable_queue;
    while (*end) end = &(*end)->next;
    *end = m;
    return *m;
}

// A payload too long for the space left is cut without notice to the caller. After a 13-byte
// header the kind byte goes to index 13 and the payload starts at 14, so a text keeps at most
// reliable_text_limit - 14 bytes.
void append_sub_record(reliable_message& message, std::uint8_t kind, std::span<const unsigned char> payload,
                       bool cut_text) {
    const int limit = cut_text ? reliable_text_limit : reliable_message_room;
    const int room = std::max(0, limit - message.length - 1);
    if (room < 0 || message.length >= reliable_message_room) return;
    const int n = std::min(int(payload.size()), room);
    message.bytes[message.length] = kind;
    std::memcpy(message.bytes + message.length + 1, payload.data(), std::size_t(n));
    message.length += 1 + n;
}

namespace {

std::span<const unsigned char> bytes_of(std::string_view text) {
    return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

}  // namespace

void queue_text_command(std::string_view text) {
    append_sub_record(begin_reliable_message(), reliable_text_command, bytes_of(text), true);
}

void queue_chat_line(std::string_view text) {
    append_sub_record(begin_reliable_message(), reliable_chat, bytes_of(text), true);
}

void queue_gate_time(std::uint32_t race, std::uint32_t gate, std::uint32_t tick) {
    unsigned char payload[12];
    write_u32(payload, race);
    write_u32(payload + 4, gate);
    write_u32(payload + 8, tick);
    append_sub_record(begin_reliable_message(), reliable_gate_times, payload);
}

void queue_rider_info_update() {
    // The message is started first because its length sets the room for the text: 478 - 13 = 465.
    // At most 464 characters go out, so header, kind byte and text end at 478 bytes.
    reliable_message& m = begin_reliable_message();
    char text[reliable_message_room];
    // 465 bytes with the terminator, which is not sent.
    format_rider_info(text, 478 - m.length);
    append_sub_record(m, reliable_rider_info, bytes_of(text));
}

void send_online_terrain_edit(const unsigned char* bytes, int length) {
    if (length < 0) return;
    unsigned char payload[reliable_message_room];
    // Leaves room for the header, the kind byte and the race number; a longer edit loses its tail
    // here.
    const int n = std::min(length, int(sizeof payload) - 4 - client_reliable_header - 1);
    write_u32(payload, net_race_number);
    std::memcpy(payload + 4, bytes, std::size_t(n));
    append_sub_record(begin_reliable_message(), reliable_terrain_edit, {payload, std::size_t(4 + n)});
}

void free_reliable_messages() {
    // The head moves on before its node is freed, so the list never points at released memory.
    while (reliable_message* m = reliable_queue) {
        reliable_queue = m->next;
        free_memory(m);
    }
    while (held_reliable_message* m = held_reliable_messages) {
        held_reliable_messages = m->next;
        free_memory(m);
    }
    gate_refusal_logged = false;
}

// ---- Rider information text ----

void format_rider_info(char* buffer, int size) {
    if (size <= 0) return;
    // The default skin, or a choice outside its list, goes empty: "no skin".
    const char* bike = choice_text(opt_bike);
    const char* skins[4];
    const int order[4] = {skin_riding_gear, skin_bike_graphics, skin_wheel_graphics, skin_helmet};
    for (int k = 0; k < 4; ++k) {
        const char* name = chosen_skin_name(order[k]);
        skins[k] = name ? name : "";
    }
    std::size_t total = std::strlen(bike) + std::strlen(opt_number.text) + std::strlen(opt_name.text);
    for (const char* s : skins) total += std::strlen(s);
    // The long form adds four bars and two line breaks, and the strict comparison keeps a byte for
    // the terminator: with size 465, a total of 458 fits and 459 does not. The short form has no
    // bars, so the receiver keeps the skins it already has.
    if (total + 6 < std::size_t(size))
        std::snprintf(buffer, std::size_t(size), "%s|%s|%s|%s|%s\n%s\n%s", bike, skins[0], skins[1], skins[2],
                      skins[3], opt_number.text, opt_name.text);
    else
        std::snprintf(buffer, std::size_t(size), "%s\n%s\n%s", bike, opt_number.text, opt_name.text);
}

namespace {

// Takes text up to the first separator; the rest follows it.
std::string_view cut_at(std::string_view& text, char separator, bool& found) {
    const std::size_t at = text.find(separator);
    // This tells an empty last field from a missing one: "a|" gives "a" with found true, while "a"
    // gives "a" with found false.
    found = at != std::string_view::npos;
    std::string_view head = text.substr(0, at);
    text = found ? text.substr(at + 1) : std::string_view{};
    return head;
}

const char* interned(std::string_view text) { return intern_string(std::string(text).c_str()); }

// Bikes of the bike table and listed skin files only, so a name from the
// server never names a path; an empty skin is "none".
const char* checked_name(std::string_view text, bool skin, int slot) {
    const std::string name(text);
    if (skin ? name.empty() || is_listed_skin_name(name.c_str()) : is_known_bike_name(name.c_str()))
        return intern_string(name.c_str());
    kevo_log("Rider %d: a %s name that is not the game's own was refused\n", slot, skin ? "skin" : "bike");
    return nullptr;
}

}  // namespace

// Absent lines leave the old number or name in place, but the bike is overwritten each time, with
// null when its name is refused. A first line of "X|G" sets the bike from X and the riding gear
// from G; the second cut finds no bar, so the other three skins stay as they were.
void parse_rider_info(int slot, std::string_view text) {
    if (slot < 0 || slot >= rider_slot_count) return;
    rider_identity& id = rider_identities[slot];
    bool more = false;
    std::string_view first = cut_at(text, '\n', more);
    if (more) {
        std::string_view number = cut_at(text, '\n', more);
        const std::size_t n = std::min<std::size_t>(number.size(), 3);
        std::memcpy(id.number, number.data(), n);
        id.number[n] = 0;
        if (more) {
            bool rest = false;
            id.name = interned(cut_at(text, '\n', rest));
        }
    }
    bool field = false;
    id.bike = checked_name(cut_at(first, '|', field), false, slot);
    const char** skins[4] = {&id.riding_gear, &id.bike_graphics, &id.wheel_graphics, &id.helmet};
    for (const char** skin : skins) {
        if (!field) break;
        *skin = checked_name(cut_at(first, '|', field), true, slot);
    }
}

// ---- The server's messages ----

namespace {

// Whether text after leading white space starts with the word.
bool starts_with_word(const std::string& text, const char* word, std::size_t& after) {
    std::size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
    const std::size_t n = std::strlen(word);
    if (text.compare(at, n, word) != 0) return false;
    after = at + n;
    // The word must end at white space or the end of the text, so "eroded 7 2" does not count as
    // "erode". For " erode 7 2", after is 6.
    return after == text.size() || std::isspace(static_cast<unsigned char>(text[after]));
}

// When the numbers run out, the last one read fills the remaining delays: "300 500" gives 300,
// then 500 for the rest. With no number at all, each delay becomes 0.
void set_crash_delays(const char* numbers) {
    long last = 0;
    for (int& delay : crash_delays) {
        char* end = nullptr;
        const long v = std::strtol(numbers, &end, 10);
        if (end != numbers) {
            last = v;
            numbers = end;
        }
        delay = int(std::clamp(last, 0L, 460800L));
    }
}

void run_text_command(const std::string& text) {
    std::size_t after = 0;
    float number = 0;
    char extra = 0;
    if (text == "no_arcade") {
        // The lock makes apply_bike_setup pass 0 from now on. The loop below also reaches moving
        // bikes, which apply_bike_setup would refuse.
        arcade_locked = 1;
        if (bike_setup_choices[aid_arcade_physics]->current) print_message("Arcade physics disabled");
        for (int s = 0; s < rider_slot_count; ++s)
            if (rider_slot_modes[s] == mode_local_human && rider_slots[s]) set_setup_arcade_physics(*rider_slots[s], 0);
    } else if (std::sscanf(text.c_str(), "off_course_bias %f%c", &number, &extra) >= 1) {
        off_course_bias = number;
    } else if (std::sscanf(text.c_str(), "off_course_scale %f%c", &number, &extra) >= 1) {
        off_course_scale = number;
    } else if (starts_with_word(text, "knockout", after)) {
        set_crash_delays(text.c_str() + after);
    } else if (starts_with_word(text, "erode", after)) {
        int race = 0, rate = 0;
        if (std::sscanf(text.c_str() + after, "%d %d", &race, &rate) < 2) {
            print_message("Malformed erode command received");
        } else if (std::uint32_t(race) == net_race_number) {
            // Going from -1 to 0 changes only the rate, with no demo chunk and no reload. With
            // race 7 current, "erode 7 2" takes the other branch: the rate becomes 2, a demo being
            // recorded gets "erode 2" without the race number, and a track reload is requested.
            if (erode_rate == -1 && rate == 0) {
                erode_rate = 0;
            } else {
                erode_rate = rate;
                if (is_recording_demo()) {
                    char chunk[32];
                    const int n = std::snprintf(chunk, sizeof chunk, "erode %d", rate);
                    append_demo_chunk(demo_chunk_erode_command, bytes_of({chunk, std::size_t(n)}));
                }
                if (erode_rate > 0) track_reload_needed = 1;
            }
        }
    } else if (text == "sendready") {
        upload_ready = 1;
    } else if (starts_with_word(text, "senddenied", after)) {
        print_message("Send file denied");
        deny_upload();
    }
}

void run_gate_times(std::span<const unsigned char> payload) {
    // The size test comes first because payload.size() - 8 is unsigned and would wrap for a
    // shorter payload.
    if (payload.size() < 8 || read_u32(payload.data()) != net_race_number) return;
    // The count in the message is held to the records really present: 32 bytes with a count of 5
    // yield (32 - 8) / 12 = 2.
    const std::size_t records = std::min<std::size_t>(read_u32(payload.data() + 4), (payload.size() - 8) / 12);
    for (std::size_t i = 0; i < records; ++i) {
        const unsigned char* r = payload.data() + 8 + 12 * i;
        const std::uint32_t slot = read_u32(r), gate = read_u32(r + 4);
        // A record naming a slot or gate outside the tables is skipped
        // alone: the other riders' times in the message still count.
        if (slot >= std::uint32_t(rider_slot_count) || gate >= std::uint32_t(max_rider_gate_ticks - 1)) {
            if (!gate_refusal_logged)
                kevo_log("Gate times naming slot %u gate %u skipped; further ones are skipped silently\n", slot, gate);
            gate_refusal_logged = true;
            continue;
        }
        if (int(slot) == local_rider_slot || !rider_slots[slot]) continue;
        set_rider_gate_tick(*rider_slots[slot], int(gate), int(read_u32(r + 8)));
        reset_rider_to_gate(*rider_slots[slot], int(gate) + 1);
    }
    update_race_classification();
}

}  // namespace

void run_server_message(std::span<const unsigned char> packet) {
    const reliable_sub_record sub = server_sub_record(packet);
    const std::string text(reinterpret_cast<const char*>(sub.payload.data()), sub.payload.size());
    switch (sub.kind) {
    case reliable_chat:
        print_message(text.c_str());
        if (is_recording_demo()) append_demo_chunk(demo_chunk_message, sub.payload);
        break;
    case reliable_gate_times: run_gate_times(sub.payload); break;
    case reliable_text_command: run_text_command(text); break;
    case reliable_terrain_edit:
        // Guards both the read of the race number and the unsigned size - 4.
        if (sub.payload.size() < 4) break;
        if (read_u32(sub.payload.data()) == net_race_number)
            queue_erode_packet(sub.payload.data() + 4, int(sub.payload.size() - 4));
        if (is_recording_demo()) append_demo_chunk(demo_chunk_terrain_edit, sub.payload.subspan(4));
        break;
    default: break;
    }
}
