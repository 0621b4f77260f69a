// A saved Verlauf read back: the files Linkwart writes, the same files as a
// spreadsheet saves them again, cut and broken ones (one table), and a
// series written and read back that reports as the live one did.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "Series.h"
#include "SeriesCatalogue.h"
#include "SeriesCsv.h"
#include "SeriesFileReader.h"
#include "SeriesReport.h"
#include "series_samples.h"
#include "test_time_zone.h"

namespace series_test {
namespace {

// 10:41:00 on 11 December 2026 in UTC+1, the zone the tests set.
constexpr std::int64_t kStartWallMs = 1'796'982'060'000;

// The header line that the shown cases put first, ended by CRLF. The lines below it use ';'
// between fields and decimal commas, with an empty field where no value applies.
const std::string kHeader = std::string(kCsvHeader) + "\r\n";
// Every probe answered, including the gateway. The events field at the end is empty.
const std::string kL1 =
    "2026-12-11T10:41:00.000+01:00;0,174;replied;0,714;accepted;5;0,051;replied;\r\n";
// The echo timed out, so its round trip field is empty. The gateway's two fields are empty, and
// the events field is quoted.
const std::string kL2 =
    "2026-12-11T10:41:01.000+01:00;;timed_out;0,552;accepted;5;;;\"eth0: Verbindung getrennt\"\r\n";
// The controller gave no reply, so its round trip and reply length are empty. The gateway timed
// out, and its round trip is empty too.
const std::string kL3 = "2026-12-11T10:41:02.000+01:00;0,060;replied;;no_reply;;;timed_out;\r\n";
// Three lines one second apart, expected to read as three samples with no gap between them.
const std::string kOwn = kHeader + kL1 + kL2 + kL3;
// As files were written before the gateway's columns.
const std::string kOldHeader =
    "zeit;echo_ms;echo_ergebnis;controller_ms;controller_ergebnis;antwort_laenge\r\n";
// Six columns with no gateway or events column. Such a file must still open, and its rows read
// with the gateway as NotSent and no events.
const std::string kOld = kOldHeader +
                         "2026-12-11T10:41:00.000+01:00;0,174;replied;0,714;accepted;5\r\n"
                         "2026-12-11T10:41:01.000+01:00;;timed_out;0,552;accepted;5\r\n";

// Removing every '\r' turns the CRLF files into bare line feed files, so both line ends go through
// the same cases.
std::string WithoutCr(std::string text) {
    std::erase(text, '\r');
    return text;
}

// A case either names no error, and then the row count, notes and gap count are checked, or names
// the error sentence, and then only that sentence and an empty row list are checked.
struct FileCase {
    const char* name;
    std::string text;
    std::size_t samples = 0;  // when it opens
    std::vector<std::string> notes = {};
    // Counts the rows whose sample has any gap before it other than Gap::None.
    std::size_t gaps = 0;
    std::string error = {};  // when it fails: the sentence
};

// Makes gtest show only the case's name for a failing parameter, not its whole text, which for
// LineTooLong is over 70 KiB.
void PrintTo(const FileCase& c, std::ostream* out) {
    *out << c.name;
}

class SeriesFileCases : public ::testing::TestWithParam<FileCase> {};

TEST_P(SeriesFileCases, OpensOrNamesTheLineAndTheFault) {
    const FileCase& c = GetParam();
    // The whole file is read from text already in memory, with no progress callback.
    const SeriesFile file = ReadSeriesFile(c.text);
    if (!c.error.empty()) {
        // A failed read must keep no rows. If it opened after all, the message says how many
        // samples it read.
        ASSERT_TRUE(file.error.has_value()) << "opened with " << file.rows.size() << " samples";
        EXPECT_EQ(*file.error, c.error);
        EXPECT_TRUE(file.rows.empty());
        return;
    }
    // gtest evaluates the streamed message only when the assertion fails, so *file.error is
    // dereferenced only when an error is present.
    ASSERT_FALSE(file.error.has_value()) << *file.error;
    EXPECT_EQ(file.rows.size(), c.samples);
    EXPECT_EQ(file.notes, c.notes);
    std::size_t gaps = 0;
    // Each row whose sample has a gap before it adds one. For example, kOwn + kL1 + kL2 steps back
    // from 10:41:02 to 10:41:00, which counts as one gap among five rows.
    for (const SeriesFileRow& row : file.rows) gaps += row.sample.gapBefore != Gap::None ? 1 : 0;
    EXPECT_EQ(gaps, c.gaps);
}

const std::string kLong(70 * 1024, 'x');

INSTANTIATE_TEST_SUITE_P(
    Files, SeriesFileCases,
    ::testing::Values(
        FileCase{"AsWritten", kOwn, 3}, FileCase{"LineFeedsOnly", WithoutCr(kOwn), 3},
        FileCase{"SixColumnsOfOlderFiles", kOld, 2},
        FileCase{"CutBeforeTheGatewaysColumns",
                 kHeader + kL1 + "2026-12-11T10:41:01.000+01:00;0,1;replied;0,7;accepted;5", 2},
        FileCase{"ByteOrderMark", "\xEF\xBB\xBF" + kOwn, 3},
        FileCase{"LastLineWithoutEndButWhole", kHeader + kL1 + kL2 + kL3.substr(0, kL3.size() - 2),
                 3},
        FileCase{"EveryFieldQuoted",
                 "\"zeit\";\"echo_ms\";\"echo_ergebnis\";\"controller_ms\";\"controller_"
                 "ergebnis\";\"antwort_laenge\"\n"
                 "\"2026-12-11T10:41:00.000+01:00\";\"0,174\";\"replied\";\"0,714\";"
                 "\"accepted\";\"5\"\n"
                 "\"2026-12-11T10:41:01.000+01:00\";\"\";\"timed_out\";\"\";\"failed\";\"\"\n",
                 2},
        FileCase{"DecimalPoints",
                 kHeader + "2026-12-11T10:41:00.000+01:00;0.174;replied;0.714;accepted;5\r\n", 1},
        FileCase{"CommasBetweenQuotedDecimalCommas",
                 "zeit,echo_ms,echo_ergebnis,controller_ms,controller_ergebnis,antwort_laenge\n"
                 "2026-12-11T10:41:00.000+01:00,\"0,174\",replied,\"0,714\",accepted,5\n",
                 1},
        FileCase{"ReorderedAndExtraColumnsWithDoubledQuotes",
                 "echo_ergebnis;zeit;notiz;controller_ergebnis;antwort_laenge;controller_ms;echo_"
                 "ms\n"
                 "replied;2026-12-11T10:41:00.000+01:00;\"sagt \"\"ja\"\"; gut\";accepted;5;0,7;"
                 "0,1\n"
                 "timed_out;2026-12-11T10:41:01.000+01:00;;no_reply;;;\n",
                 2},
        FileCase{"OtherTimeForms",
                 kHeader + "2026-12-11 09:41:00Z;0,1;replied;0,7;accepted;5\n" +
                     "2026-12-11T10:41:01.5+0100;0,1;replied;0,7;accepted;5\n" +
                     "2026-12-11T10:41:02,250+01;0,1;replied;0,7;accepted;5\n",
                 3},
        FileCase{"BlankAndEmptyRowsLeftOut", kHeader + kL1 + "\r\n;;;;;\r\n" + kL2 + "\n", 2},
        FileCase{"HeaderOnly", kHeader, 0},
        FileCase{"PauseIsAGap",
                 kHeader + kL1 + kL2 + kL3 +
                     "2026-12-11T10:45:00.000+01:00;0,1;replied;0,7;accepted;5\r\n",
                 4,
                 {},
                 1},
        FileCase{"RestartIsAGap", kOwn + kL1 + kL2, 5, {}, 1},
        FileCase{"CutInARoundTrip",
                 kHeader + kL1 + kL2 + "2026-12-11T10:41:02.000+01:00;0,06",
                 2,
                 {"Zeile 4 ist unvollständig und wurde ausgelassen."}},
        FileCase{"CutInTheTime",
                 kHeader + kL1 + "2026-12-11T10:4",
                 1,
                 {"Zeile 3 ist unvollständig und wurde ausgelassen."}},
        FileCase{"CutInAQuote",
                 kHeader + kL1 + "\"2026-12-11T10:41:01",
                 1,
                 {"Zeile 3 ist unvollständig und wurde ausgelassen."}},
        FileCase{"Empty", "", 0, {}, 0, "Die Datei ist leer."},
        FileCase{"OnlyAByteOrderMark", "\xEF\xBB\xBF\r\n", 0, {}, 0, "Die Datei ist leer."},
        FileCase{"ColumnMissing",
                 "zeit;echo_ms;echo_ergebnis;controller_ms;controller_ergebnis\r\n" + kL1,
                 0,
                 {},
                 0,
                 "Zeile 1: Die Spalte „antwort_laenge“ fehlt."},
        FileCase{"NoTime",
                 kHeader + kL1 + "abc;0,1;replied;0,7;accepted;5\r\n" + kL3,
                 0,
                 {},
                 0,
                 "Zeile 3: „abc“ ist keine Zeit."},
        FileCase{"TimeWithoutOffset",
                 kHeader + "2026-12-11T10:41:00.000;0,1;replied;0,7;accepted;5\r\n",
                 0,
                 {},
                 0,
                 "Zeile 2: „2026-12-11T10:41:00.000“ ist keine Zeit."},
        FileCase{"NoSuchResult",
                 kHeader + "2026-12-11T10:41:00.000+01:00;0,1;pong;0,7;accepted;5\r\n" + kL2,
                 0,
                 {},
                 0,
                 "Zeile 2: „pong“ ist kein Ergebnis für Echo."},
        FileCase{"NoSuchControllerResult",
                 kHeader + "2026-12-11T10:41:00.000+01:00;0,1;replied;0,7;ok;5\r\n" + kL2,
                 0,
                 {},
                 0,
                 "Zeile 2: „ok“ ist kein Ergebnis für Controller."},
        FileCase{
            "NoSuchGatewayResult",
            kHeader + "2026-12-11T10:41:00.000+01:00;0,1;replied;0,7;accepted;5;;pong;\r\n" + kL2,
            0,
            {},
            0,
            "Zeile 2: „pong“ ist kein Ergebnis für Gateway."},
        FileCase{"GatewayAnsweredWithoutRoundTrip",
                 kHeader + "2026-12-11T10:41:00.000+01:00;0,1;replied;0,7;accepted;5;;replied;\r\n",
                 0,
                 {},
                 0,
                 "Zeile 2: Gateway beantwortet, aber ohne Laufzeit."},
        FileCase{"NoRoundTrip",
                 kHeader + "2026-12-11T10:41:00.000+01:00;0,1x;replied;0,7;accepted;5\r\n" + kL2,
                 0,
                 {},
                 0,
                 "Zeile 2: „0,1x“ ist keine Laufzeit."},
        FileCase{"AnsweredWithoutRoundTrip",
                 kHeader + "2026-12-11T10:41:00.000+01:00;;replied;0,7;accepted;5\r\n" + kL2,
                 0,
                 {},
                 0,
                 "Zeile 2: Echo beantwortet, aber ohne Laufzeit."},
        FileCase{"NoLength",
                 kHeader + "2026-12-11T10:41:00.000+01:00;0,1;replied;0,7;accepted;70000\r\n",
                 0,
                 {},
                 0,
                 "Zeile 2: „70000“ ist keine Antwortlänge."},
        FileCase{"TooFewFields",
                 kHeader + "2026-12-11T10:41:00.000+01:00;0,1;replied\r\n" + kL2,
                 0,
                 {},
                 0,
                 "Zeile 2: Es fehlen Felder."},
        FileCase{"QuoteNotClosed",
                 kHeader + "\"2026-12-11T10:41:00.000+01:00;0,1\r\n" + kL2,
                 0,
                 {},
                 0,
                 "Zeile 2: Ein Anführungszeichen ist nicht geschlossen."},
        FileCase{"ControlBytesShownAsQuestionMarks",
                 kHeader + "a" + '\0' + "b\x1B;0,1;replied;0,7;accepted;5\r\n" + kL2,
                 0,
                 {},
                 0,
                 "Zeile 2: „a?b?“ ist keine Zeit."},
        FileCase{"LongFieldCutInTheSentence",
                 kHeader + std::string(50, 'z') + ";0,1;replied;0,7;accepted;5\r\n" + kL2,
                 0,
                 {},
                 0,
                 "Zeile 2: „" + std::string(40, 'z') + "…“ ist keine Zeit."},
        FileCase{"LineTooLong", kHeader + kLong, 0, {}, 0, "Zeile 2: Die Zeile ist zu lang."}),
    [](const ::testing::TestParamInfo<FileCase>& info) { return std::string(info.param.name); });

// 5000 copies of kL1 make the text long enough that progress is reported more than once. That lets
// a cancel land before the end.
TEST(SeriesFile, CancelStopsTheReading) {
    std::string text = kHeader;
    for (int i = 0; i < 5000; ++i) text += kL1;  // more than one block
    int calls = 0;
    std::uint64_t lastBytes = 0;
    const SeriesFile file = ReadSeriesFile(text, [&](std::uint64_t bytes) {
        lastBytes = bytes;
        // The first call returns true (1 < 2) and the second false (2 < 2). So reading should stop
        // at exactly the second report.
        return ++calls < 2;
    });
    EXPECT_TRUE(file.cancelled);
    // A cancelled read is flagged as cancelled, gives the catalogue's cancel sentence as its
    // error, and keeps none of the rows read so far.
    EXPECT_EQ(file.error, catalogue::CsvReadCancelled());
    EXPECT_TRUE(file.rows.empty());
    EXPECT_EQ(calls, 2);
    // The last reported byte count lies below the text's size, so reading stopped before the end
    // rather than after it.
    EXPECT_LT(lastBytes, text.size());
}

TEST(SeriesFile, ReadFromItsPath) {
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / "linkwart-verlauf-test.csv";
    {
        // Binary mode writes the CRLF line ends as they are on every platform.
        std::ofstream out(path, std::ios::binary);
        out << kOwn;
    }
    // The same string opens the file, is reused after removal, and appears quoted in the expected
    // error sentence.
    const std::string utf8 = path.string();
    EXPECT_EQ(ReadSeriesFileAt(utf8).rows.size(), 3u);
    // Once the file is removed, the second read must fail and name the path.
    std::filesystem::remove(path);
    EXPECT_EQ(ReadSeriesFileAt(utf8).error, "Die Datei „" + utf8 + "“ lässt sich nicht lesen.");
}

// A CsvOutput into a string.
class Text : public CsvOutput {
  public:
    // Only a reference to the target string is held. In ReadBackReportsAsTheLiveSeries, text is
    // declared before the writer is made and outlives it.
    explicit Text(std::string& text) : text_(text) {}
    // Each write is appended in the order it arrives, so the string ends up as the whole file.
    void Write(const std::string& text) override { text_ += text; }

