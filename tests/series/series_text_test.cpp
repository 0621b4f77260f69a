// The continuous test's texts from known samples: the report's lines as
// "Bericht kopieren" puts them on the clipboard, the CSV file, and the
// German numbers, times and durations they are made of.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Series.h"
#include "SeriesCatalogue.h"
#include "SeriesCsv.h"
#include "SeriesReport.h"
#include "series_samples.h"
#include "test_time_zone.h"

namespace series_test {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;

// 10:41:00 on 11 December 2026 in UTC+1, the zone the tests set.
constexpr std::int64_t kStartWallMs = 1'796'982'060'000;
// 23:59:50 on the same day.
constexpr std::int64_t kBeforeMidnightWallMs = 1'797'029'990'000;

// Each test on this fixture sets the zone before its body. The expected wall-clock texts depend on
// it: kStartWallMs reads as 10:41:00 and the ISO offset as +01:00 only in that zone. The
// SeriesKeys tests below print no times, so they use plain TEST.
class SeriesTexts : public ::testing::Test {
  protected:
    // A fixed zone without summer time: UTC+1.
    void SetUp() override { SetTestTimeZone(); }
};

// Splits on '\n' only. The report's final newline adds no empty last line, and an empty text gives
// no lines. The tests check these lines with Contains, so their order is not checked.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Round trips whose min/mean/max/mdev, as ping rounds them, are the
// report's example: 0,041/0,062/0,210/0,020 for the echo and
// 0,090/0,120/0,350/0,030 for the controller.
std::vector<float> Trips(float low, float high, int aCount, float a, int bCount, float b) {
    // low and high come first so that min and max are exactly these two values. The rest are
    // aCount copies of a and bCount copies of b. For the echo that makes 2 + 28 + 66 = 96 trips,
    // and the mean is (0.041 + 0.210 + 28·0.041 + 66·0.069) / 96 ≈ 0.0620, which prints as 0,062.
    std::vector<float> trips{low, high};
    trips.insert(trips.end(), static_cast<std::size_t>(aCount), a);
    trips.insert(trips.end(), static_cast<std::size_t>(bCount), b);
    return trips;
}

TEST_F(SeriesTexts, ReportHasTheHeaderStatisticsAndOneLinePerOutage) {
    Series series;
    series.Begin(kStartWallMs, std::chrono::milliseconds(1000));
    const std::vector<float> echoTrips = Trips(0.041f, 0.210f, 28, 0.041f, 66, 0.069f);
    const std::vector<float> controllerTrips = Trips(0.090f, 0.350f, 44, 0.091f, 72, 0.135f);
    // Each answered cycle below consumes one trip, so these sizes must equal the answered counts,
    // or the indexing would run past the end.
    ASSERT_EQ(echoTrips.size(), 96u);
    ASSERT_EQ(controllerTrips.size(), 118u);
    std::size_t echoNext = 0;
    std::size_t controllerNext = 0;
    for (int i = 0; i < 120; ++i) {
        // The echo is lost at i = 67…88 (22 cycles) and at 118 and 119 (2 cycles). That is 24 lost
        // and 96 answered. The first run is the ended outage 10:42:07–10:42:29, and the second is
        // the ongoing one from 10:42:58.
        const bool echo = !((i >= 67 && i <= 88) || i >= 118);
        // Two controller losses in a row, at 10 s and 11 s, make one outage lasting 2 s. After it
        // the controller counts as reachable from 10:41:12.
        const bool controller = !(i == 10 || i == 11);
        // The ternaries advance echoNext and controllerNext only for answered cycles, so lost
        // cycles take no trip.
        CycleRecord cycle =
            Cycle(series, i * 1000LL, echo, controller, echo ? echoTrips[echoNext++] : 0.0f,
                  controller ? controllerTrips[controllerNext++] : 0.0f);
        // These texts of the last cycle become the "Letzter Befund" lines. In the expected report,
        // the second element's line appears indented by four spaces under its headline.
        if (i == 119) {
            cycle.echo = {"Keine Antwort innerhalb von 1000 ms.", {}};
            cycle.controller = {"Antwort von 192.168.10.20:11080 mit 5 Bytes nach 0,1 ms.",
                                {"Bytes: 21 00 00 00 CC"}};
        }
        series.Append(cycle);
    }

    // 24 of 120 prints as 20,0 % and 2 of 120 as 1,7 %. "Ausfälle: 3" counts both ended outages
    // and the ongoing one. The outage lines run by start time across probes. The ongoing one lasts
    // 2 s, from the start of cycle 118 to the end of the wait of cycle 119 at 120 s.
    EXPECT_EQ(BuildSeriesReport(series, "192.168.10.20", 11080),
              "Linkwart – Dauertest\n"
              "Adresse: 192.168.10.20, Port 11080\n"
              "Beginn: 11.12.2026 10:41:00\n"
              "Intervall: 1 s\n"
              "Zyklen: 120\n"
              "\n"
              "Echo: 120 gesendet, 96 beantwortet, 24 verloren (20,0 %), "
              "RTT min/Mittel/max/mdev = 0,041/0,062/0,210/0,020 ms\n"
              "Controller: 120 gesendet, 118 beantwortet, 2 verloren (1,7 %), "
              "RTT min/Mittel/max/mdev = 0,090/0,120/0,350/0,030 ms\n"
              "Echo: seit 10:42:58 nicht erreichbar\n"
              "Controller: seit 10:41:12 erreichbar\n"
              "Ausfälle: 3\n"
              "Controller: Ausfall 10:41:10–10:41:12 (2 s) – Das Gerät antwortete auf Ping, der "
              "Controller-Dienst nicht: Dienst neu gestartet oder überlastet?\n"
              "Echo: Ausfall 10:42:07–10:42:29 (22 s) – Keine Ursache auf diesem PC erkennbar.\n"
              "Echo: Ausfall seit 10:42:58 (2 s) bis jetzt – Keine Ursache auf diesem PC "
              "erkennbar.\n"
              "\n"
              "Letzter Befund Echo: Keine Antwort innerhalb von 1000 ms.\n"
              "Letzter Befund Controller: Antwort von 192.168.10.20:11080 mit 5 Bytes nach "
              "0,1 ms.\n"
              "    Bytes: 21 00 00 00 CC\n");
    // This is the same state text as in the report's "Controller:" line, without the probe's name.
    EXPECT_EQ(SeriesStateText(series, Probe::Controller), "seit 10:41:12 erreichbar");
}

// Past midnight the times carry the date; a pause is listed as a gap.
TEST_F(SeriesTexts, ReportDatesTimesOfAnotherDayAndListsGaps) {
    Series series;
    // The interval is 500 ms while cycles are placed a second apart. The "Intervall" line
    // therefore comes from Begin, not from the spacing of the samples.
    series.Begin(kBeforeMidnightWallMs, std::chrono::milliseconds(500));
    // This adds 31 cycles. The echo is lost from 5 s to 29 s, which is 25 losses and one outage
    // from 23:59:55 to 00:00:20 the next day.
    for (int i = 0; i <= 30; ++i) series.Append(Cycle(series, i * 1000LL, i < 5 || i == 30, true));
    // At 330 s after the start (00:05:20), a pause is listed as the first "Keine Messung" gap. The
    // late gap at 400 s (00:06:30) is the second one. The echo then counts as reachable from the
    // late cycle on, so here that gap starts the state anew as well.
    series.Append(Cycle(series, 330'000, true, true, 1.0f, 2.0f, Gap::Pause));
    CycleRecord late = Cycle(series, 400'000, true, true, 1.0f, 2.0f, Gap::Late);
    // These counts show up as the two "verworfen" lines.
    late.sample.lateReplies = 2;
    late.sample.strangers = 1;
    series.Append(late);

    const std::vector<std::string> lines = Lines(BuildSeriesReport(series, "10.0.0.5", 11080));
    EXPECT_THAT(lines, Contains("Beginn: 11.12.2026 23:59:50"));
    EXPECT_THAT(lines, Contains("Intervall: 0,5 s"));
    EXPECT_THAT(lines, Contains("Zyklen: 33"));
    EXPECT_THAT(lines, Contains("Ausfälle: 1"));
    EXPECT_THAT(lines, Contains("Echo: Ausfall 23:59:55–12.12. 00:00:20 (25 s) – Keine Ursache "
                                "auf diesem PC erkennbar."));
    EXPECT_THAT(lines, Contains("Keine Messung: 2"));
    EXPECT_THAT(lines, Contains("Keine Messung 12.12. 00:00:20–00:05:20 (5 min): Pause"));
    EXPECT_THAT(lines, Contains("Keine Messung 12.12. 00:05:20–00:06:30 (1 min 10 s): "
                                "PC ausgelastet oder im Ruhezustand"));
    EXPECT_THAT(lines, Contains("Echo: seit 12.12. 00:06:30 erreichbar"));
    EXPECT_THAT(lines, Contains("Verspätete Antworten verworfen: 2"));
    EXPECT_THAT(lines, Contains("Datagramme anderer Absender verworfen: 1"));
}

// With no cycles, the loss share still prints 0,0 %, and the state of each probe reads "noch nicht
// gemessen".
TEST_F(SeriesTexts, ReportOfASeriesWithoutCycles) {
    Series series;
    series.Begin(kStartWallMs, std::chrono::milliseconds(2000));
    const std::vector<std::string> lines = Lines(BuildSeriesReport(series, "10.0.0.5", 11080));
    EXPECT_THAT(lines, Contains("Zyklen: 0"));
    EXPECT_THAT(lines, Contains("Echo: 0 gesendet, 0 beantwortet, 0 verloren (0,0 %)"));
    EXPECT_THAT(lines, Contains("Controller: noch nicht gemessen"));
    EXPECT_THAT(lines, Contains("Ausfälle: 0"));
}

TEST_F(SeriesTexts, StatsLineWithoutAnswersHasNoRoundTrips) {
    Series series;
    series.Begin(kStartWallMs, std::chrono::milliseconds(1000));
    // Three lost echoes leave no answered sample, so the line ends after the percentage with no
    // RTT part.
    for (int i = 0; i < 3; ++i) series.Append(Cycle(series, i * 1000LL, false, true));
    EXPECT_EQ(catalogue::StatsLine(Probe::Echo, series.Stats(Probe::Echo)),
              "Echo: 3 gesendet, 0 beantwortet, 3 verloren (100,0 %)");
}

struct DurationCase {
    std::int64_t ms;
    const char* text;
};

TEST_F(SeriesTexts, DurationsIntervalsAndDecimalsInGerman) {
    // Durations are rounded to whole seconds before being split, so 59 499 ms gives 59 s but 59
    // 500 ms gives 1 min. Seconds are dropped once hours appear: 7 380 000 ms is 2 h 3 min. 93 600
    // 000 ms is 26 h, which gives 1 Tag 2 h. Negative values print as 0 s.
    const DurationCase durations[] = {
        {0, "0 s"},         {22'000, "22 s"},          {59'499, "59 s"},
        {59'500, "1 min"},  {185'000, "3 min 5 s"},    {7'380'000, "2 h 3 min"},
        {7'200'000, "2 h"}, {93'600'000, "1 Tag 2 h"}, {3 * 86'400'000LL, "3 Tage"},
        {-5, "0 s"},
    };
    for (const DurationCase& c : durations) EXPECT_EQ(catalogue::DurationText(c.ms), c.text);
    // Intervals drop trailing zeros after the comma, giving "0,5 s" and "0,25 s", and whole
    // seconds print with no comma.
    EXPECT_EQ(catalogue::IntervalText(std::chrono::milliseconds(500)), "0,5 s");
    EXPECT_EQ(catalogue::IntervalText(std::chrono::milliseconds(1000)), "1 s");
    EXPECT_EQ(catalogue::IntervalText(std::chrono::milliseconds(10000)), "10 s");
    EXPECT_EQ(catalogue::IntervalText(std::chrono::milliseconds(250)), "0,25 s");
    // No thousands separator is used. The exact tie −2.25 rounds away from zero to −2,3, and
    // 0.0004 rounds to 0,000 without a sign.
    EXPECT_EQ(catalogue::DecimalText(1234.5678, 3), "1234,568");
    EXPECT_EQ(catalogue::DecimalText(0.0004, 3), "0,000");
    EXPECT_EQ(catalogue::DecimalText(-2.25, 1), "-2,3");
    EXPECT_EQ(catalogue::DecimalText(7, 0), "7");
}

TEST_F(SeriesTexts, IsoTimeHasMillisecondsAndTheOffset) {
    // Milliseconds are padded to three digits, and 59 999 ms is not rounded up into the next
    // minute. Ten seconds after 23:59:50 the date turns to the 12th.
    EXPECT_EQ(catalogue::IsoTimeText(kStartWallMs + 7), "2026-12-11T10:41:00.007+01:00");
    EXPECT_EQ(catalogue::IsoTimeText(kStartWallMs + 59'999), "2026-12-11T10:41:59.999+01:00");
    EXPECT_EQ(catalogue::IsoTimeText(kBeforeMidnightWallMs + 10'000),
              "2026-12-12T00:00:00.000+01:00");
}

// ---- CSV ------------------------------------------------------------------------

// A file of its own in the temporary folder, removed at the end.
class TempFile {
  public:
    // Only the path is made here; the file is created by whoever writes it. The random number
    // keeps runs that share the temporary folder apart.
    TempFile() {
        std::random_device random;
        path_ = (std::filesystem::temp_directory_path() /
                 ("linkwart-series-" + std::to_string(random()) + ".csv"))
                    .string();
    }
    // The error_code overload of remove does not throw, so a file that was never written leaves
    // the destructor quiet.
    ~TempFile() {
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }
    const std::string& Path() const { return path_; }
    std::string Read() const {
        // Binary mode reads "\r\n" back unchanged, where text mode on Windows would turn it into
        // '\n'.
        std::ifstream in(path_, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

  private:
    std::string path_;
};

TEST_F(SeriesTexts, CsvFileHasTheHeaderEveryCycleAndEachNewOne) {
    Series series;
    series.Begin(kStartWallMs, std::chrono::milliseconds(1000));
    series.Append(Cycle(series, 0, true, true, 0.041f, 0.09f));
    // At 1250 ms the time column shows ".250", and a lost cycle leaves its ms and length fields
    // empty.
    CycleRecord lost = Cycle(series, 1250, false, false);
    series.Append(lost);

    TempFile file;
    // The file is opened after two cycles are already in the series. The expected text starts with
    // the header followed by those two rows.
    SeriesCsvFile csv(file.Path(), series);
    // A router's message is a lost echo; a wrong reply has a length but no time.
    CycleRecord routerAndWrongReply = Cycle(series, 2000, false, false);
    routerAndWrongReply.sample.echo = EchoKey::HostUnreachable;
    routerAndWrongReply.sample.controller = ControllerKey::WrongReply;
    routerAndWrongReply.sample.replyLength = 3;
    series.Append(routerAndWrongReply);
    csv.Append(routerAndWrongReply);
    // The expected file holds this cycle only once, so appending it again must add no row.
    csv.Append(lost);  // already in the file
    // The controller is unanswered here, so its time is empty. The gateway fields are filled only
    // from this cycle on, and the rows before it leave both gateway columns empty.
    CycleRecord late = Cycle(series, 3000, true, false, 12.5f);
    late.sample.controller = ControllerKey::LateDropped;
    late.sample.gateway = EchoKey::Replied;  // behind a gateway from here on
    late.sample.gatewayMs = 0.3f;
    series.Append(late);
    csv.Append(late);
    CycleRecord gatewayLost = Cycle(series, 4000, true, true, 1.0f, 2.0f);
    // A lost gateway echo gives an empty gateway_ms with timed_out, while the device's own columns
    // stay filled.
    gatewayLost.sample.gateway = EchoKey::TimedOut;
    series.Append(gatewayLost);
    csv.Append(gatewayLost);

    // Rows end in "\r\n". The ms values have three decimals with a comma (0.09 prints as 0,090),
    // and the ereignisse column is empty in every row.
    EXPECT_EQ(file.Read(),
              "zeit;echo_ms;echo_ergebnis;controller_ms;controller_ergebnis;antwort_laenge;"
              "gateway_ms;gateway_ergebnis;ereignisse\r\n"
              "2026-12-11T10:41:00.000+01:00;0,041;replied;0,090;accepted;5;;;\r\n"
              "2026-12-11T10:41:01.250+01:00;;timed_out;;no_reply;;;;\r\n"
              "2026-12-11T10:41:02.000+01:00;;host_unreachable;;wrong_reply;3;;;\r\n"
              "2026-12-11T10:41:03.000+01:00;12,500;replied;;late_dropped;;0,300;replied;\r\n"
              "2026-12-11T10:41:04.000+01:00;1,000;replied;2,000;accepted;5;;timed_out;\r\n");
}

TEST_F(SeriesTexts, CsvFileThatCannotBeWrittenSaysSoInGerman) {
    Series series;
    series.Begin(kStartWallMs, std::chrono::milliseconds(1000));
    // The folder does not exist, and the ü tests a name outside ASCII.
    const std::string path =
        (std::filesystem::temp_directory_path() / "linkwart-kein-ordner" / "ü.csv").string();
    try {
        // The constructor must throw. If it returns, FAIL records the failure and leaves the test.
        SeriesCsvFile csv(path, series);
        FAIL() << "a file in a folder that does not exist was opened";
    } catch (const CsvError& error) {
        // The message quotes the path between „ and “.
        EXPECT_THAT(error.what(), HasSubstr("„" + path + "“"));
        EXPECT_THAT(error.what(), HasSubstr("lässt sich nicht zum Schreiben öffnen"));
    }
}

// Every key in the file reads back as the same key.
TEST(SeriesKeys, ReadBackAsTheSameKey) {
    // This loop covers every key only while Failed is the highest EchoKey and the values run from
    // zero without holes. The same holds for LateDropped below.
    for (int i = 0; i <= static_cast<int>(EchoKey::Failed); ++i) {
        const auto key = static_cast<EchoKey>(i);
        EXPECT_EQ(EchoKeyFromText(KeyOf(key)), key) << KeyOf(key);
    }
    for (int i = 0; i <= static_cast<int>(ControllerKey::LateDropped); ++i) {
        const auto key = static_cast<ControllerKey>(i);
        EXPECT_EQ(ControllerKeyFromText(KeyOf(key)), key) << KeyOf(key);
    }
    // "accepted" is a controller key, so the echo parser must reject it.
    EXPECT_FALSE(EchoKeyFromText("accepted").has_value());
}

// The system's outcome of the echo as its key: a router's error is never a reply.
TEST(SeriesKeys, EchoOutcomesMapToTheirKeys) {
    using os::EchoOutcome;
    struct Case {
        EchoOutcome outcome;
        bool sent;
        const char* key;
    };
    // Several outcomes share a key, for example other_unreachable and send_failed. Failed maps to
    // send_failed when not sent and to failed when sent.
    const Case cases[] = {
        {EchoOutcome::Replied, true, "replied"},
        {EchoOutcome::TimedOut, true, "timed_out"},
        {EchoOutcome::NetUnreachable, true, "net_unreachable"},
        {EchoOutcome::HostUnreachable, true, "host_unreachable"},
        {EchoOutcome::ProtocolUnreachable, true, "other_unreachable"},
        {EchoOutcome::PortUnreachable, true, "port_unreachable"},
        {EchoOutcome::OtherUnreachable, true, "other_unreachable"},
        {EchoOutcome::TtlExpired, true, "ttl_expired"},
        {EchoOutcome::OtherError, true, "failed"},
        {EchoOutcome::NoRoute, false, "no_route"},
        {EchoOutcome::Prohibited, false, "send_failed"},
        {EchoOutcome::Discarded, false, "send_failed"},
        {EchoOutcome::NotPermitted, false, "not_permitted"},
        {EchoOutcome::NoResources, false, "failed"},
        {EchoOutcome::Failed, false, "send_failed"},
        {EchoOutcome::Failed, true, "failed"},
    };
    // The outcome is printed as its number, so a failure names the case.
    for (const Case& c : cases)
        EXPECT_STREQ(KeyOf(EchoKeyOf(c.outcome, c.sent)), c.key)
            << static_cast<int>(c.outcome) << (c.sent ? " sent" : " not sent");
}

}  // namespace
}  // namespace series_test
