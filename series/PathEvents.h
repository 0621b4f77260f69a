// What changed on this PC's side of the way to the device while a
// continuous test ran: the route's interface lost or regained its link, an
// address of the PC went or came, the route changed or went, the next hop's
// neighbour (ARP) entry changed its state or its MAC address. Each change is
// an event with its time on the series' timeline, found by comparing each
// snapshot of the system's tables (os::PathSnapshot) with the one before.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// Stable keys for the CSV file and scripts: "link_down", "link_up",
// "address_removed", "address_added", "route_changed", "route_lost",
// "route_back", "neighbour_lost", "neighbour_back", "mac_changed".
const char* KeyOf(PathEventKind kind);
std::optional<PathEventKind> PathEventKindFromKey(std::string_view key);

using MacAddress = std::array<std::uint8_t, 6>;

struct PathEvent {
    std::int64_t timeMs = 0;  // on the series' timeline
    PathEventKind kind = PathEventKind::LinkDown;
    std::string text;  // as the user reads it, such as "eth0: Verbindung getrennt"
    // The address concerned (network byte order): the neighbour's for the
    // neighbour and MAC events, the PC's own for the address events, the
    // next hop for a route through a gateway; 0 where there is none.
    std::uint32_t address = 0;
    std::string interfaceName;            // the interface concerned; empty for RouteLost
    std::optional<MacAddress> macBefore;  // MacChanged only
    std::optional<MacAddress> macAfter;
};

class PathEventLog {
  public:
    // At most this many events are listed; older ones are only counted.
    static constexpr std::size_t kKeptEvents = 10000;

    // The snapshot read at timeMs (on the series' timeline; times come in
    // order, an earlier one is taken as the last one's). The first one only
    // sets what later ones are compared with. device: the device's address,
    // the next hop where the route has no gateway (0: not known, the events
    // then name "das Gerät"). A part the system could not read (route or
    // neighbour table Failed) is no change: its last known value stays.
    void Observe(const os::PathSnapshot& snapshot, std::int64_t timeMs, std::uint32_t device = 0);

    // An event read back from a file: listed as it is, compared with nothing.
    void Restore(const PathEvent& event);

    // The events still listed, oldest first (the newest kept), and how many
    // older ones are no longer listed.
    const std::deque<PathEvent>& Events() const { return events_; }
    std::uint64_t Forgotten() const { return forgotten_; }
    // All events ever recorded, listed or not: a caller that remembers this
    // count takes the events recorded since from the end of Events().
    std::uint64_t Recorded() const { return forgotten_ + events_.size(); }
    // The last snapshot observed.
    const std::optional<os::PathSnapshot>& Last() const { return last_; }

  private:
    void Record(PathEvent event);
    void CompareRoute(const os::PathSnapshot& now);
    void CompareNeighbour(const os::PathSnapshot& now, std::uint32_t device);

    std::optional<os::PathSnapshot> last_;
    std::int64_t lastTimeMs_ = 0;
    std::deque<PathEvent> events_;
    std::uint64_t forgotten_ = 0;

    // What later snapshots are compared with: each part as last read well.
    std::optional<os::PathSnapshot> route_;  // route, interface, link, addresses
    struct Neighbour {
        std::uint32_t hop = 0;  // whose entry: the gateway's or the device's
        os::NeighbourState state = os::NeighbourState::None;
        std::optional<MacAddress> mac;  // the last one seen, kept while unresolved
        bool lost = false;              // unresolved since a NeighbourLost (or from the first read)
    };
    std::optional<Neighbour> neighbour_;
};

// One CSV field with a cycle's events: "key: text" joined by " | ".
std::string PathEventsField(const std::vector<PathEvent>& events);
// The events of such a field, all at timeMs; the address, interface and
// MACs come back from the texts; parts with an unknown key are skipped.
std::vector<PathEvent> ParsePathEventsField(std::string_view text, std::int64_t timeMs);
