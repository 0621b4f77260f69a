#include "SeriesKeeping.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <set>

#include "SeriesCsv.h"
#include "local_time.h"

namespace {

// The marker's third line on an overview's file.
constexpr const char* kOverviewMark = "uebersicht";
constexpr const char* kStoppedSentence = "Der Verlauf wird nur im Speicher gehalten: ";

// A field of the first line: its separators and line ends would split it.
std::string Field(std::string text) {
    for (char& c : text)
        if (c == ';' || c == '\r' || c == '\n' || c == '"') c = ' ';
    return text;
}

std::string MarkerOf(const std::string& path) {
    return path + kRunningMarkerEnd;
}

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The process id a marker's first line names; none for a marker cut short
// or not a number.
std::optional<std::uint64_t> MarkerProcess(const std::string& text) {
    const auto end = text.find('\n');
    if (end == std::string::npos || end == 0) return std::nullopt;
    std::uint64_t id = 0;
    for (std::size_t i = 0; i < end; ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        id = id * 10 + static_cast<std::uint64_t>(text[i] - '0');
    }
    return id;
}

// The files this process appends to now: a second writer of one of them
// (a reopened Verlauf continued while its test still runs) would mix its
// lines into the other's.
std::mutex writingMutex;
std::set<std::string>& Writing() {
    static std::set<std::string> paths;  // guarded by writingMutex
    return paths;
}

bool BeingWritten(const std::string& path) {
    const std::lock_guard lock(writingMutex);
    return Writing().contains(path);
}

// A FileError's sentence as the reason after the colon: without its full stop.
std::string ReasonOf(const std::string& sentence) {
    std::string reason = sentence;
    while (!reason.empty() && reason.back() == '.') reason.pop_back();
    return reason;
}

}  // namespace

std::string KeptInfoLine(const SeriesFileInfo& info) {
    std::string line = kKeptInfoTag;
    line += ";adresse=" + Field(info.address);
    if (info.interval) line += ";intervall_ms=" + std::to_string(info.interval->count());
    line += ";version=" + Field(info.version);
    line += ";rechner=" + Field(info.computer);
    return line;
}

std::string KeptFileName(const std::string& address, std::int64_t startWallMs) {
    const std::int64_t seconds =
        startWallMs >= 0 ? startWallMs / 1000 : -((-startWallMs + 999) / 1000);
    const std::tm local = os::LocalCalendarTime(static_cast<std::time_t>(seconds));
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return "dauertest-" + address + "-" + stamp + ".csv";
}

SeriesKeeping::SeriesKeeping(os::UserFiles& files, std::string path, KeptBy by)
    : files_(files), path_(std::move(path)), by_(by), ownerSyncs_(by == KeptBy::Overview) {}

SeriesKeeping::SeriesKeeping(os::UserFiles& files, SeriesFileInfo info, std::int64_t startWallMs,
                             KeptBy by)
    : files_(files), by_(by), ownerSyncs_(by == KeptBy::Overview) {
    try {
        folder_ = files_.StateFolder();
    } catch (const os::FileError& error) {
        Stop(ReasonOf(error.what()));
        return;
    }
    // Two tests of one address started in the same second get a file each.
    const std::string name = KeptFileName(Field(info.address), startWallMs);
    const std::vector<std::string> present = files_.FilesIn(folder_);
    std::string chosen = name;
    for (int n = 2; std::find(present.begin(), present.end(), chosen) != present.end(); ++n)
        chosen = name.substr(0, name.size() - 4) + "-" + std::to_string(n) + ".csv";
    path_ = os::JoinPath(folder_, chosen);
    if (info.computer.empty()) info.computer = files_.ComputerName();
    Open(KeptInfoLine(info) + kCsvLineEnd + kCsvHeader + kCsvLineEnd, info.address);
}

SeriesKeeping::~SeriesKeeping() {
    if (out_ && unsynced_) {
        try {
            out_->Sync();
        } catch (const os::FileError&) {
            // Ending anyway: what was written stays as far as the system took it.
        }
    }
    CloseFile();
    if (markerWritten_) files_.Remove(MarkerOf(path_));
}

