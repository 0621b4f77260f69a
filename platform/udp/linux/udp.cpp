// The datagram client's calls over BSD sockets.
#include <netinet/in.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>
#include <vector>

#include "errno_code.h"
#include "socket_layer.h"
#include "udp_native.h"

struct TIdUDPClient::Native {
    int fd = -1;
    bool errorFlagged = false;               // the last wait saw POLLERR
    std::optional<std::uint64_t> watchedAs;  // its tag in a wait set
};

// Linux needs no sockets library to be loaded or started.
TIdUDPClient::TIdUDPClient() : native_(std::make_unique<Native>()) {}

TIdUDPClient::~TIdUDPClient() {
    SetActive(false);
}

namespace udp {

const FaultCodes kFaultCodes{ENOTCONN, EDESTADDRREQ, EMSGSIZE};
const bool kReadNeverBlocks = true;  // MSG_DONTWAIT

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
    // A new socket has the option off: only turning it on takes a call.
    const int option = 1;
    if (broadcast && ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &option, sizeof option) != 0)
        RaiseSocketError(errno);
    return Opened{true, {}};
}

// A datagram socket has no connection to shut down first.
void Close(Native& native) {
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

}  // namespace udp

struct TIdUDPWaitSet::Native {
    Native() : epoll(::epoll_create1(EPOLL_CLOEXEC)) {}
    ~Native() {
        if (epoll >= 0) ::close(epoll);
    }
    Native(const Native&) = delete;
    Native& operator=(const Native&) = delete;
    const int epoll;
    // Each event carries its socket's Native (its tag, and the error flag
    // its read looks at), so a watch costs no lookup and no allocation.
    std::size_t watched = 0;
    // Stand-ins for the sockets watched that are no client's.
    std::vector<std::unique_ptr<udp::Native>> others;
    std::vector<epoll_event> events;
};

TIdUDPWaitSet::TIdUDPWaitSet() : native_(std::make_unique<Native>()) {}

TIdUDPWaitSet::~TIdUDPWaitSet() = default;

namespace udp {

namespace {

bool Add(WaitSetNative& set, int socket, Native& native, std::uint64_t tag) {
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.ptr = &native;
    if (::epoll_ctl(set.epoll, EPOLL_CTL_ADD, socket, &event) != 0) return false;
    native.watchedAs = tag;
    ++set.watched;
    return true;
}

}  // namespace

void Watch(WaitSetNative& set, Native& native, std::uint64_t tag) {
    Add(set, native.fd, native, tag);
}

void Unwatch(WaitSetNative& set, Native& native) {
    if (!native.watchedAs) return;
    ::epoll_ctl(set.epoll, EPOLL_CTL_DEL, native.fd, nullptr);
    native.watchedAs.reset();
    --set.watched;
}

bool WatchSocket(WaitSetNative& set, int socket, std::uint64_t tag) {
    auto standIn = std::make_unique<Native>();  // its fd stays -1: the socket is the caller's
    if (!Add(set, socket, *standIn, tag)) return false;
    set.others.push_back(std::move(standIn));
    return true;
}

void WaitSet(WaitSetNative& set, int timeoutMs, std::vector<std::uint64_t>& ready) {
    set.events.resize(std::max<std::size_t>(set.watched, 1));
    const int count =
        ::epoll_wait(set.epoll, set.events.data(), static_cast<int>(set.events.size()), timeoutMs);
    for (int i = 0; i < count; ++i) {
        const epoll_event& event = set.events[static_cast<std::size_t>(i)];
        // Unwatched only before its socket closes, so the Native is alive.
        auto* native = static_cast<Native*>(event.data.ptr);
        native->errorFlagged = (event.events & EPOLLERR) != 0;
        ready.push_back(*native->watchedAs);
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
        const int error = errno;
        if (error != EAGAIN && error != EWOULDBLOCK) {
            // ECONNREFUSED after a port unreachable, ...: the error queue
            // holds the same report, which would wake every wait again.
            os::DiscardErrorQueue(native.fd);
            native.errorFlagged = false;
            Arrival failed;
            failed.error = error;
            return failed;
        }
        // Woken with nothing to read: by an error reported already.
        if (native.errorFlagged) os::DiscardErrorQueue(native.fd);
        native.errorFlagged = false;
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
