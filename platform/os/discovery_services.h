// What the search for controllers needs of the system: the whole neighbour
// (ARP) table with its limit, and datagram sockets that may be bound to one
// interface's address, send to many hosts and read from any sender.
//
// Addresses are IPv4 in network byte order, ports in host byte order, as
// everywhere in os.h.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "endpoint.h"
#include "os.h"
#include "route.h"

namespace os {

struct NeighbourEntry {
    std::uint32_t address = 0;
    std::uint32_t interfaceIndex = 0;
    NeighbourState state = NeighbourState::None;
    std::optional<std::array<std::uint8_t, 6>> mac;
    std::optional<std::chrono::milliseconds> confirmedAgo;  // where the system says
};

struct NeighbourTable {
    bool read = false;                    // false: the entries could not be read; see code
    std::vector<NeighbourEntry> entries;  // IPv4 only
    // The most entries the system keeps for all of its networks (Linux:
    // gc_thresh3), and how many it holds now; unset where the system does
    // not say.
    std::optional<std::uint32_t> limit;
    std::optional<std::uint32_t> inUse;
    std::optional<SystemCode> code;
};

// Linux: an RTM_GETNEIGH dump and the arp_cache's RTM_GETNEIGHTBL entry.
// Windows: GetIpNetTable2; Windows names no limit.
NeighbourTable ReadNeighbourTable();

enum class DiscoverySendOutcome {
    Sent,
    TryLater,  // the system is short of room for now (buffers, neighbour entries)
    Again,     // not sent: the system reported an earlier datagram's ICMP error instead
    Refused,   // the system will not send there (no route, not permitted, ...)
};
struct DiscoverySend {
    DiscoverySendOutcome outcome = DiscoverySendOutcome::Sent;
    std::optional<SystemCode> code;
};

struct DiscoveryDatagram {
    Endpoint from;
    std::size_t length = 0;           // the datagram's whole length
    std::vector<std::uint8_t> bytes;  // its first bytes, up to the size asked for
};

class DiscoverySocket;
// Waits until one of the sockets has something to read or the time is up;
// false when the time passed without.
bool WaitForDatagrams(std::span<DiscoverySocket* const> sockets, std::chrono::microseconds wait);

// A datagram socket for the search: non-blocking, bound to one local
// address (0: any) and a port the system picks.
class DiscoverySocket {
  public:
    DiscoverySocket();
    ~DiscoverySocket();
    DiscoverySocket(DiscoverySocket&&) noexcept;
    DiscoverySocket& operator=(DiscoverySocket&&) noexcept;

    // broadcast: the broadcast option on (only the sockets that send the
    // limited broadcast have it). Returns why not on failure.
    std::optional<SocketUnavailable> Open(std::uint32_t localAddress, bool broadcast);
    bool IsOpen() const;
    DiscoverySend SendTo(const Endpoint& to, const std::uint8_t* bytes, std::size_t size);
    // One datagram that is waiting, at most keep bytes of it; none when
    // nothing waits. Errors the system reports about earlier datagrams
    // (an ICMP port unreachable) are read and dropped.
    std::optional<DiscoveryDatagram> Read(std::size_t keep);

    struct Native;

  private:
    friend bool WaitForDatagrams(std::span<DiscoverySocket* const>, std::chrono::microseconds);
    std::unique_ptr<Native> native_;
};

}  // namespace os