void SeriesKeeping::LeaveUnfinished() {
    if (out_ && unsynced_) {
        try {
            out_->Sync();
        } catch (const os::FileError&) {
            // Left anyway: what was written stays as far as the system took it.
        }
    }
    CloseFile();
    markerWritten_ = false;  // stays for the next start
}

void SeriesKeeping::Open(const std::string& firstLines, const std::string& address) {
    try {
        if (!folder_.empty()) files_.CreateFolders(folder_);
        if (!EnoughSpace()) return;
        // The marker first: a file without one is never offered to continue,
        // so a crash right here leaves at worst a file nobody asks about.
        files_.Remove(MarkerOf(path_));
        // A folder that is gone right after it was made (removed meanwhile;
        // seen once under Wine with 50 files opened in a row) is made again
        // and the file opened once more before keeping gives up.
        const auto openAppend = [this](const std::string& path) {
            try {
                return files_.OpenAppend(path);
            } catch (const os::FileError&) {
                if (!folder_.empty()) files_.CreateFolders(folder_);
                return files_.OpenAppend(path);
            }
        };
        {
            const auto marker = openAppend(MarkerOf(path_));
            markerWritten_ = true;
            marker->Append(std::to_string(files_.ProcessId()) + "\n" + address + "\n" +
                           (by_ == KeptBy::Overview ? std::string(kOverviewMark) + "\n" : ""));
        }
        out_ = openAppend(path_);
        {
            const std::lock_guard lock(writingMutex);
            Writing().insert(path_);
        }
        if (!firstLines.empty()) out_->Append(firstLines);
        unsynced_ = true;
        // The overview's writer syncs its files together, soon.
        if (ownerSyncs_) {
            syncWanted_ = true;
        } else {
            out_->Sync();
            unsynced_ = false;
        }
    } catch (const os::FileError& error) {
        Stop(ReasonOf(error.what()));
    }
}

bool SeriesKeeping::EnoughSpace() {
    const auto free = files_.FreeBytes(folder_);
    // Unknown space: tried anyway; a full disk shows when writing.
    if (!free || *free >= kKeepingMinFreeBytes) return true;
    Stop("auf dem Datenträger sind weniger als 100 MB frei");
    return false;
}

void SeriesKeeping::Stop(const std::string& reason) {
    CloseFile();
    // The file stays as it is; only the marker goes, so nobody is asked to
    // continue a file that stopped here.
    if (markerWritten_) files_.Remove(MarkerOf(path_));
    markerWritten_ = false;
    if (!failure_) failure_ = kStoppedSentence + reason + ".";
}

void SeriesKeeping::Sync(std::int64_t wallMs) {
    out_->Sync();
    lastSyncMs_ = wallMs;
    unsynced_ = false;
    syncWanted_ = false;
}

std::optional<std::string> SeriesKeeping::Append(const CycleRecord& cycle) {
    if (!out_) return std::nullopt;
    const Sample& sample = cycle.sample;
    // An outage's start (the second loss in a row) or end (the next
    // answered cycle, or a gap that cuts it) is synced at once.
    bool edge = false;
    for (std::size_t p = 0; p < lostInRow_.size(); ++p) {
        std::uint64_t& lost = lostInRow_[p];
        if (sample.gapBefore != Gap::None) {
            if (lost >= 2) edge = true;
            lost = 0;
        }
        if (!sample.Answered(kProbes[p])) {
            if (++lost == 2) edge = true;
        } else {
            if (lost >= 2) edge = true;
            lost = 0;
        }
    }
    // The cycles' wall clock paces the syncs and the looks at the free
    // space; set back, they come at once.
    const auto dueAfter = [&](const std::optional<std::int64_t>& last) {
        return !last || cycle.wallMs - *last >= kKeepingSyncMs || cycle.wallMs < *last;
    };
    const bool due = dueAfter(lastSyncMs_);
    try {
        if (dueAfter(lastSpaceMs_)) {
            if (!EnoughSpace()) return failure_;
            lastSpaceMs_ = cycle.wallMs;
        }
        out_->Append(CsvLine(sample, cycle.wallMs) + kCsvLineEnd);
        lastLineMs_ = cycle.wallMs;
        unsynced_ = true;
        if (ownerSyncs_)
            syncWanted_ = syncWanted_ || due || edge;
        else if (due || edge)
            Sync(cycle.wallMs);
    } catch (const os::FileError& error) {
        Stop(ReasonOf(error.what()));
        return failure_;
    }
    return std::nullopt;
}

