// ICMP echo as ping and fping do it: an ICMP datagram ("ping") socket where
// the system allows it, the raw ICMP sockets otherwise (raw_echo.cpp).
#include <arpa/inet.h>
#include <linux/errqueue.h>
#include <linux/icmp.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <poll.h>
#include <sys/socket.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>

#include "errno_code.h"
#include "file_descriptor.h"
#include "icmp_linux.h"
#include "icmp_wire.h"
#include "kept_echo_sockets.h"
#include "os.h"

namespace os {

namespace {

// ---- The ping socket ---------------------------------------------------------

// The kernel sets the identifier and hands the socket only the replies and
// errors of its own requests, the ICMP message without the IP header.

// Whether the packet is an echo request, as the error queue quotes it.
bool IsRequest(const unsigned char* icmp, std::size_t size) {
    return size >= kIcmpHeaderSize && icmp[0] == ICMP_ECHO;
}

// The time to live a ping socket reports with IP_RECVTTL.
std::uint8_t TtlOf(const cmsghdr& control) {
    int ttl = 0;
    std::memcpy(&ttl, CMSG_DATA(&control), sizeof ttl);
    return static_cast<std::uint8_t>(ttl);
}

EchoAnswer AnswerOfQueuedError(const sock_extended_err& error, IPAddr from, EchoKey key) {
    if (error.ee_origin == SO_EE_ORIGIN_ICMP)
        return EchoAnswer{key,           OutcomeOfIcmpError(error.ee_type, error.ee_code),
                          from,          0,
                          error.ee_type, error.ee_code,
                          std::nullopt};
    // A local error: the kernel itself found the host or net unreachable
    // after the request was queued (no neighbour answered, for one).
    const EchoOutcome outcome = error.ee_errno == ENETUNREACH    ? EchoOutcome::NetUnreachable
                                : error.ee_errno == EHOSTUNREACH ? EchoOutcome::HostUnreachable
                                                                 : EchoOutcome::OtherError;
    return EchoAnswer{key,
                      outcome,
                      from,
                      0,
                      std::nullopt,
                      std::nullopt,
                      ErrnoCode(static_cast<int>(error.ee_errno))};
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

}  // namespace

std::optional<EchoAnswer> ReadPingSocketError(int fd) {
    std::array<unsigned char, 512> quoted{};
    alignas(cmsghdr) std::array<unsigned char, 512> control{};
    sockaddr_in offender{};
    iovec part{quoted.data(), quoted.size()};
    msghdr message = MessageInto(offender, part, control.data(), control.size());
    const ssize_t size = ::recvmsg(fd, &message, MSG_ERRQUEUE | MSG_DONTWAIT);
    if (size < 0) return std::nullopt;  // EAGAIN: nothing queued
    // The queue holds the payload of the request the error is about.
    if (!IsRequest(quoted.data(), static_cast<std::size_t>(size))) return std::nullopt;
    const EchoKey key{Read16(quoted.data() + 4), Read16(quoted.data() + 6)};
    std::optional<EchoAnswer> answer;
    std::uint8_t ttl = 0;
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level != SOL_IP) continue;
        if (c->cmsg_type == IP_TTL) ttl = TtlOf(*c);
        if (c->cmsg_type != IP_RECVERR || answer) continue;
        sock_extended_err error;
        std::memcpy(&error, CMSG_DATA(c), sizeof error);
        IPAddr from = 0;
        if (const sockaddr* where =
                SO_EE_OFFENDER(reinterpret_cast<sock_extended_err*>(CMSG_DATA(c)));
            where->sa_family == AF_INET) {
            from = reinterpret_cast<const sockaddr_in*>(where)->sin_addr.s_addr;
        }
        answer = AnswerOfQueuedError(error, from, key);
    }
    if (answer) answer->ttl = ttl;
    return answer;
}

