// The way to an address as the system's own tables describe it: the route
// the system picks, the state of that route's interface, and the neighbour
// (ARP) entry of the next hop.
//
// Reads only: none of these sends anything, and none of them asks the
// system to resolve an address. They are meant to be called after the echo,
// when the system's tables already hold what the echo caused.
//
// Addresses are IPv4 in network byte order, as everywhere in os.h.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace os {

// What the route look-up found, in the core's terms.
enum class RouteOutcome {
    Found,        // a route to a next hop on an interface
    NoRoute,      // no route matches the address
    Unreachable,  // a route says so (Linux: type unreachable)
    Prohibited,   // a route forbids it (Linux: type prohibit)
    Blackhole,    // a route drops it silently (Linux: type blackhole)
    Failed,       // the table could not be read; see the system's code
};

struct RouteFacts {
    RouteOutcome outcome = RouteOutcome::Failed;
    std::uint32_t interfaceIndex = 0;
    std::uint32_t source = 0;   // the address the system sends from; 0 when it names none
    std::uint32_t gateway = 0;  // the next hop when it is not the address itself; 0 otherwise
    // The prefix of the matched route, where the system names it.
    std::optional<std::uint32_t> prefix;
    int prefixLength = -1;
    // The route's next hop is marked as having no link (Linux: linkdown).
    bool linkDown = false;
    // The system's own name of what it answered, such as "local" or
    // "ENETUNREACH" or "ERROR_NOT_FOUND", and its code; for the report.
    std::string systemName;
    long systemCode = 0;
    // The calls that were used, such as "GetBestRoute" after a failed
    // "GetBestRoute2"; for the report.
    std::string via;
};

// Looks up the route the system would pick for a packet to destination.
RouteFacts LookUpRoute(std::uint32_t destination);

struct LinkFacts {
    bool known = false;  // false: the system named nothing for that index
    std::string name;    // the interface's name as the system shows it
    bool carrier = false;
    std::string systemState;  // such as "UP", "LOWERLAYERDOWN" or "IfOperStatusDown"
};

LinkFacts LookUpLink(std::uint32_t interfaceIndex);

// The neighbour entry's state, in the core's terms.
enum class NeighbourState {
    None,        // no entry for the address
    Unresolved,  // asked for, never answered (Linux: incomplete, failed)
    Cached,      // a MAC address known from earlier, not confirmed lately
    Reachable,   // a MAC address, confirmed lately
    Permanent,   // entered by hand; says nothing about the device
    Failed,      // the table could not be read; see the system's code
};

struct NeighbourFacts {
    NeighbourState state = NeighbourState::Failed;
    std::optional<std::array<std::uint8_t, 6>> mac;
    // How long ago the system last confirmed the entry; empty when the
    // system does not say.
    std::optional<std::chrono::milliseconds> confirmedAgo;
    std::string systemName;  // the system's own state, such as "REACHABLE"
    long systemCode = 0;
    std::string via;
};

NeighbourFacts LookUpNeighbour(std::uint32_t address, std::uint32_t interfaceIndex);

}  // namespace os
