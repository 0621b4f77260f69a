// The datagram client's own logic, the same on every system: addresses as
// text, the checks before each call, and the wait that drops strangers'
// datagrams. The system calls are in udp_native.h.
#include <chrono>
#include <string>
#include <utility>

#include "IdUDPClient.h"
#include "dotted_decimal.h"
#include "udp_native.h"

namespace udp {

void Raise(Fault fault) {
    switch (fault) {
        case Fault::NotConnected:
            RaiseSocketError(kFaultCodes.notConnected);
        case Fault::NoDestination:
            RaiseSocketError(kFaultCodes.noDestination);
        case Fault::TooLarge:
            break;
    }
    RaiseSocketError(kFaultCodes.tooLarge);
}

EIdSocketError SocketErrorOf(int code) {
    os::SystemCode system = SystemCodeOf(code);
    os::SocketFailure failure = os::SocketFailure::Other;
    for (const CodeMeaning& meaning : CodeMeanings())
        if (meaning.code == code) failure = meaning.failure;
    const std::string description = !system.text.empty()   ? system.text
                                    : !system.name.empty() ? system.name
                                                           : "Unknown error";
    return EIdSocketError(code, description, failure, std::move(system.name),
                          std::move(system.text));
}

void RaiseSocketError(int code) {
    throw SocketErrorOf(code);
}

}  // namespace udp

namespace {

// Only dotted-decimal addresses: no name is ever looked up.
os::Endpoint Destination(const std::string& host, int port) {
    const auto address = os::ParseDottedDecimal(host);
    if (!address || port < 0 || port > 0xFFFF) udp::Raise(udp::Fault::NoDestination);
    return os::Endpoint{*address, static_cast<std::uint16_t>(port)};
}

// What one read without a wait found.
enum class Step { Nothing, Dropped, Received, Failed };

// Reads the datagram that waits, if any: the expected sender's goes into
// result, anyone else's is dropped and named there; error is the code of a
// failure.
Step ReadOne(udp::Native& native, const os::Endpoint& expected, std::uint8_t* buffer,
             std::size_t size, TIdReceived& result, int& error) {
    const udp::Arrival arrival = udp::Read(native, buffer, size);
    if (arrival.error != 0) {
        error = arrival.error;
        return Step::Failed;
    }
    if (!arrival.arrived) return Step::Nothing;
    if (!arrival.ipv4 || !(arrival.sender == expected)) {
        // Not the device's answer, whatever it holds (an oversize one too).
        result.Drop(arrival.sender);
        return Step::Dropped;
    }
    if (arrival.tooLarge) {
        error = udp::kFaultCodes.tooLarge;
        return Step::Failed;
    }
    result.received = true;
    result.length = static_cast<int>(arrival.length);
    result.sender = arrival.sender;
    return Step::Received;
}
}  // namespace

bool TIdUDPClient::Active() const {
    return udp::IsOpen(*native_);
}

void TIdUDPClient::SetActive(bool active) {
    if (active == Active()) return;
    if (!active) {
        udp::Close(*native_);
        return;
    }
    // A failed start-up, EMFILE, ENFILE, ENOBUFS, ...
    udp::Opened opened = udp::Open(*native_, broadcastEnabled_);
    if (!opened.open) throw EIdNoSocketError(std::move(opened.why));
}

void TIdUDPClient::SendBuffer(const std::string& host, int port, const std::uint8_t* buffer,
                              std::size_t size) {
    if (!Active()) udp::Raise(udp::Fault::NotConnected);
    SendBuffer(Destination(host, port), buffer, size);
}

void TIdUDPClient::SendBuffer(const os::Endpoint& destination, const std::uint8_t* buffer,
                              std::size_t size) {
    if (!Active()) udp::Raise(udp::Fault::NotConnected);
    // Every other failure raises as the system's error: a broadcast address
    // without the broadcast option, no route, ...
    const udp::Sent sent = udp::Send(*native_, destination, buffer, size);
    if (sent.tooLarge) throw EIdException("Package Size Too Big.");
    if (sent.bytes != size) throw EIdException("Not all bytes sent.");
}

