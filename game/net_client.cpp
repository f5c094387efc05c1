// The online race client: connection, dispatch of the server's packets and
// the sends of each tick.
#include "game/net_client.h"

#include "core/globals.h"
#include "core/memory.h"
#include "core/messages.h"
#include "core/random.h"
#include "game/command_line.h"
#include "game/file_upload.h"
#include "game/race_progress.h"
#include "game/race_setup.h"
#include "game/race_state.h"
#include "game/reliable_messages.h"
#include "game/rider_history.h"
#include "game/server_packets.h"
#include "kevo/kevo.h"
#include "present/menus.h"
#include "sim/collision_shapes.h"
#include "sim/packed_state.h"
#include "track/erode_queue.h"
#include "track/track_directory.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

// Runs one connection to a race server, advanced by step_net_client, which opens the socket when
// an address is set, drains the waiting datagrams and then sends what the current state calls for.
// The state climbs from contacting through version accepted, track found, taking riders and loaded
// to racing; a restart leads back to track found, and leaving ends in a reset. Incoming datagrams
// pass a sender check and the decoder before dispatch, which ignores handshake and race packets
// that do not fit the state. The connection lives in these globals, and reset_net_client closes
// the socket and clears them, so code that has just handled a packet must look at net_socket again
// before using it.
const char* net_server_address = nullptr;
net_address net_server_addr = {};
int net_client_state = net_contacting;
std::uint32_t net_connection_id = 0;
std::uint32_t net_race_number = 0;
std::uint32_t net_race_duration = 0, net_race_laps = 0, net_race_start_tick = 0;
// Running estimate of the server's tick: step_net_client adds one per call once it is above zero,
// and a newer packet overwrites it.
int net_server_tick = 0;
// Highest tick received in this race, unlike the estimate above. Zero means none yet, which makes
// update_server_tick set current_tick from the next packet.
std::uint32_t latest_server_tick = 0;
int last_reported_gate = 0;
// wall_clock of the last handshake send. Handlers set it to zero after a state change so that the
// answer need not wait out the rest of handshake_interval.
double last_handshake_time = 0;
// Sent with the hello and the client info; a redirect is obeyed only if it repeats this number.
std::uint32_t connect_nonce = 0;
// Highest rider slot taken from the server for this race, and the one send_bike_ack acknowledges;
// no_slot until the first arrives.
int last_rider_info_slot = no_slot;
int arcade_locked = 0;
const char* server_track_name = nullptr;
char redirect_address[128] = "";
unsigned char server_track_hash[20] = {};

