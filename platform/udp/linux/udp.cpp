// The datagram client's calls over BSD sockets.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <span>
#include <vector>

#include "errno_code.h"
#include "socket_layer.h"
#include "udp_native.h"

struct TIdUDPClient::Native {
    int fd = -1;
    bool errorFlagged = false;  // the last wait saw POLLERR
};

// Linux needs no sockets library to be loaded or started.
TIdUDPClient::TIdUDPClient() : native_(std::make_unique<Native>()) {}

TIdUDPClient::~TIdUDPClient() {
    SetActive(false);
}

namespace udp {

const FaultCodes kFaultCodes{ENOTCONN, EDESTADDRREQ, EMSGSIZE};

std::span<const CodeMeaning> CodeMeanings() {
    static constexpr CodeMeaning meanings[] = {
        {ECONNREFUSED, os::SocketFailure::PortUnreachable},  // an ICMP port unreachable
        {EMSGSIZE, os::SocketFailure::TooLarge},
        {EACCES, os::SocketFailure::NotPermitted},  // broadcast without the option
        {EPERM, os::SocketFailure::NotPermitted},   // the firewall
        {ENETUNREACH, os::SocketFailure::NetworkUnreachable},
        {EHOSTUNREACH, os::SocketFailure::HostUnreachable},
    };
    return meanings;
}

// The description in the user's language.
os::SystemCode SystemCodeOf(int code) {
    return os::ErrnoCode(code);
}

bool IsOpen(const Native& native) {
    return native.fd >= 0;
}

Opened Open(Native& native, bool broadcast) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return Opened{false, {std::nullopt, os::ErrnoCode(errno)}};
    native.fd = fd;
    // Report ICMP errors about our datagrams (port unreachable) as a failure
    // of the next receive, as Windows does on an unconnected socket.
    const int on = 1;
    ::setsockopt(fd, SOL_IP, IP_RECVERR, &on, sizeof on);
    const int option = broadcast ? 1 : 0;
    if (::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &option, sizeof option) != 0)
        RaiseSocketError(errno);
    return Opened{true, {}};
}

void Close(Native& native) {
    ::shutdown(native.fd, SHUT_WR);
    ::close(native.fd);
    native.fd = -1;
}

Sent Send(Native& native, const os::Endpoint& to, const std::uint8_t* buffer, std::size_t size) {
    const sockaddr_in address = os::SocketAddress(to);
    const ssize_t sent = ::sendto(native.fd, buffer, size, 0,
                                  reinterpret_cast<const sockaddr*>(&address), sizeof address);
    if (sent >= 0) return Sent{static_cast<std::size_t>(sent), false};
    if (errno == EMSGSIZE) return Sent{0, true};
    RaiseSocketError(errno);  // EACCES for broadcast without SO_BROADCAST, ENETUNREACH, ...
}

bool Wait(Native& native, int timeoutMs) {
    pollfd waiting{native.fd, POLLIN, 0};
    // A failed wait (EINTR included) counts as nothing.
    const bool woken = ::poll(&waiting, 1, timeoutMs) > 0;
    native.errorFlagged = woken && (waiting.revents & POLLERR) != 0;
    return woken;
}

void WaitMany(std::span<Native* const> natives, int timeoutMs, std::vector<bool>& ready) {
    ready.assign(natives.size(), false);
    std::vector<pollfd> waiting;
    waiting.reserve(natives.size());
    for (const Native* native : natives) waiting.push_back(pollfd{native->fd, POLLIN, 0});
    if (::poll(waiting.data(), waiting.size(), timeoutMs) <= 0) return;
    for (std::size_t i = 0; i < natives.size(); ++i) {
        const short events = waiting[i].revents;
        natives[i]->errorFlagged = (events & POLLERR) != 0;
        ready[i] = events != 0;
    }
}

Arrival Read(Native& native, std::uint8_t* buffer, std::size_t size) {
    sockaddr_in from{};
    socklen_t fromSize = sizeof from;
    // MSG_TRUNC: the datagram's real length, so an oversize one is an error
    // as on Windows instead of a silently cut reply.
    const ssize_t length = ::recvfrom(native.fd, buffer, size, MSG_TRUNC | MSG_DONTWAIT,
                                      reinterpret_cast<sockaddr*>(&from), &fromSize);
    if (length < 0) {
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            RaiseSocketError(errno);  // ECONNREFUSED after a port unreachable, ...
        // Woken with nothing to read: by an error reported already.
        if (native.errorFlagged) os::DiscardErrorQueue(native.fd);
        return Arrival{};
    }
    Arrival arrival;
    arrival.arrived = true;
    arrival.length = static_cast<std::size_t>(length);
    arrival.tooLarge = arrival.length > size;
    arrival.ipv4 = from.sin_family == AF_INET;
    arrival.sender = os::EndpointOf(from);
    return arrival;
}

}  // namespace udp
