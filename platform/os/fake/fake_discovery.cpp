/*
 * Plays the scripted network for the search's sockets from the one DiscoveryScript. Open records
 * each request and either answers the scripted failure or makes an in-memory socket. SendTo
 * records each send and queues the scripted answer with its due time. WaitForDatagrams sleeps
 * until the earliest due answer or the end of the wait, and Read hands out the earliest due
 * answer. A test scripts the network before opening sockets and reads opened, sent and
 * neighbourReads afterwards.
 */
#include "fake_discovery.h"

#include <algorithm>
#include <mutex>
#include <thread>

namespace os::fake {

// A function-local static, so every socket and every test in the process share the same script.
DiscoveryScript& CurrentDiscovery() {
    static DiscoveryScript script;
    return script;
}

// Replaces the whole script, records included; answers already queued inside open sockets stay
// with those sockets.
void ResetDiscovery() {
    CurrentDiscovery() = DiscoveryScript{};
}

}  // namespace os::fake

namespace os {

namespace {
using Clock = std::chrono::steady_clock;
struct Pending {
    Clock::time_point due;
    DiscoveryDatagram datagram;
};
}  // namespace

struct DiscoverySocket::Native {
    std::uint32_t local = 0;
    bool broadcast = false;
    // Each answer carries its own delay, so due times need not follow this order; Earliest and
    // Read search the whole vector instead of taking its front.
    std::vector<Pending> pending;  // in order of sending

    std::optional<Clock::time_point> Earliest() const {
        std::optional<Clock::time_point> earliest;
        for (const Pending& p : pending)
            if (!earliest || p.due < *earliest) earliest = p.due;
        return earliest;
    }
    // from is the address asked for a host, or the device's address for the broadcast, and an
    // answer's own from overrides it. The delay counts from the send: an answer with a 50 ms delay
    // queued at time t becomes readable at t+50 ms.
    void Queue(const fake::ScriptedAnswer& answer, std::uint32_t from) {
        DiscoveryDatagram datagram;
        datagram.from = Endpoint{answer.from.value_or(from), answer.port};
        // length keeps the full size even when Read later trims bytes to keep.
        datagram.length = answer.bytes.size();
        datagram.bytes = answer.bytes;
        pending.push_back(Pending{Clock::now() + answer.delay, std::move(datagram)});
    }
};

NeighbourTable ReadNeighbourTable() {
    fake::DiscoveryScript& script = fake::CurrentDiscovery();
    // The counter rises on every read, so neighboursFirst answers only the first read after a
    // reset and every later read gets neighbours.
    if (script.neighbourReads++ == 0 && script.neighboursFirst) return *script.neighboursFirst;
    return script.neighbours;
}

DiscoverySocket::DiscoverySocket() = default;
DiscoverySocket::~DiscoverySocket() = default;
DiscoverySocket::DiscoverySocket(DiscoverySocket&&) noexcept = default;
DiscoverySocket& DiscoverySocket::operator=(DiscoverySocket&&) noexcept = default;

std::optional<SocketUnavailable> DiscoverySocket::Open(std::uint32_t localAddress, bool broadcast) {
    auto& script = fake::CurrentDiscovery();
    script.opened.emplace_back(localAddress, broadcast);
    // The request is recorded even when it fails, and the socket stays closed.
    if (script.openFails) return script.openFails;
    native_ = std::make_unique<Native>();
    native_->local = localAddress;
    native_->broadcast = broadcast;
    return std::nullopt;
}

bool DiscoverySocket::IsOpen() const {
    return native_ != nullptr;
}

DiscoverySend DiscoverySocket::SendTo(const Endpoint& to, const std::uint8_t* /*bytes*/,
                                      std::size_t /*size*/) {
    auto& script = fake::CurrentDiscovery();
    DiscoverySend result;
    // Refusals come before everything else and are used up one per send: a count of 2 refuses the
    // first two sends to that address, and the third goes through. Each refusal carries the same
    // ENOBUFS code, whatever its outcome.
    if (const auto refusal = script.refusals.find(to.address);
        refusal != script.refusals.end() && refusal->second.first > 0) {
        --refusal->second.first;
        result.outcome = refusal->second.second;
        result.code = SystemCode{105, "ENOBUFS", "No buffer space available"};
        return result;
    }
    if (to.address == 0xFFFFFFFFu) {
        // Without the broadcast option given to Open, the limited broadcast is refused and nothing
        // is added to sent.
        if (!native_->broadcast) {
            result.outcome = DiscoverySendOutcome::Refused;
            result.code = SystemCode{13, "EACCES", "Permission denied"};
            return result;
        }
        script.sent.emplace_back(native_->local, to);
        // A single broadcast send queues every scripted broadcast answer, each coming from its
        // device's address.
        for (const auto& [address, answer] : script.broadcastAnswers)
            native_->Queue(answer, address);
        return result;
    }
    script.sent.emplace_back(native_->local, to);
    // An address with no scripted host is recorded as sent but never answers.
    if (const auto host = script.hosts.find(to.address); host != script.hosts.end())
        native_->Queue(host->second, to.address);
    return result;
}

std::optional<DiscoveryDatagram> DiscoverySocket::Read(std::size_t keep) {
    if (!IsOpen()) return std::nullopt;
    const auto now = Clock::now();
    auto& pending = native_->pending;
    const auto ready =
        std::min_element(pending.begin(), pending.end(),
                         [](const Pending& a, const Pending& b) { return a.due < b.due; });
    // When the earliest answer is not yet due, none is.
    if (ready == pending.end() || ready->due > now) return std::nullopt;
    DiscoveryDatagram datagram = std::move(ready->datagram);
    pending.erase(ready);
    if (datagram.bytes.size() > keep) datagram.bytes.resize(keep);
    return datagram;
}

bool WaitForDatagrams(std::span<DiscoverySocket* const> sockets, std::chrono::microseconds wait) {
    const auto until = Clock::now() + wait;
    std::optional<Clock::time_point> earliest;
    for (DiscoverySocket* socket : sockets) {
        if (socket == nullptr || !socket->IsOpen()) continue;
        const auto due = socket->native_->Earliest();
        if (due && (!earliest || *due < *earliest)) earliest = due;
    }
    // Closed and null sockets were skipped above. An answer already overdue makes sleep_until
    // return at once; with nothing due in time, the fake sleeps the whole wait and reports
    // nothing.
    if (earliest && *earliest <= until) {
        std::this_thread::sleep_until(*earliest);
        return true;
    }
    std::this_thread::sleep_until(until);
    return false;
}

}  // namespace os