namespace {

// Ticks, durations and lap counts beyond these are no race a server runs;
// a packet holding one is refused before its values reach the race clock.
constexpr std::uint32_t max_server_ticks = 1u << 30;
constexpr std::uint32_t max_server_laps = 1000000;
// Reliable messages held ahead of their turn: a server never runs this far
// ahead, and a flood of them must not exhaust memory.
constexpr std::uint32_t max_held_ahead = 1024;
// Restart acknowledgments (one a second) sent without the server's race
// information coming back before the client gives the restart up.
constexpr int max_restart_acks = 10;

// The fake-lag delay queue, a ring of received datagrams.
struct lagged_datagram {
    // wall_clock when the datagram was read from the socket; the artificial delay counts from
    // here.
    double received;
    unsigned char bytes[1024];
    int length;
    net_address from;
};
// When the ring is full, receive_lagged stops reading and leaves further datagrams to the socket.
constexpr int fake_lag_entries = 1024;
lagged_datagram fake_lag_queue[fake_lag_entries];
int fake_lag_first = 0, fake_lag_count = 0;

// Big enough for any UDP datagram, so an oversized one is read (and then
// cut) rather than refused by the socket layer.
unsigned char receive_buffer[65536];

// Faults of hostile or broken packets, each logged once per connection.
enum packet_fault : int {
    fault_foreign_sender,
    fault_short_packet,
    fault_bad_slot,
    fault_bad_start_place,
    fault_bad_race_values,
    fault_bad_ticks,
    fault_held_too_far,
    fault_state_too_small,
    fault_server_full,
    fault_count,
};
// Indexed by packet_fault, so the texts must stay in the order of the enum.
const char* const fault_texts[fault_count] = {
    "datagram from an address other than the server's",
    "packet shorter than its fields",
    "packet naming a slot outside the rider table",
    "own start naming a start place outside the grid",
    "race information with impossible values",
    "packet with an impossible tick",
    "reliable message too far ahead of its turn",
    "State packet too small",
    "Server is full",
};
bool fault_logged[fault_count] = {};

// The race that was running when a restart notice came, and the restart
// acknowledgments sent for it since.
std::uint32_t restarted_race_number = 0;
int restart_acks_sent = 0;

// Only logs; the caller must still return or break to discard the packet. Call it before any of
// the packet's values are stored.
void drop_packet(packet_fault fault, int kind) {
    if (fault_logged[fault]) return;
    fault_logged[fault] = true;
    kevo_log("Dropped a %s (kind %d); further ones are dropped silently\n", fault_texts[fault], kind);
}

// A line shown for every packet that brings it: on screen each time, in the
// log once per connection, so that a flood cannot grow the log.
void show_packet_fault(packet_fault fault) {
    if (fault_logged[fault]) {
        show_message_line(fault_texts[fault]);
        return;
    }
    fault_logged[fault] = true;
    print_message(fault_texts[fault]);
    kevo_log("Further '%s' lines are not logged\n", fault_texts[fault]);
}

// Compares family, port and address field by field, so padding bytes in the socket structure
// cannot make equal addresses differ.
bool same_address(const net_address& a, const net_address& b) {
    return a.address.sin_family == b.address.sin_family && a.address.sin_port == b.address.sin_port &&
           a.address.sin_addr.s_addr == b.address.sin_addr.s_addr;
}

void show_send_error() {
    if (socket_error) print_messagef("sendto error (%.100s)", socket_error);
}

bool has_local_slot() { return local_rider_slot >= 0 && local_rider_slot < rider_slot_count; }

// Limits to plus or minus 2^30, which fits an int. The caller subtracts in long long, so the
// difference cannot wrap before it gets here.
int clamp_to_int(long long v) { return int(std::clamp<long long>(v, -(1LL << 30), 1LL << 30)); }

// Tells the server only whether a password is set, not the password. step_net_client repeats the
// hello every handshake_interval while the state is net_contacting.
void send_hello() {
    unsigned char packet[21];
    build_hello(packet, server_password != nullptr, connect_nonce);
    if (send_to_server(packet)) print_message("Contacting server\n");
}

// The password goes out only as a proof computed from it and the connection id, so a version reply
// must have set net_connection_id first. Without a password the proof is 0.
void send_client_info() {
    char info[rider_info_room + 1];
    format_rider_info(info, sizeof info);
    const std::uint32_t proof = server_password ? password_proof(server_password, net_connection_id) : 0;
    unsigned char packet[41 + rider_info_room];
    const int n = build_client_info(packet, std::uint32_t(local_rider_slot), net_connection_id, proof, connect_nonce,
                                    info);
    if (send_to_server({packet, std::size_t(n)})) {
        print_message("Sending client info\n");
        // Cleared only after a successful send: the server has just been sent the current info, so
        // racing_sends need not queue the same again.
        rider_info_changed = 0;
    }
}

int send_short(net_packet_kind kind) {
    unsigned char packet[17];
    const int n = build_short_packet(packet, kind, std::uint32_t(local_rider_slot), net_connection_id);
    return send_to_server({packet, std::size_t(n)});
}

int send_with_value(net_packet_kind kind, std::uint32_t value) {
    unsigned char packet[17];
    const int n = build_short_packet(packet, kind, std::uint32_t(local_rider_slot), net_connection_id, value);
    return send_to_server({packet, std::size_t(n)});
}

// Sent only in net_taking_riders, a state entered after last_rider_info_slot has been set, so the
// slot named here is a real one.
void send_bike_ack() {
    unsigned char packet[17];
    build_bike_ack(packet, std::uint32_t(local_rider_slot), net_connection_id, net_race_number,
                   std::uint32_t(last_rider_info_slot));
    if (send_to_server(packet)) print_messagef("Sending bike acknowledgment %d\n", last_rider_info_slot);
}

// Null without a valid local slot and also while that slot holds no bike; callers must test for
// it.
bike* local_bike() { return has_local_slot() ? rider_slots[local_rider_slot] : nullptr; }

void send_rider_state() {
    bike* b = local_bike();
    // Sends on every fourth tick, such as 100, 104 and 108, and nothing without a start place or a
    // bike.
    if (online_start_place == no_slot || !b || current_tick % 4 != 0) return;
    packed_bike_state state;
    encode_bike_state(*b, state);
    unsigned char packet[rider_state_packet_bytes];
    build_rider_state(packet, std::uint32_t(local_rider_slot), net_connection_id, net_race_number, latest_server_tick,
                      std::uint32_t(current_tick), state.bytes);
    send_to_server(packet);
}

// Takes the microseconds within the current second and scrambles them in unsigned arithmetic,
// which wraps modulo 2^32 by definition. A fraction of 0.5 gives 500000 * 1664525 + 1013904223,
// which wraps to 52748799.
std::uint32_t make_connect_nonce() {
    const double fraction = wall_clock - std::floor(wall_clock);
    return std::uint32_t(fraction * 1000000.0) * 1664525u + 1013904223u;
}

// Forgets the previous race's riders and ticks. Without this, a restarted race would refuse rider
// slots up to the last one taken before, and its lower ticks would count as old.
void clear_online_rider_tables() {
    for (rider_identity& id : rider_identities) id = rider_identity{};
    net_server_tick = 0;
    online_start_place = no_slot;
    last_rider_info_slot = no_slot;
    latest_server_tick = 0;
    last_reported_gate = 0;
    clear_rider_histories();
}

void show_race_length() {
    if (race_duration_ticks > 0) {
        // Adding 0.5 before the cast rounds to the nearest minute: 10.4 minutes shows as 10 and
        // 10.5 as 11.
        const int minutes = int(race_duration_ticks * time_step / 60 + 0.5);
        if (race_extra_laps > 0)
            print_messagef("%d minutes + %d laps", minutes, race_extra_laps);
        else
            print_messagef("%d minutes", minutes);
    } else {
        print_messagef("%d laps", race_extra_laps);
    }
}

// The ping is counted in ticks: with current_tick 1000 and an echo of 980 it becomes 20. An echo
// of 0 means there is none and leaves the old ping.
void set_ping_from_echo(std::uint32_t echoed) {
    if (echoed != 0 && has_local_slot())
        rider_identities[local_rider_slot].ping = clamp_to_int(static_cast<long long>(current_tick) - echoed);
}

// The caller must have checked server_tick against max_server_ticks, so that the casts to int keep
// the value.
void update_server_tick(const server_packet& p) {
    // Only the first tick of a race sets the local clock; later packets move the server's tick
    // alone, so the simulation does not jump with each arrival.
    if (latest_server_tick == 0) current_tick = int(p.server_tick);
    if (latest_server_tick < p.server_tick) {
        latest_server_tick = p.server_tick;
        net_server_tick = int(p.server_tick);
    }
    // The first valid time or complete state packet after loading starts the racing state.
    if (net_client_state == net_loaded) {
        show_race_length();
        net_client_state = net_racing;
    }
}

// Goes over the records twice: one bad slot number refuses the whole packet before any record has
// touched the rider tables.
void take_rider_states(const server_packet& p) {
    for (std::uint32_t i = 0; i < p.whole_records; ++i)
        if (rider_state_record(p, i).slot >= rider_slot_count) {
            drop_packet(fault_bad_slot, p.kind);
            return;
        }
    for (std::uint32_t i = 0; i < p.whole_records; ++i) {
        const state_record r = rider_state_record(p, i);
        rider_identity& id = rider_identities[r.slot];
        // A record is used only for a slot in history mode with a bike, and only when newer than
        // the last one taken, so duplicated and reordered datagrams add nothing to the history.
        if (rider_slot_modes[r.slot] == mode_history && rider_slots[r.slot] && r.tick > id.last_state_tick &&
            r.tick < max_server_ticks) {
            id.last_state_tick = r.tick;
            id.ping = r.ping;
            packed_bike_state state;
            std::memcpy(state.bytes, r.state, sizeof state.bytes);
            add_state_to_history(r.slot, state, int(r.tick));
        }
        // Comes after the record's ping is stored, so for the local slot a nonzero echo has the
        // last word.
        set_ping_from_echo(p.echoed_tick);
    }
    // The packet announced more records than it holds. Its whole records have been applied by now,
    // but its server tick is not taken.
    if (p.whole_records < p.record_count) {
        show_packet_fault(fault_state_too_small);
        return;
    }
    update_server_tick(p);
}

// Runs the messages that were waiting for a gap to close. The list is sorted by sequence, so if
// the head is not next in turn, nothing behind it is either.
void run_held_messages() {
    while (held_reliable_message* h = held_reliable_messages) {
        if (h->sequence != reliable_recv_seq) break;
        reliable_recv_seq += 1;
        // The message leaves the list before it runs and is freed only afterwards, because the
        // span handed over points into it.
        held_reliable_messages = h->next;
        run_server_message({h->bytes, std::size_t(h->length)});
        free_memory(h);
    }
}

// Gives each reliable message to run_server_message once and in sequence order, whatever order or
// number of copies the datagrams arrive in.
void deliver_reliable(const server_packet& p) {
    // A message too far ahead is not kept, so it is not acknowledged either:
    // the server resends it until its turn comes.
    if (p.sequence > reliable_recv_seq && p.sequence - reliable_recv_seq > max_held_ahead) {
        // With sequence 5 due next, 1029 is still held but 1030 is dropped. The first comparison
        // in the condition keeps the unsigned subtraction from wrapping for old messages.
        drop_packet(fault_held_too_far, p.kind);
        return;
    }
    // Every other copy is acknowledged; a failed send is shown and the
    // server resends.
    send_with_value(packet_reliable_ack, p.sequence);
    // A message that already ran was acknowledged again above, since the earlier acknowledgment
    // may have been lost, but it must not run twice.
    if (p.sequence < reliable_recv_seq) return;
    if (p.sequence == reliable_recv_seq) {
        reliable_recv_seq += 1;
        run_server_message(p.bytes);
        run_held_messages();
        return;
    }
    // Walks the links rather than the nodes, so inserting at the head, in the middle and at the
    // end is the same assignment.
    held_reliable_message** at = &held_reliable_messages;
    while (*at && (*at)->sequence < p.sequence) at = &(*at)->next;
    // This message is already being held; a second copy would stay at the head after the first ran
    // and block the list.
    if (*at && (*at)->sequence == p.sequence) return;
    auto* h = static_cast<held_reliable_message*>(allocate_or_die(sizeof(held_reliable_message)));
    h->sequence = p.sequence;
    h->length = int(p.bytes.size());
    std::memcpy(h->bytes, p.bytes.data(), p.bytes.size());
    h->next = *at;
    *at = h;
}

// Takes the next race's terms and looks its track up by exact name in the local track list.
// Nothing is stored until the numbers have passed their limits.
void take_race_information(const server_packet& p) {
    if (p.duration > max_server_ticks || p.laps > max_server_laps || p.start_tick > max_server_ticks) {
        drop_packet(fault_bad_race_values, p.kind);
        return;
    }
    net_race_number = p.race_number;
    net_race_duration = p.duration;
    net_race_laps = p.laps;
    net_race_start_tick = p.start_tick;
    // Kept for take_own_start, which compares it with the hash of the local track.
    std::memcpy(server_track_hash, p.track_hash, sizeof server_track_hash);
    const std::string name(p.text);
    const char* found = nullptr;
    for (int i = 0; i < track_list_count && track_dir_list && !found; ++i)
        if (name == track_dir_list[i]) found = track_dir_list[i];
    // Set before the lookup result is known, so that the track acknowledgment or the disconnect
    // goes out promptly in either case.
    last_handshake_time = 0;
    if (!found) {
        print_messagef("Can't find track '%.150s'\n", name.c_str());
        net_client_state = net_leaving;
        return;
    }
    server_track_name = intern_string(found);
    net_client_state = net_track_found;
    clear_online_rider_tables();
}

// Ends the collecting of riders: the server has named the local rider's start place, so the
// line-up is complete and the race can be set up.
void take_own_start(const server_packet& p) {
    // no_slot itself passes: it means no start place, and send_rider_state and racing_sends then
    // report nothing for a bike.
    if (p.start_place > std::uint32_t(no_slot)) {
        drop_packet(fault_bad_start_place, p.kind);
        return;
    }
    rider_identities[local_rider_slot].online_lineup = lineup_human;
    parse_rider_info(local_rider_slot, p.text);
    online_start_place = int(p.start_place);
    int lineup[rider_slot_count];
    // Remote riders were entered as their rider info arrived and the local one just above, so this
    // copy must come after both.
    for (int s = 0; s < rider_slot_count; ++s) lineup[s] = rider_identities[s].online_lineup;
    reset_race(lineup, 0, opt_record.current, int(net_race_duration), int(net_race_laps), 0);
    last_handshake_time = 0;
    net_client_state = net_loaded;
    // Checked after reset_race, which opens the track. On a mismatch net_loaded is replaced at
    // once by net_leaving.
    if (std::memcmp(track_hash, server_track_hash, sizeof track_hash) != 0) {
        print_messagef("Client track modified - does not match server's track (%.100s)\n",
                       server_track_name ? server_track_name : "");
        net_client_state = net_leaving;
    }
}

void dispatch(const server_packet& p) {
    // The state and slot are read once, before a handler can change them, so each case judges the
    // packet by the state it arrived in.
    const int state = net_client_state;
    const bool slotted = local_rider_slot != no_slot;
    const bool in_race = slotted && (state == net_loaded || state == net_racing);
    switch (p.kind) {
    case packet_server_full: show_packet_fault(fault_server_full); break;
    case packet_version_reply:
        if (state != net_contacting) break;
        if (p.slot >= std::uint32_t(rider_slot_count)) {
            drop_packet(fault_bad_slot, p.kind);
            break;
        }
        // Slot and connection id are stored even when the version is refused, because the
        // disconnect packet that follows carries both.
        local_rider_slot = int(p.slot);
        net_connection_id = p.connection_id;
        if (p.status == 6) {
            net_client_state = net_version_accepted;
        } else {
            print_message("Server version does not match client version\n");
            net_client_state = net_leaving;
        }
        last_handshake_time = 0;
        break;
    // On a new connection net_race_number is still 0, which accepts whatever race the server runs.
    case packet_race_info:
        // While restarting, the server's next race is taken whatever number
        // the notice named: a notice the server never meant is not waited on.
        if (slotted && ((state == net_version_accepted && (net_race_number == 0 || net_race_number == p.race_number)) ||
                        (state == net_restarting && p.race_number > restarted_race_number)))
            take_race_information(p);
        break;
    case packet_rider_info:
        if (!slotted || (state != net_track_found && state != net_taking_riders) || p.race_number != net_race_number)
            break;
        if (p.slot >= std::uint32_t(rider_slot_count)) {
            drop_packet(fault_bad_slot, p.kind);
            break;
        }
        // Slots must arrive in rising order. After slot 3, another 3 or a late 1 is ignored, while
        // 5 is taken and becomes the slot to acknowledge.
        if (last_rider_info_slot != no_slot && p.slot <= std::uint32_t(last_rider_info_slot)) break;
        parse_rider_info(int(p.slot), p.text);
        last_rider_info_slot = int(p.slot);
        rider_identities[p.slot].online_lineup = lineup_remote;
        net_client_state = net_taking_riders;
        last_handshake_time = 0;
        break;
    case packet_own_start:
        if (slotted && (state == net_track_found || state == net_taking_riders) && p.race_number == net_race_number)
            take_own_start(p);
        break;
    case packet_time:
    case packet_rider_states:
        if (!in_race || p.race_number != net_race_number) break;
        // Checked here for both kinds, before the tick reaches the int clocks in
        // update_server_tick.
        if (p.server_tick >= max_server_ticks) {
            drop_packet(fault_bad_ticks, p.kind);
            break;
        }
        if (p.kind == packet_rider_states) {
            take_rider_states(p);
        } else {
            set_ping_from_echo(p.echoed_tick);
            update_server_tick(p);
        }
        break;
    case packet_server_value: break;
    case packet_restart:
        // If race 7 is running and the notice names 8, 7 is remembered and 8 becomes the number to
        // acknowledge. From then on in_race is false, so packets of race 7 no longer act. Should
        // the restart be given up, step_net_client puts 7 back.
        if (in_race && p.race_number > net_race_number) {
            restarted_race_number = net_race_number;
            restart_acks_sent = 0;
            net_race_number = p.race_number;
            net_client_state = net_restarting;
        } else if (slotted && state == net_restarting && p.race_number > restarted_race_number) {
            net_race_number = p.race_number;  // a later notice names the race to acknowledge
        }
        break;
    case packet_disconnect:
        print_message("Disconnected\n");
        // The reset also clears net_server_address, so the next step does not connect again.
        reset_net_client();
        break;
    case packet_server_text:
        print_message(std::string(p.text).c_str());
        net_client_state = net_leaving;
        last_handshake_time = 0;
        break;
    case packet_reliable: deliver_reliable(p); break;
    case packet_reliable_ack:
        // Only the head of the queue is ever in flight, so an acknowledgment with another number
        // is a late copy and is ignored.
        if (reliable_message* head = reliable_queue; head && head->sequence == p.sequence) {
            reliable_queue = head->next;
            free_memory(head);
        }
        break;
    case packet_redirect:
        // Obeyed only before a slot is given and only with the nonce of this connection's hello.
        if (state != net_contacting || p.nonce != connect_nonce) break;
        {
            // Cuts the text to 127 characters, leaving room for the terminating zero.
            const std::size_t n = std::min<std::size_t>(p.text.size(), sizeof redirect_address - 1);
            std::memcpy(redirect_address, p.text.data(), n);
            redirect_address[n] = 0;
        }
        // The reset must come before the assignment because it clears net_server_address. The next
        // step then connects to the new address with a new nonce.
        reset_net_client();
        net_server_address = redirect_address;
        break;
    default: break;
    }
}

// One datagram through the fake-lag queue, or none this time.
int receive_lagged(std::span<const unsigned char>& bytes, net_address& from) {
    // Moves everything waiting on the socket into the ring first, so arrival times are noted now
    // and not when the datagram is released.
    while (fake_lag_count < fake_lag_entries) {
        lagged_datagram& e = fake_lag_queue[(fake_lag_first + fake_lag_count) % fake_lag_entries];
        const int n = receive_datagram(net_socket, receive_buffer, e.from);
        if (n < 0) break;
        // Drops roughly fake_loss percent: a value of 10 drops draws below 3270 out of 32768. The
        // entry is claimed only by the count increment below, so a dropped datagram's place is
        // used again.
        if (int(get_random_u32() & 0x7fff) < fake_loss * 327) continue;
        e.length = std::min(n, max_server_datagram);
        std::memcpy(e.bytes, receive_buffer, std::size_t(e.length));
        e.received = wall_clock;
        fake_lag_count += 1;
    }
    if (fake_lag_count == 0) return 0;
    lagged_datagram& oldest = fake_lag_queue[fake_lag_first];
    // Datagrams leave in arrival order. With only fake_loss set, one still waits until wall_clock
    // has moved past its arrival.
    if (!(oldest.received + fake_lag < wall_clock)) return 0;
    // The span points into the ring entry, which is released just below and may be refilled by the
    // next call, so the caller must finish with it first.
    bytes = {oldest.bytes, std::size_t(oldest.length)};
    from = oldest.from;
    fake_lag_first = (fake_lag_first + 1) % fake_lag_entries;
    fake_lag_count -= 1;
    return 1;
}

void receive_all() {
    const bool lagged = fake_lag != 0 || fake_loss != 0;
    for (;;) {
        std::span<const unsigned char> bytes;
        net_address from;
        if (lagged) {
            if (!receive_lagged(bytes, from)) break;
        } else {
            const int n = receive_datagram(net_socket, receive_buffer, from);
            if (n < 0) break;
            bytes = {receive_buffer, std::size_t(n)};
        }
        dispatch_server_datagram(bytes, from);
        // Handling the datagram may have reset the client and closed the socket, so there is
        // nothing left to read from.
        if (net_socket == -1) return;
    }
    if (socket_error) print_message(socket_error);
}

// Each failure clears net_server_address; otherwise step_net_client would try again and repeat the
// message on every call.
bool connect_to_server() {
    if (!fixed_shapes_ok) {
        print_message("Fixed file mismatch\n");
        net_server_address = nullptr;
        return false;
    }
    if (!resolve_address(net_server_addr, net_server_address, default_server_port)) {
        print_message("Can't resolve address\n");
        net_server_address = nullptr;
        return false;
    }
    const int s = open_udp_socket();
    if (s < 0) {
        print_message("Can't create socket\n");
        net_server_address = nullptr;
        return false;
    }
    net_socket = s;
    // Terrain edits go to the server from here until reset_net_client removes the sender.
    set_terrain_edit_sender(send_online_terrain_edit);
    net_client_state = net_contacting;
    connect_nonce = make_connect_nonce();
    // Counts the hello below as a handshake send, so the same step does not send a second one.
    last_handshake_time = wall_clock;
    send_hello();
    return true;
}

void racing_sends() {
    if (bike* b = local_bike(); b && online_start_place != no_slot) {
        const int g = get_rider_next_gate(*b);
        // When the next gate moves from 3 to 4, gate 3 has been passed, and its number and tick
        // are queued as a reliable message.
        if (g != last_reported_gate) {
            last_reported_gate = g;
            queue_gate_time(net_race_number, std::uint32_t(g - 1), std::uint32_t(get_rider_gate_tick(*b, g - 1)));
        }
    }
    send_rider_state();
    // Changes wait while the chooser or bike setup menu is open, so the settled choice is sent
    // rather than each step towards it.
    if (rider_info_changed && current_menu_id != chooser_menu_id && current_menu_id != bike_setup_menu_id) {
        queue_rider_info_update();
        rider_info_changed = 0;
    }
}

}  // namespace

