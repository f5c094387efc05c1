// The reliable channel's contents: the client's outgoing queue and the
// sub-records it composes (rider information, chat, gate times, text
// commands, terrain edits), the execution of the server's messages once
// they are in order, and the rider information text both sides exchange.
#pragma once

#include "game/server_packets.h"

#include <cstdint>
#include <span>
#include <string_view>

// One queued outgoing message.
struct reliable_message {
    double resend_time;  // wall_clock; 0 = not sent yet
    reliable_message* next;
    std::uint32_t sequence;
    int length;
    unsigned char bytes[reliable_message_room];
};

// A server message that came ahead of its turn. It keeps the whole
// datagram as the client read it, so nothing the server sent is cut.
struct held_reliable_message {
    held_reliable_message* next;
    std::uint32_t sequence;
    int length;
    unsigned char bytes[max_server_datagram];
};

extern reliable_message* reliable_queue;  // oldest first
extern held_reliable_message* held_reliable_messages;  // by sequence, no two alike
extern std::uint32_t reliable_send_seq, reliable_recv_seq;
extern int rider_info_changed;  // the local rider's bike, skins, number or name changed

// Appends a node with its 13-byte header; the sequence number grows by 1.
// Running out of memory is fatal.
reliable_message& begin_reliable_message();
// The sub-record's kind byte and payload; a text payload (cut_text) is cut
// so that the message stays within reliable_text_limit bytes.
void append_sub_record(reliable_message& message, std::uint8_t kind, std::span<const unsigned char> payload,
                       bool cut_text = false);
void queue_text_command(std::string_view text);
void queue_chat_line(std::string_view text);
void queue_gate_time(std::uint32_t race, std::uint32_t gate, std::uint32_t tick);
void queue_rider_info_update();
// Frees every queued and held node; the end of a connection.
void free_reliable_messages();

// The local rider's rider_info_text with its terminator, the long form when
// it fits in size bytes, else the short one (cut to fit).
void format_rider_info(char* buffer, int size);
// Splits a received text into the slot's identity fields. A bike name is
// taken only when the bike table has it and a skin only when it is a listed
// skin file (as a demo's riders are checked); any other is stored as none.
void parse_rider_info(int slot, std::string_view text);

// One of the server's reliable messages, from its kind byte 17.
void run_server_message(std::span<const unsigned char> packet);

// The terrain-edit sender while online: sub-record 27 with the race number.
void send_online_terrain_edit(const unsigned char* bytes, int length);
