// The run in Prometheus' text exposition format, for node_exporter's
// textfile collector: every value a gauge of the last run.
#pragma once

#include <string>
#include <vector>

#include "check_run.h"
#include "state.h"

namespace check {

// linkwart_up{address,check} (1 passed, 0 not; the echo and the controller
// pass while under their warning thresholds), linkwart_round_trip_seconds
// (mean of the answered probes; left out where none was),
// linkwart_probes_sent and linkwart_probes_lost for the echo and the
// controller, linkwart_state{address} (the exit code's state) and
// linkwart_last_run_timestamp_seconds (when the run started, Unix time).
std::string RunsAsPrometheus(const std::vector<AddressRun>& runs, const CheckSettings& settings,
                             double startUnixSeconds);

// A label value with backslash, double quote and line feed escaped, as the
// format asks.
std::string PrometheusLabelValue(const std::string& text);

}  // namespace check