// Returns 1 when the datagram was handed to the socket, and 0 without a socket or after a failed
// send, which it reports on screen. Callers use this to announce only what was really sent.
int send_to_server(std::span<const unsigned char> bytes) {
    if (net_socket == -1) return 0;
    if (send_datagram(net_socket, bytes, net_server_addr) < 0) {
        show_send_error();
        return 0;
    }
    return 1;
}

// The sender is compared before decoding, so a foreign datagram has no effect beyond one log line.
// An empty datagram is logged as kind -1.
void dispatch_server_datagram(std::span<const unsigned char> bytes, const net_address& from) {
    if (!same_address(from, net_server_addr)) {
        drop_packet(fault_foreign_sender, bytes.empty() ? -1 : bytes[0]);
        return;
    }
    server_packet p;
    const packet_verdict v = decode_server_packet(bytes, p);
    if (v == packet_too_short) drop_packet(fault_short_packet, bytes.empty() ? -1 : bytes[0]);
    if (v != packet_ok) return;
    dispatch(p);
}

// Receiving comes before sending, so the answer goes out in the same step that brought a change of
// state.
void step_net_client() {
    if (!net_server_address) return;
    if (net_socket == -1 && !connect_to_server()) return;
    if (net_server_tick > 0) net_server_tick += 1;
    receive_all();
    if (net_socket == -1) return;
    step_file_upload();
    // Only the oldest unacknowledged message is sent, and it is repeated until its acknowledgment
    // removes it; those behind it wait their turn.
    if (reliable_message* head = reliable_queue; head && head->resend_time < wall_clock) {
        head->resend_time = wall_clock + reliable_resend_interval;
        send_to_server({head->bytes, std::size_t(head->length)});
    }
    // Handshake states send once per handshake_interval, while racing sends on each step.
    if (net_client_state != net_racing) {
        if (wall_clock < last_handshake_time + handshake_interval) return;
        last_handshake_time = wall_clock;
    }
    switch (net_client_state) {
    case net_contacting: send_hello(); break;
    case net_version_accepted: send_client_info(); break;
    case net_track_found:
        if (send_with_value(packet_track_ack, net_race_number)) print_message("Sending track acknowledgment\n");
        break;
    case net_taking_riders: send_bike_ack(); break;
    case net_loaded: send_with_value(packet_loaded_ack, net_race_number); break;
    case net_racing: racing_sends(); break;
    case net_restarting:
        if (restart_acks_sent >= max_restart_acks) {
            // No race information came back: the race that was running goes on.
            print_message("The server did not restart the race\n");
            // With the old number back, packets of the race that was running match again.
            net_race_number = restarted_race_number;
            net_client_state = net_racing;
            break;
        }
        restart_acks_sent += 1;
        if (send_with_value(packet_restart, net_race_number)) print_message("Sending restart\n");
        break;
    // Repeated until the server answers with its own disconnect, which resets the client.
    case net_leaving:
        if (send_short(packet_disconnect)) print_message("Disconnecting\n");
        break;
    default: break;
    }
}

