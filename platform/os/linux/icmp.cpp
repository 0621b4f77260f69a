// ICMP echo as ping and fping do it: an ICMP datagram ("ping") socket where
// the system allows it, a raw ICMP socket otherwise.
#include <arpa/inet.h>
#include <linux/errqueue.h>
#include <linux/icmp.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>

#include "errno_code.h"
#include "icmp_linux.h"
#include "net_raw_capability.h"
#include "os.h"

namespace os {

namespace {

class FileDescriptor {
  public:
    explicit FileDescriptor(int fd = -1) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        FileDescriptor old(std::exchange(fd_, std::exchange(other.fd_, -1)));
        return *this;
    }
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }

  private:
    int fd_;
};

// One open ICMP socket; the handle handed out is its address.
class IcmpEndpoint {
  public:
    IcmpEndpoint(FileDescriptor socket, bool datagram)
        : socket_(std::move(socket)), datagram_(datagram) {}
    int fd() const { return socket_.get(); }
    // A ping socket: the kernel sets the identifier and hands us only the
    // ICMP message of our own replies; a raw socket sees the ICMP packets
    // of its filter with their IP header.
    bool datagram() const { return datagram_; }

  private:
    FileDescriptor socket_;
    bool datagram_;
};

std::atomic<std::uint16_t> g_sequence{0};

constexpr std::size_t kIcmpHeaderSize = 8;

std::uint16_t Checksum(const unsigned char* data, std::size_t size) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i + 1 < size; i += 2) sum += (data[i] << 8) | data[i + 1];
    if (size % 2 != 0) sum += data[size - 1] << 8;
    while ((sum >> 16) != 0) sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<std::uint16_t>(~sum);
}

std::uint16_t Read16(const unsigned char* p) {
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

// What an ICMP error of this type and code says about our request.
EchoOutcome OutcomeOf(int type, int code) {
    if (type == ICMP_DEST_UNREACH) {
        switch (code) {
            case ICMP_NET_UNREACH:
            case ICMP_NET_UNKNOWN:
            case ICMP_NET_ANO:
            case ICMP_NET_UNR_TOS:
                return EchoOutcome::NetUnreachable;
            case ICMP_HOST_UNREACH:
            case ICMP_HOST_UNKNOWN:
            case ICMP_HOST_ANO:
            case ICMP_HOST_UNR_TOS:
            case ICMP_HOST_ISOLATED:
                return EchoOutcome::HostUnreachable;
            case ICMP_PROT_UNREACH:
                return EchoOutcome::ProtocolUnreachable;
            case ICMP_PORT_UNREACH:
                return EchoOutcome::PortUnreachable;
            default:  // filtered, fragmentation needed, source route failed, ...
                return EchoOutcome::OtherUnreachable;
        }
    }
    if (type == ICMP_TIME_EXCEEDED) return EchoOutcome::TtlExpired;
    return EchoOutcome::OtherError;
}

struct Outcome {
    EchoOutcome outcome;
    IPAddr from;
    std::uint8_t ttl;         // of the packet that told us; 0 when the system gave none
    std::optional<int> type;  // of an ICMP error
    std::optional<int> code;
    std::optional<SystemCode> system;  // of an error the kernel itself found
};

// Our request as it was sent: identifier (raw sockets only) and sequence.
struct Request {
    std::uint16_t identifier;
    std::uint16_t sequence;
    bool Matches(const unsigned char* icmp, std::size_t size, bool checkIdentifier) const {
        return size >= kIcmpHeaderSize && icmp[0] == ICMP_ECHO && Read16(icmp + 6) == sequence &&
               (!checkIdentifier || Read16(icmp + 4) == identifier);
    }
};

// The time to live a ping socket reports with IP_RECVTTL.
std::uint8_t TtlOf(const cmsghdr& control) {
    int ttl = 0;
    std::memcpy(&ttl, CMSG_DATA(&control), sizeof ttl);
    return static_cast<std::uint8_t>(ttl);
}

Outcome OutcomeOfQueuedError(const sock_extended_err& error, IPAddr from) {
    if (error.ee_origin == SO_EE_ORIGIN_ICMP)
        return Outcome{OutcomeOf(error.ee_type, error.ee_code),
                       from,
                       0,
                       error.ee_type,
                       error.ee_code,
                       std::nullopt};
    // A local error: the kernel itself found the host or net unreachable
    // after the request was queued (no neighbour answered, for one).
    const EchoOutcome outcome = error.ee_errno == ENETUNREACH    ? EchoOutcome::NetUnreachable
                                : error.ee_errno == EHOSTUNREACH ? EchoOutcome::HostUnreachable
                                                                 : EchoOutcome::OtherError;
    return Outcome{outcome,      from,         0,
                   std::nullopt, std::nullopt, ErrnoCode(static_cast<int>(error.ee_errno))};
}

// A receive into one buffer, with the sender's address and room for
// control messages (the TTL, the queued error).
msghdr MessageInto(sockaddr_in& sender, iovec& data, unsigned char* control, std::size_t size) {
    msghdr message{};
    message.msg_name = &sender;
    message.msg_namelen = sizeof sender;
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = size;
    return message;
}

// An ICMP error about our request, from a ping socket's error queue.
std::optional<Outcome> ReadQueuedError(int fd, const Request& request) {
    std::array<unsigned char, 512> quoted{};
    alignas(cmsghdr) std::array<unsigned char, 512> control{};
    sockaddr_in offender{};
    iovec part{quoted.data(), quoted.size()};
    msghdr message = MessageInto(offender, part, control.data(), control.size());
    const ssize_t size = ::recvmsg(fd, &message, MSG_ERRQUEUE | MSG_DONTWAIT);
    if (size < 0) return std::nullopt;  // EAGAIN: nothing queued
    // The queue holds the payload of the request the error is about.
    if (!request.Matches(quoted.data(), static_cast<std::size_t>(size), false)) return std::nullopt;
    std::optional<Outcome> outcome;
    std::uint8_t ttl = 0;
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level != SOL_IP) continue;
        if (c->cmsg_type == IP_TTL) ttl = TtlOf(*c);
        if (c->cmsg_type != IP_RECVERR || outcome) continue;
        sock_extended_err error;
        std::memcpy(&error, CMSG_DATA(c), sizeof error);
        IPAddr from = 0;
        if (const sockaddr* where =
                SO_EE_OFFENDER(reinterpret_cast<sock_extended_err*>(CMSG_DATA(c)));
            where->sa_family == AF_INET) {
            from = reinterpret_cast<const sockaddr_in*>(where)->sin_addr.s_addr;
        }
        outcome = OutcomeOfQueuedError(error, from);
    }
    if (outcome) outcome->ttl = ttl;
    return outcome;
}