std::optional<EchoAnswer> ReadPingSocketReply(int fd) {
    std::array<unsigned char, 1500> packet{};
    alignas(cmsghdr) std::array<unsigned char, 128> control{};
    sockaddr_in source{};
    iovec part{packet.data(), packet.size()};
    msghdr message = MessageInto(source, part, control.data(), control.size());
    const ssize_t received = ::recvmsg(fd, &message, MSG_DONTWAIT);
    if (received < static_cast<ssize_t>(kIcmpHeaderSize)) return std::nullopt;
    const unsigned char* icmp = packet.data();
    if (icmp[0] != ICMP_ECHOREPLY) return std::nullopt;
    const std::uint16_t sequence = Read16(icmp + 6);
    std::uint8_t ttl = 0;
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c))
        if (c->cmsg_level == SOL_IP && c->cmsg_type == IP_TTL) ttl = TtlOf(*c);
    return EchoAnswer{{Read16(icmp + 4), sequence},
                      EchoOutcome::Replied,
                      source.sin_addr.s_addr,
                      ttl,
                      {},
                      {},
                      {}};
}

namespace {

// An ICMP error about our request, from a ping socket's error queue.
std::optional<EchoAnswer> ReadQueuedError(int fd, std::uint16_t sequence) {
    std::optional<EchoAnswer> answer = ReadPingSocketError(fd);
    if (answer && answer->key.sequence != sequence) answer.reset();
    return answer;
}

// One received packet: our echo reply, or none.
std::optional<EchoAnswer> ReadReply(int fd, std::uint16_t sequence) {
    std::optional<EchoAnswer> answer = ReadPingSocketReply(fd);
    if (answer && answer->key.sequence != sequence) answer.reset();
    return answer;
}

// One request over a ping socket and its answer, waiting up to timeoutMs.
Exchanged ExchangeOverPingSocket(int fd, IPAddr destination, DWORD timeoutMs) {
    Exchanged exchanged;
    // The kernel puts its own identifier in.
    exchanged.request = EchoKey{0, NextSequence()};
    const auto request = EchoRequest(exchanged.request);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = destination;
    const auto started = std::chrono::steady_clock::now();
    if (::sendto(fd, request.data(), request.size(), 0, reinterpret_cast<sockaddr*>(&to),
                 sizeof to) < 0) {
        exchanged.sendError = errno;
        return exchanged;
    }
    const std::uint16_t sequence = exchanged.request.sequence;
    const auto deadline = started + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) break;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
        pollfd waiting{fd, POLLIN, 0};
        const int ready = ::poll(&waiting, 1, static_cast<int>(left));
        if (ready < 0) {
            if (errno == EINTR) continue;  // a signal: wait out the rest
            exchanged.waitError = errno;
            return exchanged;
        }
        if (ready == 0) break;
        if ((waiting.revents & POLLERR) != 0) {
            exchanged.answer = ReadQueuedError(fd, sequence);
            // An error with nothing queued would wake every poll: take it.
            int pending = 0;
            socklen_t pendingSize = sizeof pending;
            if (!exchanged.answer) ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &pending, &pendingSize);
        }
        if (!exchanged.answer && (waiting.revents & POLLIN) != 0)
            exchanged.answer = ReadReply(fd, sequence);
        if (exchanged.answer) break;
    }
    return exchanged;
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

}  // namespace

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

// A ping socket reports the ICMP errors about our requests only on its error
// queue. Without that a router's "host unreachable" reads as a timeout: the
// verdict is the same, only later and with another reason.
bool ReportErrors(const FileDescriptor& pingSocket) {
    const int on = 1;
    return ::setsockopt(pingSocket.get(), SOL_IP, IP_RECVERR, &on, sizeof on) == 0;
}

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

