/*
 * Writes the series' history as a CSV file. CsvLine turns one sample, its wall time and its path
 * events into a semicolon-separated line. CsvSnapshot copies the held samples and gives each path
 * event to a line. SeriesCsvFile writes the header and the snapshot in one write, then appends
 * cycles, skipping numbers already written. SeriesHistory swaps files while cycles keep arriving,
 * queueing them under its mutex until the new file has caught up.
 */
#include "SeriesCsv.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <utility>

#include "SeriesCatalogue.h"

namespace {

// The round trip when answered, else an empty field.
std::string MsField(bool answered, float ms) {
    return answered ? catalogue::DecimalText(ms, 3) : std::string();
}

// The file's name as the system takes it: UTF-8 on every system (on Windows
// a std::string path would be read in the ANSI code page).
std::filesystem::path PathOf(const std::string& utf8) {
    // Building the path from a u8string makes it take the bytes as UTF-8.
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

}  // namespace

std::string CsvEventsField(const std::vector<PathEvent>& events) {
    return PathEventsField(events);
}

std::string CsvLine(const Sample& sample, std::int64_t wallMs, const std::string& eventsField) {
    std::string line = catalogue::IsoTimeText(wallMs);
    // Fields in order: time, echo ms, echo result, controller ms, controller result, reply length,
    // gateway ms, gateway result, events; unanswered probes leave an empty field, so the count
    // stays the same.
    line += ';' + MsField(sample.Answered(Probe::Echo), sample.echoMs);
    line += ';' + std::string(KeyOf(sample.echo));
    line += ';' + MsField(sample.Answered(Probe::Controller), sample.controllerMs);
    line += ';' + std::string(KeyOf(sample.controller));
    line += ';';
    if (sample.HasReply()) line += std::to_string(sample.replyLength);
    line += ';' + MsField(sample.Answered(Probe::Gateway), sample.gatewayMs);
    line += ';' + std::string(KeyOf(sample.gateway));  // "" for NotSent
    line += ';' + CsvField(eventsField);
    return line;
}

CsvSnapshot CsvSnapshot::Of(const Series& series) {
    CsvSnapshot snapshot;
    snapshot.lines.reserve(series.HeldSamples());
    for (std::size_t i = 0; i < series.HeldSamples(); ++i) {
        const Sample& sample = series.HeldSample(i);
        snapshot.lines.push_back({sample, series.WallMsAt(sample.timeMs), {}});
    }
    // Each event goes with the last line that started before it (those
    // before the first line held, with the first).
    for (const PathEvent& event : series.Path().Events()) {
        if (snapshot.lines.empty()) break;
        // Needs the lines in ascending time. With lines at 1000 and 2000, an event at 1500 goes to
        // the 1000 line, one at 500 to the first line, one at 2000 to the 2000 line.
        const auto after = std::upper_bound(
            snapshot.lines.begin(), snapshot.lines.end(), event.timeMs,
            [](std::int64_t t, const Line& line) { return t < line.sample.timeMs; });
        (after == snapshot.lines.begin() ? *after : *(after - 1)).events.push_back(event);
    }
    snapshot.cycles = series.Cycles();
    return snapshot;
}

namespace {

class CsvFileOutput : public CsvOutput {
  public:
    explicit CsvFileOutput(const std::string& path) : path_(path) {
        // Binary mode writes kCsvLineEnd as given; trunc replaces any earlier content.
        out_.open(PathOf(path), std::ios::binary | std::ios::trunc);
        if (!out_.is_open()) throw CsvError(catalogue::CsvCannotOpen(path));
    }
    void Write(const std::string& text) override {
        out_.write(text.data(), static_cast<std::streamsize>(text.size()));
        // Flushed after each write, so a failure throws at the write that caused it.
        out_.flush();
        if (!out_) throw CsvError(catalogue::CsvCannotWrite(path_));
    }

  private:
    std::string path_;
    std::ofstream out_;
};

}  // namespace

std::unique_ptr<CsvOutput> OpenCsvFile(const std::string& path) {
    return std::make_unique<CsvFileOutput>(path);
}

SeriesCsvFile::SeriesCsvFile(const std::string& path, const Series& series)
    : SeriesCsvFile(path, OpenCsvFile(path), CsvSnapshot::Of(series)) {}

SeriesCsvFile::SeriesCsvFile(const std::string& path, std::unique_ptr<CsvOutput> output,
                             const CsvSnapshot& snapshot)
    : path_(path), out_(std::move(output)) {
    std::string text = std::string(kCsvHeader) + kCsvLineEnd;
    for (const CsvSnapshot::Line& line : snapshot.lines)
        text += CsvLine(line.sample, line.wallMs, CsvEventsField(line.events)) + kCsvLineEnd;
    out_->Write(text);
    written_ = snapshot.cycles;
}

void SeriesCsvFile::Append(const CycleRecord& cycle) {
    // Number 0 is always written and never moves written_; other numbers up to written_ are
    // already in the file. After a snapshot of 120 cycles, 119 and 120 are skipped and 121 is
    // written.
    if (cycle.number != 0 && cycle.number <= written_) return;
    out_->Write(CsvLine(cycle.sample, cycle.wallMs, CsvEventsField(cycle.events)) + kCsvLineEnd);
    if (cycle.number != 0) written_ = cycle.number;
}

SeriesHistory::SeriesHistory(Opener open) : open_(std::move(open)) {}

void SeriesHistory::Open(const std::string& path, const SeriesReader& read) {
    {
        // Cycles that end from here on wait for the new file; those before
        // are in the series already.
        const std::lock_guard lock(mutex_);
        file_.reset();
        // While opening_ is set, Append queues cycles instead of writing.
        opening_ = true;
        waiting_.clear();
    }
    try {
        CsvSnapshot snapshot;
        read([&snapshot](const Series& series) { snapshot = CsvSnapshot::Of(series); });
        const auto file = std::make_shared<SeriesCsvFile>(path, open_(path), snapshot);
        snapshot = {};
        for (;;) {
            std::vector<CycleRecord> waiting;
            {
                const std::lock_guard lock(mutex_);
                if (waiting_.empty()) {
                    // From here on only the cycles' thread writes to it.
                    file_ = file;
                    opening_ = false;
                    return;
                }
                waiting.swap(waiting_);
            }
            // Cycles already in the snapshot are skipped by SeriesCsvFile::Append; the loop ends
            // only when the queue is found empty under the lock.
            for (const CycleRecord& cycle : waiting) file->Append(cycle);
        }
    } catch (...) {
        const std::lock_guard lock(mutex_);
        // On failure Append stops queueing and, with file_ reset, writes nothing; the exception
        // goes on to the caller.
        opening_ = false;
        waiting_.clear();
        throw;
    }
}

std::optional<std::string> SeriesHistory::Append(const CycleRecord& cycle) {
    std::shared_ptr<SeriesCsvFile> file;
    {
        const std::lock_guard lock(mutex_);
        if (opening_) {
            waiting_.push_back(cycle);
            return std::nullopt;
        }
        file = file_;
    }
    if (!file) return std::nullopt;
    try {
        file->Append(cycle);
    } catch (const CsvError& error) {
        const std::lock_guard lock(mutex_);
        // The failing file is dropped so later cycles skip it, and its error is returned only
        // once.
        if (file_ != file) return std::nullopt;  // a new file took its place meanwhile
        file_.reset();
        return std::string(error.what());
    }
    return std::nullopt;
}

std::string SeriesHistory::Path() const {
    const std::lock_guard lock(mutex_);
    return file_ ? file_->Path() : std::string();
}
