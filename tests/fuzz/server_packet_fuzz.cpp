// Fuzz target: arbitrary bytes as a datagram from the race server. The
// first byte picks the client's connection state and the second its slot;
// the rest is the datagram, decoded and dispatched as the client does (the
// own start, which loads a race, excepted). Nothing may read or write
// outside the packet or the rider tables.
#include "game/net_client.h"
#include "game/race_state.h"
#include "game/reliable_messages.h"
#include "game/server_packets.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    static const int states[] = {net_contacting, net_version_accepted, net_track_found, net_taking_riders,
                                 net_loaded,     net_racing,           net_restarting,  net_leaving};
    const std::span<const unsigned char> datagram(data + 2, size - 2);
    server_packet p;
    if (decode_server_packet(datagram, p) == packet_ok)
        for (std::uint32_t i = 0; i < p.whole_records; ++i) (void)rider_state_record(p, i);
    const int state = states[data[0] % 8];
    if (datagram[0] == packet_own_start && (state == net_track_found || state == net_taking_riders)) return 0;
    net_client_state = state;
    local_rider_slot = data[1] % (rider_slot_count + 1);
    net_race_number = 1;
    net_address from = net_server_addr;
    dispatch_server_datagram(datagram, from);
    reset_net_client();
    return 0;
}