void SeriesKeeping::CloseFile() {
    if (!out_) return;
    out_.reset();
    const std::lock_guard lock(writingMutex);
    Writing().erase(path_);
}

void SeriesKeeping::SyncedWithFileSystem() {
    if (!out_) return;
    if (lastLineMs_) lastSyncMs_ = lastLineMs_;
    unsynced_ = false;
    syncWanted_ = false;
}

std::optional<std::string> SeriesKeeping::SyncNow() {
    if (!out_ || !unsynced_) return std::nullopt;
    try {
        Sync(lastLineMs_.value_or(0));
    } catch (const os::FileError& error) {
        Stop(ReasonOf(error.what()));
        return failure_;
    }
    return std::nullopt;
}

SeriesKeeping::Continued SeriesKeeping::Continue(os::UserFiles& files, const std::string& path,
                                                 KeptBy by) {
    Continued continued;
    const auto text = files.ReadText(path);
    if (!text) {
        continued.error = "Die Datei „" + path + "“ lässt sich nicht lesen.";
        return continued;
    }
    continued.file = ReadSeriesFile(*text);
    if (continued.file.error) {
        continued.error = continued.file.error;
        return continued;
    }
    if (!text->empty() && text->back() != '\n') {
        // A line cut off by a power cut: lines after it would make it one in
        // the middle, which no reader takes. The file stays as it is.
        continued.error = "Die Datei „" + path +
                          "“ endet mitten in einer Zeile und wird daher nicht fortgesetzt.";
        return continued;
    }
    // Still written, here or by another Linkwart that runs: left alone.
    const auto marker = files.ReadText(MarkerOf(path));
    const std::uint64_t writer = marker ? MarkerProcess(*marker).value_or(0) : 0;
    if (BeingWritten(path) ||
        (writer != 0 && writer != files.ProcessId() && files.ProcessAlive(writer))) {
        continued.error =
            "Die Datei „" + path + "“ wird gerade geschrieben und wird daher nicht fortgesetzt.";
        continued.stillWritten = true;
        return continued;
    }
    auto keeping = std::unique_ptr<SeriesKeeping>(new SeriesKeeping(files, path, by));
    const auto slash = path.find_last_of("/\\");
    keeping->folder_ = slash == std::string::npos ? std::string() : path.substr(0, slash);
    keeping->Open(std::string(), continued.file.info.address);
    continued.keeping = std::move(keeping);
    return continued;
}

std::vector<UnfinishedFile> SeriesKeeping::FindUnfinished(os::UserFiles& files,
                                                          const std::string& folder, bool ownToo) {
    std::vector<UnfinishedFile> found;
    std::vector<std::string> names = files.FilesIn(folder);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        if (!EndsWith(name, std::string(".csv") + kRunningMarkerEnd)) continue;
        const std::string marker = os::JoinPath(folder, name);
        const auto text = files.ReadText(marker);
        if (!text) continue;
        // "<process id>\n<address>\n"; a marker cut short names no process.
        const auto end = text->find('\n');
        const std::optional<std::uint64_t> id = MarkerProcess(*text);
        if (!id || (files.ProcessAlive(*id) && !(ownToo && *id == files.ProcessId()))) continue;
        UnfinishedFile file;
        file.path =
            marker.substr(0, marker.size() - std::char_traits<char>::length(kRunningMarkerEnd));
        const auto addressEnd = text->find('\n', end + 1);
        file.address = text->substr(
            end + 1, addressEnd == std::string::npos ? std::string::npos : addressEnd - end - 1);
        if (addressEnd != std::string::npos &&
            text->compare(addressEnd + 1, std::string::npos, std::string(kOverviewMark) + "\n") ==
                0)
            file.by = KeptBy::Overview;
        found.push_back(std::move(file));
    }
    return found;
}

void SeriesKeeping::Dismiss(os::UserFiles& files, const std::string& path) {
    files.Remove(MarkerOf(path));
}
