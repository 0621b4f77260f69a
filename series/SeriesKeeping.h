// Every Dauertest kept as it runs: its cycles go, one line each, to a file of
// its own in the state folder (UserFiles::StateFolder), so that a crash, a
// pulled plug or a forgotten "Verlauf speichern…" loses at most the last
// seconds. The file is the saved Verlauf's CSV (SeriesCsv.h) with one line
// before the header that says what the file is:
//   # Linkwart-Verlauf;adresse=192.168.0.50;intervall_ms=1000;version=1.4.0;rechner=PC-01
// named dauertest-<address>-<local start, YYYYMMDD-hhmmss>.csv.
//
// Each line is appended in one write: a process killed at any moment leaves
// whole lines. The file is synced to the disk at least every kSyncMs of the
// cycles' clock and at each outage's start (a probe's second loss in a row)
// and end (its next answered cycle), the moments a power cut must not lose.
//
// Beside the file, while its test runs, lies a marker
// (<file>.laufend: the process id and the address, and "uebersicht" for a
// device of the overview) that a clean end removes; FindUnfinished lists the
// files whose process is gone without that, and Continue appends to one of
// them. The overview's files are its own: it leaves them unfinished when it
// closes and continues them when it opens again.
//
// Failures. With less than kMinFreeBytes free on the disk, or when the folder
// or file cannot be written, keeping stops for good: nothing more is written,
// nothing is removed, and the series lives on in memory only. Nothing is
// ever deleted to make room.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "SeriesFileReader.h"
#include "SeriesSample.h"
#include "user_files.h"

inline constexpr std::uint64_t kKeepingMinFreeBytes = 100ULL * 1024 * 1024;
inline constexpr std::int64_t kKeepingSyncMs = 10'000;
inline constexpr const char* kRunningMarkerEnd = ".laufend";

// The first line of a kept file, without its end.
std::string KeptInfoLine(const SeriesFileInfo& info);
// The name of a test's file: dauertest-<address>-<YYYYMMDD-hhmmss>.csv, local time.
std::string KeptFileName(const std::string& address, std::int64_t startWallMs);

// Who keeps a file: a Dauertest window or the overview.
enum class KeptBy : std::uint8_t { ContinuousTest, Overview };

// A kept file whose test ended without a clean end (the process is gone).
struct UnfinishedFile {
    std::string path;
    std::string address;  // as its marker names it
    KeptBy by = KeptBy::ContinuousTest;
};

class SeriesKeeping {
  public:
    // A new file for a test of info.address that started at startWallMs.
    // Never raises: a file that cannot be made is Failure().
    SeriesKeeping(os::UserFiles& files, SeriesFileInfo info, std::int64_t startWallMs,
                  KeptBy by = KeptBy::ContinuousTest);
    // The clean end: synced, the marker removed.
    ~SeriesKeeping();
    SeriesKeeping(const SeriesKeeping&) = delete;
    SeriesKeeping& operator=(const SeriesKeeping&) = delete;

    // An unfinished file read back and opened to be appended to. file: what
    // the series is rebuilt from (RebuildSeries, ContinuousTest::StartContinuing);
    // keeping: none when the file cannot be read or continued, then error.
    struct Continued {
        SeriesFile file;
        std::unique_ptr<SeriesKeeping> keeping;
        std::optional<std::string> error;  // the sentence for the user
        // Refused because it is still written (by this process or another
        // that runs): its marker is its writer's, not to be dismissed.
        bool stillWritten = false;
    };
    static Continued Continue(os::UserFiles& files, const std::string& path,
                              KeptBy by = KeptBy::ContinuousTest);

    // Ends without the clean end: synced, the marker left, so that the file
    // is continued later (the overview's, when it opens again).
    void LeaveUnfinished();

    // One finished cycle, on the cycles' thread. Returns the sentence
    // ("Der Verlauf wird nur im Speicher gehalten: …") once, when keeping
    // stops with it.
    std::optional<std::string> Append(const CycleRecord& cycle);
    // The overview's files (KeptBy::Overview) leave their syncs to their
    // writer, which has many files to sync at once: their start, each
    // kSyncMs and each outage's edge only make WantsSync true, and the
    // writer then writes the whole file system out (SyncedWithFileSystem
    // after it) or, where that fails, syncs each file that wants it
    // (SyncNow, which returns Append's sentence when keeping stops). The
    // clean end and LeaveUnfinished sync what is not synced yet.
    bool WantsSync() const { return syncWanted_; }
    void SyncedWithFileSystem();
    std::optional<std::string> SyncNow();

    // The file; set from the start, whether it could be written or not.
    const std::string& Path() const { return path_; }
    // Why nothing is written (as Append returned it); none while keeping.
    // Read on the thread that appends, or once it has stopped.
    const std::optional<std::string>& Failure() const { return failure_; }

    // Unfinished files in folder, oldest name first. ownToo: also those this
    // process left (the overview's, closed and opened again).
    static std::vector<UnfinishedFile> FindUnfinished(os::UserFiles& files,
                                                      const std::string& folder,
                                                      bool ownToo = false);
    // Leaves the file as it is and asks no more about it (removes its marker).
    static void Dismiss(os::UserFiles& files, const std::string& path);

  private:
    SeriesKeeping(os::UserFiles& files, std::string path, KeptBy by);
    void Open(const std::string& firstLines, const std::string& address);
    void Stop(const std::string& reason);
    void CloseFile();
    bool EnoughSpace();
    void Sync(std::int64_t wallMs);

    os::UserFiles& files_;
    std::string folder_;
    std::string path_;
    KeptBy by_ = KeptBy::ContinuousTest;
    std::unique_ptr<os::Appender> out_;
    std::optional<std::string> failure_;
    bool markerWritten_ = false;
    std::optional<std::int64_t> lastSyncMs_;    // the cycle's wall clock at the last sync
    std::optional<std::int64_t> lastSpaceMs_;   // the same at the last look at the free space
    std::optional<std::int64_t> lastLineMs_;    // the same at the last line written
    bool ownerSyncs_ = false;                   // KeptBy::Overview
    bool unsynced_ = false;                     // written since the last sync
    bool syncWanted_ = false;                   // by the owner, ownerSyncs_ only
    std::array<std::uint64_t, 2> lostInRow_{};  // per probe of kProbes
};
