// The race server's wire format: every datagram the client builds and every
// one it accepts, field by field in little-endian order. Builders write into
// a caller's buffer and return the length; the decoder turns a received
// datagram into a checked record, or refuses it when a field it must read
// lies beyond the datagram's end. Sending, the connection state and what a
// packet changes belong to the online client.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

inline constexpr int default_server_port = 19800;
inline constexpr int protocol_version = 29;
// The client reads at most this much of a datagram.
inline constexpr int max_server_datagram = 1023;
// A client reliable message's bytes, and what its text sub-records stay in.
inline constexpr int reliable_message_room = 484;
inline constexpr int reliable_text_limit = 480;
inline constexpr int client_reliable_header = 13;
inline constexpr int server_reliable_header = 5;
inline constexpr int state_record_bytes = 47;
inline constexpr int packed_state_wire_bytes = 39;
inline constexpr int rider_state_packet_bytes = 60;
inline constexpr int rider_info_room = 981;  // of the client information

enum net_packet_kind : std::uint8_t {
    packet_hello = 0,
    packet_server_full = 1,
    packet_version_reply = 2,
    packet_client_info = 3,
    packet_race_info = 4,
    packet_track_ack = 5,
    packet_rider_info = 6,
    packet_bike_ack = 7,
    packet_own_start = 8,
    packet_loaded_ack = 9,
    packet_time = 10,
    packet_rider_states = 11,  // the client's rider state shares the kind
    packet_server_value = 13,  // and the client's restart request
    packet_restart = 14,       // notice from the server, acknowledgment from the client
    packet_disconnect = 15,
    packet_server_text = 16,
    packet_reliable = 17,
    packet_reliable_ack = 18,
    packet_redirect = 25,
};

enum reliable_message_kind : std::uint8_t {
    reliable_rider_info = 3,
    reliable_chat = 19,        // from the server: a message line
    reliable_gate_times = 21,  // from the client one gate, from the server a list
    reliable_text_command = 24,
    reliable_terrain_edit = 27,
};

std::uint32_t read_u32(const unsigned char* at);
std::uint16_t read_u16(const unsigned char* at);
void write_u32(unsigned char* at, std::uint32_t value);

// ---- Client to server ----
// Each returns the packet's length; buffers are at least that long.
int build_hello(unsigned char (&out)[21], int has_password, std::uint32_t nonce);
// The four proof bytes: the password's digest followed by the connection id.
std::uint32_t password_proof(std::string_view password, std::uint32_t connection_id);
// out has room for 41 + rider_info_room bytes; info is cut to that room.
int build_client_info(std::span<unsigned char> out, std::uint32_t slot, std::uint32_t connection_id,
                      std::uint32_t proof, std::uint32_t nonce, std::string_view info);
// The 9-byte disconnect, the 13-byte acknowledgments and the restart
// request (value 1), the 17-byte bike acknowledgment.
int build_short_packet(unsigned char (&out)[17], net_packet_kind kind, std::uint32_t slot,
                       std::uint32_t connection_id);
int build_short_packet(unsigned char (&out)[17], net_packet_kind kind, std::uint32_t slot, std::uint32_t connection_id,
                       std::uint32_t value);
int build_bike_ack(unsigned char (&out)[17], std::uint32_t slot, std::uint32_t connection_id, std::uint32_t race,
                   std::uint32_t rider_info_slot);
int build_rider_state(unsigned char (&out)[rider_state_packet_bytes], std::uint32_t slot, std::uint32_t connection_id,
                      std::uint32_t race, std::uint32_t latest_server_tick, std::uint32_t client_tick,
                      std::span<const unsigned char, packed_state_wire_bytes> state);

// ---- Server to client ----
struct state_record {
    std::uint16_t slot;
    std::uint16_t ping;
    std::uint32_t tick;
    const unsigned char* state;  // packed_state_wire_bytes
};

// One decoded server packet. Texts point into the datagram and run to its
// end; they carry no terminator and may hold any byte.
struct server_packet {
    net_packet_kind kind;
    std::uint32_t race_number;
    std::uint32_t slot;           // version reply, rider information
    std::uint32_t connection_id;  // version reply
    std::uint32_t status;         // version reply
    std::uint32_t duration, laps, start_tick;  // race information
    const unsigned char* track_hash;           // race information, 20 bytes
    std::uint32_t start_place;                 // own start
    std::uint32_t server_tick, echoed_tick;    // time, rider states
    std::uint32_t record_count;                // rider states: the count the packet claims
    std::uint32_t whole_records;               // rider states: the records that lie in the datagram
    std::uint32_t sequence;                    // reliable message and acknowledgment
    std::uint32_t nonce;                       // redirect
    std::string_view text;                     // track name, rider text, server text, redirect address
    std::span<const unsigned char> bytes;      // the datagram as read (at most max_server_datagram)
};

enum packet_verdict : int {
    packet_ok = 0,
    packet_unknown_kind,  // not a kind the server sends: ignored silently
    packet_too_short,     // a field lies beyond the datagram's end
};

// Decodes the first max_server_datagram bytes of a datagram.
packet_verdict decode_server_packet(std::span<const unsigned char> datagram, server_packet& out);
// Record i (below whole_records) of a rider-states packet.
state_record rider_state_record(const server_packet& p, std::uint32_t i);

// A server reliable message's sub-record: its kind and payload, after the
// 5-byte header; kind 0 with an empty payload when the message has none.
struct reliable_sub_record {
    std::uint8_t kind;
    std::span<const unsigned char> payload;
};
reliable_sub_record server_sub_record(std::span<const unsigned char> message);
