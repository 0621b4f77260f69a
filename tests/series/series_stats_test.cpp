// A probe's statistics, outages and state from known samples: one table of
// cases, each run for the echo, the controller and the gateway's echo with
// the other probes answering throughout.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "Series.h"
#include "series_samples.h"

namespace series_test {
namespace {

struct ExpectedOutage {
    std::int64_t startMs;
    std::int64_t endMs;
    std::uint64_t lost;
    bool ongoing;
};

struct OutageCase {
    const char* name;
    const char* pattern;  // '+' answered, '-' lost, '|' a minute's pause
    std::uint64_t outages;
    std::vector<ExpectedOutage> listed;  // the ended ones, then the one going on
    std::optional<std::size_t> longest;  // index into listed
    Reachability state;
    std::int64_t sinceMs;
};

void PrintTo(const OutageCase& c, std::ostream* out) {
    *out << c.name << " \"" << c.pattern << '"';
}

// Cycles start a second apart; a lost cycle ends a second after its start.
const OutageCase kOutageCases[] = {
    {"losses at the start", "--++++", 1, {{0, 2000, 2, false}}, 0, Reachability::Reachable, 2000},
    {"losses at the end", "+++---", 1, {{3000, 6000, 3, true}}, 0, Reachability::Unreachable, 3000},
    {"alternating losses are no outage",
     "+-+-+-+-",
     0,
     {},
     std::nullopt,
     Reachability::Unreachable,
     7000},
    {"a single loss is no outage", "++-++", 0, {}, std::nullopt, Reachability::Reachable, 3000},
    {"a pause cuts an outage in two",
     "+--|--+",
     2,
     {{1000, 3000, 2, false}, {63000, 65000, 2, false}},
     0,
     Reachability::Reachable,
     65000},
    {"single losses on both sides of a pause make none",
     "+-|-+",
     0,
     {},
     std::nullopt,
     Reachability::Reachable,
     63000},
    {"an outage that a pause ends goes on as none after it",
     "+---|+",
     1,
     {{1000, 4000, 3, false}},
     0,
     Reachability::Reachable,
     64000},
    {"the longer of two outages is the later one",
     "--+---+",
     2,
     {{0, 2000, 2, false}, {3000, 6000, 3, false}},
     1,
     Reachability::Reachable,
     6000},
    {"the first of two equally long ones is the longest",
     "--+--+",
     2,
     {{0, 2000, 2, false}, {3000, 5000, 2, false}},
     0,
     Reachability::Reachable,
     5000},
    {"a pause starts the state anew", "++|++", 0, {}, std::nullopt, Reachability::Reachable, 62000},
    {"nothing but losses", "----", 1, {{0, 4000, 4, true}}, 0, Reachability::Unreachable, 0},
    {"nothing measured yet", "", 0, {}, std::nullopt, Reachability::Unknown, 0},
};

class OutageTable : public ::testing::TestWithParam<std::tuple<OutageCase, Probe>> {};

TEST_P(OutageTable, CountsOutagesAndState) {
    const auto& [c, probe] = GetParam();
    const Pattern pattern = ReadPattern(c.pattern);
    Series series;
    series.Begin(1'800'000'000'000, std::chrono::milliseconds(1000));
    for (std::size_t i = 0; i < pattern.answered.size(); ++i) {
        const bool echo = probe == Probe::Echo ? pattern.answered[i] : true;
        const bool controller = probe == Probe::Controller ? pattern.answered[i] : true;
        CycleRecord cycle = Cycle(series, pattern.timesMs[i], echo, controller, 1.0f, 2.0f,
                                  pattern.gapBefore[i] ? Gap::Pause : Gap::None);
        const bool gateway = probe == Probe::Gateway ? pattern.answered[i] : true;
        cycle.sample.gateway = gateway ? EchoKey::Replied : EchoKey::HostUnreachable;
        cycle.sample.gatewayMs = gateway ? 0.5f : 0.0f;
        if (!gateway) cycle.endMs = pattern.timesMs[i] + 1000;  // its echo's wait
        series.Append(cycle);
    }

    const ProbeStats stats = series.Stats(probe);
    std::uint64_t lost = 0;
    for (const bool answered : pattern.answered) lost += answered ? 0 : 1;
    EXPECT_EQ(stats.sent, pattern.answered.size());
    EXPECT_EQ(stats.lost, lost);
    EXPECT_EQ(stats.answered + stats.lost, stats.sent);
    EXPECT_EQ(stats.outages, c.outages);

    std::vector<Outage> listed(series.EndedOutages(probe).begin(),
                               series.EndedOutages(probe).end());
    if (stats.current) listed.push_back(*stats.current);
    ASSERT_EQ(listed.size(), c.listed.size());
    for (std::size_t i = 0; i < listed.size(); ++i) {
        SCOPED_TRACE("outage " + std::to_string(i));
        EXPECT_EQ(listed[i].probe, probe);
        EXPECT_EQ(listed[i].startMs, c.listed[i].startMs);
        EXPECT_EQ(listed[i].endMs, c.listed[i].endMs);
        EXPECT_EQ(listed[i].lost, c.listed[i].lost);
        EXPECT_EQ(listed[i].ongoing, c.listed[i].ongoing);
    }
    ASSERT_EQ(stats.longest.has_value(), c.longest.has_value());
    if (c.longest) {
        EXPECT_EQ(stats.longest->startMs, c.listed[*c.longest].startMs);
        EXPECT_EQ(stats.longest->endMs, c.listed[*c.longest].endMs);
    }
    EXPECT_EQ(stats.state, c.state);
    if (c.state != Reachability::Unknown) {
        EXPECT_EQ(stats.sinceMs, c.sinceMs);
    }

    // The other probes answered every time.
    for (const Probe other : {Probe::Echo, Probe::Controller, Probe::Gateway}) {
        if (other == probe) continue;
        EXPECT_EQ(series.Stats(other).lost, 0u);
        EXPECT_EQ(series.Stats(other).outages, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, OutageTable,
                         ::testing::Combine(::testing::ValuesIn(kOutageCases),
                                            ::testing::Values(Probe::Echo, Probe::Controller,
                                                              Probe::Gateway)));

// The gateway counts only where an echo went to one: cycles without a
// gateway are not sent, not lost, and cut its run as a pause does, while
// the device's probes count every cycle.
TEST(SeriesGateway, CountsOnlyTheCyclesBehindAGatewayAndBreaksItsRunsWithoutOne) {
    // '+' answered, '-' lost, '.' no gateway on the way.
    const std::string gateway = "+--..--+.-";
    Series series;
    series.Begin(1'800'000'000'000, std::chrono::milliseconds(1000));
    for (std::size_t i = 0; i < gateway.size(); ++i) {
        CycleRecord cycle = Cycle(series, static_cast<std::int64_t>(i) * 1000, true, false);
        if (gateway[i] != '.') {
            cycle.sample.gateway = gateway[i] == '+' ? EchoKey::Replied : EchoKey::TimedOut;
            cycle.sample.gatewayMs = gateway[i] == '+' ? 4.0f : 0.0f;
        }
        series.Append(cycle);
    }
    const ProbeStats stats = series.Stats(Probe::Gateway);
    EXPECT_EQ(stats.sent, 7u);
    EXPECT_EQ(stats.answered, 2u);
    EXPECT_EQ(stats.lost, 5u);
    EXPECT_EQ(stats.outages, 2u);
    ASSERT_EQ(series.EndedOutages(Probe::Gateway).size(), 2u);
    // Ended by the cycle without a gateway, at the end of its last loss.
    const Outage& first = series.EndedOutages(Probe::Gateway)[0];
    EXPECT_EQ(first.probe, Probe::Gateway);
    EXPECT_EQ(first.startMs, 1000);
    EXPECT_EQ(first.endMs, 3000);
    // Ended by the next answer.
    const Outage& second = series.EndedOutages(Probe::Gateway)[1];
    EXPECT_EQ(second.startMs, 5000);
    EXPECT_EQ(second.endMs, 7000);
    EXPECT_FALSE(stats.current.has_value()) << "a single loss after no gateway is none";
    EXPECT_EQ(stats.state, Reachability::Unreachable);
    EXPECT_EQ(stats.sinceMs, 9000);
    ASSERT_TRUE(stats.roundTrip.has_value());
    EXPECT_EQ(stats.roundTrip->meanMs, 4.0);

    EXPECT_EQ(series.Stats(Probe::Echo).sent, gateway.size());
    EXPECT_EQ(series.Stats(Probe::Controller).outages, 1u);
    EXPECT_TRUE(series.EndedOutages(Probe::Echo).empty());

    // The chart: the gateway's column counts its own cycles only.
    const std::vector<ChartColumn> columns = series.Columns(0, 10'000, 2);
    ASSERT_EQ(columns.size(), 2u);
    EXPECT_EQ((ProbeColumn{1, 2, 4.0f, 4.0f}), columns[0][Probe::Gateway]);
    EXPECT_EQ((ProbeColumn{1, 3, 4.0f, 4.0f}), columns[1][Probe::Gateway]);
    EXPECT_EQ(columns[0][Probe::Echo].answered, 5u);
    EXPECT_EQ(columns[1][Probe::Controller].lost, 5u);
}

// Round trips as ping prints them: min, mean, max and
// mdev = sqrt(mean(x²) − mean(x)²) over the answered samples only.
TEST(SeriesRoundTrips, AreThoseOfTheAnsweredSamplesAsPingComputesThem) {
    Series series;
    series.Begin(0, std::chrono::milliseconds(1000));
    const float trips[] = {1.0f, 2.0f, 3.0f, 4.0f};
    std::int64_t time = 0;
    for (const float trip : trips) {
        series.Append(Cycle(series, time, true, true, trip, trip * 10));
        time += 1000;
        series.Append(Cycle(series, time, false, false));  // lost: no round trip
        time += 1000;
    }
    for (const Probe probe : kProbes) {
        const ProbeStats stats = series.Stats(probe);
        const double scale = probe == Probe::Echo ? 1.0 : 10.0;
        ASSERT_TRUE(stats.roundTrip.has_value());
        EXPECT_DOUBLE_EQ(stats.roundTrip->minMs, 1.0 * scale);
        EXPECT_DOUBLE_EQ(stats.roundTrip->meanMs, 2.5 * scale);
        EXPECT_DOUBLE_EQ(stats.roundTrip->maxMs, 4.0 * scale);
        EXPECT_NEAR(stats.roundTrip->mdevMs, std::sqrt(1.25) * scale, 1e-9);
        EXPECT_DOUBLE_EQ(stats.LossPercent(), 50.0);
    }

    Series silent;
    silent.Begin(0, std::chrono::milliseconds(1000));
    silent.Append(Cycle(silent, 0, false, false));
    EXPECT_FALSE(silent.Stats(Probe::Echo).roundTrip.has_value());
}

// The wall clock set back or forward: the timeline keeps its order, and the
// wall clock of each sample is read back as it was.
TEST(SeriesWallClock, IsReadBackAcrossAClockThatWasSet) {
    Series series;
    const std::int64_t start = 1'800'000'000'000;
    series.Begin(start, std::chrono::milliseconds(1000));
    struct Step {
        std::int64_t timeMs;
        std::int64_t wallMs;
    };
    const Step steps[] = {{0, start},
                          {1000, start + 1000},
                          {2000, start - 3'600'000},  // set back an hour
                          {3000, start - 3'599'000},
                          {4000, start + 86'400'000},  // forward a day
                          {5000, start + 86'401'000}};
    for (const Step& step : steps) {
        CycleRecord cycle = Cycle(series, step.timeMs, true, true);
        cycle.wallMs = step.wallMs;
        series.Append(cycle);
    }
    for (const Step& step : steps) EXPECT_EQ(series.WallMsAt(step.timeMs), step.wallMs);
    EXPECT_EQ(series.WallMsAt(2500), start - 3'600'000 + 500);
    EXPECT_EQ(series.TimeAtWall(start + 86'401'000 + 2000), 7000) << "now, after the last cycle";
}

}  // namespace
}  // namespace series_test
