// A Verlauf saved as CSV (SeriesCsv.h), read back into the samples a Series
// is rebuilt from. Files from before the gateway's columns (six columns)
// read as cycles without a gateway. It reads what Linkwart wrote and what a spreadsheet saved
// again: fields in double quotes (doubled quotes inside), a UTF-8 byte order
// mark, LF or CR LF, decimal points or commas, the columns in any order
// with others beside them, found by their header names. Whatever the text,
// it ends with the samples or with one sentence naming the line and what
// was wrong; a last line cut off (a crash while writing) is left out with a
// note.
//
// What the file does not hold is rebuilt from its times:
//  - the interval: the median step between two lines, to 10 ms;
//  - gaps without measurement: a step of more than three intervals (a pause,
//    sleep, a cycle late) or backwards (the clock set back, a new run
//    appended) ends the run of results there, as Series records a gap, so
//    losses on both sides never join into one outage. Why there was no
//    measurement is not in the file (Gap::Unknown);
//  - a cycle's end: its start plus the wait (kCycleWaitMs) where a probe was
//    lost, else plus the longer round trip.
// The device's address is not in the file either, unless a kept file's
// first line names it and the interval (SeriesFileInfo; that interval then
// wins over the median).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ControllerProtocol.h"
#include "Series.h"

// One line of the file, placed on a timeline.
struct SeriesFileRow {
    Sample sample;            // timeMs on the rebuilt timeline, gapBefore as found
    std::int64_t wallMs = 0;  // the line's time, ms since 1970 UTC
    std::int64_t endMs = 0;   // the cycle's end on the timeline (see above)
    std::string eventsField;  // the line's ereignisse as written; empty in older files
};

// What a kept Verlauf says about itself in its first line (see
// SeriesKeeping); empty fields where the file names nothing.
struct SeriesFileInfo {
    std::string address;  // the device's, dotted decimal
    std::optional<std::chrono::milliseconds> interval;
    std::string version;   // the program's that wrote it
    std::string computer;  // the PC's name
};

// The tag that begins that first line.
inline constexpr const char* kKeptInfoTag = "# Linkwart-Verlauf";

struct SeriesFile {
    SeriesFileInfo info;
    std::vector<SeriesFileRow> rows;
    std::int64_t startWallMs = 0;  // the first line's time
    // The interval the lines were measured at; none with fewer than two lines.
    std::optional<std::chrono::milliseconds> interval;
    std::vector<std::string> notes;    // what was left out, as the user reads it
    std::optional<std::string> error;  // why the file cannot be read; then no rows
    bool cancelled = false;            // the callback stopped the reading (error says so)
};

// How long a cycle waits for a lost probe's answer: the query's wait (the
// echo's is as long).
inline constexpr std::int64_t kCycleWaitMs = controller_protocol::kWaitMs;

// Called now and then with the bytes read so far; false stops the reading.
using SeriesFileProgress = std::function<bool(std::uint64_t bytesRead)>;

SeriesFile ReadSeriesFile(std::istream& in, const SeriesFileProgress& progress = {});
SeriesFile ReadSeriesFile(std::string_view text, const SeriesFileProgress& progress = {});
// The file at path (UTF-8); one that cannot be opened gives its sentence.
SeriesFile ReadSeriesFileAt(const std::string& path, const SeriesFileProgress& progress = {});

// Begins series anew with the file's rows: the statistics, outages, gaps and
// the report's lines as the live series had them for the same samples (the
// gaps' reasons and the last findings apart, which the file does not hold),
// and the events of the PC's side at the start of the line that lists them.
// Without an interval in the file, the series' own stays.
void RebuildSeries(const SeriesFile& file, Series& series);