// One received packet: our echo reply, an error quoting our request, or
// something else (another program's echo on a raw socket).
std::optional<Outcome> ReadPacket(const IcmpEndpoint& endpoint, const Request& request) {
    std::array<unsigned char, 1500> packet{};
    alignas(cmsghdr) std::array<unsigned char, 128> control{};
    sockaddr_in source{};
    iovec part{packet.data(), packet.size()};
    msghdr message = MessageInto(source, part, control.data(), control.size());
    const ssize_t received = ::recvmsg(endpoint.fd(), &message, MSG_DONTWAIT);
    if (received <= 0) return std::nullopt;
    std::size_t size = static_cast<std::size_t>(received);
    const unsigned char* icmp = packet.data();
    std::uint8_t ttl = 0;
    if (endpoint.datagram()) {
        for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c))
            if (c->cmsg_level == SOL_IP && c->cmsg_type == IP_TTL) ttl = TtlOf(*c);
    } else {
        // A raw socket hands over the IP header too, and with it the TTL.
        const std::size_t headerSize = static_cast<std::size_t>(packet[0] & 0x0F) * 4;
        if (headerSize < 20 || size < headerSize + kIcmpHeaderSize) return std::nullopt;
        ttl = packet[8];
        icmp += headerSize;
        size -= headerSize;
    }
    if (size < kIcmpHeaderSize) return std::nullopt;
    const int type = icmp[0];
    const IPAddr from = source.sin_addr.s_addr;
    if (type == ICMP_ECHOREPLY) {
        const bool ours = Read16(icmp + 6) == request.sequence &&
                          (endpoint.datagram() || Read16(icmp + 4) == request.identifier);
        if (ours) return Outcome{EchoOutcome::Replied, from, ttl, {}, {}, {}};
        return std::nullopt;
    }
    if (!endpoint.datagram() && (type == ICMP_DEST_UNREACH || type == ICMP_TIME_EXCEEDED)) {
        // The error quotes the IP header and first 8 bytes of our request.
        const unsigned char* inner = icmp + kIcmpHeaderSize;
        const std::size_t innerSize = size - kIcmpHeaderSize;
        if (innerSize < 20) return std::nullopt;
        const std::size_t innerHeader = static_cast<std::size_t>(inner[0] & 0x0F) * 4;
        if (inner[9] != IPPROTO_ICMP || innerSize < innerHeader + kIcmpHeaderSize)
            return std::nullopt;
        if (request.Matches(inner + innerHeader, innerSize - innerHeader, true))
            return Outcome{OutcomeOf(type, icmp[1]), from, ttl, type, icmp[1], {}};
    }
    return std::nullopt;
}

