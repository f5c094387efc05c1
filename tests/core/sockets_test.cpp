// Server addresses from text, datagrams over loopback, and the names of
// socket errors.
#include "core/sockets.h"

#include "core/messages.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <vector>

namespace {

// Builds the record that same() expects. Zeroing first matters because same() compares raw bytes,
// so the unused tail of sockaddr_in has to be 0 on both sides.
net_address ipv4(const char* dotted, int port) {
    net_address a;
    std::memset(&a, 0, sizeof a);
    a.length = 16;
    a.address.sin_family = AF_INET;
    a.address.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, dotted, &a.address.sin_addr);
    return a;
}

// Compares every byte, including the length field and sockaddr_in's padding. A record with the
// right host and port but leftover bytes therefore counts as different.
bool same(const net_address& a, const net_address& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Returns a view, not a copy. A temporary string lives until the end of the full expression, so
// bytes_of("next") may be passed straight to a call but not stored.
std::span<const unsigned char> bytes_of(const std::string& text) {
    return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

// Gives up after a long safety limit; loopback delivery is normally at once.
bool wait_readable(int socket) {
    pollfd p{socket, POLLIN, 0};
    // poll gives 0 on timeout and -1 on failure, so both come out as false.
    return poll(&p, 1, 10000) == 1;
}

// A socket from open_udp_socket bound to a loopback port, so it can be sent to.
net_address bind_loopback(int socket) {
    // Port 0 lets the system pick a free port, so parallel runs do not collide. getsockname then
    // writes the chosen port back into the record.
    net_address a = ipv4("127.0.0.1", 0);
    EXPECT_EQ(bind(socket, reinterpret_cast<const sockaddr*>(&a.address), sizeof a.address), 0);
    socklen_t length = sizeof a.address;
    getsockname(socket, reinterpret_cast<sockaddr*>(&a.address), &length);
    return a;
}

// Leaves a known error behind, so that a test can tell whether the next call clears socket_error.
// errno has to be set immediately before record_socket_error reads it.
void set_error(int code) {
    errno = code;
    record_socket_error();
}

TEST(ResolveAddress, HostWithOptionalPort) {
    struct resolved_case {
        const char* text;
        const char* dotted;
        int port;
    };
    const resolved_case cases[] = {
        {"127.0.0.1", "127.0.0.1", 19800},
        {"127.0.0.1:1234", "127.0.0.1", 1234},
        {"10.1.2.3:65535", "10.1.2.3", 65535},
        {"localhost", "127.0.0.1", 19800},
        {"localhost:1234", "127.0.0.1", 1234},
    };
    for (const resolved_case& c : cases) {
        set_error(ECONNRESET);
        net_address a;
        // The 0xee fill exposes any byte that resolve_address leaves unwritten, since same()
        // expects zeros in the unused part.
        std::memset(&a, 0xee, sizeof a);
        EXPECT_EQ(resolve_address(a, c.text, 19800), 1) << c.text;
        EXPECT_TRUE(same(a, ipv4(c.dotted, c.port))) << c.text;
        EXPECT_EQ(socket_error, nullptr);
    }
}

TEST(ResolveAddress, MalformedTextFails) {
    // The last case passes its length, 15, so the NUL stays inside the text: 9 characters, the NUL
    // and 5 more. Cut at the NUL it would be a valid address and wrongly succeed.
    const std::string cases[] = {
        "",
        "localhost:",           // looked up whole, colon included
        "localhost:abc",
        "127.0.0.1:12x",
        "127.0.0.1:-5",
        "127.0.0.1:70000",      // never wrapped into another port
        "127.0.0.1:99999999999999999999",
        "[::1]:5",              // IPv4 only
        std::string(300, 'a'),
        std::string(300, 'a') + ":5",
        std::string("127.0.0.1\0.evil", 15),
    };
    for (const std::string& text : cases) {
        net_address a;
        EXPECT_EQ(resolve_address(a, text, 19800), 0) << text;
        // The length is set even on failure, although this record was never initialised. Bad text
        // also leaves socket_error null, because it is not a socket failure.
        EXPECT_EQ(a.length, 16);
        EXPECT_EQ(socket_error, nullptr);
    }
}

TEST(ResolveAddress, OutOfRangePortIsReported) {
    net_address a;
    // Remembers the slot the next message will take, so the check reads the line printed by this
    // call and not an older one. 65536 is the first port past the range.
    int line = message_ring_next;
    EXPECT_EQ(resolve_address(a, "127.0.0.1:65536", 19800), 0);
    EXPECT_STREQ(message_ring[line], "Server address has a port outside 0 to 65535\n");
}

TEST(Datagrams, BothWaysOverLoopback) {
    socket_handle server(open_udp_socket());
    socket_handle client(open_udp_socket());
    ASSERT_GE(server.socket, 0);
    ASSERT_GE(client.socket, 0);
    net_address server_address = bind_loopback(server.socket);

    const std::string hello = "hello, server";
    EXPECT_EQ(send_datagram(client.socket, bytes_of(hello), server_address), int(hello.size()));
    ASSERT_TRUE(wait_readable(server.socket));
    unsigned char buffer[64];
    net_address from;
    int n = receive_datagram(server.socket, buffer, from);
    ASSERT_EQ(n, int(hello.size()));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), n), hello);

    // The client was given a port by its first send; the sender record names it.
    net_address client_address = ipv4("127.0.0.1", 0);
    socklen_t length = sizeof client_address.address;
    getsockname(client.socket, reinterpret_cast<sockaddr*>(&client_address.address), &length);
    // The client was never bound to an address, so getsockname reports the wildcard address with
    // the assigned port. The server saw the loopback address as sender, so that is put in before
    // comparing.
    client_address.address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_TRUE(same(from, client_address));

    // Zeros at both ends show that the length decides what is sent, not a terminator.
    const std::vector<unsigned char> reply = {0, 1, 2, 0xff, 0};
    EXPECT_EQ(send_datagram(server.socket, reply, from), 5);
    ASSERT_TRUE(wait_readable(client.socket));
    n = receive_datagram(client.socket, buffer, from);
    ASSERT_EQ(n, 5);
    EXPECT_EQ(std::vector<unsigned char>(buffer, buffer + 5), reply);
    EXPECT_TRUE(same(from, server_address));
    EXPECT_EQ(socket_error, nullptr);
}

