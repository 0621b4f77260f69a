// What changed on this PC's side of the way to the device while a
// continuous test ran: the route's interface lost or regained its link, an
// address of the PC went or came, the route changed or went, the next hop's
// neighbour (ARP) entry changed its state or its MAC address. Each change is
// an event with its time on the series' timeline, found by comparing each
// snapshot of the system's tables (os::PathSnapshot) with the one before.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "path_watch.h"

enum class PathEventKind : std::uint8_t {
    LinkDown,        // the route's interface lost its carrier or went down
    LinkUp,          // ... and has it again
    AddressRemoved,  // an address of the PC on that interface went away
    AddressAdded,    // ... or came
    RouteChanged,    // the route now takes another interface or next hop
    RouteLost,       // no route to the device
    RouteBack,       // a route again after none
    NeighbourLost,   // the next hop's entry became unresolved (ARP unanswered) or went
    NeighbourBack,   // ... and is resolved again
    MacChanged,      // the next hop's MAC address changed
};

struct PathEvent {
    std::int64_t timeMs = 0;  // on the series' timeline
    PathEventKind kind = PathEventKind::LinkDown;
    std::string text;  // as the user reads it, such as "eth0: Verbindung getrennt"
};

class PathEventLog {
  public:
    // The snapshot read at timeMs (on the series' timeline; times come in
    // order, an earlier one is taken as the last one's). The first one only
    // sets what later ones are compared with.
    void Observe(const os::PathSnapshot& snapshot, std::int64_t timeMs);

    // The events still listed, oldest first (the newest kept), and how many
    // older ones are no longer listed.
    const std::deque<PathEvent>& Events() const { return events_; }
    std::uint64_t Forgotten() const { return forgotten_; }
    // The last snapshot observed.
    const std::optional<os::PathSnapshot>& Last() const { return last_; }

  private:
    std::optional<os::PathSnapshot> last_;
    std::int64_t lastTimeMs_ = 0;
    std::deque<PathEvent> events_;
    std::uint64_t forgotten_ = 0;
};
