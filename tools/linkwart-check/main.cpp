// linkwart-check: the checks of Linkwart's window for scripts and monitoring
// systems. For each address the same checks, verdicts and findings as a run
// in the window, printed as the Monitoring Plugins conventions ask (status
// line, performance data, exit code), as a JSON document or in Prometheus'
// text format.
#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "RunReport.h"
#include "SeriesCsv.h"
#include "SeriesFileReader.h"
#include "check_run.h"
#include "console.h"
#include "csv_target.h"
#include "discovery.h"
#include "json_output.h"
#include "options.h"
#include "os.h"
#include "parallel_runs.h"
#include "plugin_output.h"
#include "prometheus_output.h"
#include "time_limit.h"

namespace {

// How long runs cut off by the time limit get to end on their own before
// the process ends them: the cycles stop at once, only a run's first,
// blocking exchange may not.
constexpr std::chrono::milliseconds kGraceAfterLimit{50};

std::string Output(const check::Options& options, const check::CheckSettings& settings,
                   const check::RunHeader& header, double startUnixSeconds,
                   const std::vector<check::AddressRun>& runs) {
    switch (options.output) {
        case check::Output::Json:
            return check::RunsAsJson(PROGRAM_VERSION, header, runs, settings, options.timeout);
        case check::Output::Prometheus:
            return check::RunsAsPrometheus(runs, settings, startUnixSeconds);
        case check::Output::Plugin:
            break;
    }
    return check::PluginText(runs, settings);
}

}  // namespace

int main(int argc, char** argv) {
    // The time limit counts from here: everything before the runs (the
    // computer's name, say) is part of the check.
    const auto entered = std::chrono::steady_clock::now();
    const std::vector<std::string> arguments(argv + 1, argv + std::max(argc, 1));
    // What the echoes need of the system is prepared before anything else
    // runs; reading the command line runs no thread and opens nothing, so it
    // may come after.
    check::PrepareProcess();
    const check::ParseResult parsed = check::ParseOptions(arguments);

    constexpr int kUnknown = static_cast<int>(check::State::Unknown);
    if (!parsed.options) {
        std::fprintf(stderr, "linkwart-check: %s\n", parsed.error.c_str());
        return kUnknown;
    }
    const check::Options& options = *parsed.options;
    if (options.discover) return check::DiscoveryMain(options, PROGRAM_VERSION);
    if (options.help) return check::WriteOut(check::UsageText()) ? 0 : kUnknown;
    if (options.version)
        return check::WriteOut("linkwart-check " PROGRAM_VERSION "\n") ? 0 : kUnknown;

    if (options.readPath) {
        // A saved Verlauf goes the live run's way out, judged by the same
        // thresholds; one that cannot be read is UNKNOWN with its sentence.
        const SeriesFile file = ReadSeriesFileAt(*options.readPath);
        if (file.error) {
            std::fprintf(stderr, "linkwart-check: %s\n", file.error->c_str());
            return kUnknown;
        }
        const std::vector<check::AddressRun> runs{check::SavedRun(file, *options.readPath)};
        const std::int64_t startMs = runs.front().startedWallMs;
        const check::RunHeader header{"Linkwart " PROGRAM_VERSION,
                                      LocalTimeText(static_cast<std::time_t>(startMs / 1000)),
                                      file.info.computer};
        // Judged as a run of several cycles, whatever the file holds: its
        // loss counts as a Dauertest's does.
        const check::CheckSettings settings{
            options.thresholds,
            static_cast<int>(std::clamp<std::uint64_t>(runs.front().series->cycles, 2, INT_MAX)),
            file.interval.value_or(options.interval)};
        if (!check::WriteOut(Output(options, settings, header, startMs / 1000.0, runs)))
            return kUnknown;
        return static_cast<int>(check::StateOf(runs.front(), options.thresholds));
    }

    const auto started = std::chrono::system_clock::now();
    const double startUnixSeconds =
        std::chrono::duration<double>(started.time_since_epoch()).count();
    const check::RunHeader header{"Linkwart " PROGRAM_VERSION,
                                  LocalTimeText(std::chrono::system_clock::to_time_t(started)),
                                  os::ComputerName()};
    const check::CheckSettings settings{options.thresholds, options.packets, options.interval};

    // The file is made before anything is sent, so that a path that cannot
    // be written costs no run. It starts empty, as the window's does when
    // saved before the first cycle (or goes on with a Verlauf already
    // there), and takes each cycle as it ends.
    std::optional<check::CsvTarget> csv;
    std::string csvError;
    if (options.csvPath) {
        try {
            csv.emplace(*options.csvPath);
        } catch (const CsvError& error) {
            std::fprintf(stderr, "linkwart-check: %s\n", error.what());
            return kUnknown;
        }
    }
    // Only one address writes (--csv takes one), so no lock. After a failed
    // write the file is left as it is and the check goes on.
    const auto writeCycle = [&](const CycleRecord& cycle) {
        if (!csv || !csvError.empty()) return;
        try {
            csv->Append(cycle);
        } catch (const CsvError& error) {
            csvError = error.what();
        }
    };

    std::stop_source stop;
    std::vector<check::AddressRun> runs;
    const auto work = [&] {
        runs = check::RunAll(
            options.addresses, check::kRunsAtOnce,
            [&](const std::string& address) {
                check::AddressRun run = check::RunAddress(address, header);
                // With more cycles, the run's own comes with them (and its gateway's echo).
                if (options.packets <= 1)
                    if (const std::optional<CycleRecord> first = check::FirstCycleOf(run))
                        writeCycle(*first);
                if (options.packets > 1)
                    check::RunMoreCycles(run, options.packets - 1, options.interval,
                                         stop.get_token(), writeCycle);
                return run;
            },
            stop.get_token());
    };
    check::Ending ending = check::Ending::InTime;
    if (options.timeout)
        ending = check::RunUntil(
            work, entered + *options.timeout, [&] { stop.request_stop(); }, kGraceAfterLimit);
    else
        work();

    if (ending != check::Ending::InTime) {
        // Whatever the runs found so far stays unsaid: the state is UNKNOWN.
        std::vector<check::AddressRun> cutOff;
        for (const std::string& address : options.addresses)
            cutOff.push_back(check::TimedOutRun(address, *options.timeout));
        const bool written =
            check::WriteOut(Output(options, settings, header, startUnixSeconds, cutOff));
        (void)written;  // UNKNOWN either way
        if (ending == check::Ending::StillRunning) check::EndNow(kUnknown);
        return kUnknown;
    }

    std::vector<check::State> states;
    for (const check::AddressRun& run : runs)
        states.push_back(check::StateOf(run, options.thresholds));
    if (!check::WriteOut(Output(options, settings, header, startUnixSeconds, runs)))
        return kUnknown;
    // The file asked for is incomplete: the check could not do all it was told.
    if (!csvError.empty()) {
        std::fprintf(stderr, "linkwart-check: %s\n", csvError.c_str());
        return kUnknown;
    }
    return static_cast<int>(check::WorstOf(states));
}