// ---- Opening a socket -------------------------------------------------------

struct OpenedSocket {
    FileDescriptor socket;
    int error = 0;  // errno of the failed socket call
};

OpenedSocket OpenPingSocket() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
    return OpenedSocket{FileDescriptor(fd), fd < 0 ? errno : 0};
}

// Whether a raw socket may serve where the ping socket failed this way.
bool RawSocketMayServe(int pingSocketError) {
    switch (pingSocketError) {
        case EACCES:           // our group is outside net.ipv4.ping_group_range
        case EPERM:            // the same, as some kernels report it
        case EPROTONOSUPPORT:  // a kernel built without ping sockets
        case EAFNOSUPPORT:     // the same, as iputils reads it: no ICMP datagrams here
            return true;
        default:  // EMFILE, ENFILE, ENOBUFS, ENOMEM: a raw socket fares no better
            return false;
    }
}

OpenedSocket OpenRawSocket() {
    OpenedSocket opened;
    {
        // The only call that needs the capability: it is raised for it and
        // lowered again at the end of this block, with or without a socket.
        const RaisedNetRawCapability raised;
        const int fd = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
        // EPERM: neither root nor CAP_NET_RAW.
        opened = OpenedSocket{FileDescriptor(fd), fd < 0 ? errno : 0};
    }
    if (!opened.socket.valid()) return opened;
    // Wake only for echo replies and the errors we read, not for every ICMP
    // packet the host gets. A kernel that refuses the filter still serves:
    // ReadPacket sorts out the rest, only with more wake-ups.
    icmp_filter filter{};
    filter.data =
        ~((1U << ICMP_ECHOREPLY) | (1U << ICMP_DEST_UNREACH) | (1U << ICMP_TIME_EXCEEDED));
    ::setsockopt(opened.socket.get(), SOL_RAW, ICMP_FILTER, &filter, sizeof filter);
    return opened;
}

// A ping socket reports the ICMP errors about our requests only on its error
// queue. Without that a router's "host unreachable" reads as a timeout: the
// verdict is the same, only later and with another reason.
bool ReportErrors(const FileDescriptor& pingSocket) {
    const int on = 1;
    return ::setsockopt(pingSocket.get(), SOL_IP, IP_RECVERR, &on, sizeof on) == 0;
}

// Why there is no socket, as the echo reports it.
EchoOutcome OpenFailureOf(int error) {
    switch (error) {
        case EPERM:   // raw socket: neither root nor CAP_NET_RAW
        case EACCES:  // the same, as a security module reports it
            return EchoOutcome::NotPermitted;
        case EMFILE:  // this process's descriptors are used up
        case ENFILE:  // the system's
        case ENOBUFS:
        case ENOMEM:
            return EchoOutcome::NoResources;
        default:  // EAFNOSUPPORT, EPROTONOSUPPORT: a kernel without IPv4 or ICMP sockets
            return EchoOutcome::Failed;
    }
}

// Why the system would not send the request at all.
EchoOutcome SendFailureOf(int error) {
    switch (error) {
        case ENETUNREACH:   // no route to the network
        case EHOSTUNREACH:  // an "unreachable" route
            return EchoOutcome::NoRoute;
        case EACCES:  // a broadcast address, or a "prohibit" route
        case EPERM:   // the local firewall refused the packet
            return EchoOutcome::Prohibited;
        case EINVAL:  // a "blackhole" route
            return EchoOutcome::Discarded;
        case ENOBUFS:  // the send queue or the system's buffers are full
        case ENOMEM:
            return EchoOutcome::NoResources;
        default:
            return EchoOutcome::Failed;
    }
}

}  // namespace

struct IcmpSocket::Endpoint {
    std::optional<IcmpEndpoint> endpoint;
    int error = 0;  // errno of the failed socket call when there is none
};

