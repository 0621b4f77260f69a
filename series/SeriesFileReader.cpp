#include "SeriesFileReader.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <istream>
#include <sstream>
#include <system_error>

#include "CsvFields.h"

#include "SeriesCatalogue.h"

namespace {

// A line of Linkwart's own is under 100 bytes; a spreadsheet's extra
// columns may add some. Anything longer is no Verlauf, and reading it whole
// would only cost memory.
constexpr std::size_t kMaxLineBytes = 64 * 1024;
constexpr std::size_t kBlockBytes = 64 * 1024;

// The first kNeededColumns every file has; the others came later, and a
// file without them (or a line that ends before them) has no gateway and no
// events.
enum Column : std::size_t {
    kTime,
    kEchoMs,
    kEcho,
    kControllerMs,
    kController,
    kLength,
    kNeededColumns,
    kGatewayMs = kNeededColumns,
    kGateway,
    kEvents,
    kColumns
};
constexpr std::array<const char*, kColumns> kColumnNames{
    "zeit",           "echo_ms",    "echo_ergebnis",    "controller_ms", "controller_ergebnis",
    "antwort_laenge", "gateway_ms", "gateway_ergebnis", "ereignisse",
};
constexpr std::size_t kAbsent = static_cast<std::size_t>(-1);

// The reading stops with the user's sentence.
struct Stop {
    std::string sentence;
    bool cut = false;  // the line may have been cut off: skipped when it is the last
};

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// The fields of one line (CsvFields.h). Raises Stop for a quote left open.
std::vector<std::string> SplitFields(std::string_view line, char separator, std::uint64_t number) {
    std::optional<std::vector<std::string>> fields = SplitCsvFields(line, separator);
    if (!fields) throw Stop{catalogue::CsvOpenQuote(number), true};
    return std::move(*fields);
}

bool Digits(std::string_view text, std::size_t from, std::size_t count, int& value) {
    if (from + count > text.size()) return false;
    value = 0;
    for (std::size_t i = from; i < from + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
std::int64_t DaysFromCivil(int year, int month, int day) {
    const int y = year - (month <= 2 ? 1 : 0);
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yearOfEra = y - era * 400;
    const int dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return static_cast<std::int64_t>(era) * 146097 + dayOfEra - 719468;
}

// ISO 8601 with its offset ("2026-12-13T04:08:11.449+01:00"), as the file
// writes it and as spreadsheets write it back: a space for the "T", any
// number of decimals or none, "Z", "+0100" or "+01". In ms since 1970 UTC.
std::optional<std::int64_t> ParseTime(std::string_view text) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!Digits(text, 0, 4, year) || text.size() < 19 || text[4] != '-' ||
        !Digits(text, 5, 2, month) || text[7] != '-' || !Digits(text, 8, 2, day) ||
        (text[10] != 'T' && text[10] != ' ') || !Digits(text, 11, 2, hour) || text[13] != ':' ||
        !Digits(text, 14, 2, minute) || text[16] != ':' || !Digits(text, 17, 2, second))
        return std::nullopt;
    static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year < 1970 || month < 1 || month > 12 || day < 1 || day > kDays[month - 1] || hour > 23 ||
        minute > 59 || second > 60)
        return std::nullopt;
    std::size_t i = 19;
    int millis = 0;
    if (i < text.size() && (text[i] == '.' || text[i] == ',')) {
        ++i;
        int digits = 0;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits)
            if (digits < 3) millis = millis * 10 + (text[i] - '0');
        if (digits == 0) return std::nullopt;
        for (int d = digits; d < 3; ++d) millis *= 10;
    }
    int offsetMinutes = 0;
    const std::string_view zone = text.substr(i);
    if (zone == "Z") {
    } else if (!zone.empty() && (zone[0] == '+' || zone[0] == '-')) {
        int hours = 0, minutes = 0;
        if (!Digits(zone, 1, 2, hours)) return std::nullopt;
        if (zone.size() == 6 && zone[3] == ':') {
            if (!Digits(zone, 4, 2, minutes)) return std::nullopt;
        } else if (zone.size() == 5) {
            if (!Digits(zone, 3, 2, minutes)) return std::nullopt;
        } else if (zone.size() != 3) {
            return std::nullopt;
        }
        if (hours > 23 || minutes > 59) return std::nullopt;
        offsetMinutes = (zone[0] == '-' ? -1 : 1) * (hours * 60 + minutes);
    } else {
        return std::nullopt;  // a local time without its offset names no instant
    }
    const std::int64_t seconds = DaysFromCivil(year, month, day) * 86400 + hour * 3600 +
                                 minute * 60 + second - offsetMinutes * 60;
    return seconds * 1000 + millis;
}

