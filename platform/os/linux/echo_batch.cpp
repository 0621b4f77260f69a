// Echoes in batches over one non-blocking ICMP socket: a ping socket of the
// batch's own where the system allows it, else a raw ICMP socket the batch
// reads alone (kept from the program's start, kept_echo_sockets.h). Answers
// are matched by the request's sequence, which one counter hands out for
// every echo of the process, so two requests in flight never share one.
#include "echo_batch.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <array>
#include <cerrno>
#include <map>
#include <mutex>

#include "errno_code.h"
#include "file_descriptor.h"
#include "icmp_linux.h"
#include "icmp_wire.h"
#include "kept_echo_sockets.h"

namespace os {

namespace {

struct Expected {
    EchoTicket ticket = 0;
    IPAddr destination = 0;
};

}  // namespace

struct EchoBatch::State {
    FileDescriptor ping;                        // the batch's ping socket, or
    std::shared_ptr<const FileDescriptor> raw;  // the raw socket it reads alone
    int error = 0;                              // errno of why there is neither
    // The process's identifier on the raw socket, read once: a batch serves
    // the process that made it.
    const std::uint16_t identifier = EchoIdentifier();
    std::mutex mutex;
    std::map<std::uint16_t, Expected> expected;  // by sequence; guarded by mutex
    EchoTicket lastTicket = 0;                   // guarded by mutex

    int Fd() const { return ping.valid() ? ping.get() : raw ? raw->get() : -1; }

    // The answer's request, if it is still awaited; it is then no longer.
    std::optional<EchoTicket> Claim(const EchoAnswer& answer) {
        const std::lock_guard lock(mutex);
        const auto found = expected.find(answer.key.sequence);
        if (found == expected.end()) return std::nullopt;
        // A reply comes from the destination; an error from whoever on the way.
        if (answer.outcome == EchoOutcome::Replied && answer.from != found->second.destination)
            return std::nullopt;
        if (raw && answer.key.identifier != identifier) return std::nullopt;
        const EchoTicket ticket = found->second.ticket;
        expected.erase(found);
        return ticket;
    }
};

EchoBatch::EchoBatch() : state_(std::make_unique<State>()) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_ICMP);
    FileDescriptor ping(fd);
    const int pingError = fd < 0 ? errno : 0;
    if (ping.valid() && ReportErrors(ping)) {
        const int on = 1;
        ::setsockopt(ping.get(), SOL_IP, IP_RECVTTL, &on, sizeof on);
        state_->ping = std::move(ping);
        return;
    }
    if (!ping.valid() && !RawSocketMayServe(pingError)) {
        state_->error = pingError;
        return;
    }
    BatchRawSocket raw = RawSocketForBatch();
    if (raw.socket) {
        state_->raw = std::move(raw.socket);
        return;
    }
    if (ping.valid()) {  // one that reports routers' errors late, as timeouts
        state_->ping = std::move(ping);
        return;
    }
    state_->error = raw.error;
}

EchoBatch::~EchoBatch() = default;

EchoSent EchoBatch::Send(IPAddr destination, DWORD /*timeoutMs*/) {
    EchoSent sent;
    const int fd = state_->Fd();
    if (fd < 0) {
        EchoResult failed;
        failed.outcome = OpenFailureOf(state_->error);
        failed.code = ErrnoCode(state_->error);
        sent.failed = failed;
        sent.at = std::chrono::steady_clock::now();
        return sent;
    }
    // The kernel puts its own identifier in on a ping socket.
    const EchoKey key{state_->raw ? state_->identifier : std::uint16_t{0}, NextSequence()};
    const auto request = EchoRequest(key);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = destination;
    {
        // Expected before it goes out: the answer may come before sendto returns.
        const std::lock_guard lock(state_->mutex);
        sent.ticket = ++state_->lastTicket;
        state_->expected[key.sequence] = Expected{sent.ticket, destination};
    }
    sent.at = std::chrono::steady_clock::now();
    if (::sendto(fd, request.data(), request.size(), 0, reinterpret_cast<sockaddr*>(&to),
                 sizeof to) < 0) {
        Exchanged exchanged;
        exchanged.sendError = errno;
        sent.failed = ResultOf(exchanged);
        const std::lock_guard lock(state_->mutex);
        state_->expected.erase(key.sequence);
        sent.ticket = 0;
    }
    return sent;
}

int EchoBatch::AnswerSocket() const {
    return state_->Fd();
}

void EchoBatch::Forget(EchoTicket ticket) {
    const std::lock_guard lock(state_->mutex);
    for (auto it = state_->expected.begin(); it != state_->expected.end(); ++it) {
        if (it->second.ticket == ticket) {
            state_->expected.erase(it);
            return;
        }
    }
}

std::vector<EchoArrival> EchoBatch::Collect(std::chrono::milliseconds wait) {
    std::vector<EchoArrival> arrivals;
    const int fd = state_->Fd();
    if (fd < 0) return arrivals;
    // No wait: a caller whose own wait found the socket readable reads at
    // once (every read below returns at once when nothing waits).
    pollfd waiting{fd, POLLIN, 0};
    if (wait.count() > 0 && ::poll(&waiting, 1, static_cast<int>(wait.count())) <= 0)
        return arrivals;
    const auto deliver = [&](const std::optional<EchoAnswer>& answer) {
        if (!answer) return;
        const std::optional<EchoTicket> ticket = state_->Claim(*answer);
        if (!ticket) return;
        Exchanged exchanged;
        exchanged.answer = answer;
        arrivals.push_back(
            EchoArrival{*ticket, ResultOf(exchanged), std::chrono::steady_clock::now()});
    };
    // Everything that waits now, then back to the caller; a bound keeps a
    // flood of other hosts' ICMP from holding it.
    for (int read = 0; read < 256; ++read) {
        if (state_->ping.valid()) {
            bool any = false;
            int pending = 0;
            socklen_t pendingSize = sizeof pending;
            if (const auto error = ReadPingSocketError(fd)) {
                deliver(error);
                any = true;
            }
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &pending, &pendingSize);
            if (const auto reply = ReadPingSocketReply(fd)) {
                deliver(reply);
                any = true;
            }
            pollfd again{fd, POLLIN, 0};
            if (!any && ::poll(&again, 1, 0) <= 0) break;
            if (!any && (again.revents & POLLIN) == 0) break;
        } else {
            std::array<unsigned char, 1500> packet{};
            sockaddr_in source{};
            socklen_t sourceSize = sizeof source;
            const ssize_t received = ::recvfrom(fd, packet.data(), packet.size(), MSG_DONTWAIT,
                                                reinterpret_cast<sockaddr*>(&source), &sourceSize);
            if (received < 0) break;
            deliver(ParseRawPacket(packet.data(), static_cast<std::size_t>(received),
                                   source.sin_addr.s_addr));
        }
    }
    return arrivals;
}

}  // namespace os
