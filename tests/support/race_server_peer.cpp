// The test race server.
#include "support/race_server_peer.h"

#include "core/ripemd160.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

// Plays the server side of the race protocol over one nonblocking UDP socket, on the caller's
// thread: datagrams are read only when poll runs. poll drains the socket into handle, which finds
// the sender in clients and answers or updates its entry; send_due then resends unacknowledged
// messages and relays rider states. Packets are built low byte first and leave through send_raw,
// where a test's hook can drop or repeat them. race_started gates the tick and the relay.
// References to a client go stale when clients grows or shrinks.
void put_u32(std::vector<unsigned char>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

void put_u16(std::vector<unsigned char>& out, std::uint16_t v) {
    out.push_back(static_cast<unsigned char>(v));
    out.push_back(static_cast<unsigned char>(v >> 8));
}

// A read past the end gives 0, so a datagram too short for its race number does not match
// race_number while that is nonzero.
std::uint32_t get_u32(const std::vector<unsigned char>& in, std::size_t at) {
    if (at + 4 > in.size()) return 0;
    return std::uint32_t(in[at]) | std::uint32_t(in[at + 1]) << 8 | std::uint32_t(in[at + 2]) << 16 |
           std::uint32_t(in[at + 3]) << 24;
}

namespace {

double steady_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::vector<unsigned char> header(unsigned char kind, std::uint32_t first) {
    std::vector<unsigned char> p{kind};
    put_u32(p, first);
    return p;
}

// Hashes the password bytes, then the id low byte first, and reads the first four digest bytes
// high byte first: 01 02 03 04 gives 0x01020304. The id makes the proof differ between connections
// that share a password.
std::uint32_t proof_of(const std::string& password, std::uint32_t id) {
    ripemd160_state d;
    init_ripemd160(d);
    update_ripemd160(d, {reinterpret_cast<const unsigned char*>(password.data()), password.size()});
    const unsigned char id_bytes[4] = {static_cast<unsigned char>(id), static_cast<unsigned char>(id >> 8),
                                       static_cast<unsigned char>(id >> 16), static_cast<unsigned char>(id >> 24)};
    update_ripemd160(d, id_bytes);
    finish_ripemd160(d);
    return std::uint32_t(d.digest[3]) | std::uint32_t(d.digest[2]) << 8 | std::uint32_t(d.digest[1]) << 16 |
           std::uint32_t(d.digest[0]) << 24;
}

}  // namespace

race_server_peer::race_server_peer() : clock(steady_seconds) {
    const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    if (s < 0) return;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    socklen_t n = sizeof a;
    // Port 0 lets the system choose, so getsockname has to fetch the port that address() reports.
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &n) != 0) {
        ::close(s);
        return;
    }
    socket = socket_handle(s);
    own.length = sizeof a;
    own.address = a;
}

std::string race_server_peer::address() const {
    return "127.0.0.1:" + std::to_string(ntohs(own.address.sin_port));
}

std::uint32_t race_server_peer::server_tick() const {
    if (race_started < 0) return 0;
    // Counts 128 ticks a second from 1, because 0 means no race yet: half a second in, the tick is
    // 65.
    return std::uint32_t((clock() - race_started) * 128.0) + 1;
}

void race_server_peer::send_raw(const net_address& to, const std::vector<unsigned char>& bytes) {
    const int copies = outgoing_copies ? outgoing_copies(bytes) : 1;
    for (int i = 0; i < copies; ++i) send_datagram(socket.socket, bytes, to);
}

race_server_peer::client* race_server_peer::find(const net_address& from) {
    for (client& c : clients)
        if (c.address.address.sin_port == from.address.sin_port &&
            c.address.address.sin_addr.s_addr == from.address.sin_addr.s_addr)
            return &c;
    return nullptr;
}

void race_server_peer::poll() {
    unsigned char buffer[2048];
    for (;;) {
        net_address from;
        const int n = receive_datagram(socket.socket, buffer, from);
        if (n < 0) break;
        datagrams_received += 1;
        handle({buffer, buffer + n}, from);
    }
    send_due(clock());
}

