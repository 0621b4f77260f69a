// linkwart-check: the checks of Linkwart's window for scripts and monitoring
// systems. For each address the same checks, verdicts and findings as a run
// in the window, printed as the Monitoring Plugins conventions ask (status
// line, performance data, exit code) or as a JSON document.
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "RunReport.h"
#include "check_run.h"
#include "console.h"
#include "json_output.h"
#include "options.h"
#include "os.h"
#include "parallel_runs.h"
#include "plugin_output.h"

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + std::max(argc, 1));
    // One echo socket for each run that can go at the same time, opened before
    // anything else runs.
    const int addressCount =
        static_cast<int>(std::count_if(arguments.begin(), arguments.end(),
                                       [](const std::string& a) { return a.rfind('-', 0) != 0; }));
    check::PrepareProcess(std::clamp(addressCount, 1, check::kRunsAtOnce));

    constexpr int kUnknown = static_cast<int>(check::State::Unknown);
    const check::ParseResult parsed = check::ParseOptions(arguments);
    if (!parsed.options) {
        std::fprintf(stderr, "linkwart-check: %s\n", parsed.error.c_str());
        return kUnknown;
    }
    const check::Options& options = *parsed.options;
    if (options.help) return check::WriteOut(check::UsageText()) ? 0 : kUnknown;
    if (options.version)
        return check::WriteOut("linkwart-check " PROGRAM_VERSION "\n") ? 0 : kUnknown;

    const check::RunHeader header{"Linkwart " PROGRAM_VERSION, LocalTimeText(std::time(nullptr)),
                                  os::ComputerName()};
    const std::vector<check::AddressRun> runs = check::RunAll(
        options.addresses, check::kRunsAtOnce,
        [&header](const std::string& address) { return check::RunAddress(address, header); });

    std::vector<check::State> states;
    for (const check::AddressRun& run : runs) states.push_back(check::StateOf(run));
    const std::string text =
        options.json ? check::RunsAsJson(PROGRAM_VERSION, header, runs) : check::PluginText(runs);
    if (!check::WriteOut(text)) return kUnknown;
    return static_cast<int>(check::WorstOf(states));
}
