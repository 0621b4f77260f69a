// Where a cycle sits on the timeline and which gap comes before it, for the
// ways the two clocks can disagree: one table of the step between two cycles.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <ostream>

#include "CycleClock.h"
#include "Series.h"
#include "series_samples.h"

namespace series_test {
namespace {

using std::chrono::milliseconds;

struct ClockCase {
    const char* name;
    std::int64_t steadyMs;  // the steady clock's step since the last cycle
    std::int64_t wallMs;    // the wall clock's
    std::int64_t lateMs;    // after the time the cycle was due
    bool paused;
    std::int64_t timelineMs;  // the timeline's step
    Gap gap;
};

void PrintTo(const ClockCase& c, std::ostream* out) {
    *out << c.name;
}

constexpr std::int64_t kHour = 3'600'000;

const ClockCase kClockCases[] = {
    {"both clocks even", 1000, 1000, 0, false, 1000, Gap::None},
    {"the wall clock a little ahead is followed", 1000, 1030, 0, false, 1030, Gap::None},
    {"the wall clock slewed more is held near the steady one", 1000, 1400, 0, false, 1050,
     Gap::None},
    {"a cycle a little late is no gap", 2500, 2500, 1500, false, 2500, Gap::None},
    {"more than two intervals late", 8 * kHour, 8 * kHour, 8 * kHour - 1000, false, 8 * kHour,
     Gap::Late},
    {"sleep where the steady clock stops", 1000, 8 * kHour, 0, false, 8 * kHour, Gap::ClockJump},
    {"the wall clock set an hour ahead", 1000, kHour + 1000, 0, false, kHour + 1000,
     Gap::ClockJump},
    {"the wall clock set an hour back", 1000, 1000 - kHour, 0, false, 1000, Gap::ClockJump},
    {"a pause", 60'000, 60'000, 0, true, 60'000, Gap::Pause},
    {"a pause with sleep in it", 1000, kHour, 0, true, kHour, Gap::Pause},
};

class ClockTable : public ::testing::TestWithParam<ClockCase> {};

TEST_P(ClockTable, PlacesTheNextCycle) {
    const ClockCase& c = GetParam();
    const CycleClock::Steady start{};
    const std::int64_t wall = 1'800'000'000'000;
    CycleClock clock;
    clock.Begin(start, wall);
    const CycleClock::Placed first = clock.Place(start, wall, start, milliseconds(1000), false);
    EXPECT_EQ(first.timeMs, 0);
    EXPECT_EQ(first.gap, Gap::None);

    const CycleClock::Steady next = start + milliseconds(1000) + milliseconds(c.steadyMs - 1000);
    const CycleClock::Placed placed = clock.Place(
        next, wall + c.wallMs, next - milliseconds(c.lateMs), milliseconds(1000), c.paused);
    EXPECT_EQ(placed.timeMs, c.timelineMs);
    EXPECT_EQ(placed.gap, c.gap);
    EXPECT_EQ(clock.TimeOf(next + milliseconds(300)), c.timelineMs + 300);
}

INSTANTIATE_TEST_SUITE_P(Steps, ClockTable, ::testing::ValuesIn(kClockCases));

// The runner waits for the next cycle until NextDue and places it with that
// time: a cycle held up after the last one ended (its handler, a lock, a PC
// that hung) is late by as much, and one more than two intervals late
// follows a gap; a cycle that only waited for a long last one is not late.
struct DueCase {
    const char* name;
    std::int64_t lastEndedMs;  // after the last cycle was due
    std::int64_t startedMs;    // the next cycle's start, after the last was due
    std::int64_t dueMs;
    Gap gap;
};

TEST(CycleClockDue, ACycleHeldUpAfterTheLastEndedIsLate) {
    const DueCase cases[] = {
        {"on time", 10, 1000, 1000, Gap::None},
        {"the last ran past its interval", 1800, 1800, 1800, Gap::None},
        {"the last ran long, then the start was held up two intervals", 1800, 3800, 1800,
         Gap::None},
        {"held up three intervals after a short last one", 10, 4000, 1000, Gap::Late},
        {"held up three intervals after a long last one", 1800, 4900, 1800, Gap::Late},
    };
    for (const DueCase& c : cases) {
        SCOPED_TRACE(c.name);
        const CycleClock::Steady start{};
        const std::int64_t wall = 1'800'000'000'000;
        CycleClock clock;
        clock.Begin(start, wall);
        clock.Place(start, wall, start, milliseconds(1000), false);
        const CycleClock::Steady due =
            CycleClock::NextDue(start, milliseconds(1000), start + milliseconds(c.lastEndedMs));
        EXPECT_EQ(due, start + milliseconds(c.dueMs));
        const CycleClock::Steady next = start + milliseconds(c.startedMs);
        EXPECT_EQ(clock.Place(next, wall + c.startedMs, due, milliseconds(1000), false).gap, c.gap);
    }
}

// Whatever the clocks do, the series reads each cycle's wall clock back from
// its timeline exactly: the CSV file written later shows the times the
// cycles had, and the timeline never runs backwards.
TEST(CycleClockAndSeries, ReadBackEachCyclesWallClock) {
    const std::int64_t steps[][2] = {
        {1000, 1000}, {1000, 1020}, {1000, 1300},      {1000, 1000}, {1000, 1000 - kHour},
        {1000, 1000}, {500, 500},   {1000, 5 * kHour}, {1000, 990},  {1000, 1000},
    };
    CycleClock::Steady steady{};
    std::int64_t wall = 1'800'000'000'000;
    CycleClock clock;
    clock.Begin(steady, wall);
    Series series;
    series.Begin(wall, milliseconds(1000));
    std::vector<std::int64_t> walls;
    std::int64_t previous = -1;
    for (std::size_t i = 0; i <= std::size(steps); ++i) {
        if (i > 0) {
            steady += milliseconds(steps[i - 1][0]);
            wall += steps[i - 1][1];
        }
        const CycleClock::Placed placed =
            clock.Place(steady, wall, steady, milliseconds(1000), false);
        EXPECT_GT(placed.timeMs, previous);
        previous = placed.timeMs;
        CycleRecord cycle = Cycle(series, placed.timeMs, true, true, 1.0f, 2.0f, placed.gap);
        cycle.wallMs = wall;
        series.Append(cycle);
        walls.push_back(wall);
    }
    for (std::size_t i = 0; i < walls.size(); ++i)
        EXPECT_EQ(series.WallMsAt(series.HeldSample(i).timeMs), walls[i]) << "cycle " << i;
}

}  // namespace
}  // namespace series_test
