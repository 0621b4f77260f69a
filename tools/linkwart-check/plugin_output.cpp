/*
 * Builds the Monitoring Plugins output for check runs: German status summaries, performance data
 * in the plugin format, ping-style statistics and report text, and rebuilds a saved series file
 * into a run. PluginText drives it: it rates every run with StateOf, heads the text with the worst
 * state, then adds SummaryOf, PerformanceData and StatisticsText for each address. Runs with a
 * series and single-cycle runs take different wording; summaries choose by run.series, performance
 * data by settings->cycles.
 */
#include "plugin_output.h"

#include <algorithm>

#include "SavedSeries.h"
#include "SeriesCatalogue.h"
#include "SeriesReport.h"
#include "TextForms.h"
#include "check_run.h"
#include "dotted_decimal.h"

namespace check {

namespace {

// A figure as German writes it, with the given decimals: "2,1"; a
// measured figure is never below zero.
std::string German(double value, int decimals) {
    // Negative figures are clamped first, so -0.3 is formatted as 0.0 with its decimals.
    return DecimalComma(value < 0 ? 0.0 : value, decimals);
}

// Milliseconds as German writes them: "2,1 ms".
std::string GermanMilliseconds(double ms) {
    return German(ms, 1) + " ms";
}

// The guidelines' number: a full stop, no exponent, no needless digits.
std::string PerformanceNumber(double value) {
    // The same clamp applies before the full-stop formatting.
    return TrimmedNumber(value < 0 ? 0.0 : value);
}

// Only one trailing full stop is removed, so a finding's sentence can sit mid-line before "; ...".
std::string WithoutFinalStop(std::string text) {
    if (!text.empty() && text.back() == '.') text.pop_back();
    return text;
}

// "Controller-Verlust 50,0 % > 20 % (Warnung)", joined; the losses only
// where the words before say nothing of them.
std::string CrossingsText(const char* probe, const ProbeStats& stats,
                          const ProbeThresholds& thresholds, bool withLoss) {
    std::string text;
    // Each crossing becomes "<probe>-Verlust x % > limit %" or "<probe>-Mittel x ms > limit ms";
    // with withLoss false the loss crossings are skipped, so a critical mean of 2.14 ms reads
    // "Controller-Mittel 2,1 ms > … ms (kritisch)".
    for (const Crossing& crossing : CrossingsOf(stats, thresholds)) {
        if (crossing.loss && !withLoss) continue;
        // The separator goes only between entries, never before the first.
        text += text.empty() ? "" : ", ";
        text += std::string(probe) + (crossing.loss ? "-Verlust " : "-Mittel ");
        text += crossing.loss ? German(crossing.value, 1) + " % > " +
                                    TrimmedDecimalComma(crossing.limit) + " %"
                              : GermanMilliseconds(crossing.value) + " > " +
                                    TrimmedDecimalComma(crossing.limit) + " ms";
        text += crossing.critical ? " (kritisch)" : " (Warnung)";
    }
    return text;
}

std::string Joined(const std::string& a, const std::string& b) {
    // Either side empty yields the other unchanged; both empty yields an empty string.
    return a.empty() ? b : b.empty() ? a : a + ", " + b;
}

// ", Mittel 2,1 ms" where something was answered.
std::string MeanText(const ProbeStats& stats) {
    return stats.roundTrip ? ", Mittel " + GermanMilliseconds(stats.roundTrip->meanMs) : "";
}

// Summary for a run with a series: answered out of sent per probe, the means where anything
// answered, failed checks, then crossings including losses.
std::string SeveralCyclesSummary(const AddressRun& run, const Thresholds& thresholds) {
    const ProbeStats controller = ControllerStatsOf(run);
    const ProbeStats echo = EchoStatsOf(run);
    const std::string sent = std::to_string(controller.sent);
    std::string summary = run.record.address + ": ";
    // Zero answered leaves out the mean: "Controller antwortet nicht, 0 von 10 Abfragen"; 7 of 10
    // gives "Controller antwortet auf 7 von 10 Abfragen, Mittel 2,1 ms".
    summary += controller.answered == 0
                   ? "Controller antwortet nicht, 0 von " + sent + " Abfragen"
                   : "Controller antwortet auf " + std::to_string(controller.answered) + " von " +
                         sent + " Abfragen" + MeanText(controller);
    summary += "; Echo: " + std::to_string(echo.answered) + " von " + std::to_string(echo.sent) +
               " beantwortet" + MeanText(echo);
    std::string failed;
    // Only the Winsock and Network checks are named here, unlike the single-cycle summary, which
    // walks the whole kCheckTable.
    for (const RunCheck check : {RunCheck::Winsock, RunCheck::Network})
        if (run.record[check].verdict == Verdict::Failed)
            failed += (failed.empty() ? "" : ", ") + std::string(CheckLabel(check));
    if (!failed.empty()) summary += "; fehlgeschlagen: " + failed;
    const std::string crossed =
        Joined(CrossingsText("Controller", controller, thresholds.controller, true),
               CrossingsText("Echo", echo, thresholds.echo, true));
    if (!crossed.empty()) summary += "; Schwelle überschritten: " + crossed;
    return summary;
}

// One probe's performance data: round trip and, with several cycles, loss.
struct PerformanceItem {
    const char* rttLabel;
    const char* lossLabel;
    std::optional<double> roundTripMs;
    // Both pointers refer to locals of PerformanceData, so an item is valid only during that call.
    const ProbeStats* stats;
    const ProbeThresholds* thresholds;
};

}  // namespace

// The cases are tried in order and the first that applies wins: address problem, timeout, failure,
// series, then the controller's verdict.
std::string SummaryOf(const AddressRun& run, const Thresholds& thresholds) {
    const RunRecord& record = run.record;
    const std::string head = record.address + ": ";
    if (record.addressProblem)
        return head + kInvalidAddressLabel + " – " + WithoutFinalStop(*record.addressProblem);
    // A timed-out run's failure text is the whole message, with no "Prüfung nicht möglich" prefix.
    if (run.timedOut) return head + run.failure;
    if (!run.failure.empty()) return head + "Prüfung nicht möglich – " + run.failure;
    if (run.series) return SeveralCyclesSummary(run, thresholds);
    const CheckRecord& controller = record[RunCheck::Controller];
    // Passed falls through to the full line; Failed names a failed query; every other verdict is
    // reported as no answer.
    switch (controller.verdict) {
        case Verdict::Passed:
            break;
        case Verdict::Failed:
            return head + "Controller-Abfrage fehlgeschlagen – " +
                   WithoutFinalStop(controller.finding.Text);
        default:
            return head + "Controller antwortet nicht – " +
                   WithoutFinalStop(controller.finding.Text);
    }
    std::string summary = head + "Controller antwortet";
    if (record.query.roundTripMs)
        summary += " nach " + GermanMilliseconds(*record.query.roundTripMs);
    std::string failed;
    // Every check in kCheckTable with a Failed verdict is named by its label, in table order.
    for (const CheckEntry& entry : kCheckTable)
        if (record[entry.check].verdict == Verdict::Failed)
            failed += (failed.empty() ? "" : ", ") + std::string(entry.label);
    if (!failed.empty()) summary += "; fehlgeschlagen: " + failed;
    // A single probe's loss is its lamp, named above; only a slow answer
    // needs saying.
    const std::string crossed =
        Joined(CrossingsText("Controller", ControllerStatsOf(run), thresholds.controller, false),
               CrossingsText("Echo", EchoStatsOf(run), thresholds.echo, false));
    if (!crossed.empty()) summary += "; Schwelle überschritten: " + crossed;
    return summary;
}

std::string PerformanceData(const AddressRun& run, const std::string& labelPrefix,
                            const std::optional<CheckSettings>& settings) {
    // Without settings the single-cycle form is used even when the run holds a series.
    const bool severalCycles = settings && settings->cycles > 1;
    const ProbeStats echo = EchoStatsOf(run);
    const ProbeStats controller = ControllerStatsOf(run);
    const auto mean = [](const ProbeStats& stats) {
        return stats.roundTrip ? std::optional<double>(stats.roundTrip->meanMs) : std::nullopt;
    };
    // Empty thresholds leave the warning and critical fields blank: "'echo_rtt'=0.21ms;;;0".
    const Thresholds none{ProbeThresholds{}, ProbeThresholds{}};
    const Thresholds& thresholds = settings ? settings->thresholds : none;
    // One cycle: the round trips as the run measured them (the query's also
    // for a wrong reply); several: the means of the answered ones.
    const PerformanceItem items[] = {
        {"echo_rtt", "echo_pl", severalCycles ? mean(echo) : DeviceEchoRoundTripMs(run.record),
         &echo, &thresholds.echo},
        {"query_rtt", "query_pl", severalCycles ? mean(controller) : run.record.query.roundTripMs,
         &controller, &thresholds.controller},
    };
    std::string data;
    const auto label = [&](const char* name) {
        if (!data.empty()) data += ' ';
        // A quote in a label is doubled, as the guidelines ask.
        std::string quoted;
        for (const char c : (labelPrefix.empty() ? "" : labelPrefix + " ") + name)
            quoted += c == '\'' ? std::string("''") : std::string(1, c);
        data += "'" + quoted + "'=";
    };
    // The member pointer picks roundTripMs or lossPercent from each level; warning 20 and critical
    // 60 give ";20;60", critical alone gives ";;60".
    const auto limits = [](const ProbeThresholds& probe, double Threshold::*field) {
        const auto one = [&](const std::optional<Threshold>& t) {
            return t ? PerformanceNumber((*t).*field) : std::string();
        };
        return ";" + one(probe.warning) + ";" + one(probe.critical);
    };
    for (const PerformanceItem& item : items) {
        label(item.rttLabel);
        // An unmeasured round trip is a bare "U" with no unit or limits; a measured one ends with
        // the minimum 0.
        data += item.roundTripMs ? PerformanceNumber(*item.roundTripMs) + "ms" +
                                       limits(*item.thresholds, &Threshold::roundTripMs) + ";0"
                                 : "U";
    }
    // Loss entries exist only with several cycles, after all round-trip entries.
    if (!severalCycles) return data;
    for (const PerformanceItem& item : items) {
        label(item.lossLabel);
        // Nothing sent gives "U" instead of a percentage; otherwise the range 0 to 100 closes the
        // entry.
        data += item.stats->sent > 0
                    ? PerformanceNumber(item.stats->LossPercent()) + "%" +
                          limits(*item.thresholds, &Threshold::lossPercent) + ";0;100"
                    : "U";
    }
    return data;
}

std::string StatisticsText(const AddressRun& run) {
    // Single-cycle runs have no statistics block.
    if (!run.series) return {};
    // The Dauertest window's own lines, the gateway's where there was one,
    // and the outages as its report lists them.
    std::string text = catalogue::StatsLine(Probe::Echo, EchoStatsOf(run)) + "\n" +
                       catalogue::StatsLine(Probe::Controller, ControllerStatsOf(run)) + "\n";
    // The gateway line appears only when the series recorded a gateway.
    if (run.series->gateway)
        text += catalogue::StatsLine(Probe::Gateway, *run.series->gateway) + "\n";
    return text + run.series->outagesText;
}

AddressRun SavedRun(const SeriesFile& file, const std::string& path) {
    Series series;
    // The series must be rebuilt before any of its getters below are read.
    RebuildSeries(file, series);
    AddressRun run;
    run.record.address = SavedSeriesAddress(file.info, path);
    // An address that does not parse as dotted decimal passes 0 on.
    run.series = ProbeSeriesOf(series, os::ParseDottedDecimal(run.record.address).value_or(0));
    run.startedWallMs = series.StartWallMs();
    // Duration spans the first to the last row's wall time: rows at 1000 and 61000 give 60000; no
    // rows give 0.
    run.durationMs = file.rows.empty() ? 0 : file.rows.back().wallMs - file.rows.front().wallMs;
    std::string& report = run.report;
    report = catalogue::SeriesStartLine(catalogue::DateTimeText(series.StartWallMs())) + "\n" +
             catalogue::SeriesIntervalLine(series.Interval()) + "\n" +
             catalogue::SeriesCyclesLine(series.Cycles()) + "\n";
    for (const Probe probe : kProbes)
        report += catalogue::StateLine(probe, SeriesStateText(series, probe)) + "\n";
    report += SeriesOutagesText(series);
    // Each note ends with its own newline, after the outages.
    for (const std::string& note : file.notes) report += note + "\n";
    return run;
}

std::string PluginText(const std::vector<AddressRun>& runs, const CheckSettings& settings) {
    const Thresholds& thresholds = settings.thresholds;
    std::vector<State> states;
    // states stays index-aligned with runs; the grouping and each block's head read it by index.
    for (const AddressRun& run : runs) states.push_back(StateOf(run, thresholds));
    const State worst = WorstOf(states);
    std::string text = "LINKWART " + StateName(worst) + " - ";
    // One address: status line, a pipe and its performance data, then statistics and report, with
    // no per-address heading.
    if (runs.size() == 1) {
        text += SummaryOf(runs.front(), thresholds) + " | " +
                PerformanceData(runs.front(), {}, settings) + "\n";
        text += StatisticsText(runs.front()) + runs.front().report;
        return text;
    }
    // Several: the addresses by state, worst first; each one's own status
    // line and report follow, one block per address.
    text += std::to_string(runs.size()) + " Adressen";
    const auto timedOut =
        std::find_if(runs.begin(), runs.end(), [](const AddressRun& r) { return r.timedOut; });
    // Only the first timed-out run's failure text is added to the header.
    if (timedOut != runs.end()) text += "; " + timedOut->failure;
    // Runs a, b, c with states Ok, Critical, Ok list b under Critical first, then "a, c" under Ok;
    // states with no address are left out.
    for (const State state : {State::Critical, State::Warning, State::Unknown, State::Ok}) {
        std::string addresses;
        for (std::size_t i = 0; i < runs.size(); ++i)
            if (states[i] == state)
                addresses += (addresses.empty() ? "" : ", ") + runs[i].record.address;
        if (!addresses.empty()) text += "; " + StateName(state) + ": " + addresses;
    }
    std::string performance;
    // Each address prefixes its labels, so the same item names from different addresses stay
    // distinct.
    for (const AddressRun& run : runs)
        performance +=
            (performance.empty() ? "" : " ") + PerformanceData(run, run.record.address, settings);
    text += " | " + performance + "\n";
    // A blank line separates the blocks, each headed by its own state name and summary.
    for (std::size_t i = 0; i < runs.size(); ++i) {
        text += "\n" + StateName(states[i]) + " - " + SummaryOf(runs[i], thresholds) + "\n";
        text += StatisticsText(runs[i]) + runs[i].report;
    }
    return text;
}

}  // namespace check
