/*
 * Checks one address and, when asked, continues it as a series of timed cycles. RunAddress runs
 * every check with its own UDP client, times the run and builds its report text; a thrown socket
 * error becomes the run's failure instead of leaving the function. FirstCycleOf turns that run
 * record into cycle 1 of a Series. RunMoreCycles adds a gateway echo to that cycle, then runs a
 * ContinuousTest whose cycles and path snapshots are shifted onto the run's timeline and appended,
 * under a mutex, to a Series they share with the calling thread. ProbeSeriesOf condenses that
 * Series into run.series, and the Stats helpers read it or fall back to the run's own cycle.
 */
#include "check_run.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <mutex>

#include "ContinuousTest.h"
#include "IdUDPClient.h"
#include "NetChecks.h"
#include "OutageCause.h"
#include "RunReport.h"
#include "SeriesReport.h"
#include "TestRun.h"
#include "TextForms.h"
#include "dotted_decimal.h"
#include "path_watch.h"

namespace check {

namespace {

// Signed, truncated toward zero, and negative when to is earlier than from.
std::int64_t MillisecondsBetween(std::chrono::steady_clock::time_point from,
                                 std::chrono::steady_clock::time_point to) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
}

// Without cycles, a throwaway Series holding only the run's own cycle gives one run the same
// ProbeStats shape as a series; a run that never reached its echo gives default stats. Only one
// cycle is appended, so the fixed one-second interval sets no timing here.
ProbeStats StatsOf(const AddressRun& run, Probe probe) {
    if (run.series) return probe == Probe::Echo ? run.series->echo : run.series->controller;
    const std::optional<CycleRecord> first = FirstCycleOf(run);
    if (!first) return {};
    Series series;
    series.Begin(run.startedWallMs, std::chrono::milliseconds(1000));
    series.Append(*first);
    return series.Stats(probe);
}

}  // namespace

// The steady clock times the run and the wall clock dates it; both are taken before the checks so
// a failed run still has them.
AddressRun RunAddress(const std::string& address, const RunHeader& header, int controllerPort) {
    AddressRun run;
    run.started = std::chrono::steady_clock::now();
    run.startedWallMs = WallClockMs();
    try {
        TIdUDPClient client;
        client.SetPort(controllerPort);
        // RunChecks fills run.record; if it throws, the record keeps whatever was filled before,
        // and that partial record still goes into the report below.
        RunChecks(run.record, client, address);
    } catch (const std::exception& error) {
        // Activating the client failed ("Cannot allocate socket."): the
        // window shows it in a message box and stops, and so does this run.
        run.failure = error.what();
    }
    // Measured after a failure too, so the report and the first cycle's end time always have a
    // duration.
    run.durationMs = MillisecondsBetween(run.started, std::chrono::steady_clock::now());
    run.report = BuildReport(run.record, {header.program, header.time, header.computer});
    return run;
}

std::optional<CycleRecord> FirstCycleOf(const AddressRun& run) {
    const RunRecord& record = run.record;
    // A failed run or an echo never checked has nothing to put in a series; RunMoreCycles then
    // stops at once.
    if (!run.failure.empty() || record[RunCheck::Ping].verdict == Verdict::NotChecked)
        return std::nullopt;
    CycleRecord cycle;
    cycle.number = 1;
    cycle.wallMs = run.startedWallMs;
    // The series' timeline starts with the run at 0, so cycle 1 ends at the run's duration.
    cycle.endMs = run.durationMs;
    Sample& sample = cycle.sample;
    // A round trip exists only when the ping check passed; otherwise the outcome is taken from the
    // echo facts.
    if (const std::optional<double> echoMs = DeviceEchoRoundTripMs(record)) {
        sample.echo = EchoKey::Replied;
        sample.echoMs = static_cast<float>(*echoMs);
    } else {
        // The lamp decides: an answer from anyone but the device is no reply.
        sample.echo = EchoKeyOf(record.echo.outcome, record.echo.sent);
        if (sample.echo == EchoKey::Replied) sample.echo = EchoKey::Failed;
    }
    // Fits the reply length into 16 bits: a negative length becomes 0, 70000 becomes 65535.
    sample.replyLength =
        static_cast<std::uint16_t>(std::clamp(record.query.replyLength, 0, 0xFFFF));
    // Passed is Accepted with its round trip, or 0 when none was measured; any verdict other than
    // Passed or Failed is told apart by whether bytes came back, so a 12-byte reply is WrongReply
    // and none is NoReply.
    switch (record[RunCheck::Controller].verdict) {
        case Verdict::Passed:
            sample.controller = ControllerKey::Accepted;
            sample.controllerMs = static_cast<float>(record.query.roundTripMs.value_or(0));
            break;
        case Verdict::Failed:
            sample.controller = ControllerKey::Failed;
            break;
        default:
            sample.controller =
                record.query.replyLength > 0 ? ControllerKey::WrongReply : ControllerKey::NoReply;
    }
    // Capped to fit a byte: 300 dropped replies count as 255.
    sample.strangers =
        static_cast<std::uint8_t>(std::min<std::size_t>(record.query.droppedCount, 255));
    cycle.echo = record[RunCheck::Ping].finding;
    cycle.controller = record[RunCheck::Controller].finding;
    return cycle;
}

