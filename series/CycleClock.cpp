/*
 * Places each cycle on a series' timeline from a steady and a wall clock reading taken at its
 * start, following the wall clock through an anchor while the two clocks agree, and marks the gap
 * that came before a cycle.
 */
#include "CycleClock.h"

#include <algorithm>

namespace {
// Truncates toward zero to whole milliseconds.
std::int64_t Ms(std::chrono::steady_clock::duration duration) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(duration).count();
}
}  // namespace

// Clearing placed_ makes the next Place the first, which takes no gap; the anchor starts at
// (timeMs, wallMs).
void CycleClock::Begin(Steady steady, std::int64_t wallMs, std::int64_t timeMs) {
    placed_ = false;
    lastSteady_ = steady;
    lastWallMs_ = wallMs;
    lastTimeMs_ = timeMs;
    anchorTimeMs_ = timeMs;
    anchorWallMs_ = wallMs;
}

CycleClock::Placed CycleClock::Place(Steady steady, std::int64_t wallMs, Steady planned,
                                     std::chrono::milliseconds interval, bool paused) {
    // A negative steady step (steady before the last start) counts as 0.
    const std::int64_t steadyStep = std::max<std::int64_t>(0, Ms(steady - lastSteady_));
    Placed placed;
    if (!placed_) {
        // The first cycle: the timeline starts with it.
        placed.timeMs = lastTimeMs_ + steadyStep;
    } else {
        const std::int64_t wallStep = wallMs - lastWallMs_;
        const bool jumped = wallStep - steadyStep > kJumpMs || steadyStep - wallStep > kJumpMs;
        // Interval 1000 ms: a cycle starting 2100 ms after it was due is late, one at 2000 ms is
        // not.
        const bool late = Ms(steady - planned) > 2 * interval.count();
        if (jumped) {
            // Wall 2500 ms but steady 1000 ms: +2500. Wall back 3000 ms: the steady step.
            placed.timeMs = lastTimeMs_ + std::max<std::int64_t>({steadyStep, wallStep, 1});
        } else {
            const std::int64_t byWall = anchorTimeMs_ + (wallMs - anchorWallMs_);
            // The lower bound keeps the timeline rising by at least 1 ms: last 5000, steady step
            // 1000, byWall 6080 gives 6050.
            placed.timeMs =
                std::clamp(byWall, lastTimeMs_ + std::max<std::int64_t>(steadyStep - kSlackMs, 1),
                           lastTimeMs_ + steadyStep + kSlackMs);
        }
        // A pause wins over a jump, a jump over lateness.
        placed.gap = paused ? Gap::Pause : jumped ? Gap::ClockJump : late ? Gap::Late : Gap::None;
    }
    // When clamping or a jump moved the timeline off the wall clock, the anchor restarts here so
    // later cycles follow the wall clock from this point.
    if (placed.timeMs != anchorTimeMs_ + (wallMs - anchorWallMs_)) {
        anchorTimeMs_ = placed.timeMs;
        anchorWallMs_ = wallMs;
    }
    placed_ = true;
    lastSteady_ = steady;
    lastWallMs_ = wallMs;
    lastTimeMs_ = placed.timeMs;
    return placed;
}

std::int64_t CycleClock::TimeOf(Steady steady) const {
    // Reads nothing new from the wall clock and changes no state; a point before the last start
    // maps to the last start's time.
    return lastTimeMs_ + std::max<std::int64_t>(0, Ms(steady - lastSteady_));
}

std::int64_t WallClockMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}
