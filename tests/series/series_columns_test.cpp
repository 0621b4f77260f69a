// The chart's columns against a brute-force count over every sample, for
// random series of ten to a million samples; and what the series takes in
// memory, up to and past a week.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <random>
#include <vector>

#include "Series.h"
#include "series_samples.h"

namespace series_test {
namespace {

// A random series: cycles about an interval apart, a gap now and then,
// losses alone and in bursts, round trips from tens of microseconds to
// hundreds of milliseconds; a gateway on the way in stretches, with losses
// of its own.
std::vector<CycleRecord> RandomCycles(std::size_t count, std::int64_t intervalMs,
                                      std::uint32_t seed, bool uneven = true) {
    // Seeded, so each case gets the same series on every run.
    std::mt19937 random(seed);
    // Draws in 0..99, used as percentages for every random choice below.
    std::uniform_int_distribution<int> percent(0, 99);
    // Round trips range from 0.01 ms to 300 ms, spanning tens of microseconds to hundreds of
    // milliseconds.
    std::uniform_real_distribution<float> trip(0.01f, 300.0f);
    // Value-initialised records. A cycle that is not behind a gateway keeps the default gateway
    // fields; the brute force sees these through Measured(Probe::Gateway).
    std::vector<CycleRecord> cycles(count);
    std::int64_t time = 0;
    int burst = 0;
    bool behindGateway = false;
    for (std::size_t i = 0; i < count; ++i) {
        Sample& sample = cycles[i].sample;
        if (i > 0) {
            // When uneven, each step is the interval plus 0..9 ms (percent / 10); otherwise
            // exactly the interval, so a 1000 ms series has no gaps.
            time += intervalMs + (uneven ? percent(random) / 10 : 0);
            if (uneven && percent(random) == 0) {
                // A 1% chance of a gap of 1..100 s (1000 + 0..99 × 1000 ms), marked Pause or Late
                // with even odds.
                time += 1000 + percent(random) * 1000;
                sample.gapBefore = percent(random) < 50 ? Gap::Pause : Gap::Late;
            }
        }
        // With no burst running there is a 2% chance of starting one of 1..10 cycles.
        if (burst == 0 && percent(random) < 2) burst = 1 + percent(random) / 10;
        // A burst set in this cycle already counts, so a burst of n loses echo and controller on
        // exactly n cycles in a row. Outside bursts, echo is lost 5% of the time and controller
        // 3%.
        const bool echo = burst == 0 && percent(random) >= 5;
        const bool controller = burst == 0 && percent(random) >= 3;
        if (burst > 0) --burst;
        sample.timeMs = time;
        sample.echo = echo ? EchoKey::Replied : EchoKey::TimedOut;
        sample.echoMs = echo ? trip(random) : 0.0f;
        sample.controller = controller ? ControllerKey::Accepted : ControllerKey::NoReply;
        sample.controllerMs = controller ? trip(random) : 0.0f;
        // A 1% chance per cycle to enter or leave a gateway stretch; only inside one are the
        // gateway fields written.
        if (percent(random) == 0) behindGateway = !behindGateway;
        if (behindGateway) {
            const bool gateway = burst == 0 && percent(random) >= 4;
            sample.gateway = gateway ? EchoKey::Replied : EchoKey::TimedOut;
            sample.gatewayMs = gateway ? trip(random) : 0.0f;
        }
        // The wall clock equals the series time, and each cycle ends 1 ms after it starts.
        cycles[i].endMs = time + 1;
        cycles[i].wallMs = time;
    }
    return cycles;
}

// The reference per-probe tally: a loss only raises lost, and an answer updates min, max and
// answered.
void Add(ProbeColumn& column, bool answered, float ms) {
    if (!answered) {
        ++column.lost;
        return;
    }
    // Tested before answered is raised, so the first answer seeds both min and max whatever
    // defaults the column had.
    column.minMs = column.answered == 0 ? ms : std::min(column.minMs, ms);
    column.maxMs = column.answered == 0 ? ms : std::max(column.maxMs, ms);
    ++column.answered;
}

// Every sample put into its column one by one; every gap (between a sample
// and the one before it) marked on each column its open stretch touches.
std::vector<ChartColumn> BruteForceColumns(const std::vector<CycleRecord>& cycles,
                                           std::int64_t from, std::int64_t to, int width) {
    std::vector<ChartColumn> columns(static_cast<std::size_t>(width));
    std::vector<std::int64_t> starts(static_cast<std::size_t>(width) + 1);
    // Column c covers [starts[c], starts[c+1]) with integer division; for example, from 0 to 10 at
    // width 3 gives starts 0, 3, 6, 10. When to − from is smaller than width, starts repeat and
    // the columns between them are empty.
    for (int c = 0; c <= width; ++c) starts[c] = from + (to - from) * c / width;
    // Index of the last start that is ≤ time: −1 before from, width at or after to. With repeated
    // starts, a time lands in the last of the equal columns; from 1 to 2 at width 3 gives starts
    // 1, 1, 1, 2, and time 1 maps to column 2.
    const auto columnOf = [&](std::int64_t time) {
        return static_cast<int>(std::upper_bound(starts.begin(), starts.end(), time) -
                                starts.begin()) -
               1;
    };
    // A difference array: +1 at the first column a gap touches and −1 just past the last, so the
    // running sum below marks every touched column.
    std::vector<int> gapMarks(static_cast<std::size_t>(width) + 1, 0);
    for (std::size_t i = 0; i < cycles.size(); ++i) {
        const Sample& sample = cycles[i].sample;
        // Only samples in [from, to) are counted, matching the half-open span that Columns is
        // given.
        if (sample.timeMs >= from && sample.timeMs < to) {
            ChartColumn& column = columns[columnOf(sample.timeMs)];
            ++column.cycles;
            Add(column.echo, sample.Answered(Probe::Echo), sample.echoMs);
            Add(column.controller, sample.Answered(Probe::Controller), sample.controllerMs);
            if (sample.Measured(Probe::Gateway))
                Add(column.gateway, sample.Answered(Probe::Gateway), sample.gatewayMs);
        }
        // The first sample has no previous one, and a sample without a gap marks nothing.
        if (i == 0 || sample.gapBefore == Gap::None) continue;
        // The gap is the open stretch (previous, this); it touches column c
        // when start_c < this and end_c > previous.
        const std::int64_t previous = cycles[i - 1].sample.timeMs;
        int first = columnOf(previous);
        if (first < 0) first = 0;
        // Uses this − 1 because the stretch is open at this sample: a column that starts exactly
        // at it is not touched.
        int last = columnOf(sample.timeMs - 1);
        if (last >= width) last = width - 1;
        // Skips gaps that end at or before from, or start at or after to. With first > last no
        // column is touched; for a span {at, at + 1} the gap before at maps first −1 → 0 and last
        // −1.
        if (sample.timeMs <= from || previous >= to || first > last) continue;
        ++gapMarks[first];
        --gapMarks[last + 1];
    }
    int open = 0;
    for (int c = 0; c < width; ++c) {
        open += gapMarks[c];
        columns[c].gap = open > 0;
    }
    return columns;
}

void ExpectSameColumns(const std::vector<ChartColumn>& got, const std::vector<ChartColumn>& want,
                       bool compareGaps = true) {
    ASSERT_EQ(got.size(), want.size());
    int wrong = 0;
    // Reports at most five mismatched columns so that a million-sample case cannot flood the
    // output.
    for (std::size_t c = 0; c < got.size() && wrong < 5; ++c) {
        ChartColumn expected = want[c];
        // Copies the actual gap flag into the expected column, so only the gap is left out of the
        // comparison.
        if (!compareGaps) expected.gap = got[c].gap;
        if (got[c] == expected) continue;
        ++wrong;
        ADD_FAILURE() << "column " << c << ": cycles " << got[c].cycles << " vs " << expected.cycles
                      << ", gap " << got[c].gap << " vs " << expected.gap << ", echo lost "
                      << got[c].echo.lost << " vs " << expected.echo.lost << ", echo min "
                      << got[c].echo.minMs << " vs " << expected.echo.minMs << ", echo max "
                      << got[c].echo.maxMs << " vs " << expected.echo.maxMs << ", controller lost "
                      << got[c].controller.lost << " vs " << expected.controller.lost
                      << ", gateway " << got[c].gateway.answered << "/" << got[c].gateway.lost
                      << " vs " << expected.gateway.answered << "/" << expected.gateway.lost;
    }
}

struct ColumnsCase {
    std::size_t samples;
    std::int64_t intervalMs;
    std::uint32_t seed;
};

// Lets gtest print a case readably in failure messages instead of as raw bytes.
void PrintTo(const ColumnsCase& c, std::ostream* out) {
    *out << c.samples << " samples " << c.intervalMs << " ms apart, seed " << c.seed;
}

class ColumnsAgainstBruteForce : public ::testing::TestWithParam<ColumnsCase> {};

TEST_P(ColumnsAgainstBruteForce, AgreeForRandomSpansAndWidths) {
    const ColumnsCase& c = GetParam();
    const std::vector<CycleRecord> cycles = RandomCycles(c.samples, c.intervalMs, c.seed);
    SeriesLimits everything;
    // A span this large keeps any samples from being merged into minutes, so every sample stays
    // held individually and the brute force over raw cycles applies.
    everything.sampleSpanMs = std::numeric_limits<std::int64_t>::max() / 4;  // nothing merged
    Series series(everything);
    series.Begin(0, std::chrono::milliseconds(c.intervalMs));
    for (const CycleRecord& cycle : cycles) series.Append(cycle);
    ASSERT_EQ(series.HeldSamples(), c.samples);

    const std::int64_t first = cycles.front().sample.timeMs;
    const std::int64_t last = cycles.back().sample.timeMs;
    // A separate generator for choosing spans, derived from the seed, so spans do not shift the
    // data.
    std::mt19937 random(c.seed * 7 + 1);
    struct Span {
        std::int64_t from;
        std::int64_t to;
        int width;
    };
    // Reaches 5 s past both ends, so random spans may start or end outside the data.
    std::uniform_int_distribution<std::int64_t> anywhere(first - 5000, last + 5000);
    std::vector<Span> spans{
        {first, last + 1, 1},                 // all in one column
        {first - 60000, last + 60000, 4000},  // all, beyond both ends
        {first + 1, first + 2, 3},            // narrower than a millisecond per column
    };
    // Columns that start right at a sample after a gap, and empty ones
    // (narrower than a millisecond) at it: its gap lies before it.
    for (const CycleRecord& cycle : cycles) {
        if (cycle.sample.gapBefore == Gap::None) continue;
        const std::int64_t at = cycle.sample.timeMs;
        spans.push_back({at, at + 10 * c.intervalMs, 5});
        spans.push_back({at, at + 1, 3});
        // Ends exactly at the sample after the gap: the sample itself falls outside, but the gap
        // before it lies inside the span.
        spans.push_back({at - 5 * c.intervalMs, at, 5});
        break;
    }
    for (const int width : {7, 640, 1999, 4000}) {
        std::int64_t from = anywhere(random);
        std::int64_t to = anywhere(random);
        if (to < from) std::swap(from, to);
        // to + 1 keeps every span at least 1 ms wide even when both draws are equal.
        spans.push_back({from, to + 1, width});
    }
    for (const Span& span : spans) {
        SCOPED_TRACE("from " + std::to_string(span.from) + " to " + std::to_string(span.to) +
                     ", width " + std::to_string(span.width));
        ExpectSameColumns(series.Columns(span.from, span.to, span.width),
                          BruteForceColumns(cycles, span.from, span.to, span.width));
    }
    // A reversed span and a width of zero both give no columns.
    EXPECT_TRUE(series.Columns(last, first, 10).empty());
    EXPECT_TRUE(series.Columns(first, last, 0).empty());
}

INSTANTIATE_TEST_SUITE_P(Sizes, ColumnsAgainstBruteForce,
                         ::testing::Values(ColumnsCase{10, 1000, 1}, ColumnsCase{137, 500, 2},
                                           ColumnsCase{5000, 1000, 3}, ColumnsCase{80'000, 2000, 4},
                                           ColumnsCase{1'000'000, 500, 5}));

// ---- Memory -------------------------------------------------------------------

constexpr std::int64_t kWeekMs = 7LL * 24 * 60 * 60 * 1000;

TEST(SeriesMemory, ASampleTakesAtMost32Bytes) {
    EXPECT_LE(sizeof(Sample), 32u);
    // Pins the exact size, well below the 32-byte per-cycle budget the memory tests hold the whole
    // series to.
    EXPECT_EQ(sizeof(Sample), 28u);
}

TEST(SeriesMemory, AWeekAtOneCycleASecondTakesAtMost32BytesPerCycle) {
    const std::size_t week = static_cast<std::size_t>(kWeekMs / 1000);
    // Even spacing: 604 800 cycles exactly 1 s apart with no gaps, filling exactly one week.
    const std::vector<CycleRecord> cycles = RandomCycles(week, 1000, 11, false);
    Series series;
    series.Begin(0, std::chrono::milliseconds(1000));
    for (const CycleRecord& cycle : cycles) series.Append(cycle);
    EXPECT_EQ(series.MergedMinutes(), 0u) << "a week is kept sample by sample";
    EXPECT_EQ(series.HeldSamples(), week);
    // All memory divided by the cycles, so the overhead beyond a Sample's 28 bytes must also fit
    // within 32.
    const double perCycle = static_cast<double>(series.MemoryBytes()) / week;
    EXPECT_LE(perCycle, 32.0);
    // Writes the measured figure into the test report, not only into a pass or fail result.
    RecordProperty("BytesPerCycle", std::to_string(perCycle));
}

// Past a week the oldest samples become minutes: memory stays bounded, the
// statistics stay exact, and the columns over minutes match a count of the
// samples that went into them.
TEST(SeriesMemory, PastAWeekMergesMinutesAndKeepsTheStatisticsExact) {
    // 9 × 7 days / 7 is nine days in seconds, 777 600 cycles; with jitter and gaps they span more
    // than nine days.
    const std::size_t count = static_cast<std::size_t>(9 * kWeekMs / 7 / 1000);  // nine days
    std::vector<CycleRecord> cycles = RandomCycles(count, 1000, 12);
    Series series;
    series.Begin(0, std::chrono::milliseconds(1000));
    for (const CycleRecord& cycle : cycles) series.Append(cycle);

    const std::int64_t last = cycles.back().sample.timeMs;
    EXPECT_GT(series.MergedMinutes(), 0u);
    ASSERT_GT(series.HeldSamples(), 0u);
    // The oldest held sample lies no more than a week plus one hour before the last, so at most
    // one merge step of extra samples stays held.
    EXPECT_GE(series.HeldSample(0).timeMs, last - kWeekMs - 60LL * 60 * 1000)
        << "a week and at most one merge step are held";
    EXPECT_LT(series.HeldSample(0).timeMs, last - kWeekMs + 200 * 1000)
        << "no more than a week's samples were merged";
    // Averaged over all cycles, merged ones included.
    EXPECT_LE(static_cast<double>(series.MemoryBytes()) / count, 32.0);

    for (const Probe probe : {Probe::Echo, Probe::Controller, Probe::Gateway}) {
        SCOPED_TRACE(probe == Probe::Echo         ? "echo"
                     : probe == Probe::Controller ? "controller"
                                                  : "gateway");
        std::uint64_t sent = 0;
        std::uint64_t answered = 0;
        std::uint64_t outages = 0;
        std::uint64_t run = 0;
        double sum = 0;
        double squares = 0;
        float minMs = std::numeric_limits<float>::max();
        float maxMs = 0;
        for (const CycleRecord& cycle : cycles) {
            const Sample& sample = cycle.sample;
            // A run of losses is broken by a gap or by a cycle where this probe was not measured,
            // so losses on either side of one never join.
            if (sample.gapBefore != Gap::None || !sample.Measured(probe)) run = 0;
            if (!sample.Measured(probe)) continue;
            ++sent;
            if (!sample.Answered(probe)) {
                // An outage counts once, when a run of losses reaches two: lost, lost, lost is one
                // outage; lost, gap, lost is none.
                if (++run == 2) ++outages;
                continue;
            }
            run = 0;
            ++answered;
            const double ms = sample.RoundTripMs(probe);
            sum += ms;
            squares += ms * ms;
            minMs = std::min(minMs, sample.RoundTripMs(probe));
            maxMs = std::max(maxMs, sample.RoundTripMs(probe));
        }
        // Stats spans the whole series, merged minutes included, yet must match the brute force
        // exactly in counts, minimum and maximum.
        const ProbeStats stats = series.Stats(probe);
        EXPECT_EQ(stats.sent, sent);
        EXPECT_EQ(stats.answered, answered);
        EXPECT_EQ(stats.outages, outages);
        ASSERT_TRUE(stats.roundTrip.has_value());
        EXPECT_EQ(stats.roundTrip->minMs, minMs);
        EXPECT_EQ(stats.roundTrip->maxMs, maxMs);
        const double mean = sum / answered;
        EXPECT_NEAR(stats.roundTrip->meanMs, mean, 1e-9 * mean);
        // The population standard deviation, sqrt(mean of squares − square of mean), compared with
        // an absolute tolerance.
        EXPECT_NEAR(stats.roundTrip->mdevMs, std::sqrt(squares / answered - mean * mean), 1e-6);
    }

    // Over the samples still held, after old ones were dropped from the
    // front: exact, gaps included.
    std::mt19937 random(99);
    const std::int64_t held = series.HeldSample(0).timeMs;
    for (const int width : {3, 500, 4000}) {
        // Starts up to an hour after the oldest held sample, so every column covers only unmerged
        // samples and gaps can be compared exactly.
        const std::int64_t from =
            held + std::uniform_int_distribution<std::int64_t>(0, 3'600'000)(random);
        SCOPED_TRACE("held, width " + std::to_string(width));
        ExpectSameColumns(series.Columns(from, last + 1, width),
                          BruteForceColumns(cycles, from, last + 1, width));
    }

    // Columns of whole minutes over everything: exact counts, minima and
    // maxima, whether the minutes were merged or not (the merged ones know
    // their gaps only to the minute).
    const std::int64_t minutes = last / 60000 + 1;
    for (const int width : {1, 96, 1000}) {
        // Rounds up so that each column is a whole number of minutes; for 10 minutes at width 3,
        // perColumn is 4, to is 12 minutes, and the starts fall at 0, 4 and 8 minutes, so no
        // merged minute is split between columns.
        const std::int64_t perColumn = (minutes + width - 1) / width;
        const std::int64_t to = perColumn * width * 60000;
        SCOPED_TRACE("width " + std::to_string(width));
        // Gaps are left out because merged minutes place their gaps only to the minute.
        ExpectSameColumns(series.Columns(0, to, width), BruteForceColumns(cycles, 0, to, width),
                          false);
    }
}

}  // namespace
}  // namespace series_test