void RunMoreCycles(AddressRun& run, std::uint64_t count, std::chrono::milliseconds interval,
                   std::stop_token stop, const CycleHandler& onCycle, int controllerPort) {
    std::optional<CycleRecord> first = FirstCycleOf(run);
    // Without a first cycle nothing runs and run.series stays empty.
    if (!first) return;
    // An address that does not parse becomes 0; it is used for the path snapshots and the address
    // conflict.
    const std::uint32_t device = os::ParseDottedDecimal(run.record.address).value_or(0);
    // The cycles' test and its change listener observe the way into this
    // series as well, on their own threads.
    std::mutex seriesMutex;
    // Filled by this thread until the cycles start, then by the ContinuousTest callbacks, which
    // take seriesMutex.
    Series series;
    series.Begin(run.startedWallMs, interval);
    {
        // The run's own cycle gets the gateway's echo the cycles have: the
        // way as it is now, an echo to its gateway, if any, and nowhere else.
        const os::PathSnapshot snapshot = os::ReadPathSnapshot(device);
        // The path is observed at time 0, the run's start.
        series.ObservePath(snapshot, 0, device);
        // A gateway is echoed only when the route was found, leads through a gateway other than
        // the device itself, and no stop was asked; a thrown PingHost marks the gateway Failed
        // instead of ending the series.
        if (snapshot.route == os::RouteOutcome::Found && snapshot.gateway != 0 &&
            snapshot.gateway != device && !stop.stop_requested()) {
            Finding finding;
            EchoFacts facts;
            try {
                PingHost(snapshot.gateway, kEchoWaitMs, finding, &facts);
                first->sample.gateway = EchoKeyOf(facts.outcome, facts.sent);
            } catch (const std::exception&) {
                first->sample.gateway = EchoKey::Failed;
            }
            // Only a reply carries a round trip, 0 when none was measured.
            if (first->sample.gateway == EchoKey::Replied)
                first->sample.gatewayMs = static_cast<float>(facts.roundTripMs.value_or(0));
        }
    }
    series.Append(*first);
    // Cycle 1 goes out on the calling thread before any waiting.
    if (onCycle) onCycle(*first);
    try {
        // The second cycle is due one interval after the run began.
        std::mutex mutex;
        std::condition_variable_any wake;
        std::unique_lock lock(mutex);
        wake.wait_until(lock, stop, run.started + interval, [] { return false; });
        lock.unlock();

        ContinuousSettings settings;
        settings.address = run.record.address;
        settings.port = controllerPort;
        settings.interval = interval;
        ContinuousTest cycles(settings);
        // Their timeline starts with their first cycle; the series' with the run.
        const std::int64_t offsetMs =
            MillisecondsBetween(run.started, std::chrono::steady_clock::now());
        cycles.SetOnPathSnapshot([&](const os::PathSnapshot& snapshot, std::int64_t timeMs) {
            const std::lock_guard seriesLock(seriesMutex);
            series.ObservePath(snapshot, timeMs + offsetMs, device);
        });
        // Each cycle is renumbered after those already in the series, so the cycles continue from
        // 2.
        cycles.SetOnCycle([&](const CycleRecord& cycle) {
            CycleRecord moved = cycle;
            moved.number = series.Cycles() + 1;
            moved.sample.timeMs += offsetMs;
            moved.endMs += offsetMs;
            for (PathEvent& event : moved.events) event.timeMs += offsetMs;
            {
                const std::lock_guard seriesLock(seriesMutex);
                series.Append(moved);
            }
            if (onCycle) onCycle(moved);
            // A stop asked just before the cycles began is met here.
            if (stop.stop_requested()) cycles.Stop();
        });
        // Calls Stop when a stop is asked during RunCycles; one asked before registration runs the
        // callback at once, and RunCycles is then skipped.
        const std::stop_callback onStop(stop, [&cycles] { cycles.Stop(); });
        if (!stop.stop_requested()) cycles.RunCycles(count, interval);
    } catch (const std::exception& error) {
        // No socket for the cycles: the check cannot run, as without one for the run.
        run.failure = error.what();
        return;
    }
    run.series = ProbeSeriesOf(series, os::ParseDottedDecimal(run.record.address).value_or(0));
}

