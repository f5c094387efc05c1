// UDP datagrams over BSD sockets with getaddrinfo for server names.
#include "core/sockets.h"

#include "core/messages.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

// Turns server addresses given as text into IPv4 records and moves datagrams through a
// non-blocking UDP socket. A caller resolves an address, opens a socket, then sends and polls with
// them. Resolving, opening, sending and receiving first clear the shared socket_error; a failed
// socket call then passes errno through record_socket_error, which leaves a name, digits or null
// there. The pointer therefore describes only the latest call and must be read before the next
// one.
const char* socket_error = nullptr;

namespace {

// The longest host name the resolver accepts (253 characters and a final dot).
constexpr size_t max_host_length = 254;

struct named_error {
    int code;
    const char* name;
};

// The # operator takes the argument before macro expansion, so the name is the text "EPERM" while
// the code beside it becomes the number.
#define NAMED_ERROR(code) {code, #code}
constexpr named_error error_names[] = {
    NAMED_ERROR(EPERM),           NAMED_ERROR(EIO),             NAMED_ERROR(EBADF),
    NAMED_ERROR(ENOMEM),          NAMED_ERROR(EACCES),          NAMED_ERROR(EFAULT),
    NAMED_ERROR(EINVAL),          NAMED_ERROR(ENFILE),          NAMED_ERROR(EMFILE),
    NAMED_ERROR(EPIPE),           NAMED_ERROR(ENAMETOOLONG),    NAMED_ERROR(ENOTEMPTY),
    NAMED_ERROR(ELOOP),           NAMED_ERROR(EREMOTE),         NAMED_ERROR(EUSERS),
    NAMED_ERROR(ENOTSOCK),        NAMED_ERROR(EDESTADDRREQ),    NAMED_ERROR(EMSGSIZE),
    NAMED_ERROR(EPROTOTYPE),      NAMED_ERROR(ENOPROTOOPT),     NAMED_ERROR(EPROTONOSUPPORT),
    NAMED_ERROR(ESOCKTNOSUPPORT), NAMED_ERROR(EOPNOTSUPP),      NAMED_ERROR(EPFNOSUPPORT),
    NAMED_ERROR(EAFNOSUPPORT),    NAMED_ERROR(EADDRINUSE),      NAMED_ERROR(EADDRNOTAVAIL),
    NAMED_ERROR(ENETDOWN),        NAMED_ERROR(ENETUNREACH),     NAMED_ERROR(ENETRESET),
    NAMED_ERROR(ECONNABORTED),    NAMED_ERROR(ECONNRESET),      NAMED_ERROR(ENOBUFS),
    NAMED_ERROR(EISCONN),         NAMED_ERROR(ENOTCONN),        NAMED_ERROR(ESHUTDOWN),
    NAMED_ERROR(ETOOMANYREFS),    NAMED_ERROR(ETIMEDOUT),       NAMED_ERROR(ECONNREFUSED),
    NAMED_ERROR(EHOSTDOWN),       NAMED_ERROR(EHOSTUNREACH),    NAMED_ERROR(EALREADY),
    NAMED_ERROR(EINPROGRESS),     NAMED_ERROR(ESTALE),          NAMED_ERROR(EDQUOT),
    NAMED_ERROR(ECANCELED),
};
#undef NAMED_ERROR

// Backs socket_error for codes missing from the table, so the text lasts only until the next such
// code is recorded.
char error_digits[16];

enum class port_text { number, not_a_number, out_of_range };

// A port is decimal digits only; anything else makes the colon part of the
// host name.
port_text read_port(std::string_view text, int& port) {
    // "host:" with nothing after the colon counts as no port, and the colon stays in the host
    // name.
    if (text.empty()) return port_text::not_a_number;
    long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return port_text::not_a_number;
        // Growth stops once the value passes 65535, so a long digit string cannot overflow: it
        // ends at 655359 or less. The loop still runs on, because a later non-digit makes the
        // whole text not a number.
        if (value <= 65535) value = value * 10 + (c - '0');
    }
    if (value > 65535) return port_text::out_of_range;
    port = static_cast<int>(value);
    return port_text::number;
}

}  // namespace

