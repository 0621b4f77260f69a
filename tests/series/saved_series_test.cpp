// Kept Verlauf files as the window offers them: what a file's first line
// says about it, the address from a kept file's name, the quick look at a
// file's first and last time, the folder's list and the reopened window's
// title.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "SavedSeries.h"
#include "SeriesCatalogue.h"
#include "SeriesCsv.h"
#include "SeriesFileReader.h"
#include "test_time_zone.h"

namespace {

namespace fs = std::filesystem;

// 10:41:00 on 11 December 2026 in UTC+1, the zone the tests set.
constexpr std::int64_t kStartWallMs = 1'796'982'060'000;

const std::string kInfo =
    "# Linkwart-Verlauf;adresse=192.168.0.50;intervall_ms=1000;version=1.4.0;rechner=WERKSTATT\r\n";

// count lines a second apart from kStartWallMs.
std::string Lines(int count) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += catalogue::IsoTimeText(kStartWallMs + 1000LL * i) +
                ";0,174;replied;0,714;accepted;5\r\n";
    return text;
}

class SavedFolder : public ::testing::Test {
  protected:
    void SetUp() override {
        SetTestTimeZone();
        folder_ = fs::temp_directory_path() /
                  ("linkwart-saved-" +
                   std::to_string(::testing::UnitTest::GetInstance()->current_test_info()->line()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    std::string Write(const std::string& name, const std::string& text) const {
        const fs::path path = folder_ / name;
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }

    fs::path folder_;
};

TEST(SavedSeries, FirstLineSaysWhatTheFileIs) {
    SetTestTimeZone();
    const SeriesFile file = ReadSeriesFile(kInfo + kCsvHeader + "\r\n" + Lines(3));
    ASSERT_FALSE(file.error.has_value()) << *file.error;
    EXPECT_EQ(file.rows.size(), 3u);
    EXPECT_EQ(file.info.address, "192.168.0.50");
    EXPECT_EQ(file.info.interval, std::chrono::milliseconds(1000));
    EXPECT_EQ(file.info.version, "1.4.0");
    EXPECT_EQ(file.info.computer, "WERKSTATT");

    // Fields it does not know or cannot read leave the rest as it is.
    const SeriesFile odd = ReadSeriesFile(
        "# Linkwart-Verlauf;farbe=blau;intervall_ms=x;"
        "adresse=10.0.0.7\n" +
        std::string(kCsvHeader) + "\n" + Lines(2));
    ASSERT_FALSE(odd.error.has_value()) << *odd.error;
    EXPECT_EQ(odd.info.address, "10.0.0.7");
    EXPECT_FALSE(odd.info.interval.has_value());
}

TEST(SavedSeries, AddressFromTheFileFromItsNameOrNone) {
    struct Case {
        const char* path;
        const char* fromName;
    };
    for (const Case& c : std::vector<Case>{
             {"dauertest-192.168.0.50-20261213-082811.csv", "192.168.0.50"},
             {"/home/a/.local/state/linkwart/dauertest-10.1.2.3-20261213-082811.csv", "10.1.2.3"},
             {"dauertest-192.168.0.50.csv", ""},
             {"dauertest--20261213-082811.csv", ""},
             {"dauertest-192.168.0.50-2026121x-082811.csv", ""},
             {"Dauertest 192.168.0.50.csv", ""},
             {"dauertest-192.168.0.50-20261213-082811.txt", ""},
         }) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(AddressFromFileName(c.path), c.fromName);
        EXPECT_EQ(SavedSeriesAddress({}, c.path), *c.fromName ? c.fromName : "?");
        SeriesFileInfo info;
        info.address = "172.16.0.1";
        EXPECT_EQ(SavedSeriesAddress(info, c.path), "172.16.0.1");
    }
}

TEST(SavedSeries, TitleNamesAddressAndTimes) {
    SetTestTimeZone();
    SeriesFile file = ReadSeriesFile(kInfo + kCsvHeader + "\r\n" + Lines(3));
    // A second run appended the next day.
    file.rows.back().wallMs = kStartWallMs + 22LL * 3600 * 1000;
    EXPECT_EQ(SavedSeriesTitle(file, "x.csv"),
              "Linkwart – Verlauf 192.168.0.50 (11.12.2026 10:41 – 12.12.2026 08:41)");
    EXPECT_EQ(SavedSeriesTitle(SeriesFile{}, "x.csv"), "Linkwart – Verlauf ?");
}

TEST_F(SavedFolder, GlanceReadsFirstAndLastWholeLine) {
    // Far more than the look at either end, with a last line cut off.
    const std::string text = kInfo + kCsvHeader + "\r\n" + Lines(5000) + "2026-12-11T12:";
    const std::string path = Write("dauertest-10.0.0.9-20261211-104100.csv", text);
    const SeriesFile whole = ReadSeriesFileAt(path);
    ASSERT_EQ(whole.rows.size(), 5000u);
    const SeriesFileGlance glance = GlanceSeriesFile(path);
    EXPECT_EQ(glance.address, "192.168.0.50");  // the first line's, not the name's
    EXPECT_EQ(glance.firstWallMs, whole.rows.front().wallMs);
    EXPECT_EQ(glance.lastWallMs, whole.rows.back().wallMs);

    // A file that is no Verlauf is listed without times, under its name's address.
    const SeriesFileGlance foreign =
        GlanceSeriesFile(Write("dauertest-10.0.0.8-20261211-104100.csv", "a;b\n1;2\n"));
    EXPECT_EQ(foreign.address, "10.0.0.8");
    EXPECT_FALSE(foreign.firstWallMs.has_value());
    EXPECT_FALSE(GlanceSeriesFile((folder_ / "fehlt.csv").string()).firstWallMs.has_value());
}

TEST_F(SavedFolder, ListsCsvFilesNewestFirst) {
    const std::string header = std::string(kCsvHeader) + "\n";
    const auto at = [&](std::int64_t wallMs) {
        return catalogue::IsoTimeText(wallMs) + ";0,1;replied;0,2;accepted;5\n";
    };
    Write("a-alt.csv", header + at(kStartWallMs));
    Write("b-neu.csv", header + at(kStartWallMs + 86'400'000) + at(kStartWallMs + 86'460'000));
    Write("c-mitte.csv", header + at(kStartWallMs + 3'600'000));
    Write("d-kaputt.csv", "kein Verlauf\n");
    Write("notiz.txt", header + at(kStartWallMs + 90'000'000));
    std::vector<std::string> names;
    for (const SeriesFileGlance& file : ListSavedSeries(folder_.string()))
        names.push_back(fs::path(file.path).filename().string());
    EXPECT_EQ(names,
              (std::vector<std::string>{"b-neu.csv", "c-mitte.csv", "a-alt.csv", "d-kaputt.csv"}));
    EXPECT_TRUE(ListSavedSeries((folder_ / "fehlt").string()).empty());
}

}  // namespace