// A round trip in ms, with a decimal comma or point; nothing for anything else.
std::optional<float> ParseMs(std::string_view text) {
    double value = 0;
    std::size_t i = 0;
    int digits = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
        if (digits >= 9) return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    if (i < text.size() && (text[i] == ',' || text[i] == '.')) {
        double scale = 0.1;
        for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
            value += (text[i] - '0') * scale;
            scale /= 10;
        }
    }
    if (digits == 0 || i != text.size()) return std::nullopt;
    return static_cast<float>(value);
}

std::optional<std::uint16_t> ParseLength(std::string_view text) {
    if (text.empty() || text.size() > 5) return std::nullopt;
    int value = 0;
    if (!Digits(text, 0, text.size(), value) || value > 65535) return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

struct ParsedLine {
    Sample sample;
    std::int64_t wallMs = 0;
    std::string eventsField;
};

class Reader {
  public:
    explicit Reader(const SeriesFileProgress& progress) : progress_(progress) {}

    SeriesFile Read(std::istream& in) {
        SeriesFile file;
        std::vector<ParsedLine> lines;
        try {
            ReadLines(in, lines, file.notes);
        } catch (const Stop& stop) {
            file.error = stop.sentence;
            file.cancelled = cancelled_;
            file.notes.clear();
            return file;
        }
        file.info = info_;
        Place(lines, file);
        file.info = info_;
        return file;
    }

  private:
    void ReadLines(std::istream& in, std::vector<ParsedLine>& lines,
                   std::vector<std::string>& notes) {
        std::string pending;
        std::array<char, kBlockBytes> block{};
        std::uint64_t bytes = 0;
        std::uint64_t number = 0;
        bool ended = false;
        while (!ended) {
            in.read(block.data(), static_cast<std::streamsize>(block.size()));
            const auto got = static_cast<std::size_t>(in.gcount());
            ended = got < block.size();
            bytes += got;
            if (progress_ && !progress_(bytes)) {
                cancelled_ = true;
                throw Stop{catalogue::CsvReadCancelled()};
            }
            pending.append(block.data(), got);
            std::size_t start = 0;
            for (std::size_t end; (end = pending.find('\n', start)) != std::string::npos;
                 start = end + 1)
                Take(std::string_view(pending).substr(start, end - start), ++number, lines);
            pending.erase(0, start);
            if (pending.size() > kMaxLineBytes) throw Stop{catalogue::CsvLineTooLong(number + 1)};
        }
        if (!pending.empty()) {
            // The last line has no end: the program may have been stopped while
            // writing it. Left out where it cannot be read.
            try {
                Take(pending, ++number, lines);
            } catch (const Stop& stop) {
                if (!stop.cut || !header_) throw;
                notes.push_back(catalogue::CsvCutLineSkipped(number));
            }
        }
        if (!header_) throw Stop{catalogue::CsvEmpty()};
    }

    void Take(std::string_view line, std::uint64_t number, std::vector<ParsedLine>& lines) {
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!header_) {
            if (line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
            if (Trimmed(line).empty()) return;
            if (Info(line)) return;
            Header(line);
            return;
        }
        if (Trimmed(line).find_first_not_of(separator_) == std::string_view::npos) return;
        lines.push_back(Parse(SplitFields(line, separator_, number), number));
    }

    // A kept file's first line (SeriesKeeping), which a spreadsheet may have
    // quoted whole or split into fields with any separator: the tag, then
    // name=value fields. False for any other line.
    bool Info(std::string_view line) {
        std::string plain;
        for (const char c : line)
            if (c != '"') plain += c;
        std::string_view rest = Trimmed(plain);
        const std::string_view tag = kKeptInfoTag;
        if (rest.substr(0, tag.size()) != tag) return false;
        rest.remove_prefix(tag.size());
        while (!rest.empty()) {
            const std::size_t end = rest.find_first_of(";,\t");
            const std::string_view field = Trimmed(rest.substr(0, end));
            rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
            const std::size_t equals = field.find('=');
            if (equals == std::string_view::npos) continue;
            const std::string_view name = field.substr(0, equals);
            const std::string value(Trimmed(field.substr(equals + 1)));
            if (name == "adresse") {
                info_.address = value;
            } else if (name == "intervall_ms") {
                int ms = 0;
                if (value.size() <= 7 && Digits(value, 0, value.size(), ms) && ms > 0)
                    info_.interval = std::chrono::milliseconds(ms);
            } else if (name == "version") {
                info_.version = value;
            } else if (name == "rechner") {
                info_.computer = value;
            }
        }
        return true;
    }

    // The first line names the columns; the separator is the one it uses.
    void Header(std::string_view line) {
        separator_ = line.find(';') != std::string_view::npos    ? ';'
                     : line.find(',') != std::string_view::npos  ? ','
                     : line.find('\t') != std::string_view::npos ? '\t'
                                                                 : ';';
        const std::vector<std::string> names = SplitFields(line, separator_, 1);
        for (std::size_t c = 0; c < kColumns; ++c) {
            const auto found = std::find(names.begin(), names.end(), kColumnNames[c]);
            if (found != names.end()) {
                index_[c] = static_cast<std::size_t>(found - names.begin());
            } else if (c < kNeededColumns) {
                throw Stop{catalogue::CsvColumnMissing(kColumnNames[c])};
            } else {
                index_[c] = kAbsent;
            }
        }
        needed_ = *std::max_element(index_.begin(), index_.begin() + kNeededColumns) + 1;
        header_ = true;
    }

    ParsedLine Parse(const std::vector<std::string>& fields, std::uint64_t number) const {
        if (fields.size() < needed_) throw Stop{catalogue::CsvTooFewFields(number), true};
        static const std::string kNone;
        const auto field = [&](Column c) -> const std::string& {
            return index_[c] < fields.size() ? fields[index_[c]] : kNone;
        };
        ParsedLine parsed;
        const auto time = ParseTime(field(kTime));
        if (!time) throw Stop{catalogue::CsvNotATime(number, field(kTime)), true};
        parsed.wallMs = *time;
        Sample& sample = parsed.sample;
        const auto echo = EchoKeyFromText(field(kEcho));
        if (!echo) throw Stop{catalogue::CsvNotAResult(number, Probe::Echo, field(kEcho)), true};
        sample.echo = *echo;
        const auto controller = ControllerKeyFromText(field(kController));
        if (!controller)
            throw Stop{catalogue::CsvNotAResult(number, Probe::Controller, field(kController)),
                       true};
        sample.controller = *controller;
        // Empty: no gateway on the way (and so in every file before it had one).
        if (!field(kGateway).empty()) {
            const auto gateway = EchoKeyFromText(field(kGateway));
            if (!gateway)
                throw Stop{catalogue::CsvNotAResult(number, Probe::Gateway, field(kGateway)), true};
            sample.gateway = *gateway;
        }
        for (const Probe probe : {Probe::Echo, Probe::Controller, Probe::Gateway}) {
            const Column column = probe == Probe::Echo         ? kEchoMs
                                  : probe == Probe::Controller ? kControllerMs
                                                               : kGatewayMs;
            const std::string& text = field(column);
            // A lost probe's round trip is none, whatever the field says.
            if (!sample.Answered(probe)) continue;
            // The line may end within the answered probe's field: cut.
            if (text.empty()) throw Stop{catalogue::CsvRoundTripMissing(number, probe), true};
            const auto ms = ParseMs(text);
            if (!ms) throw Stop{catalogue::CsvNotARoundTrip(number, text), true};
            (probe == Probe::Echo         ? sample.echoMs
             : probe == Probe::Controller ? sample.controllerMs
                                          : sample.gatewayMs) = *ms;
        }
        parsed.eventsField = field(kEvents);
        if (!field(kLength).empty()) {
            const auto length = ParseLength(field(kLength));
            if (!length) throw Stop{catalogue::CsvNotALength(number, field(kLength)), true};
            if (sample.HasReply()) sample.replyLength = *length;
        }
        return parsed;
    }

    // The lines on a timeline, with the gaps and the interval they show.
    static void Place(const std::vector<ParsedLine>& lines, SeriesFile& file) {
        if (lines.empty()) return;
        std::vector<std::int64_t> steps;
        steps.reserve(lines.size());
        for (std::size_t i = 1; i < lines.size(); ++i) {
            const std::int64_t step = lines[i].wallMs - lines[i - 1].wallMs;
            if (step > 0) steps.push_back(step);
        }
        std::int64_t interval = 0;
        if (!steps.empty()) {
            auto middle = steps.begin() + static_cast<std::ptrdiff_t>(steps.size() / 2);
            std::nth_element(steps.begin(), middle, steps.end());
            interval = std::max<std::int64_t>(10, (*middle + 5) / 10 * 10);
            file.interval = std::chrono::milliseconds(interval);
        }
        if (file.info.interval) {
            // The interval the file names wins over the one its times show.
            // The gaps go by the longer of the two: the interval may have
            // been made longer after the first line was written, and its
            // steps are no gaps.
            file.interval = file.info.interval;
            interval = std::max<std::int64_t>(interval, file.info.interval->count());
        }
        file.startWallMs = lines.front().wallMs;
        file.rows.reserve(lines.size());
        std::int64_t timeMs = 0;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            SeriesFileRow row;
            row.sample = lines[i].sample;
            row.wallMs = lines[i].wallMs;
            row.eventsField = lines[i].eventsField;
            if (i > 0) {
                const std::int64_t step = lines[i].wallMs - lines[i - 1].wallMs;
                if (step < 0 || step > 3 * interval) row.sample.gapBefore = Gap::Unknown;
                timeMs += std::max<std::int64_t>(step, 0);
            }
            row.sample.timeMs = timeMs;
            const Sample& s = row.sample;
            const bool gatewayLost = s.Measured(Probe::Gateway) && !s.Answered(Probe::Gateway);
            const bool lost =
                !s.Answered(Probe::Echo) || !s.Answered(Probe::Controller) || gatewayLost;
            const float longest = std::max(
                {s.echoMs, s.controllerMs, s.Answered(Probe::Gateway) ? s.gatewayMs : 0.0f});
            row.endMs =
                timeMs + (lost ? kCycleWaitMs : static_cast<std::int64_t>(std::ceil(longest)));
            file.rows.push_back(row);
        }
    }

    const SeriesFileProgress& progress_;
    bool header_ = false;
    bool cancelled_ = false;
    char separator_ = ';';
    std::array<std::size_t, kColumns> index_{};
    std::size_t needed_ = kNeededColumns;
    SeriesFileInfo info_;
};

}  // namespace

