// The continuous test's record: every cycle's sample in time order, the
// statistics of each probe (echo, controller and, behind a gateway, the
// gateway's echo), its outages and the gaps without measurement, the
// changes on the PC's side of the way, and the per-pixel-column summaries
// the chart draws.
//
// Time. Samples sit on the series' own timeline: milliseconds since the
// series began, never decreasing, following the wall clock except where it
// jumps backwards. WallMsAt turns a point of the timeline into wall-clock
// time (ms since 1970-01-01 UTC) for texts and the CSV file.
//
// Memory. A sample takes 28 bytes; the tree of block summaries over the
// samples (Columns: 56 bytes a node, two nodes per block of 32 samples)
// about 3.5 bytes more per sample; both are kept in fixed chunks, so nothing
// doubles as a vector would. Samples are kept one by one for the last
// SeriesLimits::sampleSpanMs of the timeline (a week): about 31.5 bytes per
// cycle, 32 at most, some 19 MB for a week at one cycle a second. Older
// samples are merged into one summary per minute (64 bytes and a little tree
// each) in steps of SeriesLimits::mergeStepMs, without rebuilding anything,
// so a series running for months grows by about 95 KB a day. The
// statistics are running totals, exact whatever was merged. Outages and gaps
// are listed one by one up to SeriesLimits' counts (the newest kept); their
// number and the longest outage stay exact. Where the wall clock is set (or
// jumps), 16 bytes more are kept for that moment. MemoryBytes() reports what
// all of it takes.
//
// Outages. An outage is two or more lost samples in a row of one probe; a
// single lost sample is none. It starts with the first lost cycle's start
// and ends with the start of the next answered cycle. A gap without
// measurement ("keine Messung": pause, sleep, clock jump) ends an outage at
// the end of its last lost cycle before the gap: what happened in the gap is
// unknown, so losses on both sides are never joined into one outage (and a
// single loss on each side makes none). An outage still going on ends, for
// now, with the end of its last lost cycle. The gateway counts only in the
// cycles that sent an echo to one; a cycle without a gateway ends its run
// as a gap does.
//
// State. A probe is "erreichbar" when its last sample was answered, "nicht
// erreichbar" when it was lost; the state's time of change is the first
// sample of the current run of equal results, and a gap starts a new run.
//
// A Series is not locked: ContinuousTest guards the one it owns.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "Finding.h"
#include "PathEvents.h"
#include "SeriesSample.h"
#include "SeriesTree.h"

// Round trips as ping prints them, in milliseconds; mdev is
// sqrt(mean(x²) − mean(x)²).
struct RoundTripStats {
    double minMs = 0;
    double meanMs = 0;
    double maxMs = 0;
    double mdevMs = 0;
};

// Two or more lost samples in a row of one probe. Times on the timeline.
struct Outage {
    Probe probe = Probe::Echo;
    std::int64_t startMs = 0;  // start of the first lost cycle
    // Start of the next answered cycle; for an outage cut by a gap or still
    // going on, the end of its last lost cycle.
    std::int64_t endMs = 0;
    std::uint64_t lost = 0;  // cycles lost in a row
    bool ongoing = false;    // the last sample so far was lost
    std::int64_t DurationMs() const { return endMs - startMs; }
};

enum class Reachability { Unknown, Reachable, Unreachable };

// One probe's statistics: the numbers a threshold of a monitor compares
// (round-trip mean, loss in percent) and what the report and window show.
struct ProbeStats {
    std::uint64_t sent = 0;  // cycles, whatever came of them
    std::uint64_t answered = 0;
    std::uint64_t lost = 0;  // no accepted reply in time, whatever the reason
    // Percent of sent; 0 when nothing was sent.
    double LossPercent() const { return sent == 0 ? 0.0 : 100.0 * lost / sent; }
    std::optional<RoundTripStats> roundTrip;  // of the answered samples; none without any
    std::uint64_t outages = 0;                // the one going on included
    std::optional<Outage> longest;            // the first of the longest, the one going on included
    std::optional<Outage> current;            // the outage going on now
    Reachability state = Reachability::Unknown;
    std::int64_t sinceMs = 0;  // timeline: the state's last change
};