// The gateway's figures are kept only when at least one gateway echo was sent. Ended outages and
// each probe's still-open one are merged and stable-sorted by start, so outages starting together
// keep the order Echo, Controller, Gateway; all times become wall-clock times through WallMsAt.
ProbeSeries ProbeSeriesOf(const Series& series, std::uint32_t device) {
    ProbeSeries probes;
    probes.cycles = series.Cycles();
    probes.echo = series.Stats(Probe::Echo);
    probes.controller = series.Stats(Probe::Controller);
    const ProbeStats gateway = series.Stats(Probe::Gateway);
    if (gateway.sent > 0) probes.gateway = gateway;
    std::vector<Outage> outages;
    for (const Probe probe : {Probe::Echo, Probe::Controller, Probe::Gateway}) {
        outages.insert(outages.end(), series.EndedOutages(probe).begin(),
                       series.EndedOutages(probe).end());
        if (const std::optional<Outage> current = series.Stats(probe).current)
            outages.push_back(*current);
    }
    std::stable_sort(outages.begin(), outages.end(),
                     [](const Outage& a, const Outage& b) { return a.startMs < b.startMs; });
    for (const Outage& outage : outages) {
        const OutageExplanation why = ExplainOutage(series, outage);
        probes.outages.push_back({outage.probe, series.WallMsAt(outage.startMs),
                                  outage.DurationMs(), KeyOf(why.cause), why.sentence});
    }
    for (const PathEvent& event : series.Path().Events())
        probes.events.push_back({series.WallMsAt(event.timeMs), event.kind, event.text});
    // The conflict text gets an empty maker name for every MAC.
    if (const std::optional<AddressConflict> conflict = FindAddressConflict(series, device)) {
        // The maker's name is left out: the check knows no list of makers.
        probes.addressConflict = ProbeSeries::ConflictRecord{
            AddressConflictText(*conflict,
                                [](const std::array<std::uint8_t, 6>&) { return std::string(); }),
            conflict->macs};
    }
    probes.outagesText = SeriesOutagesText(series);
    return probes;
}

ProbeStats EchoStatsOf(const AddressRun& run) {
    return StatsOf(run, Probe::Echo);
}

ProbeStats ControllerStatsOf(const AddressRun& run) {
    return StatsOf(run, Probe::Controller);
}

AddressRun TimedOutRun(const std::string& address, std::chrono::milliseconds limit) {
    AddressRun run;
    run.record.address = address;
    run.timedOut = true;
    run.failure = "Zeitgrenze erreicht – Prüfung nach " +
                  TrimmedDecimalComma(static_cast<double>(limit.count()) / 1000) + " s abgebrochen";
    return run;
}

// Only a passed ping gives a round trip, and the echo's own round trip may still be empty.
std::optional<double> DeviceEchoRoundTripMs(const RunRecord& record) {
    if (record[RunCheck::Ping].verdict != Verdict::Passed) return std::nullopt;
    return record.echo.roundTripMs;
}

}  // namespace check
