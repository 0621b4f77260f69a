// One address checked as the window checks it: the window's run record,
// filled by the same run without a window; with several cycles, the
// continuous test's cycles after it.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "ControllerProtocol.h"
#include "RunRecord.h"
#include "Series.h"

namespace check {

// The probes of a check with several cycles: the first is the window's run,
// the others cycles of an echo and a query sent together.
struct ProbeSeries {
    std::uint64_t cycles = 0;
    ProbeStats echo;        // answered: the device's own echo reply
    ProbeStats controller;  // answered: the device's accepted reply
    // The gateway's echo, when any cycle's route led through one.
    std::optional<ProbeStats> gateway;

    // Each outage with its cause, oldest first.
    struct OutageRecord {
        Probe probe = Probe::Echo;
        std::int64_t startWallMs = 0;
        std::int64_t durationMs = 0;
        std::string cause;  // KeyOf(OutageCause)
        std::string text;   // the cause's sentence
    };
    std::vector<OutageRecord> outages;
    // What changed on the PC's side of the way, oldest first.
    struct EventRecord {
        std::int64_t wallMs = 0;
        PathEventKind kind = PathEventKind::LinkDown;
        std::string text;
    };
    std::vector<EventRecord> events;
    // A second device on the device's address.
    struct ConflictRecord {
        std::string text;
        std::vector<std::array<std::uint8_t, 6>> macs;
    };
    std::optional<ConflictRecord> addressConflict;
    // "Ausfälle: N" and a line per outage, as the Dauertest's report has them.
    std::string outagesText;
};

// What a series holds for the check's output, taken at its end. device:
// the device's address (network byte order), for the address conflict.
ProbeSeries ProbeSeriesOf(const Series& series, std::uint32_t device);

struct AddressRun {
    RunRecord record;
    std::string failure;  // why the run could not go on (no socket); empty when it ran
    std::string report;   // the text of "Bericht kopieren"
    // With several cycles their figures; with one, the run record holds all.
    std::optional<ProbeSeries> series;
    bool timedOut = false;  // the check's time limit ended it; failure says so
    // When the run began, on the steady clock and the wall clock (ms since
    // 1970-01-01 UTC), and how long it took.
    std::chrono::steady_clock::time_point started{};
    std::int64_t startedWallMs = 0;
    std::int64_t durationMs = 0;
};

// Who wrote the reports: the program's name and version, the run's start
// and this computer's name, set once before the runs.
struct RunHeader {
    std::string program;
    std::string time;
    std::string computer;
};

// Runs every check for one address, as one press of "Starten" does. Safe to
// call from several threads at once: each call has its own record and
// sockets. The query goes to the controller's port, as the window's does; a
// test gives the port of a simulator of its own.
AddressRun RunAddress(const std::string& address, const RunHeader& header,
                      int controllerPort = controller_protocol::kPort);

// After RunAddress: count more cycles of an echo and a query sent together,
// the first one interval after the run began (or at once, if the run took
// longer), into one series with the run's own echo and query. Nothing when
// the run did not get as far as its echo. stop ends the cycles within about
// 50 ms; the figures are then those of the cycles done. Where the route
// leads through a gateway, the run's own cycle gets an echo to the gateway
// first, as every later cycle has one. onCycle, if given, gets the run's own
// cycle (number 1, with that echo) and each of the others as the series
// took it, as soon as it ends, on the calling thread.
using CycleHandler = std::function<void(const CycleRecord&)>;
void RunMoreCycles(AddressRun& run, std::uint64_t count, std::chrono::milliseconds interval,
                   std::stop_token stop, const CycleHandler& onCycle = {},
                   int controllerPort = controller_protocol::kPort);

// The run's own echo and query as a series' cycle; none when its echo was
// not checked (the address was refused, or no socket).
std::optional<CycleRecord> FirstCycleOf(const AddressRun& run);

// The figures of one probe, from the cycles or, with one, from the run's
// own echo and query.
ProbeStats EchoStatsOf(const AddressRun& run);
ProbeStats ControllerStatsOf(const AddressRun& run);

// A run that the time limit ended before it was done.
AddressRun TimedOutRun(const std::string& address, std::chrono::milliseconds limit);

// The echo's round trip when the device itself answered it; nothing after a
// router's message or none.
std::optional<double> DeviceEchoRoundTripMs(const RunRecord& record);

}  // namespace check
