// The search's sockets on Linux: plain UDP sockets polled together. Its
// neighbour table is read in neighbours.cpp.
#include "discovery_services.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "errno_code.h"
#include "file_descriptor.h"
#include "socket_layer.h"

namespace os {

struct DiscoverySocket::Native {
    FileDescriptor fd;
};

namespace {
// Linux has no sockets layer to start: only the system's refusal.
SocketUnavailable Refused(int error) {
    return SocketUnavailable{std::nullopt, ErrnoCode(error)};
}
}  // namespace

DiscoverySocket::DiscoverySocket() = default;
DiscoverySocket::~DiscoverySocket() = default;
DiscoverySocket::DiscoverySocket(DiscoverySocket&&) noexcept = default;
DiscoverySocket& DiscoverySocket::operator=(DiscoverySocket&&) noexcept = default;

std::optional<SocketUnavailable> DiscoverySocket::Open(std::uint32_t localAddress, bool broadcast) {
    FileDescriptor fd(::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd.valid()) return Refused(errno);  // EMFILE, ENFILE, ENOBUFS, EAFNOSUPPORT
    // Without it the kernel swallows a send that found no room (ENOBUFS) and
    // the host would seem asked; ICMP errors then come as readable errors.
    const int on = 1;
    if (::setsockopt(fd.get(), SOL_IP, IP_RECVERR, &on, sizeof on) != 0) return Refused(errno);
    if (broadcast && ::setsockopt(fd.get(), SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0)
        return Refused(errno);
    // Room for the replies of a whole /16 arriving while the sweep sends.
    const int receiveBuffer = 1 << 20;
    ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    const sockaddr_in local = SocketAddress(Endpoint{localAddress, 0});
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0)
        return Refused(errno);  // EADDRNOTAVAIL: the address went away
    native_ = std::make_unique<Native>();
    native_->fd = std::move(fd);
    return std::nullopt;
}

bool DiscoverySocket::IsOpen() const {
    return native_ != nullptr && native_->fd.valid();
}

DiscoverySend DiscoverySocket::SendTo(const Endpoint& to, const std::uint8_t* bytes,
                                      std::size_t size) {
    DiscoverySend result;
    if (!IsOpen()) {
        result.outcome = DiscoverySendOutcome::Refused;
        result.code = ErrnoCode(EBADF);
        return result;
    }
    const sockaddr_in destination = SocketAddress(to);
    for (;;) {
        if (::sendto(native_->fd.get(), bytes, size, 0,
                     reinterpret_cast<const sockaddr*>(&destination), sizeof destination) >= 0)
            return result;
        const int error = errno;
        if (error == EINTR) continue;
        switch (error) {
            case ENOBUFS:  // no buffer, or no room for a neighbour entry
            case EAGAIN:   // the socket's send buffer is full
            case ENOMEM:
            case EHOSTUNREACH:  // also a full neighbour table's answer for a new entry
                result.outcome = DiscoverySendOutcome::TryLater;
                break;
            // With IP_RECVERR a send reports an ICMP error that came for an
            // earlier datagram (a port or net unreachable) and sends nothing.
            case ECONNREFUSED:
            case ENETUNREACH:
            case EHOSTDOWN:
                result.outcome = DiscoverySendOutcome::Again;
                break;
            default:  // EACCES, EPERM (a firewall), EINVAL
                result.outcome = DiscoverySendOutcome::Refused;
                break;
        }
        result.code = ErrnoCode(error);
        return result;
    }
}

std::optional<DiscoveryDatagram> DiscoverySocket::Read(std::size_t keep) {
    if (!IsOpen()) return std::nullopt;
    std::vector<std::uint8_t> buffer(keep == 0 ? 1 : keep);
    for (;;) {
        sockaddr_in from{};
        socklen_t fromSize = sizeof from;
        // MSG_TRUNC: the datagram's whole length, whatever is kept of it.
        const ssize_t length =
            ::recvfrom(native_->fd.get(), buffer.data(), buffer.size(), MSG_TRUNC | MSG_DONTWAIT,
                       reinterpret_cast<sockaddr*>(&from), &fromSize);
        if (length >= 0) {
            DiscoveryDatagram datagram;
            datagram.from = EndpointOf(from);
            datagram.length = static_cast<std::size_t>(length);
            buffer.resize(std::min(datagram.length, keep));
            datagram.bytes = std::move(buffer);
            return datagram;
        }
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return std::nullopt;
        // ECONNREFUSED, EHOSTUNREACH and the like: an ICMP error about an
        // earlier datagram (IP_RECVERR); the host simply did not answer.
        DiscardErrorQueue(native_->fd.get());
    }
}

bool WaitForDatagrams(std::span<DiscoverySocket* const> sockets, std::chrono::microseconds wait) {
    std::vector<pollfd> waiting;
    for (DiscoverySocket* socket : sockets) {
        if (socket == nullptr || !socket->IsOpen()) continue;
        waiting.push_back(pollfd{socket->native_->fd.get(), POLLIN, 0});
    }
    timespec timeout{};
    const auto clamped = wait.count() < 0 ? 0 : wait.count();
    timeout.tv_sec = static_cast<time_t>(clamped / 1000000);
    timeout.tv_nsec = static_cast<long>(clamped % 1000000) * 1000;
    // A failed wait (EINTR) counts as nothing to read; the caller goes on.
    return ::ppoll(waiting.data(), waiting.size(), &timeout, nullptr) > 0;
}

}  // namespace os
