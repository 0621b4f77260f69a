// A saved Verlauf read back: any bytes give either the samples or one
// sentence, never both; the samples lie on a timeline that never runs
// backwards; a series rebuilt from them reports; and the samples written
// again as the file writes them read back the same.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "SeriesCsv.h"
#include "SeriesFileReader.h"
#include "SeriesReport.h"

namespace {

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

// Times the file's own form writes with a four-digit year, whatever the zone.
constexpr std::int64_t kLastWrittenMs = 253'402'300'799'000 - 2 * 86'400'000LL;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const SeriesFile file = ReadSeriesFile(text);
    if (file.error) {
        if (file.error->empty()) Fail("an error without its sentence");
        if (!file.rows.empty()) Fail("rows beside an error");
        return 0;
    }
    std::int64_t last = 0;
    bool writable = true;
    for (const SeriesFileRow& row : file.rows) {
        if (row.sample.timeMs < last) Fail("the timeline runs backwards");
        if (row.endMs < row.sample.timeMs) Fail("a cycle ends before it starts");
        last = row.sample.timeMs;
        writable = writable && row.wallMs < kLastWrittenMs;
    }
    Series series;
    RebuildSeries(file, series);
    if (series.Cycles() != file.rows.size()) Fail("the series lost cycles");
    (void)BuildSeriesReport(series, "192.168.0.10", 11080);

    if (!writable) return 0;
    std::string again = std::string(kCsvHeader) + kCsvLineEnd;
    for (const SeriesFileRow& row : file.rows)
        again += CsvLine(row.sample, row.wallMs, row.eventsField) + kCsvLineEnd;
    const SeriesFile reread = ReadSeriesFile(again);
    if (reread.error) Fail("the file's own form does not read back");
    if (reread.rows.size() != file.rows.size()) Fail("the file's own form reads back other rows");
    for (std::size_t i = 0; i < file.rows.size(); ++i) {
        const Sample& a = file.rows[i].sample;
        const Sample& b = reread.rows[i].sample;
        if (reread.rows[i].wallMs != file.rows[i].wallMs || a.echo != b.echo ||
            a.controller != b.controller || a.replyLength != b.replyLength ||
            a.gapBefore != b.gapBefore || a.gateway != b.gateway ||
            a.Answered(Probe::Gateway) != b.Answered(Probe::Gateway) ||
            file.rows[i].eventsField != reread.rows[i].eventsField)
            Fail("a row reads back otherwise");
    }
    return 0;
}