IcmpSocket::IcmpSocket() : state_(std::make_unique<Endpoint>()) {
    const auto use = [this](FileDescriptor socket, bool datagram) {
        if (datagram) {
            // The TTL of each reply comes with it; without it the TTL stays
            // unknown, and the echo works as before.
            const int on = 1;
            ::setsockopt(socket.get(), SOL_IP, IP_RECVTTL, &on, sizeof on);
        }
        state_->endpoint.emplace(std::move(socket), datagram);
    };
    // The ping socket first: where ping_group_range admits us it needs no
    // privilege, and no capability is raised.
    OpenedSocket ping = OpenPingSocket();
    if (ping.socket.valid() && ReportErrors(ping.socket)) {
        use(std::move(ping.socket), true);
        return;
    }
    if (!ping.socket.valid() && !RawSocketMayServe(ping.error)) {
        state_->error = ping.error;
        return;
    }
    // No ping socket, or one that would not report errors (which no kernel
    // with ping sockets refuses): a raw socket reads the errors itself.
    OpenedSocket raw = OpenRawSocket();
    if (raw.socket.valid()) {
        use(std::move(raw.socket), false);
        return;
    }
    // Better a ping socket that reports routers' errors late, as a timeout,
    // than no echo at all.
    if (ping.socket.valid()) {
        use(std::move(ping.socket), true);
        return;
    }
    state_->error = raw.error;
}

IcmpSocket::~IcmpSocket() = default;

IcmpSocketKind IcmpSocket::Kind() const {
    if (!state_->endpoint) return IcmpSocketKind::None;
    return state_->endpoint->datagram() ? IcmpSocketKind::Datagram : IcmpSocketKind::Raw;
}

EchoResult IcmpSocket::Echo(IPAddr destination, DWORD timeoutMs) {
    EchoResult result;
    if (!state_->endpoint) {
        result.outcome = OpenFailureOf(state_->error);
        result.code = ErrnoCode(state_->error);
        return result;
    }
    const IcmpEndpoint& endpoint = *state_->endpoint;
    const Request request{static_cast<std::uint16_t>(::getpid() ^ 0x4C57), ++g_sequence};
    std::array<unsigned char, kIcmpHeaderSize> packet{};
    packet[0] = ICMP_ECHO;
    packet[4] = static_cast<unsigned char>(request.identifier >> 8);
    packet[5] = static_cast<unsigned char>(request.identifier);
    packet[6] = static_cast<unsigned char>(request.sequence >> 8);
    packet[7] = static_cast<unsigned char>(request.sequence);
    const std::uint16_t checksum = Checksum(packet.data(), packet.size());
    packet[2] = static_cast<unsigned char>(checksum >> 8);
    packet[3] = static_cast<unsigned char>(checksum);

    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = destination;
    const auto started = std::chrono::steady_clock::now();
    if (::sendto(endpoint.fd(), packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&to),
                 sizeof to) < 0) {
        const int error = errno;  // nothing went out
        result.outcome = SendFailureOf(error);
        result.code = ErrnoCode(error);
        return result;
    }
    result.sent = true;

    const auto deadline = started + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) break;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
        pollfd waiting{endpoint.fd(), POLLIN, 0};
        const int ready = ::poll(&waiting, 1, static_cast<int>(left));
        if (ready < 0) {
            if (errno == EINTR) continue;  // a signal: wait out the rest
            result.outcome = EchoOutcome::Failed;
            result.code = ErrnoCode(errno);
            return result;
        }
        if (ready == 0) break;
        std::optional<Outcome> outcome;
        if (endpoint.datagram() && (waiting.revents & POLLERR) != 0) {
            outcome = ReadQueuedError(endpoint.fd(), request);
            // An error with nothing queued would wake every poll: take it.
            int pending = 0;
            socklen_t pendingSize = sizeof pending;
            if (!outcome) ::getsockopt(endpoint.fd(), SOL_SOCKET, SO_ERROR, &pending, &pendingSize);
        }
        if (!outcome && (waiting.revents & POLLIN) != 0) outcome = ReadPacket(endpoint, request);
        if (!outcome) continue;
        result.outcome = outcome->outcome;
        result.from = outcome->from;
        if (outcome->ttl != 0) result.ttl = outcome->ttl;
        result.icmpType = outcome->type;
        result.icmpCode = outcome->code;
        result.code = outcome->system;
        return result;
    }
    result.outcome = EchoOutcome::TimedOut;  // the wait is over, no reply
    return result;
}

EchoResult Echo(IPAddr destination, DWORD timeoutMs) {
    // A socket per request, as the Windows service hands out a handle per call.
    IcmpSocket socket;
    return socket.Echo(destination, timeoutMs);
}

}  // namespace os
