// The search's system services on Linux: the neighbour table and its limit
// over rtnetlink (as `ip neigh` and `ip ntable` read them), and plain UDP
// sockets polled together.
#include "discovery_services.h"

#include <linux/neighbour.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <string>

#include "errno_code.h"
#include "file_descriptor.h"
#include "socket_layer.h"

namespace os {

namespace {

// Sends one dump request and hands each answering message to visit; the
// errno of the socket or the kernel, or 0.
int Dump(std::uint16_t type, const void* fixed, std::size_t fixedSize,
         const std::function<void(const nlmsghdr&)>& visit) {
    const FileDescriptor socket(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE));
    if (!socket.valid()) return errno;
    std::vector<unsigned char> request(NLMSG_SPACE(fixedSize));
    auto* header = reinterpret_cast<nlmsghdr*>(request.data());
    header->nlmsg_len = static_cast<std::uint32_t>(NLMSG_LENGTH(fixedSize));
    header->nlmsg_type = type;
    header->nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    header->nlmsg_seq = 1;
    std::memcpy(NLMSG_DATA(header), fixed, fixedSize);
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(socket.get(), request.data(), header->nlmsg_len, 0,
                 reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel) < 0)
        return errno;
    std::vector<unsigned char> buffer(64 * 1024);
    for (;;) {
        const ssize_t size = ::recv(socket.get(), buffer.data(), buffer.size(), 0);
        if (size < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        int left = static_cast<int>(size);
        for (auto* message = reinterpret_cast<const nlmsghdr*>(buffer.data());
             NLMSG_OK(message, static_cast<unsigned>(left)); message = NLMSG_NEXT(message, left)) {
            if (message->nlmsg_type == NLMSG_DONE) return 0;
            if (message->nlmsg_type == NLMSG_ERROR) {
                const auto* error = static_cast<const nlmsgerr*>(NLMSG_DATA(message));
                return error->error != 0 ? -error->error : 0;
            }
            visit(*message);
        }
        if (size == 0) return EBADMSG;
    }
}

template <typename Fixed, typename Visit>
const Fixed* Attributes(const nlmsghdr& message, Visit visit) {
    if (message.nlmsg_len < NLMSG_LENGTH(sizeof(Fixed))) return nullptr;
    const auto* fixed = static_cast<const Fixed*>(NLMSG_DATA(&message));
    int left = static_cast<int>(message.nlmsg_len - NLMSG_LENGTH(sizeof(Fixed)));
    const auto* attribute = reinterpret_cast<const rtattr*>(
        reinterpret_cast<const unsigned char*>(fixed) + NLMSG_ALIGN(sizeof(Fixed)));
    for (; RTA_OK(attribute, left); attribute = RTA_NEXT(attribute, left))
        visit(attribute->rta_type, RTA_DATA(attribute), RTA_PAYLOAD(attribute));
    return fixed;
}

NeighbourState StateOf(unsigned state) {
    if (state & (NUD_PERMANENT | NUD_NOARP)) return NeighbourState::Permanent;
    if (state & NUD_REACHABLE) return NeighbourState::Reachable;
    if (state & (NUD_STALE | NUD_DELAY | NUD_PROBE)) return NeighbourState::Cached;
    if (state & (NUD_INCOMPLETE | NUD_FAILED)) return NeighbourState::Unresolved;
    return NeighbourState::None;
}

// The arp_cache's limit and fill. gc_thresh3 counts the entries of every
// network namespace together, and its sysctl is not visible inside one;
// RTM_GETNEIGHTBL names both everywhere.
void ReadLimit(NeighbourTable& table) {
    ndtmsg request{};
    request.ndtm_family = AF_INET;
    Dump(RTM_GETNEIGHTBL, &request, sizeof request, [&](const nlmsghdr& message) {
        if (message.nlmsg_type != RTM_NEWNEIGHTBL) return;
        std::string name;
        std::optional<std::uint32_t> limit;
        std::optional<std::uint32_t> entries;
        Attributes<ndtmsg>(message, [&](unsigned type, const void* data, std::size_t size) {
            if (type == NDTA_NAME && size > 0)
                name.assign(static_cast<const char*>(data),
                            ::strnlen(static_cast<const char*>(data), size));
            if (type == NDTA_THRESH3 && size >= sizeof(std::uint32_t)) {
                std::uint32_t value = 0;
                std::memcpy(&value, data, sizeof value);
                limit = value;
            }
            if (type == NDTA_CONFIG && size >= sizeof(ndt_config)) {
                ndt_config config{};
                std::memcpy(&config, data, sizeof config);
                entries = config.ndtc_entries;
            }
        });
        if (name == "arp_cache" && limit) {
            table.limit = limit;
            table.inUse = entries;
        }
    });
}

}  // namespace

