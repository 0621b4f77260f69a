/*
 * Does device-file and event-file work on one writer thread, in posting order. Each public call
 * wraps its work in a Task and Post queues it under mutex_; Run waits for the first task, gathers
 * more for up to kGather, runs the batch through Do, then counts it as finished for Flush. kept_,
 * events_ and lastWholeSync_ belong to the writer thread, and to the destructor once that thread
 * has joined. After each batch SyncAllWhenDue writes the whole file system out where it can, else
 * syncs each file that wants it.
 */
#include "KeepingWriter.h"

#include <chrono>
#include <utility>

namespace {

// Work is gathered this long before the writer wakes for it: a few wakes a
// second for however many devices, not one per cycle.
constexpr std::chrono::milliseconds kGather{100};

}  // namespace

// thread_ is declared last, so Run starts only once every other member is built.
KeepingWriter::KeepingWriter(os::UserFiles& files, std::string eventsPath, FailureHandler onFailure,
                             std::chrono::milliseconds wholeSyncEvery)
    : files_(files),
      eventsPath_(std::move(eventsPath)),
      onFailure_(std::move(onFailure)),
      wholeSyncEvery_(wholeSyncEvery),
      thread_([this] { Run(); }) {}

KeepingWriter::~KeepingWriter() {
    {
        const std::lock_guard lock(mutex_);
        // Set under the lock, so Run's wait predicate cannot miss the stop.
        stopping_ = true;
    }
    wake_.notify_all();
    // Run returns only with the queue empty, so the join waits for every posted task.
    thread_.join();
    // One write-out for all, where the system can; each file then has
    // nothing left to sync on its own.
    if (!kept_.empty()) SyncWhole();
    // Each file is left unfinished, then clear destroys them.
    for (auto& [device, keeping] : kept_) keeping->LeaveUnfinished();
    kept_.clear();
    if (events_) {
        try {
            // A failed sync is swallowed: an exception leaving the destructor would end the
            // program.
            events_->Sync();
        } catch (const os::FileError&) {
            // Closing anyway.
        }
    }
}

void KeepingWriter::Post(std::uint64_t device, Work work) {
    bool first = false;
    {
        const std::lock_guard lock(mutex_);
        // Only a post into an empty queue wakes the writer; the writer reads queue_ under the same
        // lock, so later posts join that batch.
        first = queue_.empty();
        queue_.push_back({device, std::move(work)});
        // posted_ numbers every task; Flush waits for finished_ to reach it.
        ++posted_;
    }
    // The writer waits for the first; the rest it finds gathered.
    if (first) wake_.notify_one();
}

void KeepingWriter::Start(std::uint64_t device, SeriesFileInfo info, std::int64_t startWallMs) {
    Post(device, StartFile{std::move(info), startWallMs});
}

void KeepingWriter::Adopt(std::uint64_t device, std::unique_ptr<SeriesKeeping> keeping) {
    Post(device, std::move(keeping));
}

void KeepingWriter::Append(std::uint64_t device, const CycleRecord& cycle) {
    // What the file's line holds; the findings' texts stay behind.
    CycleRecord line;
    // Only these four fields are copied, so the queued record holds no finding texts.
    line.number = cycle.number;
    line.sample = cycle.sample;
    line.endMs = cycle.endMs;
    line.wallMs = cycle.wallMs;
    Post(device, std::move(line));
}

void KeepingWriter::End(std::uint64_t device) {
    Post(device, EndFile{});
}

void KeepingWriter::AppendEvent(std::string line) {
    // Events use device 0; Do does not look at the device for them.
    Post(0, Event{std::move(line), false});
}

void KeepingWriter::ReplaceEvents(std::string text) {
    Post(0, Event{std::move(text), true});
}

void KeepingWriter::Flush() {
    std::unique_lock lock(mutex_);
    // Flush waits only for what was posted before it: with posted_ at 12 it returns once finished_
    // reaches 12, whatever comes meanwhile.
    const std::uint64_t until = posted_;
    ++flushing_;
    wake_.notify_all();
    done_.wait(lock, [&] { return finished_ >= until; });
    --flushing_;
}

