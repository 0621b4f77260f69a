// The overview's writer thread, on files in memory: cycles of many devices
// handed over from several threads at once land whole and in order in each
// device's file, all of them by the writer's end; its files stay unfinished
// for the next start unless a device's file was ended; a failing disk is
// told once per file; the events' file takes lines and is replaced whole.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "KeepingWriter.h"
#include "SeriesFileReader.h"
#include "fake_user_files.h"
#include "test_time_zone.h"

namespace {

// 08:28:11 on 13 December 2026 in UTC+1, the zone the tests set.
constexpr std::int64_t kStartWallMs = 1'797'146'891'000;

std::string AddressOf(std::uint64_t device) {
    return "10.0." + std::to_string(device / 250) + "." + std::to_string(device % 250 + 1);
}

std::string PathOf(std::uint64_t device) {
    return os::JoinPath("/state/linkwart",
                        "dauertest-" + AddressOf(device) + "-20261213-082811.csv");
}

SeriesFileInfo InfoOf(std::uint64_t device) {
    SeriesFileInfo info;
    info.address = AddressOf(device);
    info.interval = std::chrono::milliseconds(1000);
    info.version = "1.4.0";
    return info;
}

// Cycle number of a device: answered, the round trip telling its number.
CycleRecord Cycle(std::uint64_t number) {
    CycleRecord cycle;
    cycle.number = number;
    cycle.wallMs = kStartWallMs + static_cast<std::int64_t>(number - 1) * 1000;
    cycle.sample.timeMs = static_cast<std::int64_t>(number - 1) * 1000;
    cycle.sample.echo = EchoKey::Replied;
    cycle.sample.echoMs = 0.5F;
    cycle.sample.controller = ControllerKey::Accepted;
    cycle.sample.controllerMs = static_cast<float>(number);
    cycle.sample.replyLength = 5;
    return cycle;
}

class KeepingWriterTest : public ::testing::Test {
  protected:
    void SetUp() override { SetTestTimeZone(); }
    os::fake::FakeUserFiles files_;
    std::vector<std::string> failures_;  // the writer's thread, read after it ended
    const std::string eventsPath_ = os::JoinPath("/state/linkwart", "uebersicht-ereignisse.txt");
};

TEST_F(KeepingWriterTest, CyclesFromManyThreadsAllLandInOrderByTheEnd) {
    constexpr std::uint64_t kDevices = 60;
    constexpr std::uint64_t kCycles = 40;
    constexpr std::uint64_t kThreads = 4;
    {
        KeepingWriter writer(files_, eventsPath_, [this](const std::string& sentence) {
            failures_.push_back(sentence);
        });
        for (std::uint64_t device = 1; device <= kDevices; ++device)
            writer.Start(device, InfoOf(device), kStartWallMs);
        // Each thread hands over its share of the devices, all interleaved.
        std::vector<std::thread> threads;
        for (std::uint64_t t = 0; t < kThreads; ++t)
            threads.emplace_back([&writer, t] {
                for (std::uint64_t number = 1; number <= kCycles; ++number)
                    for (std::uint64_t device = 1 + t; device <= kDevices; device += kThreads)
                        writer.Append(device, Cycle(number));
            });
        for (std::thread& thread : threads) thread.join();
        writer.End(kDevices);
        // Destroyed at once: what was queued is still written.
    }
    EXPECT_TRUE(failures_.empty());
    for (std::uint64_t device = 1; device <= kDevices; ++device) {
        SCOPED_TRACE(AddressOf(device));
        const SeriesFile file = ReadSeriesFile(files_.files[PathOf(device)]);
        ASSERT_FALSE(file.error) << *file.error;
        EXPECT_EQ(file.info.address, AddressOf(device));
        ASSERT_EQ(file.rows.size(), kCycles);
        for (std::uint64_t number = 1; number <= kCycles; ++number)
            EXPECT_FLOAT_EQ(file.rows[number - 1].sample.controllerMs, static_cast<float>(number));
        // The writer's end leaves a file for the next start; an ended one is finished.
        EXPECT_EQ(files_.files.count(PathOf(device) + ".laufend"), device == kDevices ? 0u : 1u);
    }

    // The overview's own: found with this process's own markers, and marked as the overview's.
    EXPECT_TRUE(SeriesKeeping::FindUnfinished(files_, "/state/linkwart").empty())
        << "this process still runs";
    const std::vector<UnfinishedFile> left =
        SeriesKeeping::FindUnfinished(files_, "/state/linkwart", /*ownToo=*/true);
    ASSERT_EQ(left.size(), kDevices - 1);
    for (const UnfinishedFile& file : left) EXPECT_EQ(file.by, KeptBy::Overview) << file.path;
}

TEST_F(KeepingWriterTest, ContinuedFileGoesOnAfterItsOldLines) {
    {
        KeepingWriter writer(files_, "", {});
        writer.Start(1, InfoOf(1), kStartWallMs);
        for (std::uint64_t number = 1; number <= 3; ++number) writer.Append(1, Cycle(number));
    }
    const std::string before = files_.files[PathOf(1)];
    SeriesKeeping::Continued continued =
        SeriesKeeping::Continue(files_, PathOf(1), KeptBy::Overview);
    ASSERT_TRUE(continued.keeping) << continued.error.value_or("");
    EXPECT_EQ(continued.file.rows.size(), 3u);
    {
        KeepingWriter writer(files_, "", {});
        writer.Adopt(7, std::move(continued.keeping));
        writer.Append(7, Cycle(4));
        writer.Append(8, Cycle(1));  // no file for it: dropped
    }
    const std::string& after = files_.files[PathOf(1)];
    EXPECT_EQ(after.substr(0, before.size()), before) << "the old lines as they were";
    EXPECT_EQ(ReadSeriesFile(after).rows.size(), 4u);
    EXPECT_EQ(files_.files[PathOf(1) + ".laufend"], "100\n" + AddressOf(1) + "\nuebersicht\n");
}

TEST_F(KeepingWriterTest, FailingDiskToldOncePerFile) {
    {
        KeepingWriter writer(files_, eventsPath_, [this](const std::string& sentence) {
            failures_.push_back(sentence);
        });
        writer.Start(1, InfoOf(1), kStartWallMs);
        writer.Start(2, InfoOf(2), kStartWallMs);
        writer.Append(1, Cycle(1));
        writer.Flush();
        files_.failWrite = true;
        for (std::uint64_t number = 2; number <= 5; ++number) {
            writer.Append(1, Cycle(number));
            writer.Append(2, Cycle(number));
        }
        writer.AppendEvent("08:28:55 Presse 3 (192.168.0.50): Controller ausgefallen");
    }
    const std::string full = "Der Verlauf wird nur im Speicher gehalten: Schreiben in die Datei „";
    ASSERT_EQ(failures_.size(), 2u);
    for (const std::string& failure : failures_) EXPECT_EQ(failure.rfind(full, 0), 0u) << failure;
    EXPECT_EQ(ReadSeriesFile(files_.files[PathOf(1)]).rows.size(), 1u);
    EXPECT_FALSE(files_.files.contains(PathOf(1) + ".laufend")) << "stopped, not continued later";

    // A folder that cannot be made: every file says so at its start.
    os::fake::FakeUserFiles locked;
    locked.failCreate = true;
    std::vector<std::string> told;
    {
        KeepingWriter writer(locked, eventsPath_,
                             [&told](const std::string& sentence) { told.push_back(sentence); });
        writer.Start(1, InfoOf(1), kStartWallMs);
        writer.Append(1, Cycle(1));
        writer.AppendEvent("08:28:55 Presse 3 (192.168.0.50): Controller ausgefallen");
    }
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told.front(),
              "Der Verlauf wird nur im Speicher gehalten: Anlegen des Ordners „/state/linkwart“ "
              "fehlgeschlagen: keine Schreibrechte.");
    EXPECT_TRUE(locked.files.empty());
}