TEST(Datagrams, EmptySocketIsNotAnError) {
    socket_handle fresh(open_udp_socket());
    socket_handle bound(open_udp_socket());
    bind_loopback(bound.socket);
    for (int socket : {fresh.socket, bound.socket}) {
        // A stale error is planted first, so the null check below proves that an empty receive
        // clears it. The call also has to return at once, as nothing is ever sent to either
        // socket.
        set_error(ECONNRESET);
        unsigned char buffer[16];
        net_address from;
        EXPECT_EQ(receive_datagram(socket, buffer, from), -1);
        EXPECT_EQ(socket_error, nullptr);
    }
}

TEST(Datagrams, OversizedDatagramIsDroppedNotCut) {
    socket_handle server(open_udp_socket());
    socket_handle client(open_udp_socket());
    net_address server_address = bind_loopback(server.socket);
    // 100 bytes do not fit the 64-byte buffer below. The short datagram sent after it shows that
    // the failed receive used up the large one, instead of leaving it to block the queue.
    EXPECT_EQ(send_datagram(client.socket, bytes_of(std::string(100, 'x')), server_address), 100);
    EXPECT_EQ(send_datagram(client.socket, bytes_of("next"), server_address), 4);
    ASSERT_TRUE(wait_readable(server.socket));
    unsigned char buffer[64];
    net_address from;
    EXPECT_EQ(receive_datagram(server.socket, buffer, from), -1);
    EXPECT_STREQ(socket_error, "EMSGSIZE");
    ASSERT_TRUE(wait_readable(server.socket));
    EXPECT_EQ(receive_datagram(server.socket, buffer, from), 4);
}

TEST(Datagrams, FailedSendNamesTheError) {
    // Descriptor -1 makes the send fail with EBADF before anything reaches the network.
    EXPECT_EQ(send_datagram(-1, bytes_of("x"), ipv4("127.0.0.1", 9)), -1);
    EXPECT_STREQ(socket_error, "EBADF");
}

TEST(SocketError, NamesOrDigits) {
    struct error_case {
        int code;
        const char* text;  // null: no error text
    };
    // EAGAIN and EINTR only mean "try again", so they leave no text, yet record_socket_error still
    // returns their code. A code without a known name is written as decimal digits.
    const error_case cases[] = {
        {ECONNREFUSED, "ECONNREFUSED"},
        {EHOSTUNREACH, "EHOSTUNREACH"},
        {EAGAIN, nullptr},
        {EINTR, nullptr},
        {4321, "4321"},
    };
    for (const error_case& c : cases) {
        errno = c.code;
        EXPECT_EQ(record_socket_error(), c.code);
        if (c.text)
            EXPECT_STREQ(socket_error, c.text);
        else
            EXPECT_EQ(socket_error, nullptr);
    }
}

}  // namespace
