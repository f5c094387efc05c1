// The race server's packets, built and read byte by byte.
#include "game/server_packets.h"

#include "core/ripemd160.h"

#include <algorithm>
#include <cstring>

// Each byte is widened to 32 bits before its shift, so a top byte of 128 or more never lands in
// the sign bit of an int. Going byte by byte also makes the result independent of the host's byte
// order and of alignment: 01 02 00 00 reads as 513. Four readable bytes are the caller's duty.
std::uint32_t read_u32(const unsigned char* at) {
    return std::uint32_t(at[0]) | std::uint32_t(at[1]) << 8 | std::uint32_t(at[2]) << 16 | std::uint32_t(at[3]) << 24;
}

std::uint16_t read_u16(const unsigned char* at) { return std::uint16_t(at[0] | at[1] << 8); }

// The inverse of read_u32: the shift brings byte i down to the low eight bits and the cast drops
// the rest, so 513 is stored as 01 02 00 00.
void write_u32(unsigned char* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
}

// Bytes 5 to 8 and 17 to 20 get no field and go out as zero, which is why the whole buffer is
// cleared first. Any nonzero has_password is sent as 1.
int build_hello(unsigned char (&out)[21], int has_password, std::uint32_t nonce) {
    std::memset(out, 0, sizeof out);
    out[0] = packet_hello;
    write_u32(out + 1, has_password ? 1 : 0);
    write_u32(out + 9, protocol_version);
    write_u32(out + 13, nonce);
    return 21;
}

// The id is hashed as its four little-endian bytes straight after the password, so the proof
// depends on the connection as well as the password. Only the first four digest bytes are used: if
// they are 12 34 56 78, the result is 0x12345678 and write_u32 sends 78 56 34 12.
std::uint32_t password_proof(std::string_view password, std::uint32_t connection_id) {
    ripemd160_state digest;
    init_ripemd160(digest);
    update_ripemd160(digest, {reinterpret_cast<const unsigned char*>(password.data()), password.size()});
    unsigned char id[4];
    write_u32(id, connection_id);
    update_ripemd160(digest, id);
    finish_ripemd160(digest);
    // Sent as digest bytes 3, 2, 1, 0: the first four read as a big-endian
    // number, written little-endian.
    return std::uint32_t(digest.digest[3]) | std::uint32_t(digest.digest[2]) << 8 |
           std::uint32_t(digest.digest[1]) << 16 | std::uint32_t(digest.digest[0]) << 24;
}

int build_client_info(std::span<unsigned char> out, std::uint32_t slot, std::uint32_t connection_id,
                      std::uint32_t proof, std::uint32_t nonce, std::string_view info) {
    // A return of 0 means that the fixed part does not fit and nothing was written. The check also
    // keeps the subtraction of 41 below from wrapping.
    if (out.size() < 41) return 0;
    // Only the fixed part is cleared; bytes 13 to 16 and 21 to 40 have no field and stay zero.
    std::fill(out.begin(), out.begin() + 41, 0);
    out[0] = packet_client_info;
    write_u32(&out[1], slot);
    write_u32(&out[5], connection_id);
    write_u32(&out[9], proof);
    write_u32(&out[17], nonce);
    // The information is cut silently to the smallest of its own size, the protocol's room and
    // what the buffer has left. With a 100-byte buffer and 200 bytes of information, 59 are copied
    // and the length is 100.
    const std::size_t n = std::min({info.size(), std::size_t(rider_info_room), out.size() - 41});
    std::memcpy(&out[41], info.data(), n);
    return int(41 + n);
}

int build_short_packet(unsigned char (&out)[17], net_packet_kind kind, std::uint32_t slot,
                       std::uint32_t connection_id) {
    // All 17 bytes are cleared although this form sends 9, because the longer forms start from
    // this one and add their fields at offsets 9 and 13.
    std::memset(out, 0, sizeof out);
    out[0] = kind;
    write_u32(out + 1, slot);
    write_u32(out + 5, connection_id);
    return 9;
}

int build_short_packet(unsigned char (&out)[17], net_packet_kind kind, std::uint32_t slot, std::uint32_t connection_id,
                       std::uint32_t value) {
    build_short_packet(out, kind, slot, connection_id);
    write_u32(out + 9, value);
    return 13;
}

int build_bike_ack(unsigned char (&out)[17], std::uint32_t slot, std::uint32_t connection_id, std::uint32_t race,
                   std::uint32_t rider_info_slot) {
    // The fifth argument selects the 13-byte overload, which places the race at offset 9; the last
    // field then follows directly.
    build_short_packet(out, packet_bike_ack, slot, connection_id, race);
    write_u32(out + 13, rider_info_slot);
    return 17;
}

int build_rider_state(unsigned char (&out)[rider_state_packet_bytes], std::uint32_t slot, std::uint32_t connection_id,
                      std::uint32_t race, std::uint32_t latest_server_tick, std::uint32_t client_tick,
                      std::span<const unsigned char, packed_state_wire_bytes> state) {
    // No clearing is needed here: 21 bytes of header and 39 of state fill all 60. The state span's
    // fixed extent keeps the copy to exactly that size.
    out[0] = packet_rider_states;
    write_u32(out + 1, slot);
    write_u32(out + 5, connection_id);
    write_u32(out + 9, race);
    write_u32(out + 13, latest_server_tick);
    write_u32(out + 17, client_tick);
    std::memcpy(out + 21, state.data(), state.size());
    return rider_state_packet_bytes;
}