namespace {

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

EchoResult ResultOf(const Exchanged& exchanged) {
    EchoResult result;
    if (exchanged.sendError != 0) {  // nothing went out
        result.outcome = SendFailureOf(exchanged.sendError);
        result.code = ErrnoCode(exchanged.sendError);
        return result;
    }
    result.sent = true;
    if (exchanged.waitError != 0) {  // poll failed otherwise than by a signal (ENOMEM)
        result.outcome = EchoOutcome::Failed;
        result.code = ErrnoCode(exchanged.waitError);
        return result;
    }
    if (!exchanged.answer) {
        result.outcome = EchoOutcome::TimedOut;  // the wait is over, no reply
        return result;
    }
    const EchoAnswer& answer = *exchanged.answer;
    result.outcome = answer.outcome;
    result.from = answer.from;
    if (answer.ttl != 0) result.ttl = answer.ttl;
    result.icmpType = answer.type;
    result.icmpCode = answer.code;
    result.code = answer.system;
    return result;
}

struct IcmpSocket::Endpoint {
    FileDescriptor ping;                   // a ping socket of this echo's own, or
    std::shared_ptr<RawEchoExchange> raw;  // the raw sockets
    int error = 0;                         // errno of why there is neither
};

IcmpSocket::IcmpSocket() : state_(std::make_unique<Endpoint>()) {
    const auto usePing = [this](FileDescriptor socket) {
        // The TTL of each reply comes with it; without it the TTL stays
        // unknown, and the echo works as before.
        const int on = 1;
        ::setsockopt(socket.get(), SOL_IP, IP_RECVTTL, &on, sizeof on);
        state_->ping = std::move(socket);
    };
    // The ping socket first: where ping_group_range admits us it needs no
    // privilege, and no capability is raised.
    OpenedSocket ping = OpenPingSocket();
    if (ping.socket.valid() && ReportErrors(ping.socket)) {
        usePing(std::move(ping.socket));
        return;
    }
    if (!ping.socket.valid() && !RawSocketMayServe(ping.error)) {
        state_->error = ping.error;
        return;
    }
    // No ping socket, or one that would not report errors (which no kernel
    // with ping sockets refuses): the raw sockets read the errors themselves.
    // They are the ones the program kept when it started, while it still had
    // the capability.
    RawEchoSockets raw = RawSocketsForEcho();
    if (raw.exchange) {
        state_->raw = std::move(raw.exchange);
        return;
    }
    // Better a ping socket that reports routers' errors late, as a timeout,
    // than no echo at all.
    if (ping.socket.valid()) {
        usePing(std::move(ping.socket));
        return;
    }
    state_->error = raw.error;
}

IcmpSocket::~IcmpSocket() = default;

IcmpSocketKind IcmpSocket::Kind() const {
    if (state_->ping.valid()) return IcmpSocketKind::Datagram;
    if (state_->raw) return IcmpSocketKind::Raw;
    return IcmpSocketKind::None;
}

EchoExchange IcmpSocket::Exchange(IPAddr destination, DWORD timeoutMs) {
    EchoExchange echo;
    Exchanged exchanged;
    if (state_->ping.valid()) {
        exchanged = ExchangeOverPingSocket(state_->ping.get(), destination, timeoutMs);
    } else if (state_->raw) {
        exchanged = state_->raw->Exchange(destination, std::chrono::milliseconds(timeoutMs));
    } else {
        echo.result.outcome = OpenFailureOf(state_->error);
        echo.result.code = ErrnoCode(state_->error);
        return echo;
    }
    echo.result = ResultOf(exchanged);
    echo.sequence = exchanged.request.sequence;
    if (exchanged.answer) echo.answeredSequence = exchanged.answer->key.sequence;
    return echo;
}

EchoResult IcmpSocket::Echo(IPAddr destination, DWORD timeoutMs) {
    return Exchange(destination, timeoutMs).result;
}

EchoResult Echo(IPAddr destination, DWORD timeoutMs) {
    // A ping socket lives for one request; the raw sockets are shared.
    IcmpSocket socket;
    return socket.Echo(destination, timeoutMs);
}

}  // namespace os
