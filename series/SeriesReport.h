// The continuous test's summary as text: what the Dauertest window's
// "Bericht kopieren" puts on the clipboard and a console program prints.
#pragma once

#include <string>

#include "Series.h"

// A header (address, start, interval, cycles), one statistics line per
// probe, each probe's state, "Ausfälle: N" with one line per outage listed
// (oldest first), the gaps without measurement, and the last findings. The
// times of day carry the date where they fall on another day than the one
// before them (the series' start, an outage's start).
std::string BuildSeriesReport(const Series& series, const std::string& address, int port);

// "Ausfälle: N" with one line per outage listed, both probes by time
// (oldest first), as the report has them.
std::string SeriesOutagesText(const Series& series);

// "seit 10:42:07 erreichbar": a probe's state with the time of its last
// change, as the window shows it.
std::string SeriesStateText(const Series& series, Probe probe);

// What the Dauertest window shows beside its chart: each probe's
// statistics line, the number of outages with each probe's longest, each
// probe's state, and the last findings as the main window's tooltips word
// them.
std::string BuildSeriesSummary(const Series& series);