SeriesFile ReadSeriesFile(std::istream& in, const SeriesFileProgress& progress) {
    return Reader(progress).Read(in);
}

SeriesFile ReadSeriesFile(std::string_view text, const SeriesFileProgress& progress) {
    std::istringstream in{std::string(text)};
    return ReadSeriesFile(in, progress);
}

SeriesFile ReadSeriesFileAt(const std::string& path, const SeriesFileProgress& progress) {
    // UTF-8 on every system: on Windows a std::string path would be read in
    // the ANSI code page.
    std::ifstream in(std::filesystem::path(std::u8string(path.begin(), path.end())),
                     std::ios::binary);
    if (!in.is_open()) {
        SeriesFile file;
        file.error = catalogue::CsvCannotRead(path);
        return file;
    }
    SeriesFile file = ReadSeriesFile(in, progress);
    if (in.bad() && !file.error) {
        file = {};
        file.error = catalogue::CsvCannotRead(path);
    }
    return file;
}

void RebuildSeries(const SeriesFile& file, Series& series) {
    series.Begin(file.startWallMs, file.interval.value_or(series.Interval()));
    std::uint64_t number = 0;
    for (const SeriesFileRow& row : file.rows) {
        CycleRecord cycle;
        cycle.number = ++number;
        cycle.sample = row.sample;
        cycle.endMs = row.endMs;
        cycle.wallMs = row.wallMs;
        series.Append(cycle);
        // The line's events, at its start: the file keeps them by cycle, not
        // to the millisecond.
        if (!row.eventsField.empty())
            for (const PathEvent& event : ParsePathEventsField(row.eventsField, row.sample.timeMs))
                series.RestorePathEvent(event);
    }
}
