// A Dauertest kept as it runs, on files in memory: a line per cycle, when it
// is synced, what happens when the disk fills up or a write fails, the
// first line read back, unfinished files found and continued after a gap.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "CycleClock.h"
#include "Series.h"
#include "SeriesCsv.h"
#include "SeriesFileReader.h"
#include "SeriesKeeping.h"
#include "fake_user_files.h"
#include "test_time_zone.h"

namespace {

// 08:28:11 on 13 December 2026 in UTC+1, the zone the tests set.
constexpr std::int64_t kStartWallMs = 1'797'146'891'000;

SeriesFileInfo Info() {
    SeriesFileInfo info;
    info.address = "192.168.0.50";
    info.interval = std::chrono::milliseconds(1000);
    info.version = "1.4.0";
    return info;
}

// A cycle a second from the start: '+' both probes answered, '-' both lost,
// 'e' only the echo lost.
CycleRecord Cycle(std::uint64_t number, char result, std::int64_t wallMs) {
    CycleRecord cycle;
    cycle.number = number;
    cycle.wallMs = wallMs;
    Sample& sample = cycle.sample;
    const bool echo = result == '+';
    const bool controller = result != '-';
    sample.echo = echo ? EchoKey::Replied : EchoKey::TimedOut;
    sample.echoMs = echo ? 0.5f : 0.0f;
    sample.controller = controller ? ControllerKey::Accepted : ControllerKey::NoReply;
    sample.controllerMs = controller ? 1.25f : 0.0f;
    sample.replyLength = controller ? 5 : 0;
    return cycle;
}

// A file in the fake's state folder, with the system's separator.
std::string In(const std::string& name) {
    return os::JoinPath("/state/linkwart", name);
}

class KeepingTest : public ::testing::Test {
  protected:
    void SetUp() override { SetTestTimeZone(); }
    os::fake::FakeUserFiles files_;
    const std::string path_ = In("dauertest-192.168.0.50-20261213-082811.csv");
};

TEST_F(KeepingTest, WritesItsFirstLinesThenOneLinePerCycleThatReadsBack) {
    {
        SeriesKeeping keeping(files_, Info(), kStartWallMs);
        EXPECT_EQ(keeping.Path(), path_);
        EXPECT_FALSE(keeping.Failure());
        EXPECT_EQ(files_.files[path_ + ".laufend"], "100\n192.168.0.50\n");
        for (std::uint64_t n = 1; n <= 3; ++n)
            EXPECT_FALSE(
                keeping.Append(Cycle(n, n == 2 ? 'e' : '+', kStartWallMs + 1000 * (n - 1))));
        EXPECT_EQ(files_.appends[path_], 1 + 3);  // the first lines, then one write per cycle
    }
    EXPECT_EQ(files_.files.count(path_ + ".laufend"), 0u);  // a clean end
    const std::string& text = files_.files[path_];
    EXPECT_EQ(text.substr(0, text.find("\r\n")),
              "# Linkwart-Verlauf;adresse=192.168.0.50;intervall_ms=1000;version=1.4.0;"
              "rechner=testpc");
    EXPECT_EQ(text.substr(text.find("\r\n") + 2, std::string(kCsvHeader).size()), kCsvHeader);

    const SeriesFile file = ReadSeriesFile(text);
    ASSERT_FALSE(file.error) << *file.error;
    ASSERT_EQ(file.rows.size(), 3u);
    EXPECT_EQ(file.rows[1].sample.echo, EchoKey::TimedOut);
    EXPECT_EQ(file.rows[2].wallMs, kStartWallMs + 2000);
    EXPECT_EQ(file.info.address, "192.168.0.50");
    EXPECT_EQ(file.info.version, "1.4.0");
    EXPECT_EQ(file.info.computer, "testpc");
    EXPECT_EQ(file.info.interval, std::chrono::milliseconds(1000));
}

TEST_F(KeepingTest, SecondTestInTheSameSecondGetsAFileOfItsOwn) {
    SeriesKeeping first(files_, Info(), kStartWallMs);
    SeriesKeeping second(files_, Info(), kStartWallMs + 300);
    EXPECT_EQ(second.Path(), In("dauertest-192.168.0.50-20261213-082811-2.csv"));
}

TEST_F(KeepingTest, SyncsEveryTenSecondsAndAtEachOutagesEdges) {
    SeriesKeeping keeping(files_, Info(), kStartWallMs);
    const int opened = files_.syncs[path_];
    // One cycle a second. Synced: the first cycle; ten seconds after the
    // last sync (10, and 23 after 13); the echo's outage's second loss (13)
    // and its end (15); the echo's second loss (23) and the controller's
    // (24) of the outage that follows, and their end (26).
    const std::string results = "++++++++++++eee+++++++e---+++";
    std::vector<std::size_t> synced;
    for (std::size_t i = 0; i < results.size(); ++i) {
        const int before = files_.syncs[path_];
        keeping.Append(
            Cycle(i + 1, results[i], kStartWallMs + 1000 * static_cast<std::int64_t>(i)));
        if (files_.syncs[path_] != before) synced.push_back(i);
        // Whatever was synced holds whole lines only.
        const std::string& text = files_.synced[path_];
        EXPECT_TRUE(text.empty() || text.substr(text.size() - 2) == "\r\n");
    }
    EXPECT_EQ(synced, (std::vector<std::size_t>{0, 10, 13, 15, 23, 24, 26}));
    EXPECT_EQ(opened, 1);
}

TEST_F(KeepingTest, GapEndsAnOutageAndIsSynced) {
    SeriesKeeping keeping(files_, Info(), kStartWallMs);
    keeping.Append(Cycle(1, '-', kStartWallMs));
    keeping.Append(Cycle(2, '-', kStartWallMs + 1000));
    const int before = files_.syncs[path_];
    CycleRecord afterPause = Cycle(3, '-', kStartWallMs + 2000);
    afterPause.sample.gapBefore = Gap::Pause;
    keeping.Append(afterPause);
    EXPECT_EQ(files_.syncs[path_], before + 1);
}

TEST_F(KeepingTest, StopsWithOneSentenceAndKeepsTheFileWhenWritingIsNotPossible) {
    struct Case {
        const char* name;
        void (*breakIt)(os::fake::FakeUserFiles&);
        bool atStart;  // broken before the test begins, else after its first cycle
        std::string reason;
    };
    const Case cases[] = {
        {"little space at the start",
         [](os::fake::FakeUserFiles& f) { f.freeBytes = kKeepingMinFreeBytes - 1; }, true,
         "auf dem Datenträger sind weniger als 100 MB frei"},
        {"space runs low while running",
         [](os::fake::FakeUserFiles& f) { f.freeBytes = 50ULL << 20; }, false,
         "auf dem Datenträger sind weniger als 100 MB frei"},
        {"folder cannot be made", [](os::fake::FakeUserFiles& f) { f.failCreate = true; }, true,
         "Anlegen des Ordners „/state/linkwart“ fehlgeschlagen: keine Schreibrechte"},
        {"file cannot be opened", [](os::fake::FakeUserFiles& f) { f.failOpen = true; }, true,
         "Öffnen der Datei „" + path_ + ".laufend“ fehlgeschlagen: keine Schreibrechte"},
        {"write fails", [](os::fake::FakeUserFiles& f) { f.failWrite = true; }, false,
         "Schreiben in die Datei „" + path_ + "“ fehlgeschlagen: der Datenträger ist voll"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        os::fake::FakeUserFiles files;
        if (c.atStart) c.breakIt(files);
        SeriesKeeping keeping(files, Info(), kStartWallMs);
        EXPECT_EQ(keeping.Path(), path_);
        std::vector<std::string> reported;
        for (std::uint64_t n = 1; n <= 15; ++n) {
            if (n == 2 && !c.atStart) c.breakIt(files);
            if (auto sentence = keeping.Append(Cycle(n, '+', kStartWallMs + 1000 * (n - 1))))
                reported.push_back(*sentence);
        }
        const std::string sentence =
            std::string("Der Verlauf wird nur im Speicher gehalten: ") + c.reason + ".";
        ASSERT_TRUE(keeping.Failure());
        EXPECT_EQ(*keeping.Failure(), sentence);
        // Told once, when it stopped while running.
        EXPECT_EQ(reported,
                  c.atStart ? std::vector<std::string>{} : std::vector<std::string>{sentence});
        EXPECT_EQ(files.files.count(path_ + ".laufend"), 0u);  // nobody is asked to continue it
        if (!c.atStart) {
            // What was written before stays, and nothing after.
            const SeriesFile file = ReadSeriesFile(files.files[path_]);
            EXPECT_FALSE(file.error);
            EXPECT_LE(file.rows.size(), 11u);
            EXPECT_GE(file.rows.size(), 1u);
        }
    }
}

TEST_F(KeepingTest, FindsTheFilesOfEndedProcessesAndContinuesOneAfterAGap) {
    {
        SeriesKeeping running(files_, Info(), kStartWallMs);
        for (std::uint64_t n = 1; n <= 5; ++n)
            running.Append(Cycle(n, n == 5 ? '-' : '+', kStartWallMs + 1000 * (n - 1)));
        // Still running: not offered.
        EXPECT_TRUE(SeriesKeeping::FindUnfinished(files_, "/state/linkwart").empty());
        // Its process gone (killed), with two other markers beside it.
        files_.alive.clear();
        files_.files[In("other.csv.laufend")] = "7\n10.0.0.1\n";
        files_.files[In("cut.csv.laufend")] = "";
        files_.files[In("keep-me.csv")] = "";
        const auto found = SeriesKeeping::FindUnfinished(files_, "/state/linkwart");
        ASSERT_EQ(found.size(), 2u);
        EXPECT_EQ(found[0].path, path_);
        EXPECT_EQ(found[0].address, "192.168.0.50");
        EXPECT_EQ(found[1].address, "10.0.0.1");
        SeriesKeeping::Dismiss(files_, In("other.csv"));
        EXPECT_EQ(files_.files.count(In("other.csv.laufend")), 0u);
        EXPECT_EQ(files_.files.count(In("other.csv")), 0u);  // never made here
        files_.processId = 200;
        files_.alive = {200};
    }
    // The clean end above removed the marker; put the dead process's back.
    files_.files[path_ + ".laufend"] = "100\n192.168.0.50\n";
    ASSERT_EQ(SeriesKeeping::FindUnfinished(files_, "/state/linkwart").size(), 1u);

    SeriesKeeping::Continued continued = SeriesKeeping::Continue(files_, path_);
    ASSERT_FALSE(continued.error) << *continued.error;
    ASSERT_TRUE(continued.keeping);
    EXPECT_EQ(continued.keeping->Path(), path_);
    EXPECT_EQ(continued.file.rows.size(), 5u);
    EXPECT_EQ(continued.file.info.address, "192.168.0.50");
    EXPECT_EQ(files_.files[path_ + ".laufend"], "200\n192.168.0.50\n");
    EXPECT_TRUE(SeriesKeeping::FindUnfinished(files_, "/state/linkwart").empty());

    // The series rebuilt and going on a minute later, as the test does.
    Series series;
    RebuildSeries(continued.file, series);
    const std::int64_t later = kStartWallMs + 64'000;
    CycleRecord next = Cycle(6, '+', later);
    next.sample.timeMs = series.TimeAtWall(later);
    next.sample.gapBefore = Gap::Unknown;
    next.endMs = next.sample.timeMs + 2;
    series.Append(next);
    EXPECT_FALSE(continued.keeping->Append(next));
    continued.keeping.reset();
    EXPECT_EQ(files_.files.count(path_ + ".laufend"), 0u);

    const SeriesFile file = ReadSeriesFile(files_.files[path_]);
    ASSERT_FALSE(file.error) << *file.error;
    ASSERT_EQ(file.rows.size(), 6u);
    EXPECT_EQ(file.rows[5].sample.gapBefore, Gap::Unknown);  // "keine Messung" in between
    Series reread;
    RebuildSeries(file, reread);
    EXPECT_EQ(reread.GapCount(), 1u);
    EXPECT_EQ(series.GapCount(), 1u);
    EXPECT_EQ(reread.Cycles(), 6u);
}

TEST_F(KeepingTest, ContinueRefusesFilesItCannotGoOnWith) {
    files_.files["/s/cut.csv"] =
        KeptInfoLine(Info()) + "\r\n" + kCsvHeader + "\r\n2026-12-13T08:28:11.000+01:00;0,5;rep";
    files_.files["/s/bad.csv"] = "kein Verlauf\r\n";
    for (const char* path : {"/s/cut.csv", "/s/bad.csv", "/s/missing.csv"}) {
        SCOPED_TRACE(path);
        const auto continued = SeriesKeeping::Continue(files_, path);
        EXPECT_TRUE(continued.error);
        EXPECT_FALSE(continued.keeping);
    }
    EXPECT_EQ(files_.files["/s/cut.csv"].back(), 'p');  // left as it was
}

// A file still written is not written a second time: not while this
// process keeps it (a reopened Verlauf continued while its test runs), not
// while another Linkwart that runs does; once its writer ended, it goes on.
TEST_F(KeepingTest, ContinueLeavesAFileThatIsStillWrittenAlone) {
    const std::string notWritten =
        "Die Datei „" + path_ + "“ wird gerade geschrieben und wird daher nicht fortgesetzt.";
    {
        SeriesKeeping running(files_, Info(), kStartWallMs);
        ASSERT_EQ(running.Path(), path_);
        EXPECT_FALSE(running.Append(Cycle(1, '+', kStartWallMs)));
        const auto second = SeriesKeeping::Continue(files_, path_);
        EXPECT_EQ(second.error, notWritten);
        EXPECT_TRUE(second.stillWritten);
        EXPECT_FALSE(second.keeping);
        EXPECT_FALSE(running.Append(Cycle(2, '+', kStartWallMs + 1000)));
        running.LeaveUnfinished();  // as the overview leaves its files when it closes
    }
    {
        // Left by this process, no longer written: it goes on.
        const auto own = SeriesKeeping::Continue(files_, path_);
        ASSERT_TRUE(own.keeping) << own.error.value_or("");
        EXPECT_EQ(own.file.rows.size(), 2u);
        own.keeping->LeaveUnfinished();
    }
    // The marker of another program that runs, then of one that has ended.
    files_.files[path_ + ".laufend"] = "4242\n192.168.0.50\n";
    files_.alive.insert(4242);
    const auto other = SeriesKeeping::Continue(files_, path_);
    EXPECT_EQ(other.error, notWritten);
    EXPECT_TRUE(other.stillWritten);
    EXPECT_EQ(files_.files[path_ + ".laufend"], "4242\n192.168.0.50\n") << "its writer's marker";
    files_.alive.erase(4242);
    const auto ended = SeriesKeeping::Continue(files_, path_);
    EXPECT_TRUE(ended.keeping) << ended.error.value_or("");
}

// The first line as a spreadsheet may save it again, and files without it.
TEST(KeptInfoLine, ReadFromWhatSpreadsheetsMakeOfIt) {
    const std::string rows = std::string(kCsvHeader) +
                             "\r\n2026-12-13T08:28:11.000+01:00;0,5;replied;1,25;accepted;5\r\n"
                             "2026-12-13T08:28:13.000+01:00;0,5;replied;1,25;accepted;5\r\n"
                             "2026-12-13T08:28:15.000+01:00;0,5;replied;1,25;accepted;5\r\n";
    struct Case {
        const char* firstLine;
        const char* address;
        std::optional<long long> intervalMs;
    };
    const Case cases[] = {
        {"# Linkwart-Verlauf;adresse=10.1.2.3;intervall_ms=500;version=2;rechner=PC-01\r\n",
         "10.1.2.3", 500},
        {"\"# Linkwart-Verlauf;adresse=10.1.2.3;intervall_ms=500;version=2;rechner=PC-01\";;;\r\n",
         "10.1.2.3", 500},
        {"\"# Linkwart-Verlauf\";\"adresse=10.1.2.3\";\"intervall_ms=500\";version=2;;\r\n",
         "10.1.2.3", 500},
        {"\xEF\xBB\xBF# Linkwart-Verlauf,adresse=10.1.2.3,rechner=PC-01\n", "10.1.2.3", 2000},
        {"", "", 2000},
        {"# Linkwart-Verlauf;adresse=10.1.2.3;intervall_ms=100\r\n", "10.1.2.3", 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firstLine);
        const SeriesFile file = ReadSeriesFile(c.firstLine + rows);
        ASSERT_FALSE(file.error) << *file.error;
        EXPECT_EQ(file.rows.size(), 3u);
        EXPECT_EQ(file.info.address, c.address);
        EXPECT_EQ(file.interval, std::chrono::milliseconds(*c.intervalMs));
        // The lines' own steps are never gaps, whatever interval the file
        // names (it may have been changed while the test ran).
        EXPECT_EQ(file.rows[1].sample.gapBefore, Gap::None);
    }
}

TEST(CycleClockContinued, TimelineGoesOnFromWhereTheRebuiltSeriesEnded) {
    CycleClock clock;
    const CycleClock::Steady start{};
    clock.Begin(start, kStartWallMs, 90'000);
    const auto first = clock.Place(start + std::chrono::milliseconds(3), kStartWallMs + 3, start,
                                   std::chrono::milliseconds(1000), false);
    EXPECT_EQ(first.timeMs, 90'003);
    const auto second = clock.Place(start + std::chrono::milliseconds(1003), kStartWallMs + 1003,
                                    start + std::chrono::milliseconds(1000),
                                    std::chrono::milliseconds(1000), false);
    EXPECT_EQ(second.timeMs, 91'003);
    EXPECT_EQ(second.gap, Gap::None);
}

}  // namespace
