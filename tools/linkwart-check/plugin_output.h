// The Monitoring Plugins conventions for a run: state, exit code, status
// line and performance data.
#pragma once

#include <string>
#include <vector>

#include "check_run.h"

namespace check {

// The plugin states with their exit codes.
enum class State { Ok = 0, Warning = 1, Critical = 2, Unknown = 3 };

// OK: the controller answered and no lamp is red. WARNING: the controller
// answered, but a check the window shows in red did not pass (the echo
// behind a firewall, for one). CRITICAL: the controller did not answer,
// answered something else, or its exchange failed. UNKNOWN: the check could
// not run. The several-interfaces warning says nothing about the device and
// is left out.
State StateOf(const AddressRun& run);
// The worst of several: CRITICAL, then WARNING, then UNKNOWN, then OK, as
// plugins that check several things order them.
State WorstOf(const std::vector<State>& states);
std::string StateName(State state);  // "OK", "WARNING", "CRITICAL", "UNKNOWN"

// "192.168.0.50: Controller antwortet nach 2,1 ms", and so on.
std::string SummaryOf(const AddressRun& run);

// "'echo_rtt'=0.21ms;;;0 'query_rtt'=2.1ms;;;0"; "U" for a value that was not
// measured. With a prefix, the labels are "'PREFIX echo_rtt'".
std::string PerformanceData(const AddressRun& run, const std::string& labelPrefix = {});

// The whole plain output: the status line with the performance data, then
// each address's report. With several addresses, each address's own status
// line heads its report.
std::string PluginText(const std::vector<AddressRun>& runs);

}  // namespace check
