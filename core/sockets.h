// The online client's UDP layer: resolving a server address given as text,
// one non-blocking IPv4 datagram socket, and a readable name for the last
// socket error. Nothing waiting is not an error, so the socket can be
// polled every tick.
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <span>
#include <string_view>
#include <utility>

// Length (always 16) and the IPv4 address with every unused byte zero, so
// two records compare bytewise.
struct net_address {
    int length;
    sockaddr_in address;
};

// Null when the last socket call succeeded, would have blocked or was
// interrupted; else the error's constant name ("ECONNREFUSED") or, for a
// code without a name here, its decimal digits.
extern const char* socket_error;

// Text is a host name or dotted address, optionally followed by ":" and a
// decimal port that replaces default_port. 1 on success; 0 when the host is
// not found (socket_error stays null) or the text is malformed (an overlong
// host, a port above 65535).
int resolve_address(net_address& address, std::string_view text, int default_port);
// Unbound: the system picks the local port on the first send. -1 on failure.
int open_udp_socket();
// Bytes sent, or -1.
int send_datagram(int socket, std::span<const unsigned char> data, const net_address& address);
// Bytes received with the sender in from, or -1: nothing waiting (socket_error
// null), an error, or a datagram larger than the buffer ("EMSGSIZE", dropped).
int receive_datagram(int socket, std::span<unsigned char> buffer, net_address& from);
void close_socket(int socket);
// Shut-down; BSD sockets need no library clean-up.
void shut_down_sockets();
// Sets socket_error from errno and returns the code.
int record_socket_error();

// Owns one socket and closes it when it goes.
struct socket_handle {
    int socket = -1;

    socket_handle() = default;
    explicit socket_handle(int owned) : socket(owned) {}
    socket_handle(socket_handle&& other) noexcept : socket(std::exchange(other.socket, -1)) {}
    socket_handle& operator=(socket_handle&& other) noexcept {
        if (this != &other) {
            if (socket >= 0) close_socket(socket);
            socket = std::exchange(other.socket, -1);
        }
        return *this;
    }
    ~socket_handle() {
        if (socket >= 0) close_socket(socket);
    }
};