NeighbourTable ReadNeighbourTable() {
    NeighbourTable table;
    const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
    ndmsg request{};
    request.ndm_family = AF_INET;
    const int error = Dump(RTM_GETNEIGH, &request, sizeof request, [&](const nlmsghdr& message) {
        if (message.nlmsg_type != RTM_NEWNEIGH) return;
        NeighbourEntry entry;
        std::optional<std::uint32_t> confirmedTicks;
        bool hasAddress = false;
        const ndmsg* fixed =
            Attributes<ndmsg>(message, [&](unsigned type, const void* data, std::size_t size) {
                if (type == NDA_DST && size == 4) {
                    std::memcpy(&entry.address, data, 4);
                    hasAddress = true;
                }
                if (type == NDA_LLADDR && size == 6) {
                    std::array<std::uint8_t, 6> mac{};
                    std::memcpy(mac.data(), data, mac.size());
                    entry.mac = mac;
                }
                if (type == NDA_CACHEINFO && size >= sizeof(nda_cacheinfo)) {
                    nda_cacheinfo info{};
                    std::memcpy(&info, data, sizeof info);
                    confirmedTicks = info.ndm_confirmed;
                }
            });
        if (fixed == nullptr || fixed->ndm_family != AF_INET || !hasAddress) return;
        entry.interfaceIndex = static_cast<std::uint32_t>(fixed->ndm_ifindex);
        entry.state = StateOf(fixed->ndm_state);
        if (entry.state == NeighbourState::Unresolved) entry.mac.reset();  // may be an old one
        // The cache's ages are in USER_HZ ticks.
        if (confirmedTicks && ticksPerSecond > 0)
            entry.confirmedAgo =
                std::chrono::milliseconds(std::int64_t{*confirmedTicks} * 1000 / ticksPerSecond);
        table.entries.push_back(entry);
    });
    if (error != 0) {
        table.code = ErrnoCode(error);
        return table;
    }
    table.read = true;
    ReadLimit(table);
    return table;
}

struct DiscoverySocket::Native {
    FileDescriptor fd;
};

DiscoverySocket::DiscoverySocket() = default;
DiscoverySocket::~DiscoverySocket() = default;
DiscoverySocket::DiscoverySocket(DiscoverySocket&&) noexcept = default;
DiscoverySocket& DiscoverySocket::operator=(DiscoverySocket&&) noexcept = default;

std::optional<SystemCode> DiscoverySocket::Open(std::uint32_t localAddress, bool broadcast) {
    FileDescriptor fd(::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd.valid()) return ErrnoCode(errno);  // EMFILE, ENFILE, ENOBUFS, EAFNOSUPPORT
    // Without it the kernel swallows a send that found no room (ENOBUFS) and
    // the host would seem asked; ICMP errors then come as readable errors.
    const int on = 1;
    if (::setsockopt(fd.get(), SOL_IP, IP_RECVERR, &on, sizeof on) != 0) return ErrnoCode(errno);
    if (broadcast && ::setsockopt(fd.get(), SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0)
        return ErrnoCode(errno);
    // Room for the replies of a whole /16 arriving while the sweep sends.
    const int receiveBuffer = 1 << 20;
    ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    const sockaddr_in local = SocketAddress(Endpoint{localAddress, 0});
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0)
        return ErrnoCode(errno);  // EADDRNOTAVAIL: the address went away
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
