/*
 * Keeps the running record of a continuous test. Append takes each finished cycle, keeps its time
 * from going backwards, notes wall-clock anchors, gaps and per-probe totals, stores the sample,
 * then folds samples older than the kept span into per-minute summaries. Count, BreakRun and
 * EndOutage together track each probe's run of losses and its reachability. A run of two or more
 * losses becomes an outage when an answer, a gap or a missing gateway ends it. Merged minutes
 * followed by held samples form one time-ordered leaf sequence, which Columns searches and sums
 * for the chart. Stats derives the reported figures from the totals on demand.
 */
#include "Series.h"

#include <algorithm>
#include <cmath>

using series_tree::MinuteLeaf;
using series_tree::RangeSummary;

namespace {
constexpr std::int64_t kMinuteMs = 60 * 1000;
}  // namespace

Series::Series(SeriesLimits limits) : limits_(limits) {
    // WallMsAt and TimeAtWall rely on anchors_ never being empty; this first anchor maps timeline
    // 0.
    anchors_.push_back({0, 0});
}

void Series::Begin(std::int64_t startWallMs, std::chrono::milliseconds interval) {
    const SeriesLimits limits = limits_;
    *this = Series(limits);
    startWallMs_ = startWallMs;
    interval_ = interval;
    anchors_.front().wallMs = startWallMs;
}

std::int64_t Series::WallMsAt(std::int64_t timeMs) const {
    // Binary search for the last anchor at or before timeMs; anchors are in timeline order because
    // sample times never decrease. Example: with anchors {0, W} and {5000, V}, time 7000 gives V +
    // 2000.
    auto after = std::upper_bound(anchors_.begin(), anchors_.end(), timeMs,
                                  [](std::int64_t t, const Anchor& a) { return t < a.timeMs; });
    const Anchor& anchor = after == anchors_.begin() ? anchors_.front() : *(after - 1);
    return anchor.wallMs + (timeMs - anchor.timeMs);
}

void Series::Append(const CycleRecord& cycle) {
    Sample sample = cycle.sample;
    if (cycles_ == 0) {
        sample.gapBefore = Gap::None;  // nothing before the first cycle to miss
    } else if (sample.timeMs < lastTimeMs_) {
        sample.timeMs = lastTimeMs_;
    }
    const std::int64_t endMs = std::max(cycle.endMs, sample.timeMs);

    // The wall clock was set: later times are read from here on.
    if (WallMsAt(sample.timeMs) != cycle.wallMs) {
        // Two anchors at one timeline point would make WallMsAt ambiguous, so a second setting at
        // the same time replaces the wall time.
        if (anchors_.back().timeMs == sample.timeMs)
            anchors_.back().wallMs = cycle.wallMs;
        else
            anchors_.push_back({sample.timeMs, cycle.wallMs});
    }
    if (sample.gapBefore != Gap::None) {
        ++gapCount_;
        // The gap starts at the previous cycle's end, but never after this sample's start, since
        // times may have been clamped.
        gaps_.push_back({sample.gapBefore, std::min(lastEndMs_, sample.timeMs), sample.timeMs});
        // Only the newest keptGaps records stay; gapCount_ keeps the exact total.
        if (gaps_.size() > limits_.keptGaps) gaps_.pop_front();
    }
    for (const Probe probe : kProbes) Count(probe, sample, endMs);
    // A cycle without a gateway on the way says nothing of it: like a gap,
    // it ends the gateway's run, so losses on both sides never join.
    if (sample.Measured(Probe::Gateway))
        Count(Probe::Gateway, sample, endMs);
    else
        BreakRun(gateway_, Probe::Gateway);
    lateReplies_ += sample.lateReplies;
    strangers_ += sample.strangers;

    samples_.Append(sample);
    ++cycles_;
    lastTimeMs_ = sample.timeMs;
    lastEndMs_ = endMs;
    lastEchoFinding_ = cycle.echo;
    lastControllerFinding_ = cycle.controller;
    // Runs after lastTimeMs_ is updated, because the kept span is measured back from the newest
    // time.
    MergeOldSamples();
}

void Series::Count(Probe probe, const Sample& sample, std::int64_t endMs) {
    ProbeTotals& totals = Totals(probe);
    // What happened in the gap is unknown: an outage ends before it, and
    // the state's run starts anew after it.
    if (sample.gapBefore != Gap::None) BreakRun(totals, probe);
    // Updates one probe's totals from one sample. An answer adds to the round-trip sums, ends a
    // run of two or more losses as an outage at this sample's start, and makes the probe
    // reachable. A loss opens or extends the run, whose end moves to this cycle's end.
    ++totals.sent;
    if (sample.Answered(probe)) {
        const double ms = sample.RoundTripMs(probe);
        totals.minMs = totals.answered == 0 ? ms : std::min(totals.minMs, ms);
        totals.maxMs = totals.answered == 0 ? ms : std::max(totals.maxMs, ms);
        ++totals.answered;
        totals.sumMs += ms;
        totals.sumSquaresMs += ms * ms;
        if (totals.runLost >= 2) EndOutage(totals, probe, sample.timeMs);
        totals.runLost = 0;
        if (totals.state != Reachability::Reachable) {
            totals.state = Reachability::Reachable;
            totals.sinceMs = sample.timeMs;
        }
        return;
    }
    if (totals.runLost == 0) totals.runStartMs = sample.timeMs;
    ++totals.runLost;
    totals.runEndMs = endMs;
    // Counted at the second loss, so outages includes the one going on; EndOutage later only lists
    // it. Example: losses at 10 s and 11 s, then an answer at 12 s: outages becomes 1 at 11 s, and
    // the outage from 10 s to 12 s is listed at 12 s.
    if (totals.runLost == 2) ++totals.outages;
    if (totals.state != Reachability::Unreachable) {
        // sinceMs changes only together with the state, so it marks the first sample of the
        // current run.
        totals.state = Reachability::Unreachable;
        totals.sinceMs = sample.timeMs;
    }
}

