// The Dauertest's CSV file fed by two threads: a new file's lines are
// written outside the series' lock and without holding up the cycles that
// end meanwhile, which follow them in the file once each.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Series.h"
#include "SeriesCsv.h"
#include "series_samples.h"

namespace series_test {
namespace {

using namespace std::chrono_literals;

// A file that takes whatever is written to it, and whose first write (the
// new file's lines) blocks until the test lets it go, as a slow disk or
// network drive would. It gives up after a while, so that a fault shows as
// a failure, not a hang.
struct SlowDisk {
    std::mutex mutex;
    std::condition_variable changed;
    bool blocking = false;  // the first write is waiting
    bool released = false;
    bool gaveUp = false;
    std::string text;

    class Output : public CsvOutput {
      public:
        explicit Output(std::shared_ptr<SlowDisk> disk) : disk_(std::move(disk)) {}
        void Write(const std::string& text) override {
            std::unique_lock lock(disk_->mutex);
            if (disk_->text.empty()) {
                disk_->blocking = true;
                disk_->changed.notify_all();
                disk_->gaveUp =
                    !disk_->changed.wait_for(lock, 5s, [this] { return disk_->released; });
            }
            disk_->text += text;
        }

      private:
        std::shared_ptr<SlowDisk> disk_;
    };
};

// The series as ContinuousTest keeps it: every read under its lock.
struct LockedSeries {
    std::mutex mutex;
    Series series;
    void Append(const CycleRecord& cycle) {
        const std::lock_guard lock(mutex);
        series.Append(cycle);
    }
    SeriesHistory::SeriesReader Reader() {
        return [this](const std::function<void(const Series&)>& read) {
            const std::lock_guard lock(mutex);
            read(series);
        };
    }
};

std::string Line(const CycleRecord& cycle) {
    return CsvLine(cycle.sample, cycle.wallMs) + kCsvLineEnd;
}

TEST(SeriesHistory, ANewFileIsWrittenWithoutHoldingUpTheCycles) {
    LockedSeries locked;
    locked.series.Begin(1'796'982'060'000, 1000ms);
    std::vector<CycleRecord> cycles;
    for (int i = 0; i < 4; ++i) {
        cycles.push_back(Cycle(locked.series, i * 1000LL, i != 1, true));
        cycles.back().number = static_cast<std::uint64_t>(i) + 1;
    }
    const auto disk = std::make_shared<SlowDisk>();
    SeriesHistory history(
        [disk](const std::string&) { return std::make_unique<SlowDisk::Output>(disk); });
    for (int i = 0; i < 2; ++i) {
        locked.Append(cycles[i]);
        EXPECT_FALSE(history.Append(cycles[i])) << "no file yet: nothing to write";
    }

    std::thread owner([&] { history.Open("verlauf.csv", locked.Reader()); });
    {
        std::unique_lock lock(disk->mutex);
        ASSERT_TRUE(disk->changed.wait_for(lock, 5s, [&] { return disk->blocking; }));
    }
    // The new file's lines are being written: the series is free, and the
    // cycles that end meanwhile are taken at once.
    const bool seriesFree = locked.mutex.try_lock();
    if (seriesFree) locked.mutex.unlock();
    EXPECT_TRUE(seriesFree) << "the file is written under the series' lock";
    locked.Append(cycles[2]);
    EXPECT_FALSE(history.Append(cycles[2]));
    EXPECT_EQ(history.Path(), "") << "not yet the file the cycles go to";
    {
        const std::lock_guard lock(disk->mutex);
        disk->released = true;
        disk->changed.notify_all();
    }
    owner.join();
    EXPECT_FALSE(disk->gaveUp) << "a cycle waited for the new file's lines";
    EXPECT_EQ(history.Path(), "verlauf.csv");

    // From now on each cycle is written as it ends, none twice.
    locked.Append(cycles[3]);
    EXPECT_FALSE(history.Append(cycles[3]));
    EXPECT_FALSE(history.Append(cycles[3]));
    std::string expected = std::string(kCsvHeader) + kCsvLineEnd;
    for (int i = 0; i < 4; ++i) expected += Line(cycles[i]);
    const std::lock_guard lock(disk->mutex);
    EXPECT_EQ(disk->text, expected);
}

// A file that cannot be made leaves none; one that fails later is written
// no more, and its error is told once.
TEST(SeriesHistory, AFileThatFailsIsWrittenNoMore) {
    LockedSeries locked;
    locked.series.Begin(1'796'982'060'000, 1000ms);
    SeriesHistory refused([](const std::string& path) -> std::unique_ptr<CsvOutput> {
        throw CsvError("kann nicht: " + path);
    });
    EXPECT_THROW(refused.Open("a.csv", locked.Reader()), CsvError);
    EXPECT_EQ(refused.Path(), "");
    const CycleRecord first = Cycle(locked.series, 0, true, true);
    locked.Append(first);
    EXPECT_FALSE(refused.Append(first));

    struct Full : CsvOutput {
        int writes = 0;
        void Write(const std::string&) override {
            if (++writes > 1) throw CsvError("voll");
        }
    };
    SeriesHistory full([](const std::string&) { return std::make_unique<Full>(); });
    full.Open("b.csv", locked.Reader());
    const CycleRecord second = Cycle(locked.series, 1000, true, true);
    locked.Append(second);
    EXPECT_EQ(full.Append(second), std::optional<std::string>("voll"));
    EXPECT_EQ(full.Path(), "");
    const CycleRecord third = Cycle(locked.series, 2000, true, true);
    locked.Append(third);
    EXPECT_FALSE(full.Append(third));
}

}  // namespace
}  // namespace series_test
