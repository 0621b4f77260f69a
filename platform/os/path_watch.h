// The facts of this PC's side of the way to a device, as a continuous test
// watches them: the interface its route uses (link and addresses), the route
// itself and the next hop's neighbour (ARP) entry. Read from the system's
// tables only; nothing is sent.
//
// Addresses are IPv4 in network byte order, as everywhere in os.h.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "route.h"

namespace os {

struct InterfaceAddress {
    std::uint32_t address = 0;
    int prefixLength = 0;
    bool operator==(const InterfaceAddress&) const = default;
};

struct PathSnapshot {
    // The route the system picks for the device (LookUpRoute).
    RouteOutcome route = RouteOutcome::Failed;
    std::uint32_t interfaceIndex = 0;  // 0 without a route
    std::string interfaceName;         // empty where the system names none
    std::uint32_t gateway = 0;         // the next hop when it is not the device; 0 otherwise
    // The route's interface (LookUpLink): known, administratively up, carrier.
    bool linkKnown = false;
    bool up = false;
    bool carrier = false;
    // The PC's own IPv4 addresses on that interface, in the system's order.
    std::vector<InterfaceAddress> addresses;
    // The next hop's neighbour entry: the gateway's, or the device's own when
    // it is on the link (LookUpNeighbour).
    NeighbourState neighbour = NeighbourState::None;
    std::optional<std::array<std::uint8_t, 6>> mac;

    bool operator==(const PathSnapshot&) const = default;
};

// Reads the snapshot for destination. Cheap enough for every cycle (well
// under a tenth of a millisecond where the system allows).
PathSnapshot ReadPathSnapshot(std::uint32_t destination);

// Tells when the system reports a change of links, addresses, routes or
// neighbours, so that a change between two cycles is not missed (Linux: the
// kernel's netlink groups, which need no privilege). onChange runs on the
// listener's own thread, soon after each report; it reads what it needs
// (ReadPathSnapshot) itself. Where the system offers no reports the listener
// does nothing (Listening() is false) and the cycles' reads stand alone.
class PathChangeListener {
  public:
    explicit PathChangeListener(std::function<void()> onChange);
    // Returns after the listener's thread has ended; no onChange call after.
    ~PathChangeListener();
    PathChangeListener(const PathChangeListener&) = delete;
    PathChangeListener& operator=(const PathChangeListener&) = delete;

    bool Listening() const;

    struct State;

  private:
    std::unique_ptr<State> state_;
};

}  // namespace os