// A stretch of the timeline without measurement.
struct GapRecord {
    Gap kind = Gap::Pause;
    std::int64_t fromMs = 0;  // end of the last cycle before it
    std::int64_t toMs = 0;    // start of the first cycle after it
};

// One probe in one pixel column.
struct ProbeColumn {
    std::uint32_t answered = 0;
    std::uint32_t lost = 0;
    float minMs = 0;  // round trips of the answered samples; 0 without one
    float maxMs = 0;
    bool operator==(const ProbeColumn&) const = default;
};

// One pixel column of the chart: the cycles that started in its stretch of
// the timeline.
struct ChartColumn {
    std::uint32_t cycles = 0;  // samples in it; 0: nothing measured
    // A gap without measurement touches the stretch (between two samples,
    // or before the first sample after it).
    bool gap = false;
    ProbeColumn echo;
    ProbeColumn controller;
    ProbeColumn gateway;  // only the cycles that sent an echo to a gateway

    const ProbeColumn& operator[](Probe probe) const {
        return probe == Probe::Echo ? echo : probe == Probe::Controller ? controller : gateway;
    }
    bool operator==(const ChartColumn&) const = default;
};

struct SeriesLimits {
    std::int64_t sampleSpanMs = 7LL * 24 * 60 * 60 * 1000;  // kept sample by sample
    std::int64_t mergeStepMs = 60LL * 60 * 1000;  // merged once this much more has gathered
    std::size_t keptOutages = 1000;               // per probe; the newest
    std::size_t keptGaps = 1000;                  // the newest
};

class Series {
  public:
    explicit Series(SeriesLimits limits = {});

    // Begins anew: forgets everything. startWallMs: the wall clock at the
    // timeline's 0; interval: the cycles' interval, for the report.
    void Begin(std::int64_t startWallMs, std::chrono::milliseconds interval);
    void SetInterval(std::chrono::milliseconds interval) { interval_ = interval; }
    std::chrono::milliseconds Interval() const { return interval_; }
    std::int64_t StartWallMs() const { return startWallMs_; }

    // One finished cycle; cycles come in time order (an earlier time is
    // taken as the last one's). Keeps its findings as the last ones.
    void Append(const CycleRecord& cycle);

    std::uint64_t Cycles() const { return cycles_; }
    bool Empty() const { return cycles_ == 0; }
    // The last cycle's start and end on the timeline; 0 before the first.
    std::int64_t LastTimeMs() const { return lastTimeMs_; }
    std::int64_t LastEndMs() const { return lastEndMs_; }

    // The wall clock (ms since 1970 UTC) at a point of the timeline.
    std::int64_t WallMsAt(std::int64_t timeMs) const;
    // The other way, from the wall clock as it was last set: where "now"
    // (WallClockMs()) lies on the timeline, such as while paused.
    std::int64_t TimeAtWall(std::int64_t wallMs) const {
        return anchors_.back().timeMs + (wallMs - anchors_.back().wallMs);
    }

    ProbeStats Stats(Probe probe) const;
    // Late replies of earlier queries and strangers' datagrams, dropped.
    std::uint64_t LateReplies() const { return lateReplies_; }
    std::uint64_t StrangerDatagrams() const { return strangers_; }
    // The last cycle's findings, as the main window's tooltips word them.
    const Finding& LastFinding(Probe probe) const {
        return probe == Probe::Echo ? lastEchoFinding_ : lastControllerFinding_;
    }

    // The ended outages still listed, oldest first (the one going on is in
    // Stats().current), and how many older ones are no longer listed.
    const std::deque<Outage>& EndedOutages(Probe probe) const { return Totals(probe).ended; }
    std::uint64_t ForgottenOutages(Probe probe) const { return Totals(probe).forgotten; }
    const std::deque<GapRecord>& Gaps() const { return gaps_; }
    std::uint64_t GapCount() const { return gapCount_; }

    // The samples still kept one by one, oldest first (the last
    // SeriesLimits::sampleSpanMs and up to one merge step more).
    std::size_t HeldSamples() const { return samples_.size(); }
    const Sample& HeldSample(std::size_t index) const { return samples_[index]; }
    // How many summaries of a minute the older samples were merged into.
    std::size_t MergedMinutes() const { return minutes_.size(); }