int TIdUDPClient::ReceiveBuffer(std::uint8_t* buffer, std::size_t size, int timeoutMs) {
    if (!Active()) udp::Raise(udp::Fault::NotConnected);
    // One wait; a failed wait counts as no datagram.
    if (!udp::Wait(*native_, timeoutMs < 0 ? 0 : timeoutMs)) return 0;
    // Read and dropped: whoever sent it.
    const udp::Arrival arrival = udp::Read(*native_, buffer, size);
    if (arrival.error != 0) udp::RaiseSocketError(arrival.error);
    if (!arrival.arrived) return 0;
    // An oversize reply is an error on both systems, never a cut one.
    if (arrival.tooLarge) udp::Raise(udp::Fault::TooLarge);
    return static_cast<int>(arrival.length);
}

TIdReceived TIdUDPClient::ReceiveFrom(const std::string& host, int port, std::uint8_t* buffer,
                                      std::size_t size, int timeoutMs) {
    if (!Active()) udp::Raise(udp::Fault::NotConnected);
    return ReceiveFrom(Destination(host, port), buffer, size, timeoutMs);
}

TIdReceived TIdUDPClient::ReceiveFrom(const os::Endpoint& expected, std::uint8_t* buffer,
                                      std::size_t size, int timeoutMs) {
    if (!Active()) udp::Raise(udp::Fault::NotConnected);
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    TIdReceived result;
    for (;;) {
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        // A failed wait counts as no datagram, as in ReceiveBuffer.
        if (!udp::Wait(*native_, left < 0 ? 0 : static_cast<int>(left))) return result;
        int error = 0;
        switch (ReadOne(*native_, expected, buffer, size, result, error)) {
            case Step::Failed:
                udp::RaiseSocketError(error);
            case Step::Received:
                return result;
            case Step::Nothing:
                if (Clock::now() >= deadline) return result;
                break;
            case Step::Dropped:
                break;  // the wait goes on
        }
    }
}

TIdReceived TIdUDPClient::ReceiveWaiting(const os::Endpoint& expected, std::uint8_t* buffer,
                                         std::size_t size, std::optional<EIdSocketError>& failed) {
    TIdReceived result;
    if (!Active()) {
        failed = udp::SocketErrorOf(udp::kFaultCodes.notConnected);
        return result;
    }
    // Strangers' datagrams are read until the device's, or nothing waits;
    // bounded, so that a flood cannot hold the caller.
    for (int read = 0; read < kReadsAtOnce; ++read) {
        if (!udp::kReadNeverBlocks && !udp::Wait(*native_, 0)) return result;
        int error = 0;
        switch (ReadOne(*native_, expected, buffer, size, result, error)) {
            case Step::Failed:
                failed = udp::SocketErrorOf(error);
                return result;
            case Step::Received:
            case Step::Nothing:
                return result;
            case Step::Dropped:
                break;
        }
    }
    return result;
}

void TIdUDPWaitSet::Watch(TIdUDPClient& client, std::uint64_t tag) {
    if (client.Active()) udp::Watch(*native_, *client.native_, tag);
}

void TIdUDPWaitSet::Unwatch(TIdUDPClient& client) {
    if (client.Active()) udp::Unwatch(*native_, *client.native_);
}

bool TIdUDPWaitSet::WatchSocket(int socket, std::uint64_t tag) {
    return socket >= 0 && udp::WatchSocket(*native_, socket, tag);
}

void TIdUDPWaitSet::Wait(int timeoutMs, std::vector<std::uint64_t>& ready) {
    ready.clear();
    udp::WaitSet(*native_, timeoutMs < 0 ? 0 : timeoutMs, ready);
}
