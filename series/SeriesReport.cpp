/*
 * Builds the Dauertest's text from a Series, wording every line through the catalogue.
 * BuildSeriesReport gives the full report, and BuildSeriesSummary gives the shorter text shown
 * beside the chart. Both share the state text, the outage list or count and the conflict warning
 * through the public helpers here. Every timeline value goes through Series::WallMsAt before it is
 * shown. PointText then picks a clock time or a full date against a reference instant, so that a
 * point shows its date only when its day differs from that reference.
 */
#include "SeriesReport.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "SeriesCatalogue.h"
#include "dotted_decimal.h"

namespace {

// A time of day, with the date where it is not the reference's day.
std::string PointText(std::int64_t wallMs, std::int64_t referenceWallMs) {
    // For example, an outage from 23:58 to 00:03 the next day shows its end with the date, because
    // the end is compared with the outage's own start and not with the series' start.
    return catalogue::SameLocalDay(wallMs, referenceWallMs) ? catalogue::ClockTimeText(wallMs)
                                                            : catalogue::ShortDateTimeText(wallMs);
}

void AddLine(std::string& report, const std::string& line) {
    report += line;
    report += '\n';
}

// The probes whose outages are listed: the gateway's only where one was measured.
std::vector<Probe> OutageProbes(const Series& series) {
    // kProbes holds only Echo and Controller. The gateway is appended last, and only when at least
    // one echo was sent to it, so a device on the link lists no gateway outages.
    std::vector<Probe> probes(std::begin(kProbes), std::end(kProbes));
    if (series.Stats(Probe::Gateway).sent > 0) probes.push_back(Probe::Gateway);
    return probes;
}

void AddConflict(std::string& report, const Series& series, const std::string& address,
                 const MakerOf& makerOf) {
    const std::string warning = SeriesConflictText(series, address, makerOf);
    if (!warning.empty()) AddLine(report, warning);
}

}  // namespace

std::string SeriesStateText(const Series& series, Probe probe) {
    const ProbeStats stats = series.Stats(probe);
    return catalogue::StateText(stats.state,
                                PointText(series.WallMsAt(stats.sinceMs), series.StartWallMs()));
}

std::string SeriesOutagesText(const Series& series) {
    const std::int64_t start = series.StartWallMs();
    std::string report;
    // Every outage listed, both probes by time.
    std::vector<Outage> outages;
    std::uint64_t count = 0;
    std::uint64_t forgotten = 0;
    // The count is summed from each probe's statistics, while the list holds only what the series
    // still keeps: its ended outages plus the one still running. Those it no longer keeps are
    // counted apart as forgotten.
    for (const Probe probe : OutageProbes(series)) {
        const ProbeStats stats = series.Stats(probe);
        count += stats.outages;
        forgotten += series.ForgottenOutages(probe);
        outages.insert(outages.end(), series.EndedOutages(probe).begin(),
                       series.EndedOutages(probe).end());
        if (stats.current) outages.push_back(*stats.current);
    }
    // The sort is stable, so outages with the same start keep the probe order they were gathered
    // in (echo, controller, then gateway).
    std::stable_sort(outages.begin(), outages.end(),
                     [](const Outage& a, const Outage& b) { return a.startMs < b.startMs; });
    AddLine(report, catalogue::OutagesLine(count));
    if (forgotten > 0) AddLine(report, catalogue::ForgottenOutagesLine(forgotten));
    for (const Outage& outage : outages) {
        // The start is shown against the series' start, and the end against this outage's start.
        const std::int64_t from = series.WallMsAt(outage.startMs);
        const std::int64_t to = series.WallMsAt(outage.endMs);
        const std::string line =
            catalogue::OutageLine(outage.probe, PointText(from, start), PointText(to, from),
                                  outage.DurationMs(), outage.ongoing);
        AddLine(report, catalogue::OutageWithCause(line, ExplainOutage(series, outage).sentence));
    }
    return report;
}

std::string SeriesConflictText(const Series& series, const std::string& address,
                               const MakerOf& makerOf) {
    // An address that does not parse as dotted decimal yields an empty text, so no conflict search
    // is made for it.
    const auto device = os::ParseDottedDecimal(address);
    if (!device) return {};
    const auto conflict = FindAddressConflict(series, *device);
    return conflict ? AddressConflictText(*conflict, makerOf) : std::string();
}

