// A small race server for the online client's tests: one race at a time on
// a loopback UDP port the system picks. It takes clients through the
// handshake (version reply, race information once the expected riders have
// all sent their information, rider information and own start), keeps the
// server tick, relays every client's rider states to the others, numbers
// and resends its reliable messages, runs the client's in order, and
// restarts or drops clients on request. Hooks let a test drop or repeat
// the datagrams it sends.
#pragma once

#include "core/sockets.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct race_server_peer {
    struct reliable_out {
        std::uint32_t sequence;
        std::vector<unsigned char> bytes;
        double next_send;
    };
    struct client {
        net_address address{};
        std::uint32_t slot = 0, connection_id = 0, nonce = 0;
        std::string rider_info;
        bool info_taken = false;  // client information received
        bool loaded = false;      // loaded acknowledgment received
        std::uint32_t acked_race = 0;
        std::uint32_t start_place = 0;
        std::uint32_t last_state_tick = 0, echo_tick = 0;
        std::vector<unsigned char> last_state;  // 39 bytes, empty until the first
        int states_received = 0;
        std::uint32_t out_seq = 0, in_seq = 0;
        std::vector<reliable_out> unacked;
        std::vector<std::vector<unsigned char>> held;  // client messages ahead of their turn
        // The client's reliable sub-records in the order they ran.
        std::vector<std::vector<unsigned char>> received;
        int reliable_copies = 0;  // every reliable datagram that arrived, repeats included
        std::vector<std::uint32_t> acks;  // the sequence of every reliable acknowledgment, as it came
        double last_time_sent = -1;
    };

    // Opens the socket on 127.0.0.1 with a port the system picks.
    race_server_peer();
    bool ok() const { return socket.socket >= 0; }
    // "127.0.0.1:<port>".
    std::string address() const;

    // The race the peer holds.
    std::string track;
    unsigned char track_hash[20] = {};
    std::uint32_t race_number = 1, duration = 0, laps = 3, start_tick = 640;
    int expected_riders = 1;  // the race starts once this many have sent their information
    std::string password;     // empty: none asked for
    bool warm_up = false;     // own start places 160

    // The server clock in seconds; steady time unless a test sets its own.
    std::function<double()> clock;
    // How many copies of each datagram the peer sends (0 drops it).
    std::function<int(const std::vector<unsigned char>&)> outgoing_copies;

    // Takes every waiting datagram and sends what is due.
    void poll();
    // Polls until done() or the timeout passes; the result of done().
    bool poll_until(const std::function<bool()>& done, double seconds, const std::function<void()>& between = {});
    std::uint32_t server_tick() const;

    void send_reliable(client& c, const std::vector<unsigned char>& sub_record);
    void send_chat(client& c, const std::string& text);
    void send_text_command(client& c, const std::string& text);
    // A new race number, announced to every client.
    void restart();
    void send_raw(const net_address& to, const std::vector<unsigned char>& bytes);
    void send_raw(const client& c, const std::vector<unsigned char>& bytes) { send_raw(c.address, bytes); }
    void disconnect(client& c);
    // A rider the server holds without a client behind it (no address of
    // its own): it takes part in the race and the next client waits for it.
    void hold_rider(std::uint32_t slot, const std::string& rider_info);

    std::vector<client> clients;
    int restart_requests = 0;
    int datagrams_received = 0;

    socket_handle socket;
    net_address own{};
    double race_started = -1;  // clock at the race information, -1 before

  private:
    client* find(const net_address& from);
    void handle(const std::vector<unsigned char>& d, const net_address& from);
    void start_race();
    void send_race_info(const client& c);
    void send_riders_and_start(const client& c);
    void run_client_reliable(client& c, const std::vector<unsigned char>& d);
    void send_due(double now);
};

// Little-endian helpers for building packets in tests.
void put_u32(std::vector<unsigned char>& out, std::uint32_t v);
void put_u16(std::vector<unsigned char>& out, std::uint16_t v);
std::uint32_t get_u32(const std::vector<unsigned char>& in, std::size_t at);
