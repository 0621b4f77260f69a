// The search's pace.
//
// At most kDefaultRate queries a second: each query to a host the PC has
// not talked to costs up to three ARP broadcasts, so the wire sees at most
// as many ARP requests a second, a load that plant networks carry (their
// switches' storm control starts in the thousands), and a /24 is asked in
// 0.42 s: with the second's wait for late replies, the whole search stays
// under 1.5 s. Each such host also takes an entry in the neighbour table,
// which holds at most its limit for all networks together (Linux:
// gc_thresh3) and evicts no entry younger than five seconds; the search
// reads the limit and the fill before it starts and asks at most the free
// room (less an eighth kept for the PC's own traffic) within any six
// seconds. A send the system refuses for lack of room halves the pace, and
// the host is asked again later: each host is asked exactly once.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

#include "discovery_services.h"

namespace discovery {

using Clock = std::chrono::steady_clock;

inline constexpr double kDefaultRate = 600;  // queries a second
inline constexpr double kSlowestRate = 10;   // a refused send never slows below
inline constexpr double kFastestRate = 10000;
inline constexpr std::chrono::milliseconds kReplyWait{1000};
// The neighbour table keeps an entry at least this long (five seconds and
// a margin).
inline constexpr std::chrono::seconds kEntryLife{6};
// The kernel's own default for gc_thresh3, for a system that names none.
inline constexpr std::uint32_t kAssumedNeighbourLimit = 1024;

struct PaceSettings {
    double rate = kDefaultRate;
    std::optional<std::uint32_t> neighbourLimit;
    std::uint32_t neighbourEntries = 0;
};

// The pace at that rate for the neighbour table as read.
PaceSettings PaceFor(double rate, const os::NeighbourTable& table);

class Pacer {
  public:
    Pacer(const PaceSettings& settings, Clock::time_point start);
    // When the next query may go; may be in the past (catching up).
    Clock::time_point NextSend() const;
    void Sent(Clock::time_point now);
    // The system had no room: slower, and a pause.
    void Refused(Clock::time_point now);
    double Rate() const { return rate_; }
    // New neighbour entries allowed within kEntryLife; none: no limit known.
    std::optional<double> Room() const { return room_; }

  private:
    double maxRate_;
    double rate_;
    Clock::time_point next_;
    std::optional<double> room_;
    // The sends of the last kEntryLife, at most room_ of them.
    std::deque<Clock::time_point> recent_;
    int sentSinceRefusal_ = 0;
};

// How long a search of hosts takes at that pace, the wait included.
std::chrono::milliseconds EstimatedDuration(std::size_t hosts, const PaceSettings& settings);
// The same at that rate for the neighbour table as it is now, as the search
// would start: what the user is told before a large subnet.
std::chrono::milliseconds EstimatedDurationNow(std::size_t hosts, double rate);

}  // namespace discovery