std::string BuildSeriesReport(const Series& series, const std::string& address, int port,
                              const MakerOf& makerOf) {
    const std::int64_t start = series.StartWallMs();
    std::string report;
    AddLine(report, catalogue::SeriesTitle());
    AddLine(report, catalogue::SeriesAddressLine(address, port));
    AddLine(report, catalogue::SeriesStartLine(catalogue::DateTimeText(start)));
    AddLine(report, catalogue::SeriesIntervalLine(series.Interval()));
    AddLine(report, catalogue::SeriesCyclesLine(series.Cycles()));
    // A blank line separates the header block from the per-probe statistics and states.
    report += '\n';

    for (const Probe probe : kProbes)
        AddLine(report, catalogue::StatsLine(probe, series.Stats(probe)));
    for (const Probe probe : kProbes)
        AddLine(report, catalogue::StateLine(probe, SeriesStateText(series, probe)));

    report += SeriesOutagesText(series);
    AddConflict(report, series, address, makerOf);

    if (series.GapCount() > 0) {
        AddLine(report, catalogue::GapsLine(series.GapCount()));
        // The series counts more gaps than it lists. For example, with 12 counted and 10 listed,
        // one extra line names the 2 no longer listed.
        const std::uint64_t listed = series.Gaps().size();
        if (series.GapCount() > listed)
            AddLine(report, catalogue::ForgottenGapsLine(series.GapCount() - listed));
        for (const GapRecord& gap : series.Gaps()) {
            const std::int64_t from = series.WallMsAt(gap.fromMs);
            const std::int64_t to = series.WallMsAt(gap.toMs);
            // The length is taken on the timeline (toMs minus fromMs), not from the two wall-clock
            // points, so a clock jump does not distort it.
            AddLine(report, catalogue::GapLine(gap.kind, PointText(from, start),
                                               PointText(to, from), gap.toMs - gap.fromMs));
        }
    }
    if (series.LateReplies() > 0) AddLine(report, catalogue::LateRepliesLine(series.LateReplies()));
    if (series.StrangerDatagrams() > 0)
        AddLine(report, catalogue::StrangersLine(series.StrangerDatagrams()));

    // The last findings appear only when the series holds samples. Each finding's facts follow on
    // their own lines, indented by four spaces.
    if (!series.Empty()) {
        report += '\n';
        for (const Probe probe : kProbes) {
            const Finding& finding = series.LastFinding(probe);
            report += catalogue::LastFindingLabel(probe) + finding.Text + '\n';
            for (const std::string& fact : finding.Facts) report += "    " + fact + '\n';
        }
    }
    return report;
}

std::string BuildSeriesSummary(const Series& series, const std::string& address,
                               const MakerOf& makerOf) {
    const std::int64_t start = series.StartWallMs();
    std::string summary;
    std::uint64_t outages = 0;
    for (const Probe probe : kProbes)
        AddLine(summary, catalogue::StatsLine(probe, series.Stats(probe)));
    // The outage total includes the gateway where it was measured, although the statistics lines
    // above cover only the two probes every cycle has.
    for (const Probe probe : OutageProbes(series)) outages += series.Stats(probe).outages;
    AddLine(summary, catalogue::OutagesLine(outages));
    for (const Probe probe : OutageProbes(series)) {
        const ProbeStats stats = series.Stats(probe);
        // A probe that has had no outage has no longest one and gets no line.
        if (!stats.longest) continue;
        const std::int64_t from = series.WallMsAt(stats.longest->startMs);
        const std::int64_t to = series.WallMsAt(stats.longest->endMs);
        AddLine(summary,
                catalogue::LongestOutageLine(probe, PointText(from, start), PointText(to, from),
                                             stats.longest->DurationMs(), stats.longest->ongoing));
    }
    AddConflict(summary, series, address, makerOf);
    for (const Probe probe : kProbes)
        AddLine(summary, catalogue::StateLine(probe, SeriesStateText(series, probe)));
    // The summary words each last finding on one line through Describe, where the report lists its
    // facts separately.
    if (!series.Empty())
        for (const Probe probe : kProbes)
            AddLine(summary,
                    catalogue::LastFindingLabel(probe) + series.LastFinding(probe).Describe());
    return summary;
}
