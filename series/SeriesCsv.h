// The continuous test's cycles as a CSV file in the form German spreadsheets
// open directly: ";" between fields, "," as decimal mark, UTF-8, a header
// line, lines ended with CR LF (RFC 4180). The columns:
//   zeit                 ISO 8601 local time with milliseconds and offset
//   echo_ms              the echo's round trip; empty when it was lost
//   echo_ergebnis        the echo's key (SeriesSample.h: replied, timed_out, ...)
//   controller_ms        the query's round trip; empty when it was lost
//   controller_ergebnis  the query's key (accepted, no_reply, ...)
//   antwort_laenge       bytes of the device's reply; empty without one
#pragma once

#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>

#include "Series.h"

inline constexpr const char* kCsvHeader =
    "zeit;echo_ms;echo_ergebnis;controller_ms;controller_ergebnis;antwort_laenge";
inline constexpr const char* kCsvLineEnd = "\r\n";

// One cycle's line, without its end. wallMs: the cycle's start (ms since 1970 UTC).
std::string CsvLine(const Sample& sample, std::int64_t wallMs);

// The file cannot be written; what() is the text the user sees.
class CsvError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A CSV file that follows a series: made with every cycle so far, then one
// line more per finished cycle, each flushed at once, so that a crash or a
// pulled plug loses nothing already written. Not locked: one thread writes.
// A new series (ContinuousTest::Start) wants a file of its own: its cycles
// are numbered from 1 again.
class SeriesCsvFile {
  public:
    // Creates the file at path (UTF-8; an existing file is replaced) and
    // writes the header and every sample the series still holds one by one
    // (its last week). Raises CsvError.
    SeriesCsvFile(const std::string& path, const Series& series);

    // One more finished cycle. A cycle already in the file (its number is
    // not above the series' cycles when the file was made, or the last one
    // appended) is left out, so a handler may pass every cycle it is given.
    // Raises CsvError.
    void Append(const CycleRecord& cycle);

    const std::string& Path() const { return path_; }

  private:
    void Write(const std::string& text);

    std::string path_;
    std::ofstream out_;
    std::uint64_t written_ = 0;  // the number of the last cycle in the file
};
