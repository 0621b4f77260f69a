#include "SeriesCsv.h"

#include <filesystem>

#include "SeriesCatalogue.h"

namespace {

// The round trip when answered, else an empty field.
std::string MsField(bool answered, float ms) {
    return answered ? catalogue::DecimalText(ms, 3) : std::string();
}

// The file's name as the system takes it: UTF-8 on every system (on Windows
// a std::string path would be read in the ANSI code page).
std::filesystem::path PathOf(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

}  // namespace

std::string CsvLine(const Sample& sample, std::int64_t wallMs) {
    std::string line = catalogue::IsoTimeText(wallMs);
    line += ';' + MsField(sample.Answered(Probe::Echo), sample.echoMs);
    line += ';' + std::string(KeyOf(sample.echo));
    line += ';' + MsField(sample.Answered(Probe::Controller), sample.controllerMs);
    line += ';' + std::string(KeyOf(sample.controller));
    line += ';';
    if (sample.HasReply()) line += std::to_string(sample.replyLength);
    return line;
}

SeriesCsvFile::SeriesCsvFile(const std::string& path, const Series& series) : path_(path) {
    out_.open(PathOf(path), std::ios::binary | std::ios::trunc);
    if (!out_.is_open()) throw CsvError(catalogue::CsvCannotOpen(path));
    std::string text = std::string(kCsvHeader) + kCsvLineEnd;
    for (std::size_t i = 0; i < series.HeldSamples(); ++i) {
        const Sample& sample = series.HeldSample(i);
        text += CsvLine(sample, series.WallMsAt(sample.timeMs)) + kCsvLineEnd;
    }
    Write(text);
    written_ = series.Cycles();
}

void SeriesCsvFile::Append(const CycleRecord& cycle) {
    if (cycle.number != 0 && cycle.number <= written_) return;
    Write(CsvLine(cycle.sample, cycle.wallMs) + kCsvLineEnd);
    if (cycle.number != 0) written_ = cycle.number;
}

void SeriesCsvFile::Write(const std::string& text) {
    out_.write(text.data(), static_cast<std::streamsize>(text.size()));
    out_.flush();
    if (!out_) throw CsvError(catalogue::CsvCannotWrite(path_));
}