void KeepingWriter::Run() {
    std::deque<Task> taken;
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            // Waking with the queue empty means stopping with nothing left, so the thread ends.
            wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) return;  // stopping, and all done
            // Posts made during this wait join the batch; a stop or a waiting Flush cuts it short.
            wake_.wait_for(lock, kGather, [&] { return stopping_ || flushing_ > 0; });
            // The whole queue is taken and done outside the lock, so Post never waits for the
            // disk.
            taken.swap(queue_);
        }
        for (Task& task : taken) Do(task);
        SyncAllWhenDue();
        {
            const std::lock_guard lock(mutex_);
            // A batch counts as finished only after its sync, so Flush returns after that too.
            finished_ += taken.size();
        }
        taken.clear();
        done_.notify_all();
    }
}

void KeepingWriter::SyncAllWhenDue() {
    const auto now = std::chrono::steady_clock::now();
    bool wanted = false;
    for (const auto& [device, keeping] : kept_) wanted = wanted || keeping->WantsSync();
    // Due when no whole sync has happened yet or wholeSyncEvery_ has passed since the last.
    const bool due = !lastWholeSync_ || now - *lastWholeSync_ >= wholeSyncEvery_;
    if (kept_.empty() || (!wanted && !due)) return;
    // Only a successful whole sync moves the time on; otherwise each file that wants a sync does
    // its own and reports any failure.
    if (SyncWhole()) {
        lastWholeSync_ = now;
        return;
    }
    for (auto& [device, keeping] : kept_)
        if (keeping->WantsSync()) Failed(keeping->SyncNow());
}

bool KeepingWriter::SyncWhole() {
    try {
        // A false return, or an error when no folder is named, sends each file to its own sync.
        if (!files_.SyncFileSystem(files_.StateFolder())) return false;
    } catch (const os::FileError&) {
        return false;  // no folder named: each file syncs on its own and says so
    }
    for (auto& [device, keeping] : kept_) keeping->SyncedWithFileSystem();
    return true;
}

void KeepingWriter::Failed(const std::optional<std::string>& sentence) {
    // Without a handler, or without a sentence, nothing is reported.
    if (sentence && onFailure_) onFailure_(*sentence);
}

void KeepingWriter::Do(Task& task) {
    // A second start for the same device replaces its entry in kept_, destroying the earlier
    // keeping.
    if (auto* start = std::get_if<StartFile>(&task.work)) {
        auto keeping = std::make_unique<SeriesKeeping>(files_, std::move(start->info),
                                                       start->startWallMs, KeptBy::Overview);
        Failed(keeping->Failure());
        kept_[task.device] = std::move(keeping);
    } else if (auto* adopted = std::get_if<std::unique_ptr<SeriesKeeping>>(&task.work)) {
        Failed((*adopted)->Failure());
        kept_[task.device] = std::move(*adopted);
    } else if (const auto* cycle = std::get_if<CycleRecord>(&task.work)) {
        const auto found = kept_.find(task.device);
        // A cycle for a device with no file is dropped.
        if (found != kept_.end()) Failed(found->second->Append(*cycle));
    } else if (std::holds_alternative<EndFile>(task.work)) {
        // Erasing destroys the device's SeriesKeeping; a later cycle for it is dropped.
        kept_.erase(task.device);
    } else if (const auto* event = std::get_if<Event>(&task.work)) {
        WriteEvent(*event);
    }
}

void KeepingWriter::WriteEvent(const Event& event) {
    if (eventsPath_.empty()) return;
    // A replace closes and removes the file and clears an earlier failure, so it tries the file
    // afresh.
    if (event.replace) {
        events_.reset();
        files_.Remove(eventsPath_);
        eventsFailed_ = false;
    }
    // After a failure the events stay in the window only; the devices' files
    // say so (Failed).
    if (eventsFailed_) return;
    try {
        if (!events_) {
            // The folder is everything before the last "/" or "\".
            const auto slash = eventsPath_.find_last_of("/\\");
            if (slash != std::string::npos) files_.CreateFolders(eventsPath_.substr(0, slash));
            events_ = files_.OpenAppend(eventsPath_);
        }
        // A replace's text already ends its lines; an empty one leaves the file opened and empty.
        const std::string text = event.replace ? event.line : event.line + "\n";
        if (!text.empty()) events_->Append(text);
        events_->Sync();
    } catch (const os::FileError&) {
        // On any error the file is closed, and later events are skipped until a replace.
        events_.reset();
        eventsFailed_ = true;
    }
}
