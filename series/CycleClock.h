// Where each cycle of the continuous test sits on its series' timeline, and
// whether a gap without measurement came before it. Pure arithmetic on the
// two clocks the runner reads, so that sleep and clock jumps can be tested.
//
// The timeline follows the wall clock while it runs evenly with the steady
// clock (within kSlackMs a cycle); it never runs backwards. A gap is
// recorded before a cycle
//  - after a pause (Gap::Pause),
//  - when the wall clock moved more than kJumpMs more or less than the steady
//    clock since the last cycle (Gap::ClockJump): the PC slept (the steady
//    clock of some systems stops then) or the clock was set. Forwards the
//    timeline takes the wall clock's step, backwards the steady clock's;
//  - when the cycle starts more than two intervals after it was due
//    (Gap::Late): the PC slept or hung.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>

#include "SeriesSample.h"

class CycleClock {
  public:
    using Steady = std::chrono::steady_clock::time_point;
    static constexpr std::int64_t kJumpMs = 1000;
    static constexpr std::int64_t kSlackMs = 50;

    // The timeline's 0 (or timeMs, for a series continued from a file):
    // the first cycle's start.
    void Begin(Steady steady, std::int64_t wallMs, std::int64_t timeMs = 0);

    struct Placed {
        std::int64_t timeMs = 0;
        Gap gap = Gap::None;
    };
    // A cycle starts at steady (wall clock wallMs); it was due at planned.
    // paused: the cycles were paused or one was broken off since the last.
    Placed Place(Steady steady, std::int64_t wallMs, Steady planned,
                 std::chrono::milliseconds interval, bool paused);

    // When the next cycle is due: one interval after the last was due, or
    // when the last one ended where that is later (cycles never overlap).
    // Whatever holds the next one up beyond that makes it late.
    static Steady NextDue(Steady planned, std::chrono::milliseconds interval, Steady ended) {
        return std::max(planned + interval, ended);
    }

    // A point after the last placed start, on the timeline (a cycle's end).
    std::int64_t TimeOf(Steady steady) const;

  private:
    bool placed_ = false;
    Steady lastSteady_{};
    std::int64_t lastWallMs_ = 0;
    std::int64_t lastTimeMs_ = 0;
    // The timeline reads the wall clock from here.
    std::int64_t anchorTimeMs_ = 0;
    std::int64_t anchorWallMs_ = 0;
};

// The wall clock now, in ms since 1970-01-01 UTC.
std::int64_t WallClockMs();