    // The chart: [fromMs, toMs) of the timeline split into width columns of
    // equal length (column c covers from + (to−from)·c/width up to the next
    // one's start, in whole milliseconds). Exact where samples are held one
    // by one; for merged minutes to the minute (a minute counts where it
    // starts). Costs O(width · log N), whatever the span.
    std::vector<ChartColumn> Columns(std::int64_t fromMs, std::int64_t toMs, int width) const;

    // What the series takes in memory now, in bytes.
    std::size_t MemoryBytes() const;

    // The PC's side of the way, read at timeMs (the timeline): its changes
    // become the series' events (PathEvents.h). device: the device's address.
    void ObservePath(const os::PathSnapshot& snapshot, std::int64_t timeMs,
                     std::uint32_t device = 0) {
        path_.Observe(snapshot, timeMs, device);
    }
    // An event read back from a saved Verlauf.
    void RestorePathEvent(const PathEvent& event) { path_.Restore(event); }
    const PathEventLog& Path() const { return path_; }

  private:
    struct ProbeTotals {
        std::uint64_t sent = 0;
        std::uint64_t answered = 0;
        double sumMs = 0;
        double sumSquaresMs = 0;
        double minMs = 0;
        double maxMs = 0;
        std::uint64_t outages = 0;
        std::optional<Outage> longest;  // of the ended ones
        std::deque<Outage> ended;
        std::uint64_t forgotten = 0;
        // The current run of lost samples.
        std::uint64_t runLost = 0;
        std::int64_t runStartMs = 0;
        std::int64_t runEndMs = 0;  // end of its last cycle
        Reachability state = Reachability::Unknown;
        std::int64_t sinceMs = 0;
    };

    ProbeTotals& Totals(Probe probe) {
        return probe == Probe::Echo ? echo_ : probe == Probe::Controller ? controller_ : gateway_;
    }
    const ProbeTotals& Totals(Probe probe) const {
        return probe == Probe::Echo ? echo_ : probe == Probe::Controller ? controller_ : gateway_;
    }
    void Count(Probe probe, const Sample& sample, std::int64_t endMs);
    void EndOutage(ProbeTotals& totals, Probe probe, std::int64_t endMs);
    // Ends the run of equal results at its last cycle (a gap, no gateway).
    void BreakRun(ProbeTotals& totals, Probe probe);
    void MergeOldSamples();
    std::int64_t MinuteStart(std::int64_t timeMs) const;

    // The held samples and the merged minutes as one sequence in time order.
    std::size_t LeafCount() const { return minutes_.size() + samples_.size(); }
    std::int64_t LeafTime(std::size_t leaf) const;
    bool LeafHasGap(std::size_t leaf) const;
    std::size_t LeafLowerBound(std::int64_t timeMs, std::size_t from) const;
    series_tree::RangeSummary LeafRange(std::size_t first, std::size_t last) const;

    SeriesLimits limits_;
    std::chrono::milliseconds interval_{1000};
    std::int64_t startWallMs_ = 0;
    std::uint64_t cycles_ = 0;
    std::int64_t lastTimeMs_ = 0;
    std::int64_t lastEndMs_ = 0;
    std::uint64_t lateReplies_ = 0;
    std::uint64_t strangers_ = 0;
    ProbeTotals echo_;
    ProbeTotals controller_;
    ProbeTotals gateway_;  // only cycles that sent an echo to a gateway
    Finding lastEchoFinding_;
    Finding lastControllerFinding_;
    std::deque<GapRecord> gaps_;
    std::uint64_t gapCount_ = 0;
    // Where the wall clock was set: {timeline, wall} pairs, the first at 0.
    struct Anchor {
        std::int64_t timeMs;
        std::int64_t wallMs;
    };
    std::vector<Anchor> anchors_;

    PathEventLog path_;
    series_tree::SummaryTier<Sample, 4096> samples_;
    series_tree::SummaryTier<series_tree::MinuteLeaf, 1024> minutes_;
};