// Where the whole file system is written out at once, the files need no
// sync of their own (200 devices would cost 20 a second, and 200 at once
// when a whole line drops); an outage's start is still on the disk at once;
// where the system cannot, each file keeps its own syncs.
TEST_F(KeepingWriterTest, WholeFileSystemWrittenOutSparesEachFileItsOwnSync) {
    constexpr std::uint64_t kCycles = 25;  // 24 s of cycles: two periodic syncs each
    for (const bool whole : {true, false}) {
        SCOPED_TRACE(whole ? "whole file system" : "file by file");
        os::fake::FakeUserFiles files;
        files.syncsFileSystem = whole;
        {
            KeepingWriter writer(files, "", {}, std::chrono::milliseconds(0));
            writer.Start(1, InfoOf(1), kStartWallMs);
            writer.Start(2, InfoOf(2), kStartWallMs);
            writer.Flush();
            for (std::uint64_t number = 1; number <= kCycles; ++number) {
                writer.Append(1, Cycle(number));
                CycleRecord lost = Cycle(number);
                if (number == 5 || number == 6) lost.sample.controller = ControllerKey::NoReply;
                writer.Append(2, lost);
                writer.Flush();
                if (number == 6) {
                    EXPECT_EQ(files.synced[PathOf(2)], files.files[PathOf(2)])
                        << "the outage's start on the disk at once";
                }
            }
            // Every line on the disk within the writer's round, not 10 s later.
            if (whole) {
                for (const std::uint64_t device : {1, 2})
                    EXPECT_EQ(files.synced[PathOf(device)], files.files[PathOf(device)]);
            }
        }
        // File by file: its start, its first line and its end; the
        // outage's start and end; the periodic ones (10 s after the last).
        EXPECT_EQ(files.syncs[PathOf(1)], whole ? 0 : 3 + 2);
        EXPECT_EQ(files.syncs[PathOf(2)], whole ? 0 : 5 + 1);
        EXPECT_EQ(files.fileSystemSyncs > 0, whole);
    }
}

TEST_F(KeepingWriterTest, EventsAppendedAndReplacedWhole) {
    {
        KeepingWriter writer(files_, eventsPath_, {});
        writer.AppendEvent("08:28:55 A");
        writer.AppendEvent("08:29:08 B");
    }
    EXPECT_EQ(files_.files[eventsPath_], "08:28:55 A\n08:29:08 B\n");
    files_.files[eventsPath_] += "08:29:1";  // cut off by a power cut
    {
        KeepingWriter writer(files_, eventsPath_, {});
        writer.ReplaceEvents("08:29:08 B\n");
        writer.AppendEvent("08:30:00 C");
    }
    EXPECT_EQ(files_.files[eventsPath_], "08:29:08 B\n08:30:00 C\n");
}

}  // namespace
