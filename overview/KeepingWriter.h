// The overview's devices kept as Dauertests are (SeriesKeeping.h): one file
// per device, and beside them one text file of the window's events. Every
// write and sync runs on one thread of its own for all devices, so neither
// the engine's scheduler (it times the cycles) nor the window waits for the
// disk. Calls queue their work and return; the work is done in their order,
// gathered for up to 100 ms so that the writer wakes a few times a second.
// The writer syncs its files together (SeriesKeeping::WantsSync): where the
// system can write a whole file system out at once (Linux), it does so
// every 5 s (well within the 10 s a line may wait for the disk) and
// whenever a file wants it (its start, an outage's start or end), so that a
// line of 200 controllers that drop together costs one write-out, not 200;
// elsewhere each file that wants it is synced on its own.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>

#include "SeriesKeeping.h"
#include "user_files.h"

class KeepingWriter {
  public:
    // Called on the writer's thread with the sentence when a device's file
    // stops being written ("Der Verlauf wird nur im Speicher gehalten: …").
    using FailureHandler = std::function<void(const std::string& sentence)>;

    // eventsPath: the events' file; empty for none. wholeSyncEvery: how
    // often the whole file system is written out (tests shorten it).
    KeepingWriter(os::UserFiles& files, std::string eventsPath, FailureHandler onFailure,
                  std::chrono::milliseconds wholeSyncEvery = std::chrono::seconds(5));
    // Does what was queued, then leaves every file unfinished
    // (SeriesKeeping::LeaveUnfinished) for the next start.
    ~KeepingWriter();
    KeepingWriter(const KeepingWriter&) = delete;
    KeepingWriter& operator=(const KeepingWriter&) = delete;

    // A new file for the device (KeptBy::Overview).
    void Start(std::uint64_t device, SeriesFileInfo info, std::int64_t startWallMs);
    // A file continued (SeriesKeeping::Continue), appended to from now on.
    void Adopt(std::uint64_t device, std::unique_ptr<SeriesKeeping> keeping);
    // A finished cycle, to the device's file; dropped for a device without one.
    void Append(std::uint64_t device, const CycleRecord& cycle);
    // The clean end of the device's file: the marker goes, the file stays.
    void End(std::uint64_t device);
    // A line for the events' file (without its end).
    void AppendEvent(std::string line);
    // The events' file replaced by text (its kept lines, each with its end).
    void ReplaceEvents(std::string text);

    // Waits until everything queued so far is done.
    void Flush();

  private:
    struct StartFile {
        SeriesFileInfo info;
        std::int64_t startWallMs = 0;
    };
    struct EndFile {};
    struct Event {
        std::string line;
        bool replace = false;
    };
    using Work =
        std::variant<StartFile, std::unique_ptr<SeriesKeeping>, CycleRecord, EndFile, Event>;
    struct Task {
        std::uint64_t device = 0;
        Work work;
    };

    void Post(std::uint64_t device, Work work);
    void Run();
    void Do(Task& task);
    void WriteEvent(const Event& event);
    void Failed(const std::optional<std::string>& sentence);
    void SyncAllWhenDue();
    // The whole file system written out and every file told; false where
    // the system cannot.
    bool SyncWhole();

    os::UserFiles& files_;
    const std::string eventsPath_;
    const FailureHandler onFailure_;
    const std::chrono::milliseconds wholeSyncEvery_;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::deque<Task> queue_;      // guarded by mutex_
    std::uint64_t posted_ = 0;    // guarded by mutex_
    std::uint64_t finished_ = 0;  // guarded by mutex_
    int flushing_ = 0;            // Flush calls waiting; guarded by mutex_
    bool stopping_ = false;       // guarded by mutex_

    // The writer's thread alone.
    std::map<std::uint64_t, std::unique_ptr<SeriesKeeping>> kept_;
    std::unique_ptr<os::Appender> events_;
    bool eventsFailed_ = false;
    std::optional<std::chrono::steady_clock::time_point> lastWholeSync_;

    std::thread thread_;  // last: starts once the rest is made
};