  private:
    std::string& text_;
};

// The gaps' reasons are not in the file: the live report with the read one's.
std::string WithUnknownGapReasons(std::string report) {
    // The file records that a gap came before a row, but not why. The read series therefore
    // reports every gap as Unknown. Each live reason's words, between "): " and a line end, are
    // replaced with Unknown's, so the two reports can be compared.
    for (const Gap gap : {Gap::Pause, Gap::Late, Gap::ClockJump}) {
        const std::string from = std::string("): ") + catalogue::GapWords(gap) + "\n";
        const std::string to = std::string("): ") + catalogue::GapWords(Gap::Unknown) + "\n";
        for (std::size_t at; (at = report.find(from)) != std::string::npos;)
            report.replace(at, from.size(), to);
    }
    return report;
}

// The gateway's columns and the events read back as written, and read by
// their names wherever they stand; an older file has no gateway in any line.
TEST(SeriesFile, GatewayAndEventsReadBackByName) {
    // CsvLine writes local times with their offset, and the expected +01:00 holds only in the zone
    // the tests set.
    SetTestTimeZone();
    Sample answered;
    answered.echo = EchoKey::Replied;
    answered.echoMs = 0.5f;
    answered.controller = ControllerKey::Accepted;
    answered.controllerMs = 0.75f;
    answered.replyLength = 5;
    answered.gateway = EchoKey::Replied;
    answered.gatewayMs = 0.125f;
    // The copies share every field except the gateway. lost has an unreachable gateway with 0 ms,
    // and direct has no gateway in its cycle (NotSent).
    Sample lost = answered;
    lost.gateway = EchoKey::HostUnreachable;
    lost.gatewayMs = 0;
    Sample direct = answered;
    direct.gateway = EchoKey::NotSent;
    direct.gatewayMs = 0;
    // Quotes and the separator inside the field, and a line break.
    const std::string events = "eth0: \"Verbindung\" getrennt; Route weg\nwieder da";

    // The gateway's round trip is written empty for host_unreachable. The events field is quoted
    // and its inner quotes doubled, because it holds ';', '"' and a line break.
    const std::string line = CsvLine(lost, kStartWallMs + 1000, events);
    EXPECT_EQ(line,
              "2026-12-11T10:41:01.000+01:00;0,500;replied;0,750;accepted;5;;host_unreachable;"
              "\"eth0: \"\"Verbindung\"\" getrennt; Route weg\nwieder da\"");
    // With no events argument, NotSent is written as two empty gateway fields, followed by an
    // empty events field.
    EXPECT_EQ(CsvLine(direct, kStartWallMs),
              "2026-12-11T10:41:00.000+01:00;0,500;replied;0,750;"
              "accepted;5;;;");

    // The line break in the field cannot be read back (a line ends there),
    // so the round trip takes one without it.
    const std::string oneLine = "eth0: \"Verbindung\" getrennt; Route weg";
    // Three rows one second apart. The first has no events, so its field reads back as empty.
    const std::string text = kHeader + CsvLine(answered, kStartWallMs, {}) + "\r\n" +
                             CsvLine(lost, kStartWallMs + 1000, oneLine) + "\r\n" +
                             CsvLine(direct, kStartWallMs + 2000, "x") + "\r\n";
    const SeriesFile file = ReadSeriesFile(text);
    ASSERT_FALSE(file.error.has_value()) << *file.error;
    ASSERT_EQ(file.rows.size(), 3u);
    EXPECT_EQ(file.rows[0].sample.gateway, EchoKey::Replied);
    EXPECT_EQ(file.rows[0].sample.gatewayMs, 0.125f);
    EXPECT_EQ(file.rows[0].eventsField, "");
    EXPECT_EQ(file.rows[1].sample.gateway, EchoKey::HostUnreachable);
    EXPECT_EQ(file.rows[1].sample.gatewayMs, 0.0f);
    EXPECT_EQ(file.rows[1].eventsField, oneLine);
    // A row read with a lost gateway gets an end exactly kCycleWaitMs after its start time.
    EXPECT_EQ(file.rows[1].endMs - file.rows[1].sample.timeMs, kCycleWaitMs)
        << "a lost gateway waited the full wait";
    EXPECT_EQ(file.rows[2].sample.gateway, EchoKey::NotSent);
    EXPECT_EQ(file.rows[2].eventsField, "x");

    Series series;
    RebuildSeries(file, series);
    // direct's NotSent does not count as sent, so only two gateway probes count. The unreachable
    // one is the single loss.
    EXPECT_EQ(series.Stats(Probe::Gateway).sent, 2u);
    EXPECT_EQ(series.Stats(Probe::Gateway).lost, 1u);

    // Reordered, as a spreadsheet may save it.
    const SeriesFile reordered = ReadSeriesFile(
        "gateway_ergebnis;ereignisse;zeit;echo_ms;echo_ergebnis;controller_ms;controller_"
        "ergebnis;antwort_laenge;gateway_ms\n"
        "replied;\"a;b\";2026-12-11T10:41:00.000+01:00;0,1;replied;0,7;accepted;5;2,5\n");
    ASSERT_FALSE(reordered.error.has_value()) << *reordered.error;
    ASSERT_EQ(reordered.rows.size(), 1u);
    EXPECT_EQ(reordered.rows[0].sample.gateway, EchoKey::Replied);
    EXPECT_EQ(reordered.rows[0].sample.gatewayMs, 2.5f);
    EXPECT_EQ(reordered.rows[0].eventsField, "a;b");

    // Rows of the six-column file get the gateway as NotSent and an empty events field.
    const SeriesFile old = ReadSeriesFile(kOld);
    ASSERT_FALSE(old.error.has_value()) << *old.error;
    for (const SeriesFileRow& row : old.rows) {
        EXPECT_EQ(row.sample.gateway, EchoKey::NotSent);
        EXPECT_TRUE(row.eventsField.empty());
    }
}

TEST(SeriesFile, ReadBackReportsAsTheLiveSeries) {
    SetTestTimeZone();
    // Outages ended by an answer, one cut by a pause, single losses, and one
    // going on at the end; round trips that three decimals keep exactly.
    const Pattern echo = ReadPattern("++--+---+-+--|--++---+|+-----");
    const Pattern controller = ReadPattern("+++-----++++-|+-+---++|++++--");
    // '.': no gateway on the way in that cycle.
    const std::string gateway = "..++--+++---+|.+--+++|+--+..";
    // The two patterns are read in step, cycle for cycle, so they must hold the same number of
    // cycles.
    ASSERT_EQ(echo.answered.size(), controller.answered.size());
    Series live;
    live.Begin(kStartWallMs, std::chrono::milliseconds(1000));
    std::size_t at = 0;
    for (std::size_t i = 0; i < echo.answered.size(); ++i, ++at) {
        // at walks the gateway string alongside i, stepping past each '|' it meets.
        if (gateway[at] == '|') ++at;
        CycleRecord cycle = Cycle(live, echo.timesMs[i], echo.answered[i], controller.answered[i],
                                  0.25f + 0.125f * static_cast<float>(i % 5),
                                  1.5f + 0.375f * static_cast<float>(i % 3),
                                  echo.gapBefore[i] ? Gap::Pause : Gap::None);
        if (gateway[at] != '.') {
            cycle.sample.gateway = gateway[at] == '+' ? EchoKey::Replied : EchoKey::TimedOut;
            cycle.sample.gatewayMs = gateway[at] == '+' ? 0.625f : 0.0f;
            // A lost gateway moves the cycle's end to a full second after its start.
            if (gateway[at] == '-') cycle.endMs = echo.timesMs[i] + 1000;
        }
        live.Append(cycle);
    }
    // The comparison must cover more than one gateway outage and both gaps, or it would check
    // little.
    ASSERT_GT(live.Stats(Probe::Gateway).outages, 1u);
    ASSERT_EQ(live.GapCount(), 2u);

    std::string text;
    // The live series is written as a file into text through Text, under the name given, and then
    // read back from that string.
    SeriesCsvFile("verlauf.csv", std::make_unique<Text>(text), CsvSnapshot::Of(live));
    const SeriesFile file = ReadSeriesFile(text);
    ASSERT_FALSE(file.error.has_value()) << *file.error;
    EXPECT_TRUE(file.notes.empty());
    // The interval is taken back from the written file, not assumed.
    ASSERT_EQ(file.interval, std::chrono::milliseconds(1000));

    Series read;
    RebuildSeries(file, read);
    for (const Probe probe : {Probe::Echo, Probe::Controller, Probe::Gateway}) {
        const ProbeStats a = live.Stats(probe);
        const ProbeStats b = read.Stats(probe);
        // Statistics are compared by the catalogue's line for each probe, together with the count
        // of outages and of ended outages.
        EXPECT_EQ(catalogue::StatsLine(probe, b), catalogue::StatsLine(probe, a));
        EXPECT_EQ(b.outages, a.outages);
        EXPECT_EQ(read.EndedOutages(probe).size(), live.EndedOutages(probe).size());
    }
    EXPECT_EQ(BuildSeriesSummary(read), BuildSeriesSummary(live));
    // The reports match only after the live gap reasons are turned into Unknown, since the file
    // keeps no reasons.
    EXPECT_EQ(BuildSeriesReport(read, "192.168.0.10", 11080),
              WithUnknownGapReasons(BuildSeriesReport(live, "192.168.0.10", 11080)));
    // The chart draws the same columns, the whole span and zoomed into parts
    // (a column per sample and finer, across the gaps).
    ASSERT_EQ(read.LastEndMs(), live.LastEndMs());
    // The four windows are: the whole span in 7 columns (several samples a column) and in 640
    // (finer than a sample), 3 to 15 seconds in 48, and the last five seconds in 500.
    const std::int64_t end = live.LastEndMs();
    for (const auto& [from, to, width] : std::vector<std::tuple<std::int64_t, std::int64_t, int>>{
             {0, end, 7}, {0, end, 640}, {3000, 15000, 48}, {end - 5000, end, 500}}) {
        SCOPED_TRACE(std::to_string(from) + ".." + std::to_string(to) + " in " +
                     std::to_string(width));
        EXPECT_EQ(read.Columns(from, to, width), live.Columns(from, to, width));
    }
}

}  // namespace
}  // namespace series_test
