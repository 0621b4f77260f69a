/*
 * Finds the address and time span of saved series files without reading them whole.
 * GlanceSeriesFile reads at most the first and last kLookBytes of a file, joins the header lines,
 * the first sample and the last complete line into a short text, and hands that to ReadSeriesFile.
 * ListSavedSeries glances at each .csv file of a folder and sorts them. SavedSeriesAddress and
 * SavedSeriesTitle name a file by the address in its header, else by the one in its file name.
 * Paths travel as UTF-8 strings and become filesystem paths through u8string, so their bytes are
 * taken as UTF-8 rather than in the platform's narrow encoding.
 */
#include "SavedSeries.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "SeriesCatalogue.h"

namespace {

namespace fs = std::filesystem;

fs::path PathOf(const std::string& utf8) {
    return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string Utf8Of(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

bool AllDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The head of a file is read up to here for its first sample; a Verlauf's
// lines are short, so this holds them many times over.
constexpr std::size_t kLookBytes = 64 * 1024;

// Splits at each '\n' and drops one trailing '\r' per line. Text after the last '\n' is not
// returned, so a line cut off at the end of a read block is left out. Example: "a\r\nb\nc" gives
// "a" and "b".
std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
    }
    return lines;
}

}  // namespace

std::string AddressFromFileName(const std::string& path) {
    std::string name = Utf8Of(PathOf(path).filename());
    constexpr std::string_view kPrefix = "dauertest-";
    constexpr std::string_view kSuffix = ".csv";
    // "-20261213-082811" after the address.
    constexpr std::size_t kStampLength = 16;
    // Strictly longer than prefix, suffix and stamp together, so at least one character is left
    // for the address and the substr calls below stay in range.
    if (name.size() <= kPrefix.size() + kSuffix.size() + kStampLength ||
        name.compare(0, kPrefix.size(), kPrefix) != 0 ||
        name.compare(name.size() - kSuffix.size(), kSuffix.size(), kSuffix) != 0)
        return {};
    name = name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
    const std::string_view stamp = std::string_view(name).substr(name.size() - kStampLength);
    if (stamp[0] != '-' || stamp[9] != '-' || !AllDigits(stamp.substr(1, 8)) ||
        !AllDigits(stamp.substr(10, 6)))
        return {};
    std::string address = name.substr(0, name.size() - kStampLength);
    if (address.empty() || address.find_first_not_of("0123456789.") != std::string::npos) return {};
    return address;
}

// The header's address wins over the file name. The result is never empty.
std::string SavedSeriesAddress(const SeriesFileInfo& info, const std::string& path) {
    if (!info.address.empty()) return info.address;
    if (std::string fromName = AddressFromFileName(path); !fromName.empty()) return fromName;
    return "?";
}

SeriesFileGlance GlanceSeriesFile(const std::string& path) {
    // Starts with the file-name address and no times. That is what is returned when the file
    // cannot be opened or its size cannot be told.
    SeriesFileGlance glance{path, SavedSeriesAddress({}, path), {}, {}};
    std::ifstream in(PathOf(path), std::ios::binary);
    if (!in.is_open()) return glance;
    std::string head(kLookBytes, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    // gcount trims the buffer to what the file actually had, for files shorter than kLookBytes.
    head.resize(static_cast<std::size_t>(in.gcount()));
    // The lines before the first sample (its own line, the columns' names)
    // and the first sample, then the last whole line of the file.
    std::string text;
    bool named = false;
    // Lines that are blank or only separators are skipped. Lines starting with "# " are kept and
    // not counted. The first other line (column names) sets named, and the next one (the first
    // sample) is kept before the loop stops.
    for (const std::string& line : LinesOf(head)) {
        if (line.find_first_not_of(" \t;") == std::string::npos) continue;
        text += line + '\n';
        if (line.rfind("# ", 0) == 0 || line.rfind("\xEF\xBB\xBF# ", 0) == 0) continue;
        if (named) break;
        named = true;
    }
    // The first read may have hit end of file and set the stream's error bits; clearing them lets
    // the seeks below work.
    in.clear();
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < 0) return glance;
    // Reads the last kLookBytes, or the whole file if it is smaller. Example: a 100 KiB file is
    // read from 36 KiB on.
    const std::streamoff from = std::max<std::streamoff>(0, size - std::streamoff(kLookBytes));
    in.seekg(from);
    std::string tail(static_cast<std::size_t>(size - from), '\0');
    in.read(tail.data(), static_cast<std::streamsize>(tail.size()));
    tail.resize(static_cast<std::size_t>(in.gcount()));
    // A last line without its end may be cut off: the one before it counts.
    const std::vector<std::string> lines = LinesOf(tail);
    // Walks back from the last complete line to the first one with content.
    for (auto line = lines.rbegin(); line != lines.rend(); ++line)
        if (line->find_first_not_of(" \t;") != std::string::npos) {
            text += *line + '\n';
            break;
        }
    // The joined text parses as a short series file: its first row is the file's first sample and
    // its last row the file's last whole line.
    const SeriesFile file = ReadSeriesFile(text);
    glance.address = SavedSeriesAddress(file.info, path);
    if (!file.rows.empty()) {
        glance.firstWallMs = file.rows.front().wallMs;
        glance.lastWallMs = file.rows.back().wallMs;
    }
    return glance;
}

std::vector<SeriesFileGlance> ListSavedSeries(const std::string& folder) {
    std::vector<SeriesFileGlance> files;
    std::error_code error;
    // Any error from opening or stepping the directory ends the loop quietly, so a missing folder
    // gives an empty list.
    for (fs::directory_iterator entry(PathOf(folder), error), end; !error && entry != end;
         entry.increment(error)) {
        if (entry->path().extension() != ".csv" || !entry->is_regular_file(error)) continue;
        files.push_back(GlanceSeriesFile(Utf8Of(entry->path())));
    }
    // Files with a first time come before those without. Among those, the later first time comes
    // first. Ties and files without a time are ordered by path, descending.
    std::sort(files.begin(), files.end(), [](const SeriesFileGlance& a, const SeriesFileGlance& b) {
        if (a.firstWallMs.has_value() != b.firstWallMs.has_value())
            return a.firstWallMs.has_value();
        if (a.firstWallMs != b.firstWallMs) return *a.firstWallMs > *b.firstWallMs;
        return a.path > b.path;
    });
    return files;
}

std::string SavedSeriesTitle(const SeriesFile& file, const std::string& path) {
    std::string title = "Linkwart – Verlauf " + SavedSeriesAddress(file.info, path);
    if (!file.rows.empty())
        title += " (" + catalogue::MinuteDateTimeText(file.rows.front().wallMs) + " – " +
                 catalogue::MinuteDateTimeText(file.rows.back().wallMs) + ")";
    return title;
}
