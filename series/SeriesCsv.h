// The continuous test's cycles as a CSV file in the form German spreadsheets
// open directly: ";" between fields, "," as decimal mark, UTF-8, a header
// line, lines ended with CR LF (RFC 4180). The columns:
//   zeit                 ISO 8601 local time with milliseconds and offset
//   echo_ms              the echo's round trip; empty when it was lost
//   echo_ergebnis        the echo's key (SeriesSample.h: replied, timed_out, ...)
//   controller_ms        the query's round trip; empty when it was lost
//   controller_ergebnis  the query's key (accepted, no_reply, ...)
//   antwort_laenge       bytes of the device's reply; empty without one
//   gateway_ms           the gateway's echo's round trip; empty when lost or not sent
//   gateway_ergebnis     the gateway's echo's key; empty when the way had no gateway
//   ereignisse           what changed on the PC's side of the way since the
//                        previous line (PathEvents.h), in one field; empty for nothing
// A field holding ";", a double quote or a line break is put in double
// quotes, its quotes doubled.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "CsvFields.h"
#include "Series.h"

inline constexpr const char* kCsvHeader =
    "zeit;echo_ms;echo_ergebnis;controller_ms;controller_ergebnis;antwort_laenge;"
    "gateway_ms;gateway_ergebnis;ereignisse";
inline constexpr const char* kCsvLineEnd = "\r\n";

// One cycle's line, without its end. wallMs: the cycle's start (ms since
// 1970 UTC); eventsField: the cycle's events as one field, unquoted.
std::string CsvLine(const Sample& sample, std::int64_t wallMs, const std::string& eventsField = {});

// The events as the file's ereignisse field words them.
std::string CsvEventsField(const std::vector<PathEvent>& events);

// The file cannot be written; what() is the text the user sees.
class CsvError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// What a new file takes from a series: every sample it still holds one by
// one (its last week) with its wall-clock time, and its cycles so far.
// Copied under the series' lock, so that the file is written after it.
struct CsvSnapshot {
    struct Line {
        Sample sample;
        std::int64_t wallMs = 0;
        // The events after the line's start, up to the next line's.
        std::vector<PathEvent> events;
    };
    std::vector<Line> lines;
    std::uint64_t cycles = 0;
    static CsvSnapshot Of(const Series& series);
};

// Where a file's text goes: the file itself, or a stand-in in tests.
class CsvOutput {
  public:
    virtual ~CsvOutput() = default;
    // Writes and flushes text. Raises CsvError.
    virtual void Write(const std::string& text) = 0;
};
// Creates the file at path (UTF-8; an existing file is replaced). Raises CsvError.
std::unique_ptr<CsvOutput> OpenCsvFile(const std::string& path);

// A CSV file that follows a series: made with every cycle so far, then one
// line more per finished cycle, each flushed at once, so that a crash or a
// pulled plug loses nothing already written. Not locked: one thread writes.
// A new series (ContinuousTest::Start) wants a file of its own: its cycles
// are numbered from 1 again.
class SeriesCsvFile {
  public:
    // Creates the file at path and writes the header and every sample the
    // series still holds one by one (its last week). Raises CsvError.
    SeriesCsvFile(const std::string& path, const Series& series);
    // The same from a copy of the series, into output.
    SeriesCsvFile(const std::string& path, std::unique_ptr<CsvOutput> output,
                  const CsvSnapshot& snapshot);

    // One more finished cycle. A cycle already in the file (its number is
    // not above the series' cycles when the file was made, or the last one
    // appended) is left out, so a handler may pass every cycle it is given.
    // Raises CsvError.
    void Append(const CycleRecord& cycle);

    const std::string& Path() const { return path_; }

  private:
    std::string path_;
    std::unique_ptr<CsvOutput> out_;
    std::uint64_t written_ = 0;  // the number of the last cycle in the file
};

// The CSV file a running series goes to, fed by two threads without either
// waiting on the other's writing, and without the series' lock held while
// anything is written: the cycles' thread appends each finished cycle, the
// owner's thread makes a new file from a copy of the series. The cycles that
// end while a new file's lines are written wait here, in memory, and follow
// them; only one thread writes a file at any time.
class SeriesHistory {
  public:
    using Opener = std::function<std::unique_ptr<CsvOutput>(const std::string& path)>;
    // Calls its argument with the series under the series' lock
    // (ContinuousTest::ReadSeries).
    using SeriesReader = std::function<void(const std::function<void(const Series&)>&)>;

    explicit SeriesHistory(Opener open = OpenCsvFile);

    // The owner's thread: the cycles go to a new file at path from now on,
    // after every cycle so far. The file before is written no more. Raises
    // CsvError (then no file is written).
    void Open(const std::string& path, const SeriesReader& read);
    // The cycles' thread: one more finished cycle. The error's text when the
    // file could not be written; it is then written no more.
    std::optional<std::string> Append(const CycleRecord& cycle);
    // The file the cycles go to; empty for none (or while one is being made).
    std::string Path() const;

  private:
    Opener open_;
    mutable std::mutex mutex_;
    std::shared_ptr<SeriesCsvFile> file_;  // guarded by mutex_; written by the cycles' thread
    bool opening_ = false;                 // guarded by mutex_
    std::vector<CycleRecord> waiting_;     // guarded by mutex_: cycles for the file being made
};