int record_socket_error() {
    // errno is copied first, since later library calls may change it.
    int code = errno;
    socket_error = nullptr;
    // Nothing waiting and an interrupted call are normal when polling, so socket_error stays null
    // and only the returned code tells them apart.
    if (code == EAGAIN || code == EWOULDBLOCK || code == EINTR) return code;
    for (const named_error& e : error_names)
        if (e.code == code) {
            socket_error = e.name;
            return code;
        }
    std::snprintf(error_digits, sizeof error_digits, "%d", code);
    socket_error = error_digits;
    return code;
}

int resolve_address(net_address& address, std::string_view text, int default_port) {
    socket_error = nullptr;
    std::memset(&address, 0, sizeof address);
    address.length = sizeof address.address;

    std::string_view host = text;
    int port = default_port;
    // The last colon splits the text: "example:27015" gives host "example" and port 27015, while
    // "example:abc" is looked up whole with default_port.
    size_t colon = text.rfind(':');
    if (colon != std::string_view::npos) {
        switch (read_port(text.substr(colon + 1), port)) {
        case port_text::number:
            host = text.substr(0, colon);
            break;
        case port_text::not_a_number:
            port = default_port;
            break;
        case port_text::out_of_range:
            print_message("Server address has a port outside 0 to 65535\n");
            return 0;
        }
    }
    // An embedded zero byte would end the C string early and look up a different, shorter name.
    // The length limit leaves room in name for the terminator.
    if (host.size() > max_host_length || host.find('\0') != std::string_view::npos) {
        print_message("Server address is not a valid host name\n");
        return 0;
    }
    char name[max_host_length + 1];
    std::memcpy(name, host.data(), host.size());
    name[host.size()] = '\0';

    address.address.sin_family = AF_INET;
    address.address.sin_port = htons(static_cast<uint16_t>(port));

    addrinfo hints{};
    // Asking for IPv4 only is what makes the cast of ai_addr to sockaddr_in below valid.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    // The lookup can block while the resolver works. Its failures come as its own return codes, so
    // socket_error is left null.
    if (getaddrinfo(name, nullptr, &hints, &found) != 0 || !found) return 0;
    // Only the address of the first result is taken, which keeps the port set above and the zeroed
    // padding that bytewise comparison relies on.
    address.address.sin_addr = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
    freeaddrinfo(found);
    return 1;
}

int open_udp_socket() {
    socket_error = nullptr;
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    if (s < 0) {
        record_socket_error();
        return -1;
    }
    int flags = fcntl(s, F_GETFL);
    // The existing flags are read and kept, with non-blocking mode added to them.
    if (flags < 0 || fcntl(s, F_SETFL, flags | O_NONBLOCK) < 0) {
        // Recorded before close, which could replace errno.
        record_socket_error();
        close(s);
        return -1;
    }
    return s;
}

int send_datagram(int socket, std::span<const unsigned char> data, const net_address& address) {
    socket_error = nullptr;
    // The address length is always that of the IPv4 record, whatever the
    // length field says, so the system never reads past it.
    ssize_t sent = sendto(socket, data.data(), data.size(), 0, reinterpret_cast<const sockaddr*>(&address.address),
                          sizeof address.address);
    if (sent < 0) {
        record_socket_error();
        return -1;
    }
    return static_cast<int>(sent);
}

int receive_datagram(int socket, std::span<unsigned char> buffer, net_address& from) {
    socket_error = nullptr;
    std::memset(&from, 0, sizeof from);
    socklen_t length = sizeof from.address;
    // MSG_TRUNC reports the datagram's whole size: one that does not fit is
    // an error, never handed on cut short.
    ssize_t received = recvfrom(socket, buffer.data(), buffer.size(), MSG_TRUNC,
                                reinterpret_cast<sockaddr*>(&from.address), &length);
    if (received < 0) {
        record_socket_error();
        return -1;
    }
    // The datagram has already left the queue here, so it is lost and the next call reads the
    // following one. An empty datagram returns 0, which is not an error.
    if (static_cast<size_t>(received) > buffer.size()) {
        errno = EMSGSIZE;
        record_socket_error();
        return -1;
    }
    // Set only on success; after a failure the length stays zero from the memset.
    from.length = static_cast<int>(length);
    return static_cast<int>(received);
}

void close_socket(int socket) {
    close(socket);
}

void shut_down_sockets() {}
