// The judgement of what came back: which datagrams count and as what, who
// answered ARP, and the responders' order.
//
// Only replies from port 11080 count: on the sweep's socket from an address
// asked before the reply came, on a broadcast socket from anyone (a device
// outside every subnet of the PC is listed with the subnet it needs, /24
// assumed). All other datagrams are dropped and counted. A device that
// answered the sweep is not listed again for the broadcast.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "discovery_services.h"

namespace discovery {

// The reply bytes kept: the 16 shown and one to tell that more came.
inline constexpr std::size_t kKeptReplyBytes = 17;

enum class ResponderClass { Controller, OtherReply, NoService, ForeignSubnet };
// "controller", "other_reply", "no_service", "foreign_subnet".
const char* ClassKey(ResponderClass kind);

// What the search knew when a datagram came.
struct DatagramFacts {
    std::uint16_t fromPort = 0;
    bool viaBroadcast = false;   // on a broadcast socket
    bool askedBefore = false;    // the sender was asked by the sweep before it came
    bool alreadyListed = false;  // the sender is already a responder
    bool insideOwnSubnets = false;
    bool controllerReply = false;  // "!" and at least four bytes
};
enum class DatagramVerdict { Controller, OtherReply, ForeignSubnet, Repeated, Dropped };
DatagramVerdict JudgeDatagram(const DatagramFacts& facts);

// Whether a neighbour entry says the host answered ARP during a search that
// took searchTime.
bool AnsweredArp(const os::NeighbourEntry& entry, std::chrono::milliseconds searchTime);

struct Responder {
    ResponderClass kind = ResponderClass::Controller;
    std::uint32_t address = 0;
    std::uint16_t port = 0;
    std::string subnet;  // "198.18.1.0/24" it was found in; for foreign_subnet, the one it needs
    std::uint32_t interfaceIndex = 0;
    std::string interfaceName;
    bool viaBroadcast = false;
    bool controllerReply = false;
    std::optional<double> roundTripMs;
    std::size_t replyLength = 0;
    std::vector<std::uint8_t> replyStart;  // up to kKeptReplyBytes
    std::optional<std::array<std::uint8_t, 6>> mac;
    std::string maker;  // empty where the IEEE list is missing or has no entry
    // Signs of a second device on the address: it answered twice with
    // different replies (the sweep and the broadcast, or two broadcasts), or
    // the neighbour table named another MAC for it when the search began.
    bool differentReplies = false;
    std::optional<std::array<std::uint8_t, 6>> earlierMac;
    bool Conflict() const { return differentReplies || earlierMac.has_value(); }
};
// By class (controllers first), then by address.
void SortResponders(std::vector<Responder>& responders);

}  // namespace discovery