namespace {

// The fixed part each kind the server sends must hold; -1 for any other kind.
int fixed_length(int kind) {
    switch (kind) {
    case packet_server_full:
    case packet_disconnect:
    case packet_server_text: return 1;
    case packet_version_reply: return 13;
    // The 37 bytes are the kind, four 32-bit numbers and the 20-byte hash. The track name after
    // them may be empty.
    case packet_race_info: return 37;
    case packet_rider_info:
    case packet_own_start: return 9;
    case packet_time: return 13;
    // This covers the header before the records; how many records really arrived is worked out in
    // the decoder.
    case packet_rider_states: return 17;
    case packet_server_value:
    case packet_restart:
    case packet_reliable:
    case packet_reliable_ack:
    case packet_redirect: return 5;
    default: return -1;
    }
}

std::string_view text_from(std::span<const unsigned char> bytes, std::size_t offset) {
    // An offset at the very end means an empty text. Without this test, a larger offset would wrap
    // the unsigned length.
    if (offset >= bytes.size()) return {};
    return {reinterpret_cast<const char*>(bytes.data() + offset), bytes.size() - offset};
}

}  // namespace

packet_verdict decode_server_packet(std::span<const unsigned char> datagram, server_packet& out) {
    // Fields that a kind does not carry read as zero, null or empty, and nothing survives from a
    // packet decoded into the same record earlier.
    out = server_packet{};
    if (datagram.empty()) return packet_too_short;
    const std::span<const unsigned char> b = datagram.first(std::min(datagram.size(), std::size_t(max_server_datagram)));
    // The bytes and kind are stored before the checks, so they are filled in for a refused packet
    // too, unless the datagram was empty.
    out.bytes = b;
    out.kind = net_packet_kind(b[0]);
    const int need = fixed_length(b[0]);
    if (need < 0) return packet_unknown_kind;
    // This one comparison covers the fixed reads in the switch below, so a field added there must
    // also raise the kind's fixed_length. The negative case has to be gone by now, since -1
    // converted to size_t would be huge.
    if (b.size() < std::size_t(need)) return packet_too_short;
    const unsigned char* p = b.data();
    switch (out.kind) {
    case packet_version_reply:
        out.slot = read_u32(p + 1);
        out.connection_id = read_u32(p + 5);
        out.status = read_u32(p + 9);
        break;
    case packet_race_info:
        out.race_number = read_u32(p + 1);
        out.duration = read_u32(p + 5);
        out.laps = read_u32(p + 9);
        out.start_tick = read_u32(p + 13);
        out.track_hash = p + 17;
        out.text = text_from(b, 37);
        break;
    case packet_rider_info:
        out.race_number = read_u32(p + 1);
        out.slot = read_u32(p + 5);
        out.text = text_from(b, 9);
        break;
    case packet_own_start:
        out.race_number = read_u32(p + 1);
        out.start_place = read_u32(p + 5);
        out.text = text_from(b, 9);
        break;
    case packet_time:
        out.race_number = read_u32(p + 1);
        out.server_tick = read_u32(p + 5);
        out.echoed_tick = read_u32(p + 9);
        break;
    case packet_rider_states:
        out.race_number = read_u32(p + 1);
        out.server_tick = read_u32(p + 5);
        out.echoed_tick = read_u32(p + 9);
        out.record_count = read_u32(p + 13);
        // The packet's claim is capped by what fits: 121 bytes leave 104 after the header, so a
        // claim of 5 records yields 2. Loops over the records must use this count, not
        // record_count.
        out.whole_records = std::min<std::uint32_t>(out.record_count, std::uint32_t((b.size() - 17) / state_record_bytes));
        break;
    case packet_server_value:
    case packet_restart: out.race_number = read_u32(p + 1); break;
    case packet_reliable:
    case packet_reliable_ack: out.sequence = read_u32(p + 1); break;
    case packet_redirect:
        out.nonce = read_u32(p + 1);
        out.text = text_from(b, 5);
        break;
    case packet_server_text: out.text = text_from(b, 1); break;
    default: break;
    }
    return packet_ok;
}

state_record rider_state_record(const server_packet& p, std::uint32_t i) {
    // The index is not checked here. Record 2 starts at 17 + 2 * 47 = 111, and its state pointer
    // is good only as long as the datagram's buffer.
    const unsigned char* r = p.bytes.data() + 17 + std::size_t(i) * state_record_bytes;
    return {read_u16(r), read_u16(r + 2), read_u32(r + 4), r + 8};
}

reliable_sub_record server_sub_record(std::span<const unsigned char> message) {
    // A message of exactly 5 bytes has no kind byte and counts as empty; one of 6 bytes has a kind
    // and an empty payload.
    if (message.size() <= std::size_t(server_reliable_header)) return {0, {}};
    return {message[server_reliable_header], message.subspan(server_reliable_header + 1)};
}