void Series::BreakRun(ProbeTotals& totals, Probe probe) {
    // Ends an outage at its last lost cycle's end, not at a later start. The Unknown state makes
    // the next counted sample set the state and sinceMs afresh.
    if (totals.runLost >= 2) EndOutage(totals, probe, totals.runEndMs);
    totals.runLost = 0;
    totals.state = Reachability::Unknown;
}

void Series::EndOutage(ProbeTotals& totals, Probe probe, std::int64_t endMs) {
    const Outage outage{probe, totals.runStartMs, endMs, totals.runLost, false};
    // Only a strictly longer outage replaces the longest, so of equal ones the first stays.
    if (!totals.longest || outage.DurationMs() > totals.longest->DurationMs())
        totals.longest = outage;
    totals.ended.push_back(outage);
    // The oldest listed outage is dropped and counted in forgotten; outages and longest stay
    // exact.
    if (totals.ended.size() > limits_.keptOutages) {
        totals.ended.pop_front();
        ++totals.forgotten;
    }
}

ProbeStats Series::Stats(Probe probe) const {
    const ProbeTotals& totals = Totals(probe);
    ProbeStats stats;
    stats.sent = totals.sent;
    stats.answered = totals.answered;
    stats.lost = totals.sent - totals.answered;
    if (totals.answered > 0) {
        const double n = static_cast<double>(totals.answered);
        RoundTripStats trip;
        trip.minMs = totals.minMs;
        trip.maxMs = totals.maxMs;
        trip.meanMs = totals.sumMs / n;
        // Population variance from the running sums; rounding can make it slightly negative, which
        // gives 0. Example: 10 and 20 ms give 250 − 225 = 25, mdev 5.
        const double variance = totals.sumSquaresMs / n - trip.meanMs * trip.meanMs;
        trip.mdevMs = variance > 0 ? std::sqrt(variance) : 0.0;
        stats.roundTrip = trip;
    }
    stats.outages = totals.outages;
    // A run of two or more losses is reported as going on, ending at its last lost cycle's end.
    // Below, it replaces the longest only if it is strictly longer.
    if (totals.runLost >= 2)
        stats.current = Outage{probe, totals.runStartMs, totals.runEndMs, totals.runLost, true};
    stats.longest = totals.longest;
    if (stats.current &&
        (!stats.longest || stats.current->DurationMs() > stats.longest->DurationMs()))
        stats.longest = stats.current;
    stats.state = totals.state;
    stats.sinceMs = totals.sinceMs;
    return stats;
}

std::int64_t Series::MinuteStart(std::int64_t timeMs) const {
    // Minutes of the wall clock at the series' start.
    const std::int64_t phase = ((startWallMs_ % kMinuteMs) + kMinuteMs) % kMinuteMs;
    const std::int64_t into = (((timeMs + phase) % kMinuteMs) + kMinuteMs) % kMinuteMs;
    return timeMs - into;
}

void Series::MergeOldSamples() {
    if (samples_.empty()) return;
    const std::int64_t keepFrom = lastTimeMs_ - limits_.sampleSpanMs;
    // Merges only once the oldest held sample lies more than mergeStepMs before the kept span, so
    // merging comes in steps rather than every cycle.
    if (samples_[0].timeMs >= keepFrom - limits_.mergeStepMs) return;
    // Whole blocks of the tree: the rest waits for the next step.
    const std::size_t older = samples_.LowerBound(keepFrom);
    // Whole blocks only, so PopFront removes whole blocks. Example: 100 older samples and a kBlock
    // of 32 merge 96 and leave 4 for later.
    const std::size_t count = older - older % decltype(samples_)::kBlock;
    for (std::size_t i = 0; i < count; ++i) {
        const Sample& sample = samples_[i];
        const std::int64_t start = MinuteStart(sample.timeMs);
        // A sample in the same minute as the last merged minute extends that summary instead of
        // adding a leaf.
        if (!minutes_.empty() && minutes_.back().startMs == start)
            minutes_.ExtendBack(RangeSummary::Of(sample));
        else
            minutes_.Append(MinuteLeaf{start, RangeSummary::Of(sample)});
    }
    samples_.PopFront(count);
}

