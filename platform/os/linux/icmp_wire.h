// ICMP echo messages as they go out and come back, for both kinds of socket.
#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "os.h"

namespace os {

inline constexpr std::size_t kIcmpHeaderSize = 8;

// What ties an answer to its request: on a raw socket both are ours; on a
// ping socket the kernel sets the identifier and sorts by it itself.
struct EchoKey {
    std::uint16_t identifier = 0;
    std::uint16_t sequence = 0;
    auto operator<=>(const EchoKey&) const = default;
};

// What came back about one request.
struct EchoAnswer {
    EchoKey key;  // of the request it answers, as the packet carries it
    EchoOutcome outcome = EchoOutcome::Replied;
    IPAddr from = 0;
    std::uint8_t ttl = 0;     // of the packet that told us; 0 when the system gave none
    std::optional<int> type;  // of an ICMP error
    std::optional<int> code;
    std::optional<SystemCode> system;  // of an error the kernel itself found
};

// One echo as the socket saw it.
struct Exchanged {
    EchoKey request;
    int sendError = 0;                 // errno of a send that sent nothing
    int waitError = 0;                 // errno of a wait that failed after the send
    std::optional<EchoAnswer> answer;  // none: nothing came within the wait
};

// This process's identifier on raw sockets.
std::uint16_t EchoIdentifier();
// The next sequence number; one counter for every echo of the process, so
// that echoes at the same time carry different numbers.
std::uint16_t NextSequence();

// An echo request without payload, its checksum set.
std::array<unsigned char, kIcmpHeaderSize> EchoRequest(EchoKey key);

std::uint16_t Read16(const unsigned char* bytes);

// What an ICMP error of this type and code says about our request.
EchoOutcome OutcomeOfIcmpError(int type, int code);

// A packet as a raw ICMP socket reads it, IP header first: an echo reply, or
// an ICMP error that quotes an echo request. Anything else: none.
std::optional<EchoAnswer> ParseRawPacket(const unsigned char* packet, std::size_t size,
                                         IPAddr from);

}  // namespace os
