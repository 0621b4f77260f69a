#include "Pace.h"

#include <algorithm>

namespace discovery {

namespace {

// A stall (a slow timer, a busy machine) is caught up by at most this many
// queries at once.
constexpr int kCatchUp = 8;

// The room for new neighbour entries within kEntryLife: the free part of the
// table less an eighth for the PC's own traffic, and never less than a
// handful, so that a full table still lets the search creep on.
std::optional<double> RoomOf(const PaceSettings& settings) {
    if (!settings.neighbourLimit) return std::nullopt;
    const double limit = *settings.neighbourLimit;
    const double reserve = std::max(limit / 8, 16.0);
    return std::max(limit - settings.neighbourEntries - reserve, 8.0);
}

}  // namespace

PaceSettings PaceFor(double rate, const os::NeighbourTable& table) {
    PaceSettings pace;
    pace.rate = rate;
    pace.neighbourLimit = table.limit;
    pace.neighbourEntries = table.inUse.value_or(static_cast<std::uint32_t>(table.entries.size()));
    return pace;
}

Pacer::Pacer(const PaceSettings& settings, Clock::time_point start)
    : maxRate_(std::clamp(settings.rate, kSlowestRate, kFastestRate)),
      rate_(maxRate_),
      next_(start),
      room_(RoomOf(settings)) {}

Clock::time_point Pacer::NextSend() const {
    // At most the room's number of new entries within any kEntryLife.
    if (!room_ || recent_.size() < static_cast<std::size_t>(*room_)) return next_;
    return std::max(next_, recent_.front() + kEntryLife);
}

void Pacer::Sent(Clock::time_point now) {
    const auto interval =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / rate_));
    next_ = std::max(next_, now - interval * kCatchUp) + interval;
    if (room_) {
        while (!recent_.empty() && recent_.front() + kEntryLife <= now) recent_.pop_front();
        recent_.push_back(now);
        while (recent_.size() > static_cast<std::size_t>(*room_)) recent_.pop_front();
    }
    // After a refusal the pace comes back slowly once sends go through again.
    if (rate_ < maxRate_ && ++sentSinceRefusal_ >= 50) {
        rate_ = std::min(maxRate_, rate_ * 1.25);
        sentSinceRefusal_ = 0;
    }
}

void Pacer::Refused(Clock::time_point now) {
    rate_ = std::max(kSlowestRate, rate_ / 2);
    sentSinceRefusal_ = 0;
    next_ = std::max(next_, now + std::chrono::milliseconds(100));
    // The table is fuller than its figures said (other programs, other
    // namespaces): its room counts as used up now, and it frees entries only
    // as they grow old.
    if (room_) {
        recent_.assign(static_cast<std::size_t>(*room_), now);
    }
}

std::chrono::milliseconds EstimatedDuration(std::size_t hosts, const PaceSettings& settings) {
    const double rate = std::clamp(settings.rate, kSlowestRate, kFastestRate);
    double seconds = hosts / rate;
    if (const auto room = RoomOf(settings); room && hosts > *room) {
        const double refill = *room / std::chrono::duration<double>(kEntryLife).count();
        seconds = *room / rate + (hosts - *room) / std::min(rate, refill);
    }
    return std::chrono::milliseconds(static_cast<long long>(seconds * 1000)) + kReplyWait;
}

std::chrono::milliseconds EstimatedDurationNow(std::size_t hosts, double rate) {
    return EstimatedDuration(hosts, PaceFor(rate, os::ReadNeighbourTable()));
}

}  // namespace discovery
