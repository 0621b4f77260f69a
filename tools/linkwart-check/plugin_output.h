// The Monitoring Plugins conventions for a run: status line, performance
// data and the plain output; the state and exit code are state.h's.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "SeriesFileReader.h"
#include "check_run.h"
#include "state.h"

namespace check {

// "192.168.0.50: Controller antwortet nach 2,1 ms", and so on; with several
// cycles the answered share and the means, and any threshold crossed.
std::string SummaryOf(const AddressRun& run, const Thresholds& thresholds = {});

// "'echo_rtt'=0.21ms;;;0 'query_rtt'=2.1ms;;;0"; "U" for a value that was not
// measured. With a prefix, the labels are "'PREFIX echo_rtt'". With
// settings, the thresholds fill the warning and critical fields, and with
// several cycles the round trips are means and the losses follow:
// "'query_pl'=40%;20;60;0;100".
std::string PerformanceData(const AddressRun& run, const std::string& labelPrefix = {},
                            const std::optional<CheckSettings>& settings = std::nullopt);

// With several cycles, one line per probe as ping sums up:
// "Echo: 10 gesendet, 5 beantwortet, 5 verloren (50,0 %), RTT
// min/Mittel/max/mdev = 0,041/0,062/0,210/0,020 ms", then "Controller: ...".
// Empty with one.
std::string StatisticsText(const AddressRun& run);

// A saved Verlauf as a run of several cycles (--read): the address from the
// file, its statistics, and as its report the start, interval and cycles,
// each probe's state, the outages as the Dauertest's report lists them and
// the notes on what was left out. path: the file's, for its name's address.
AddressRun SavedRun(const SeriesFile& file, const std::string& path);

// The whole plain output: the status line with the performance data, then
// each address's statistics and report. With several addresses, each
// address's own status line heads its block.
std::string PluginText(const std::vector<AddressRun>& runs, const CheckSettings& settings = {});

}  // namespace check