bool race_server_peer::poll_until(const std::function<bool()>& done, double seconds,
                                  const std::function<void()>& between) {
    // The timeout runs on steady time rather than clock, so it still ends the wait when a test has
    // frozen its own clock.
    const double end = steady_seconds() + seconds;
    while (!done()) {
        if (steady_seconds() > end) return false;
        poll();
        if (between)
            between();
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

void race_server_peer::send_race_info(const client& c) {
    std::vector<unsigned char> p = header(4, race_number);
    put_u32(p, duration);
    put_u32(p, laps);
    put_u32(p, start_tick);
    // The track text starts at offset 37, after 5 bytes of header, three u32 and the 20-byte hash.
    p.insert(p.end(), track_hash, track_hash + 20);
    p.insert(p.end(), track.begin(), track.end());
    send_raw(c, p);
}

void race_server_peer::start_race() {
    race_started = clock();
    for (const client& c : clients)
        if (c.info_taken) send_race_info(c);
}

void race_server_peer::send_riders_and_start(const client& c) {
    for (const client& other : clients) {
        if (&other == &c || !other.info_taken) continue;
        std::vector<unsigned char> p = header(6, race_number);
        put_u32(p, other.slot);
        p.insert(p.end(), other.rider_info.begin(), other.rider_info.end());
        send_raw(c, p);
    }
    std::vector<unsigned char> p = header(8, race_number);
    put_u32(p, warm_up ? 160 : c.start_place);
    p.insert(p.end(), c.rider_info.begin(), c.rider_info.end());
    send_raw(c, p);
}

void race_server_peer::send_reliable(client& c, const std::vector<unsigned char>& sub_record) {
    std::vector<unsigned char> p = header(17, c.out_seq);
    p.insert(p.end(), sub_record.begin(), sub_record.end());
    // Stored before the first send, so a datagram the outgoing_copies hook drops goes out again
    // 0.3 s later, until its acknowledgment arrives.
    c.unacked.push_back({c.out_seq, p, clock() + 0.3});
    c.out_seq += 1;
    send_raw(c, p);
}

void race_server_peer::send_chat(client& c, const std::string& text) {
    std::vector<unsigned char> sub{19};
    sub.insert(sub.end(), text.begin(), text.end());
    send_reliable(c, sub);
}

void race_server_peer::send_text_command(client& c, const std::string& text) {
    std::vector<unsigned char> sub{24};
    sub.insert(sub.end(), text.begin(), text.end());
    send_reliable(c, sub);
}

void race_server_peer::restart() {
    race_number += 1;
    race_started = clock();
    for (client& c : clients) {
        // Stops the state relay to this client until it sends kind 9 with the new race number.
        c.loaded = false;
        send_raw(c, header(14, race_number));
    }
}

void race_server_peer::disconnect(client& c) {
    send_raw(c, {15});
    // Copied because c lies inside clients, and erasing moves or destroys the element it refers
    // to.
    const net_address gone = c.address;
    std::erase_if(clients, [&](const client& k) { return k.address.address.sin_port == gone.address.sin_port; });
}

void race_server_peer::hold_rider(std::uint32_t slot, const std::string& rider_info) {
    client held;
    held.slot = slot;
    held.connection_id = 1;
    held.info_taken = true;
    held.rider_info = rider_info;
    held.address.address.sin_port = 1;
    clients.push_back(held);
    // The held rider already counts as having sent its information, so the target rises with it:
    // from 1 to 2, one real client is still needed.
    expected_riders += 1;
}

// The datagram must be the one whose sequence equals in_seq and at least 13 bytes long: kind,
// slot, connection id and sequence precede the sub-record.
void race_server_peer::run_client_reliable(client& c, const std::vector<unsigned char>& d) {
    c.received.emplace_back(d.begin() + 13, d.end());
    c.in_seq += 1;
    const std::vector<unsigned char>& sub = c.received.back();
    if (sub.size() == 9 && sub[0] == 24 && std::memcmp(sub.data() + 1, "sendfile", 8) == 0)
        send_text_command(c, "sendready");
}

void race_server_peer::handle(const std::vector<unsigned char>& d, const net_address& from) {
    if (d.empty()) return;
    client* c = find(from);
    const unsigned kind = d[0];
    if (kind == 0) {
        if (d.size() < 21) return;
        // A repeated kind 0 finds its entry, so slot and connection id stay the same if the first
        // reply was lost. With one client present, the next gets slot 1 and id 7014.
        if (!c) {
            client fresh;
            fresh.address = from;
            fresh.slot = std::uint32_t(clients.size());
            fresh.connection_id = 7001 + 13 * fresh.slot;
            fresh.start_place = fresh.slot;
            clients.push_back(fresh);
            c = &clients.back();
        }
        c->nonce = get_u32(d, 13);
        std::vector<unsigned char> p = header(2, c->slot);
        put_u32(p, c->connection_id);
        put_u32(p, get_u32(d, 9) == 29 ? 6 : 5);
        send_raw(*c, p);
        return;
    }
    // From here on the sender must be known and must repeat the slot and connection id it was
    // given in the kind 2 reply.
    if (!c || d.size() < 9 || get_u32(d, 1) != c->slot || get_u32(d, 5) != c->connection_id) return;
    switch (kind) {
    case 3:
        if (d.size() < 41) return;
        if (!password.empty() && get_u32(d, 9) != proof_of(password, c->connection_id)) {
            std::vector<unsigned char> p{16};
            const std::string text = "Wrong password";
            p.insert(p.end(), text.begin(), text.end());
            send_raw(*c, p);
            return;
        }
        c->rider_info.assign(d.begin() + 41, d.end());
        // Only a client's first information can start the race; a repeat just refreshes rider_info
        // and, once the race runs, gets the race information again.
        if (!c->info_taken) {
            c->info_taken = true;
            if (race_started < 0 &&
                std::count_if(clients.begin(), clients.end(), [](const client& k) { return k.info_taken; }) >=
                    expected_riders) {
                // start_race already sends this client the race information, so going on would
                // send it twice.
                start_race();
                return;
            }
        }
        if (race_started >= 0) send_race_info(*c);
        return;
    case 5:
    case 7:
        if (get_u32(d, 9) == race_number) send_riders_and_start(*c);
        return;
    case 9:
        if (get_u32(d, 9) == race_number) c->loaded = true;
        return;
    case 11:
        if (d.size() < 60 || get_u32(d, 9) != race_number) return;
        c->states_received += 1;
        // An older state arriving late does not replace a newer one; the empty check lets in a
        // first state whose tick is 0.
        if (get_u32(d, 17) > c->last_state_tick || c->last_state.empty()) {
            c->last_state_tick = get_u32(d, 17);
            c->last_state.assign(d.begin() + 21, d.begin() + 60);
        }
        c->echo_tick = get_u32(d, 17);
        return;
    case 13:
        restart_requests += 1;
        restart();
        return;
    case 14:
        if (d.size() >= 13 && get_u32(d, 9) == race_number) send_race_info(*c);
        return;
    case 15: disconnect(*c); return;
    case 17: {
        if (d.size() < 13) return;
        c->reliable_copies += 1;
        // Acknowledged before the order check, repeats included, since the acknowledgment of an
        // earlier copy may have been lost.
        std::vector<unsigned char> ack = header(18, get_u32(d, 9));
        send_raw(*c, ack);
        const std::uint32_t seq = get_u32(d, 9);
        if (seq < c->in_seq) return;
        if (seq > c->in_seq) {
            // Ahead of its turn: kept once per sequence until the gap closes.
            if (std::none_of(c->held.begin(), c->held.end(), [&](const auto& h) { return get_u32(h, 9) == seq; }))
                c->held.push_back(d);
            return;
        }
        run_client_reliable(*c, d);
        // Each message run raises in_seq and may free another held one, so the search starts over.
        // With in_seq at 3 and 4 and 5 held, the arrival of 3 runs all three.
        for (bool more = true; more;) {
            more = false;
            for (auto it = c->held.begin(); it != c->held.end(); ++it)
                if (get_u32(*it, 9) == c->in_seq) {
                    // Copied since erase destroys the element; it also invalidates the iterator,
                    // hence the break.
                    const std::vector<unsigned char> next = *it;
                    c->held.erase(it);
                    run_client_reliable(*c, next);
                    more = true;
                    break;
                }
        }
        return;
    }
    case 18: {
        const std::uint32_t seq = get_u32(d, 9);
        c->acks.push_back(seq);
        std::erase_if(c->unacked, [&](const reliable_out& r) { return r.sequence == seq; });
        return;
    }
    default: return;
    }
}

void race_server_peer::send_due(double now) {
    const std::uint32_t tick = server_tick();
    for (client& c : clients) {
        // Resends come before the loaded check, so chat and commands also reach clients still
        // loading.
        for (reliable_out& r : c.unacked)
            if (r.next_send <= now) {
                r.next_send = now + 0.3;
                send_raw(c, r.bytes);
            }
        if (!c.loaded || tick == 0) continue;
        // One packet every fourth server tick.
        if (c.last_time_sent >= 0 && now - c.last_time_sent < 4.0 / 128) continue;
        c.last_time_sent = now;
        std::vector<unsigned char> p = header(11, race_number);
        put_u32(p, tick);
        put_u32(p, c.echo_tick);
        // Gathered apart because the count goes before the records. Each takes 47 bytes, 8 of
        // slot, zero and tick plus 39 of state, so two other riders make a packet of 17 + 94 = 111
        // bytes.
        std::vector<unsigned char> records;
        std::uint32_t count = 0;
        for (const client& other : clients) {
            if (&other == &c || other.last_state.empty()) continue;
            put_u16(records, std::uint16_t(other.slot));
            put_u16(records, 0);
            put_u32(records, other.last_state_tick);
            records.insert(records.end(), other.last_state.begin(), other.last_state.end());
            count += 1;
        }
        put_u32(p, count);
        p.insert(p.end(), records.begin(), records.end());
        send_raw(c, p);
    }
}
