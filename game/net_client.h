// The online race client: the connection to a race server and its state,
// stepped once per tick. It connects, takes every waiting datagram from the
// server's address (anything else is dropped), feeds remote riders' states
// into their histories, keeps the race clock in step with the server,
// uploads files, resends reliable messages and sends what the connection
// state calls for. net_socket (race_state.h) other than -1 means online.
#pragma once

#include "core/sockets.h"

#include <cstdint>
#include <span>

enum net_client_state_value : int {
    net_contacting = 0,
    net_version_accepted = 3,
    net_track_found = 5,
    net_taking_riders = 7,
    net_loaded = 9,
    net_racing = 11,
    net_restarting = 14,
    net_leaving = 15,
};

extern const char* net_server_address;  // host[:port]; null offline
extern net_address net_server_addr;
extern int net_client_state;
extern std::uint32_t net_connection_id;
extern std::uint32_t net_race_number;  // 0 none
extern std::uint32_t net_race_duration, net_race_laps, net_race_start_tick;
extern int net_server_tick;  // the server's tick as estimated here; 0 unknown
extern std::uint32_t latest_server_tick;
extern int last_reported_gate;
extern double last_handshake_time;
extern std::uint32_t connect_nonce;
extern int last_rider_info_slot;
extern int arcade_locked;  // the server locked arcade physics off
extern const char* server_track_name;
extern char redirect_address[128];
extern unsigned char server_track_hash[20];

inline constexpr double handshake_interval = 1.0;
inline constexpr double reliable_resend_interval = 0.5;

void step_net_client();
// Shut-down and an offline race: one disconnect packet when online, then
// the full reset.
void disconnect_from_server();
// The multiplayer menu's disconnect: leave (state 15) once the server has
// answered, else drop the connection at once.
void leave_server();
// The restart request while racing; 1 when it went out.
int request_restart();
// Closes the socket and forgets the connection and the server.
void reset_net_client();

// Sends to the server; a failure shows "sendto error (...)". 1 when sent.
int send_to_server(std::span<const unsigned char> bytes);
// Hands one datagram, as received from from, to the client. Datagrams from
// any address but the server's change nothing.
void dispatch_server_datagram(std::span<const unsigned char> bytes, const net_address& from);