std::int64_t Series::LeafTime(std::size_t leaf) const {
    const std::size_t minutes = minutes_.size();
    // Leaf indexes run through the merged minutes first, then continue into the held samples.
    return leaf < minutes ? minutes_[leaf].startMs : samples_[leaf - minutes].timeMs;
}

bool Series::LeafHasGap(std::size_t leaf) const {
    const std::size_t minutes = minutes_.size();
    return leaf < minutes ? minutes_[leaf].summary.gaps > 0
                          : samples_[leaf - minutes].gapBefore != Gap::None;
}

std::size_t Series::LeafLowerBound(std::int64_t timeMs, std::size_t from) const {
    const std::size_t minutes = minutes_.size();
    // Searches the minutes from `from` and goes on into the samples only if no minute reaches
    // timeMs. The result is an index in the joined sequence.
    if (from < minutes) {
        const std::size_t leaf = minutes_.LowerBound(timeMs, from);
        if (leaf < minutes) return leaf;
        from = minutes;
    }
    return minutes + samples_.LowerBound(timeMs, from - minutes);
}

RangeSummary Series::LeafRange(std::size_t first, std::size_t last) const {
    const std::size_t minutes = minutes_.size();
    // Splits [first, last) at the boundary between minutes and samples and merges both parts;
    // either part may be empty.
    RangeSummary sum = minutes_.Range(std::min(first, minutes), std::min(last, minutes));
    sum.Merge(
        samples_.Range(std::max(first, minutes) - minutes, std::max(last, minutes) - minutes));
    return sum;
}

namespace {
ProbeColumn ColumnOf(const series_tree::ProbeSummary& summary) {
    ProbeColumn column;
    column.answered = summary.answered;
    column.lost = summary.lost;
    // Round trips are copied only when something was answered, so a column without answers keeps
    // 0.
    if (summary.answered > 0) {
        column.minMs = summary.minMs;
        column.maxMs = summary.maxMs;
    }
    return column;
}
}  // namespace

std::vector<ChartColumn> Series::Columns(std::int64_t fromMs, std::int64_t toMs, int width) const {
    std::vector<ChartColumn> columns;
    // Empty for a width of zero or less, or for an empty or reversed span.
    if (width <= 0 || toMs <= fromMs) return columns;
    columns.resize(static_cast<std::size_t>(width));
    const std::size_t leaves = LeafCount();
    const std::int64_t span = toMs - fromMs;
    std::size_t first = LeafLowerBound(fromMs, 0);
    for (int c = 0; c < width; ++c) {
        // Example: fromMs 0, toMs 1000, width 3 gives columns starting at 0, 333 and 666.
        const std::int64_t start = fromMs + span * c / width;
        const std::int64_t end = fromMs + span * (c + 1) / width;
        // The column's leaves are [first, last), where last is the first leaf at or after its end.
        // Each search starts from the previous bound, so the leaves are walked forward once.
        const std::size_t last = LeafLowerBound(end, first);
        const RangeSummary sum = LeafRange(first, last);
        ChartColumn& column = columns[static_cast<std::size_t>(c)];
        column.cycles = sum.cycles;
        column.echo = ColumnOf(sum.echo);
        column.controller = ColumnOf(sum.controller);
        column.gateway = ColumnOf(sum.gateway);
        // A sample's gap lies between its predecessor and itself: the first
        // sample after the column reaches back into it, and one that starts
        // right at the column's start does not. (A minute's gaps count where
        // the minute lies.)
        std::uint32_t gaps = sum.gaps;
        // A held sample starting exactly at the column's start carries a gap that lies before the
        // column, so that gap is not counted here.
        if (first < last && first >= minutes_.size() && LeafTime(first) == start &&
            LeafHasGap(first))
            --gaps;
        // The first leaf after the column has a gap that began before it; if that leaf starts
        // after the column's start, the gap reaches back into the column.
        column.gap = gaps > 0 || (last < leaves && LeafHasGap(last) && LeafTime(last) > start);
        first = last;
    }
    return columns;
}

std::size_t Series::MemoryBytes() const {
    // Capacities are counted for the anchors and strings, sizes for the deques of gaps and
    // outages. The two trees report their own share.
    std::size_t bytes =
        sizeof(*this) + samples_.MemoryBytes() + minutes_.MemoryBytes() +
        anchors_.capacity() * sizeof(Anchor) + gaps_.size() * sizeof(GapRecord) +
        (echo_.ended.size() + controller_.ended.size() + gateway_.ended.size()) * sizeof(Outage);
    bytes += lastEchoFinding_.Text.capacity() + lastControllerFinding_.Text.capacity();
    for (const Finding* finding : {&lastEchoFinding_, &lastControllerFinding_})
        for (const std::string& fact : finding->Facts) bytes += sizeof(fact) + fact.capacity();
    // The events of the PC's side of the way and the last snapshot they are found from.
    for (const PathEvent& event : path_.Events()) bytes += sizeof(event) + event.text.capacity();
    if (const std::optional<os::PathSnapshot>& last = path_.Last())
        bytes += last->interfaceName.capacity() +
                 last->addresses.capacity() * sizeof(os::InterfaceAddress);
    return bytes;
}
