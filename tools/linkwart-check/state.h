// The plugin states of the Monitoring Plugins conventions, and how a run's
// figures make one: the plain output, the JSON document and Prometheus' text
// all take their state from here.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "check_run.h"
#include "thresholds.h"

namespace check {

// The plugin states with their exit codes.
enum class State { Ok = 0, Warning = 1, Critical = 2, Unknown = 3 };

// OK, or WARNING or CRITICAL as the first of the probe's crossings says.
State StateOf(const ProbeStats& stats, const ProbeThresholds& thresholds);

// What the command line asked of every address, as the outputs show it.
struct CheckSettings {
    Thresholds thresholds;
    int cycles = 1;
    std::chrono::milliseconds interval{1000};
};

// UNKNOWN: the check could not run (or ran out of time). Otherwise the
// worst of: the controller's figures against its thresholds, the echo's
// against its own, and WARNING for a red lamp of the sockets or network
// check. With the default thresholds and one cycle that is what the lamps
// gave: OK when the controller answered and no lamp is red; WARNING when it
// answered but a lamp is red (the echo behind a firewall, for one);
// CRITICAL when it did not answer, answered something else, or its exchange
// failed. The several-interfaces warning says nothing about the device and
// is left out.
State StateOf(const AddressRun& run, const Thresholds& thresholds = {});
// The worst of several: CRITICAL, then WARNING, then UNKNOWN, then OK, as
// plugins that check several things order them.
State WorstOf(const std::vector<State>& states);
std::string StateName(State state);  // "OK", "WARNING", "CRITICAL", "UNKNOWN"

}  // namespace check
