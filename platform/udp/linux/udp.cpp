// The datagram client over BSD sockets.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "IdUDPClient.h"
#include "dotted_decimal.h"

struct TIdUDPClient::Native {
    int fd = -1;
};

namespace {
os::SocketFailure FailureOf(int code) {
    switch (code) {
        case ECONNREFUSED:  // an ICMP port unreachable answered the query
            return os::SocketFailure::PortUnreachable;
        case EMSGSIZE:
            return os::SocketFailure::TooLarge;
        case EACCES:  // a broadcast address without the broadcast option
        case EPERM:   // the firewall
            return os::SocketFailure::NotPermitted;
        case ENETUNREACH:
            return os::SocketFailure::NetworkUnreachable;
        case EHOSTUNREACH:
            return os::SocketFailure::HostUnreachable;
        default:
            return os::SocketFailure::Other;
    }
}

// The description in the user's language (GNU strerror_r, thread-safe).
[[noreturn]] void RaiseSocketError(int code) {
    char text[256] = {};
    const char* name = ::strerrorname_np(code);
    throw EIdSocketError(code, ::strerror_r(code, text, sizeof text), FailureOf(code),
                         name != nullptr ? name : "");
}

// With IP_RECVERR an ICMP error stays on the socket's error queue after a
// receive has reported it, and poll keeps flagging POLLERR until it is read
// from there: a later wait on the same socket would never sleep again. The
// error was reported already, so it is only taken off.
void DiscardReportedErrors(int fd) {
    std::array<char, 512> control{};
    for (int read = 0; read < 64; ++read) {
        msghdr message{};
        message.msg_control = control.data();
        message.msg_controllen = control.size();
        if (::recvmsg(fd, &message, MSG_ERRQUEUE | MSG_DONTWAIT) < 0) return;
    }
}
}  // namespace

// Linux needs no sockets library to be loaded or started.
TIdUDPClient::TIdUDPClient() : native_(std::make_unique<Native>()) {}

TIdUDPClient::~TIdUDPClient() {
    SetActive(false);
}

bool TIdUDPClient::Active() const {
    return native_->fd >= 0;
}

void TIdUDPClient::SetActive(bool active) {
    if (active == Active()) return;
    if (!active) {
        // Closing never raises: there is nothing a caller could do about it.
        ::shutdown(native_->fd, SHUT_WR);
        ::close(native_->fd);
        native_->fd = -1;
        return;
    }
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw EIdException("Cannot allocate socket.");  // EMFILE, ENFILE, ENOBUFS, ...
    native_->fd = fd;
    // Report ICMP errors about our datagrams (port unreachable) as a failure
    // of the next receive, as Windows does on an unconnected socket.
    const int on = 1;
    ::setsockopt(fd, SOL_IP, IP_RECVERR, &on, sizeof on);
    const int broadcast = broadcastEnabled_ ? 1 : 0;
    // The socket stays open and the client active when this fails.
    if (::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &broadcast, sizeof broadcast) != 0)
        RaiseSocketError(errno);
}

void TIdUDPClient::SendBuffer(const std::string& host, int port, const std::uint8_t* buffer,
                              std::size_t size) {
    if (!Active()) RaiseSocketError(ENOTCONN);
    const auto address = os::ParseDottedDecimal(host);
    // Only dotted-decimal addresses: no name is ever looked up.
    if (!address || port < 0 || port > 0xFFFF) RaiseSocketError(EDESTADDRREQ);
    SendBuffer(os::Endpoint{*address, static_cast<std::uint16_t>(port)}, buffer, size);
}

void TIdUDPClient::SendBuffer(const os::Endpoint& destination, const std::uint8_t* buffer,
                              std::size_t size) {
    if (!Active()) RaiseSocketError(ENOTCONN);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(destination.port);
    to.sin_addr.s_addr = destination.address;
    const ssize_t sent =
        ::sendto(native_->fd, buffer, size, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    if (sent < 0) {
        if (errno == EMSGSIZE) throw EIdException("Package Size Too Big.");
        RaiseSocketError(errno);  // EACCES for broadcast without SO_BROADCAST, ENETUNREACH, ...
    }
    if (static_cast<std::size_t>(sent) != size) throw EIdException("Not all bytes sent.");
}

int TIdUDPClient::ReceiveBuffer(std::uint8_t* buffer, std::size_t size, int timeoutMs) {
    if (!Active()) RaiseSocketError(ENOTCONN);
    pollfd waiting{native_->fd, POLLIN, 0};
    // One wait; a failed wait (EINTR included) counts as no datagram.
    if (::poll(&waiting, 1, timeoutMs < 0 ? 0 : timeoutMs) <= 0) return 0;

    sockaddr_in from{};  // read and dropped
    socklen_t fromSize = sizeof from;
    // MSG_TRUNC: the datagram's real length, so an oversize one is an error
    // as on Windows instead of a silently cut reply.
    const ssize_t length = ::recvfrom(native_->fd, buffer, size, MSG_TRUNC | MSG_DONTWAIT,
                                      reinterpret_cast<sockaddr*>(&from), &fromSize);
    if (length < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;  // woken, nothing to read
        RaiseSocketError(errno);  // ECONNREFUSED after a port unreachable, ...
    }
    if (static_cast<std::size_t>(length) > size) RaiseSocketError(EMSGSIZE);
    return static_cast<int>(length);
}

TIdReceived TIdUDPClient::ReceiveFrom(const std::string& host, int port, std::uint8_t* buffer,
                                      std::size_t size, int timeoutMs) {
    if (!Active()) RaiseSocketError(ENOTCONN);
    const auto address = os::ParseDottedDecimal(host);
    if (!address || port < 0 || port > 0xFFFF) RaiseSocketError(EDESTADDRREQ);
    return ReceiveFrom(os::Endpoint{*address, static_cast<std::uint16_t>(port)}, buffer, size,
                       timeoutMs);
}

TIdReceived TIdUDPClient::ReceiveFrom(const os::Endpoint& expected, std::uint8_t* buffer,
                                      std::size_t size, int timeoutMs) {
    if (!Active()) RaiseSocketError(ENOTCONN);
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    TIdReceived result;
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd waiting{native_->fd, POLLIN, 0};
        // A failed wait (EINTR included) counts as no datagram, as in ReceiveBuffer.
        if (::poll(&waiting, 1, left.count() < 0 ? 0 : static_cast<int>(left.count())) <= 0)
            return result;
        sockaddr_in from{};
        socklen_t fromSize = sizeof from;
        const ssize_t length = ::recvfrom(native_->fd, buffer, size, MSG_TRUNC | MSG_DONTWAIT,
                                          reinterpret_cast<sockaddr*>(&from), &fromSize);
        if (length < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK) {  // woken, nothing to read
                if (waiting.revents & POLLERR) DiscardReportedErrors(native_->fd);
                if (std::chrono::steady_clock::now() >= deadline) return result;
                continue;
            }
            RaiseSocketError(errno);  // ECONNREFUSED after a port unreachable, ...
        }
        const os::Endpoint sender{from.sin_addr.s_addr, ntohs(from.sin_port)};
        if (from.sin_family != AF_INET || !(sender == expected)) {
            // Not the device's answer, whatever it holds: the wait goes on.
            result.Drop(sender);
            continue;
        }
        if (static_cast<std::size_t>(length) > size) RaiseSocketError(EMSGSIZE);
        result.received = true;
        result.length = static_cast<int>(length);
        result.sender = sender;
        return result;
    }
}