// Also serves as the clean start for the next connection: both reliable sequences begin at 0 again
// and each fault may be logged once more.
void reset_net_client() {
    if (net_socket != -1) close_socket(net_socket);
    net_socket = -1;
    set_terrain_edit_sender(nullptr);
    net_server_address = nullptr;
    net_client_state = net_contacting;
    local_rider_slot = no_slot;
    net_connection_id = net_race_number = net_race_duration = net_race_laps = net_race_start_tick = 0;
    net_server_tick = 0;
    latest_server_tick = 0;
    last_reported_gate = 0;
    reliable_send_seq = reliable_recv_seq = 0;
    last_handshake_time = 0;
    online_start_place = no_slot;
    rider_info_changed = 0;
    arcade_locked = 0;
    off_course_bias = 10.0f;
    off_course_scale = 1.5f;
    free_reliable_messages();
    fake_lag_first = fake_lag_count = 0;
    std::fill(std::begin(fault_logged), std::end(fault_logged), false);
    restarted_race_number = 0;
    restart_acks_sent = 0;
}

// Sends a single disconnect without waiting for an answer, as shut-down needs.
void disconnect_from_server() {
    if (net_socket != -1 && send_short(packet_disconnect)) print_message("Disconnecting\n");
    reset_net_client();
}

// While still contacting there is no slot to give back, so the client resets at once. Later states
// go through net_leaving, which keeps telling the server until it replies.
void leave_server() {
    if (net_socket == -1) return;
    if (net_client_state != net_contacting) {
        net_client_state = net_leaving;
        return;
    }
    print_message("Disconnected\n");
    reset_net_client();
}

// Changes nothing locally: the race runs on until the server sends a restart notice. Returns 1
// only if the request was sent.
int request_restart() {
    if (net_socket == -1 || net_client_state != net_racing) return 0;
    if (!send_with_value(packet_server_value, 1)) return 0;
    print_message("Requesting restart\n");
    return 1;
}
