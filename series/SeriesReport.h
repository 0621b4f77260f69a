// The continuous test's summary as text: what the Dauertest window's
// "Bericht kopieren" puts on the clipboard and a console program prints.
#pragma once

#include <string>

#include "OutageCause.h"
#include "Series.h"

// A header (address, start, interval, cycles), one statistics line per
// probe, each probe's state, "Ausfälle: N" with one line per outage listed
// (oldest first) and its cause, the warning of an address conflict, the
// gaps without measurement, and the last findings. The times of day carry
// the date where they fall on another day than the one before them (the
// series' start, an outage's start). makerOf names the conflict's makers.
std::string BuildSeriesReport(const Series& series, const std::string& address, int port,
                              const MakerOf& makerOf = {});

// "Ausfälle: N" with one line per outage listed, every probe's by time
// (oldest first; the gateway's where one was measured), each with its
// cause, as the report has them.
std::string SeriesOutagesText(const Series& series);

// The warning of a second device on the address (the device's, as typed);
// empty when there is none or the address is no IPv4 address.
std::string SeriesConflictText(const Series& series, const std::string& address,
                               const MakerOf& makerOf = {});

// "seit 10:42:07 erreichbar": a probe's state with the time of its last
// change, as the window shows it.
std::string SeriesStateText(const Series& series, Probe probe);

// What the Dauertest window shows beside its chart: each probe's
// statistics line, the number of outages with each probe's longest, each
// probe's state, and the last findings as the main window's tooltips word
// them; the warning of an address conflict on address (the device's) below
// the outages.
std::string BuildSeriesSummary(const Series& series, const std::string& address = {},
                               const MakerOf& makerOf = {});
