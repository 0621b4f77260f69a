// linkwart-check's own logic without a network: the state and status line
// of a run record, thresholds, performance data against the guidelines'
// grammar, the Prometheus text, the command line, JSON strings, the bound
// on runs at once and the time limit.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <future>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "DiscoveryCatalogue.h"
#include "Series.h"
#include "SeriesFileReader.h"
#include "discovery.h"
#include "fake_discovery.h"
#include "fake_os.h"
#include "json_output.h"
#include "options.h"
#include "parallel_runs.h"
#include "plugin_output.h"
#include "prometheus_output.h"
#include "test_time_zone.h"
#include "thresholds.h"
#include "time_limit.h"

// The program writes through its console layer, which only the program
// links; here standard output takes the text.
namespace check {
// Returns true only when fwrite took every byte, so a short write reports false.
bool WriteOut(const std::string& text) {
    return std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
}
}  // namespace check

namespace {

using check::State;

// One row of the single-cycle state table. The five verdicts are given in the order RunOf writes
// them into record.checks 0 to 4.
struct StateCase {
    const char* name;
    Verdict winsock, network, internet, ping, controller;
    bool addressProblem;
    bool failure;
    State state;
    const char* summary;  // after "ADDRESS: "
};

// Builds a single-cycle run for a fixed address. A round trip is set only for a probe whose
// verdict is Passed, so a failed or off probe has none.
check::AddressRun RunOf(const StateCase& which) {
    check::AddressRun run;
    run.record.address = "198.18.0.9";
    const Verdict verdicts[] = {which.winsock, which.network, which.internet, which.ping,
                                which.controller};
    // The array order must match the record's check indices. Swapping two entries would judge the
    // wrong lamp.
    for (int i = 0; i < 5; ++i) run.record.checks[i].verdict = verdicts[i];
    // The controller finding is always filled in. The expected summaries show it after the dash
    // without its final full stop, while the failure text "Cannot allocate socket." keeps its
    // stop.
    run.record[RunCheck::Controller].finding.Text = "Keine Antwort innerhalb von 1000 ms.";
    // 2.14 ms appears as "2,1 ms" in the summaries: one decimal, with a decimal comma.
    if (which.controller == Verdict::Passed) run.record.query.roundTripMs = 2.14;
    // 0.2051 ms appears as 0.205ms in the performance data: three decimals, with a decimal point.
    if (which.ping == Verdict::Passed) run.record.echo.roundTripMs = 0.2051;
    if (which.addressProblem) run.record.addressProblem = "3 statt 4 Gruppen.";
    if (which.failure) run.failure = "Cannot allocate socket.";
    return run;
}

// One-letter verdict aliases keep each case row on one line.
constexpr Verdict P = Verdict::Passed, F = Verdict::Failed, O = Verdict::Off,
                  N = Verdict::NotChecked;

TEST(PluginState, FollowsTheLampsAsTheConventionsAsk) {
    // The rows show the rules. An Internet check that is off still gives Ok. A failed echo, alone
    // or with the network, gives Warning. A controller that is off or failed gives Critical. An
    // address problem or a run failure gives Unknown, with every lamp NotChecked.
    const StateCase cases[] = {
        {"all green", P, P, P, P, P, false, false, State::Ok, "Controller antwortet nach 2,1 ms"},
        {"Internet off is optional", P, P, O, P, P, false, false, State::Ok,
         "Controller antwortet nach 2,1 ms"},
        {"echo blocked", P, P, O, F, P, false, false, State::Warning,
         "Controller antwortet nach 2,1 ms; fehlgeschlagen: Netzwerk Ping"},
        {"network and echo red", P, F, O, F, P, false, false, State::Warning,
         "Controller antwortet nach 2,1 ms; fehlgeschlagen: Netzwerk angeschlossen, Netzwerk Ping"},
        {"no answer", P, P, P, P, O, false, false, State::Critical,
         "Controller antwortet nicht – Keine Antwort innerhalb von 1000 ms"},
        {"exchange failed", P, P, P, F, F, false, false, State::Critical,
         "Controller-Abfrage fehlgeschlagen – Keine Antwort innerhalb von 1000 ms"},
        {"malformed address", N, N, N, N, N, true, false, State::Unknown,
         "IP Eingabe ungültig – 3 statt 4 Gruppen"},
        {"no socket", N, N, N, N, N, false, true, State::Unknown,
         "Prüfung nicht möglich – Cannot allocate socket."},
    };
    for (const StateCase& which : cases) {
        const check::AddressRun run = RunOf(which);
        // The row's name is streamed so that a failing expectation names its case.
        EXPECT_EQ(check::StateOf(run), which.state) << which.name;
        EXPECT_EQ(check::SummaryOf(run), std::string("198.18.0.9: ") + which.summary) << which.name;
    }
}

TEST(PluginState, PerformanceDataHasUnitsAndUForWhatWasNotMeasured) {
    // Without a prefix or settings, each round trip gets empty warn and crit fields and a minimum
    // of 0.
    const check::AddressRun answered = RunOf({"", P, P, P, P, P, false, false, State::Ok, ""});
    EXPECT_EQ(check::PerformanceData(answered), "'echo_rtt'=0.205ms;;;0 'query_rtt'=2.14ms;;;0");
    // A failed echo and a silent controller both give U. The prefix goes inside the quoted label,
    // followed by a space.
    const check::AddressRun silent = RunOf({"", P, P, P, F, O, false, false, State::Ok, ""});
    EXPECT_EQ(check::PerformanceData(silent, "198.18.0.9"),
              "'198.18.0.9 echo_rtt'=U '198.18.0.9 query_rtt'=U");
}

TEST(PluginState, WorstCountsInTheOrderCriticalWarningUnknownOk) {
    // An empty list gives Ok. Unknown outranks Ok but not Warning, and Critical outranks both.
    EXPECT_EQ(check::WorstOf({}), State::Ok);
    EXPECT_EQ(check::WorstOf({State::Ok, State::Unknown}), State::Unknown);
    EXPECT_EQ(check::WorstOf({State::Unknown, State::Warning, State::Ok}), State::Warning);
    EXPECT_EQ(check::WorstOf({State::Warning, State::Critical, State::Unknown}), State::Critical);
}

TEST(CommandLine, OptionsAddressesAndErrors) {
    // One command line with either the expected error text or the addresses it should yield.
    struct Case {
        std::vector<std::string> arguments;
        std::string error;                   // empty: accepted
        std::vector<std::string> addresses;  // when accepted
    };
    // The rows show the rules. Repeated addresses are dropped, keeping first-seen order. Leading
    // zeros are kept as written. "--" ends the options, so "-1" is read as an address and refused.
    // --read takes no address and forbids --csv, a second output form and --discover.
    const Case cases[] = {
        {{"192.168.0.50"}, "", {"192.168.0.50"}},
        {{"--json", "10.0.0.1", "10.0.0.2", "10.0.0.1"}, "", {"10.0.0.1", "10.0.0.2"}},
        {{"010.001.000.001"}, "", {"010.001.000.001"}},
        {{"--", "10.0.0.1"}, "", {"10.0.0.1"}},
        {{}, "Keine Adresse angegeben", {}},
        {{"--json"}, "Keine Adresse angegeben", {}},
        {{"--frobnicate", "10.0.0.1"}, "Unbekannte Option: --frobnicate", {}},
        {{"10.0.0.1", "-x"}, "Unbekannte Option: -x", {}},
        {{"10.0.0"}, "Ungültige Adresse \"10.0.0\": 3 statt 4 Gruppen", {}},
        {{"10.0.0.1", "10.0.0.256"},
         "Ungültige Adresse \"10.0.0.256\": Gruppe 4: 256 ist größer als 255",
         {}},
        {{"--", "-1"}, "Ungültige Adresse \"-1\": Zeichen '-' an Stelle 1", {}},
        {{"host.example"}, "Ungültige Adresse \"host.example\": Zeichen 'h' an Stelle 1", {}},
        // A saved Verlauf is read instead of a check: without an address.
        {{"--read", "verlauf.csv"}, "", {}},
        {{"--read", ""}, "Option --read braucht einen Dateinamen", {}},
        {{"--read", "verlauf.csv", "10.0.0.1"},
         "--read liest nur die Datei und nimmt keine Adresse",
         {}},
        {{"--read", "verlauf.csv", "--json", "-w", "100,20%"}, "", {}},
        {{"--read", "verlauf.csv", "--prometheus"}, "", {}},
        {{"--read", "verlauf.csv", "--csv", "neu.csv"},
         "--read liest eine Datei und schreibt keine: ohne --csv",
         {}},
        {{"--read", "verlauf.csv", "--json", "--prometheus"},
         "--json und --prometheus schließen einander aus",
         {}},
        {{"--discover", "--read", "verlauf.csv"}, "Option --read gibt es mit --discover nicht", {}},
    };
    for (const Case& which : cases) {
        const check::ParseResult parsed = check::ParseOptions(which.arguments);
        EXPECT_EQ(parsed.error, which.error);
        // Addresses are compared only for accepted rows.
        if (which.error.empty() && parsed.options) {
            EXPECT_EQ(parsed.options->addresses, which.addresses);
        }
        // Options exist exactly when no error was given.
        EXPECT_EQ(parsed.options.has_value(), which.error.empty()) << which.error;
    }
    // --help and -V are accepted without any address.
    EXPECT_TRUE(check::ParseOptions({"--help"}).options->help);
    EXPECT_TRUE(check::ParseOptions({"-V"}).options->version);
    EXPECT_EQ(check::ParseOptions({"--read", "verlauf.csv"}).options->readPath, "verlauf.csv");
}

// --read: a saved Verlauf as a run of several cycles: the status line and
// performance data of one, its statistics lines, then as its report the
// start, the states, its outages as the Dauertest's report lists them, and
// what was left out; judged by the thresholds as a live run is.
TEST(SavedSeries, PrintedAndJudgedAsALiveRun) {
    // The report prints local clock times, so the zone is fixed first.
    SetTestTimeZone();
    // The file has a header line, a column line, five full rows and an eighth line cut short
    // without a line end. Echo answers 2 of 5 (60 % lost). The controller answers 4 of 5 with 2,
    // 2, 4 and 3 ms, a mean of 2,75 ms. The echo is out from the second to the fifth row, which is
    // 3 s.
    const SeriesFile file = ReadSeriesFile(
        "# Linkwart-Verlauf;adresse=192.168.0.50;intervall_ms=1000;rechner=WERKSTATT\r\n"
        "zeit;echo_ms;echo_ergebnis;controller_ms;controller_ergebnis;antwort_laenge\r\n"
        "2026-12-11T10:41:00.000+01:00;0,100;replied;2,000;accepted;5\r\n"
        "2026-12-11T10:41:01.000+01:00;;timed_out;2,000;accepted;5\r\n"
        "2026-12-11T10:41:02.000+01:00;;timed_out;;no_reply;\r\n"
        "2026-12-11T10:41:03.000+01:00;;timed_out;4,000;accepted;5\r\n"
        "2026-12-11T10:41:04.000+01:00;0,300;replied;3,000;accepted;5\r\n"
        "2026-12-11T10:41:05.0");
    ASSERT_FALSE(file.error.has_value()) << *file.error;
    const check::AddressRun run = check::SavedRun(file, "verlauf.csv");
    EXPECT_EQ(run.record.address, "192.168.0.50");
    // Five cycles 1 s apart span 4000 ms from the first to the last.
    EXPECT_EQ(run.durationMs, 4000);
    EXPECT_EQ(run.report,
              "Beginn: 11.12.2026 10:41:00\n"
              "Intervall: 1 s\n"
              "Zyklen: 5\n"
              "Echo: seit 10:41:04 erreichbar\n"
              "Controller: seit 10:41:03 erreichbar\n"
              "Ausfälle: 1\n"
              "Echo: Ausfall 10:41:01–10:41:04 (3 s) – Keine Ursache auf diesem PC erkennbar.\n"
              "Zeile 8 ist unvollständig und wurde ausgelassen.\n");

    // Parses --read with the given threshold options and judges the saved run. A refused command
    // line returns Unknown and fails the EXPECT_TRUE inside, so no row passes by accident.
    const auto judged = [&](const std::vector<std::string>& thresholds) {
        std::vector<std::string> arguments{"--read", "verlauf.csv"};
        arguments.insert(arguments.end(), thresholds.begin(), thresholds.end());
        const check::ParseResult parsed = check::ParseOptions(arguments);
        EXPECT_TRUE(parsed.options) << parsed.error;
        return parsed.options ? check::StateOf(run, parsed.options->thresholds) : State::Unknown;
    };
    // The echo lost 60 %: over its default warning (20 %).
    EXPECT_EQ(judged({}), State::Warning);
    // An echo warning at 70 % loss is no longer crossed by 60 %.
    EXPECT_EQ(judged({"--echo-warning", "1000,70%"}), State::Ok);
    // The controller's mean of 2,75 ms against -w and -c.
    EXPECT_EQ(judged({"--echo-warning", "1000,70%", "-w", "2,50%"}), State::Warning);
    EXPECT_EQ(judged({"--echo-warning", "1000,70%", "-w", "2,50%", "-c", "2.5,50%"}),
              State::Critical);

    const check::Options options = *check::ParseOptions({"--read", "verlauf.csv"}).options;
    // The settings give the thresholds, five cycles and the 1 s interval, so the text takes the
    // several-cycle form.
    const std::string text =
        check::PluginText({run}, {options.thresholds, 5, std::chrono::milliseconds(1000)});
    // rfind with position 0 can only match at the start, so this checks that the text begins with
    // the status line.
    EXPECT_EQ(text.rfind("LINKWART WARNING - 192.168.0.50: Controller antwortet auf 4 von 5 "
                         "Abfragen",
                         0),
              0u)
        << text;
    EXPECT_NE(text.find("Echo: 5 gesendet, 2 beantwortet, 3 verloren (60,0 %)"), std::string::npos)
        << text;
    // The saved run's report is carried unchanged into the plugin text.
    EXPECT_NE(text.find(run.report), std::string::npos) << text;
}

// --discover is read by the same parser: its networks, its own options, and
// the options of either mode refused in the other.
TEST(CommandLine, DiscoverOptionsAndErrors) {
    // One --discover command line. For refused rows only the error matters.
    struct Case {
        std::vector<std::string> arguments;
        std::string error;                  // empty: accepted
        std::vector<std::string> networks;  // when accepted
        double rate;
        bool large;
        bool json;
    };
    // Rate, large and json default to what a plain --discover should yield.
    const auto accepted = [](std::vector<std::string> arguments, std::vector<std::string> networks,
                             double rate = discovery::kDefaultRate, bool large = false,
                             bool json = false) {
        return Case{std::move(arguments), "", std::move(networks), rate, large, json};
    };
    const auto refused = [](std::vector<std::string> arguments, std::string error) {
        return Case{std::move(arguments), std::move(error), {}, 0, false, false};
    };
    const Case cases[] = {
        accepted({"--discover"}, {}),
        accepted({"--discover", "198.18.1.0/24", "198.18.1.7/24", "198.18.1.0/24"},
                 {"198.18.1.0/24", "198.18.1.7/24"}),
        accepted({"198.18.1.0/24", "--discover", "--json", "--rate=50", "--large"},
                 {"198.18.1.0/24"}, 50, true, true),
        accepted({"--discover", "--rate", "10000"}, {}, 10000),
        accepted({"--discover", "--", "198.18.1.0/24"}, {"198.18.1.0/24"}),
        refused({"--discover", "--rate", "9"},
                "Ungültige Rate für --rate: \"9\" (erwartet Abfragen je Sekunde von 10 bis 10000)"),
        refused({"--discover", "--rate=1e3"},
                "Ungültige Rate für --rate: \"1e3\" (erwartet Abfragen je Sekunde von 10 bis "
                "10000)"),
        refused({"--discover", "--rate"}, "Option --rate braucht einen Wert"),
        refused({"--discover", "-p", "3"}, "Option -p gibt es mit --discover nicht"),
        refused({"--packets=3", "--discover"}, "Option --packets gibt es mit --discover nicht"),
        refused({"--discover", "--prometheus"}, "Option --prometheus gibt es mit --discover nicht"),
        refused({"--discover", "--frobnicate"}, "Unbekannte Option: --frobnicate"),
        refused({"--discover", "198.18.1.0/33"}, catalogue::DiscoveryBadCidr("198.18.1.0/33")),
        refused({"--discover", "198.18.1.300/24"}, catalogue::DiscoveryBadCidr("198.18.1.300/24")),
        refused({"--rate", "50", "10.0.0.1"}, "Option --rate gibt es nur mit --discover"),
        refused({"10.0.0.1", "--large"}, "Option --large gibt es nur mit --discover"),
        refused({"--", "--discover"}, "Ungültige Adresse \"--discover\": Zeichen '-' an Stelle 1"),
    };
    for (const Case& which : cases) {
        const check::ParseResult parsed = check::ParseOptions(which.arguments);
        EXPECT_EQ(parsed.error, which.error);
        // ASSERT stops the test here, so the loop does not go on to read options that are absent.
        ASSERT_EQ(parsed.options.has_value(), which.error.empty()) << which.error;
        if (!parsed.options) continue;
        EXPECT_TRUE(parsed.options->discover);
        EXPECT_EQ(parsed.options->networks, which.networks);
        EXPECT_EQ(parsed.options->rate, which.rate);
        EXPECT_EQ(parsed.options->large, which.large);
        EXPECT_EQ(parsed.options->output == check::Output::Json, which.json);
    }
    // -h is accepted with --discover and keeps both flags set.
    const check::ParseResult help = check::ParseOptions({"--discover", "-h"});
    ASSERT_TRUE(help.options);
    EXPECT_TRUE(help.options->discover && help.options->help);
}

TEST(Json, StringsStayValidWhateverTheTextHolds) {
    // Quote, backslash, tab and newline are escaped, while valid non-ASCII UTF-8 passes unchanged.
    EXPECT_EQ(check::JsonString("Größe \"!\" \\ a\tb\nc"), "\"Größe \\\"!\\\" \\\\ a\\tb\\nc\"");
    EXPECT_EQ(check::JsonString(std::string("\x01\x1f", 2)), "\"\\u0001\\u001f\"");
    // A system text in a legacy code page, a cut sequence, an overlong form
    // and a surrogate: each bad byte becomes U+FFFD.
    EXPECT_EQ(check::JsonString("Ger\xE4t"), "\"Ger\xEF\xBF\xBDt\"");
    EXPECT_EQ(check::JsonString("\xC3"), "\"\xEF\xBF\xBD\"");
    EXPECT_EQ(check::JsonString("\xC0\xAF"), "\"\xEF\xBF\xBD\xEF\xBF\xBD\"");
    EXPECT_EQ(check::JsonString("\xED\xA0\x80"), "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"");
    // Valid sequences of two, three and four bytes pass through untouched.
    EXPECT_EQ(check::JsonString("…€😀"), "\"…€😀\"");
}

TEST(RunsAtOnce, NeverMoreThanTheBoundAndResultsInTheOrderGiven) {
    // There are twelve addresses for a bound of four, so the runs must queue.
    std::vector<std::string> addresses;
    for (int i = 1; i <= 12; ++i) addresses.push_back("127.0.0." + std::to_string(i));
    std::atomic<int> running{0};
    std::atomic<int> most{0};
    const auto run = [&](const std::string& address) {
        const int now = ++running;
        // Raises most to now only when now is larger. A failed compare_exchange_weak reloads seen,
        // so the loop ends once most is at least now.
        for (int seen = most; now > seen && !most.compare_exchange_weak(seen, now);) {
        }
        // The sleep keeps runs overlapping, so the maximum seen reaches the bound instead of
        // staying lower.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        --running;
        // The throw comes after the decrement, so the running count stays balanced.
        if (address == "127.0.0.5") throw std::runtime_error("kaputt");
        check::AddressRun result;
        result.record.address = address;
        return result;
    };
    // Results must come back in the order of the addresses, whatever order the runs finish in.
    const std::vector<check::AddressRun> runs = check::RunAll(addresses, 4, run);
    EXPECT_EQ(most.load(), 4);
    ASSERT_EQ(runs.size(), addresses.size());
    for (std::size_t i = 0; i < runs.size(); ++i) EXPECT_EQ(runs[i].record.address, addresses[i]);
    // The exception's message becomes the run's failure, and the run is judged Unknown.
    EXPECT_EQ(runs[4].failure, "kaputt");
    EXPECT_EQ(check::StateOf(runs[4]), State::Unknown);
}

}  // namespace

namespace {

// The Monitoring Plugins guidelines' performance data, as check_test.py
// reads it: 'label'=value[UOM];[warn];[crit];[min];[max], separated by
// spaces; a label with spaces in single quotes (a quote in it doubled);
// value [-0-9.]+ or U; UOM one of s ms us % B KB MB TB c; warn and crit
// ranges, min and max numbers; trailing fields may go. Returns the labels,
// and fails the test for an item the grammar refuses.
std::vector<std::string> PerformanceLabels(const std::string& text) {
    // Numbers may have a minus sign and need digits on both sides of a point. A range is an
    // optional @, then ~ or a number, then an optional colon and end.
    const std::string number = R"(-?[0-9]+(?:\.[0-9]+)?)";
    const std::string range = "@?(?:~|" + number + ")?(?::(?:" + number + ")?)?";
    // A quoted label allows doubled quotes but no "=", and an unquoted one has no quote, space or
    // "=".
    const std::string label = R"((?:'(?:[^'=]|'')+'|[^' =]+))";
    const std::regex item("(" + label + ")=(?:" + number + "|U)(?:s|ms|us|%|B|KB|MB|TB|c)?" +
                          "(?:;(?:" + range + ")?(?:;(?:" + range + ")?(?:;(?:" + number +
                          ")?(?:;(?:" + number + ")?)?)?)?)?");
    // Items are split on spaces outside single quotes, so a quoted label with a space stays one
    // item.
    const std::regex items(R"((?:'(?:[^']|'')*'|[^ ])+)");
    std::vector<std::string> labels;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), items);
         it != std::sregex_iterator(); ++it) {
        const std::string one = it->str();
        std::smatch match;
        // A failing item is reported and skipped, so the returned count then also falls short.
        if (!std::regex_match(one, match, item)) {
            ADD_FAILURE() << "performance data item breaks the grammar: " << one << " in " << text;
            continue;
        }
        std::string name = match[1];
        // Only the outer quotes are stripped. Doubled inner quotes stay as they are, which keeps
        // labels comparable for duplicates.
        if (name.front() == '\'') name = name.substr(1, name.size() - 2);
        labels.push_back(name);
    }
    return labels;
}

// lost is sent - answered in unsigned arithmetic, so answered must not exceed sent. With a mean,
// min is half of it, max twice it and mdev 0.25. Without one, no round trip is set.
ProbeStats Stats(std::uint64_t sent, std::uint64_t answered,
                 std::optional<double> meanMs = std::nullopt) {
    ProbeStats stats;
    stats.sent = sent;
    stats.answered = answered;
    stats.lost = sent - answered;
    if (meanMs) stats.roundTrip = RoundTripStats{*meanMs / 2, *meanMs, *meanMs * 2, 0.25};
    return stats;
}

using check::Threshold;
using check::Thresholds;

TEST(Thresholds, ReadAsCheckPingTakesThem) {
    // A threshold is milliseconds, a comma, then loss with an optional %. Loss must be 0 to 100,
    // numbers need digits on both sides of a point, and no sign, exponent, space or third field is
    // accepted.
    const std::pair<const char*, std::optional<Threshold>> cases[] = {
        {"100,20%", Threshold{100, 20}},
        {"100,20", Threshold{100, 20}},
        {"0.5,0%", Threshold{0.5, 0}},
        {"1000,100%", Threshold{1000, 100}},
        {"2.25,12.5%", Threshold{2.25, 12.5}},
        {"", std::nullopt},
        {"100", std::nullopt},
        {"100,", std::nullopt},
        {",20%", std::nullopt},
        {"-1,20%", std::nullopt},
        {"100,101%", std::nullopt},
        {"100,20%%", std::nullopt},
        {"1e3,20%", std::nullopt},
        {"100;20%", std::nullopt},
        {"100,20 %", std::nullopt},
        {"1.,20%", std::nullopt},
        {".5,20%", std::nullopt},
        {"1,5,20%", std::nullopt},
        {"abc", std::nullopt},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(check::ParseThreshold(text), expected) << text;
}

TEST(Thresholds, DefaultsGiveWayAndAWarningAboveItsCriticalIsRefused) {
    using P = check::ProbeThresholds;
    // Default-constructed thresholds are the reference for everything not given.
    const Thresholds defaults;
    struct Case {
        const char* name;
        // The given thresholds are, in order, warning, critical, echo warning and echo critical.
        check::GivenThresholds given;
        std::optional<Thresholds> expected;
        const char* error;
    };
    // Each part of a default warning is lowered to a given critical, and each part of a default
    // critical is raised to a given warning. For example, critical {500,10} alone turns the
    // controller warning into {500,10}. An equal warning and critical are accepted, but either
    // part of a warning above its critical is refused, naming both options as given.
    const Case cases[] = {
        {"none given", {}, defaults, ""},
        {"both given",
         {Threshold{100, 20}, Threshold{500, 60}, {}, {}},
         Thresholds{P{Threshold{100, 20}, Threshold{500, 60}}, defaults.echo},
         ""},
        {"equal",
         {Threshold{500, 40}, Threshold{500, 40}, {}, {}},
         Thresholds{P{Threshold{500, 40}, Threshold{500, 40}}, defaults.echo},
         ""},
        {"critical alone lowers the default warning",
         {{}, Threshold{500, 10}, {}, {}},
         Thresholds{P{Threshold{500, 10}, Threshold{500, 10}}, defaults.echo},
         ""},
        {"warning alone raises the default critical",
         {Threshold{2000, 70}, {}, {}, {}},
         Thresholds{P{Threshold{2000, 70}, Threshold{2000, 70}}, defaults.echo},
         ""},
        {"echo critical alone",
         {{}, {}, {}, Threshold{500, 50}},
         Thresholds{defaults.controller, P{Threshold{500, 20}, Threshold{500, 50}}},
         ""},
        {"warning above critical",
         {Threshold{600, 20}, Threshold{500, 60}, {}, {}},
         std::nullopt,
         "Warnschwelle über der kritischen: --warning 600,20% gegen --critical 500,60%"},
        {"loss warning above critical",
         {Threshold{100, 50}, Threshold{500, 40}, {}, {}},
         std::nullopt,
         "Warnschwelle über der kritischen: --warning 100,50% gegen --critical 500,40%"},
        {"echo warning above critical",
         {{}, {}, Threshold{10, 5}, Threshold{5, 50}},
         std::nullopt,
         "Warnschwelle über der kritischen: --echo-warning 10,5% gegen --echo-critical 5,50%"},
    };
    for (const Case& which : cases) {
        const check::ResolvedThresholds resolved = check::ResolveThresholds(which.given);
        EXPECT_EQ(resolved.thresholds, which.expected) << which.name;
        EXPECT_EQ(resolved.error, which.error) << which.name;
    }
}

TEST(Thresholds, TheStateIsTheWorstLevelCrossed) {
    using check::State;
    // given and lower differ only in the critical loss, 60 % against 40 %.
    const check::ProbeThresholds given{Threshold{100, 20}, Threshold{500, 60}};
    const check::ProbeThresholds lower{Threshold{100, 20}, Threshold{500, 40}};
    const Thresholds defaults;
    struct Case {
        const char* name;
        ProbeStats stats;
        check::ProbeThresholds thresholds;
        State state;
    };
    // A level is crossed only when strictly exceeded: 2 of 10 lost is not above 20 %. The round
    // trip compared is the mean. Nothing sent or no thresholds give Ok. Under the defaults, one
    // lost query is critical, while the echo has no critical level and stops at Warning.
    const Case cases[] = {
        {"half lost", Stats(10, 5, 2.0), given, State::Warning},
        {"half lost, critical at 40 %", Stats(10, 5, 2.0), lower, State::Critical},
        {"a fifth lost is not above 20 %", Stats(10, 8, 2.0), given, State::Ok},
        {"three fifths lost is not above 60 %", Stats(10, 4, 2.0), given, State::Warning},
        {"slow", Stats(10, 10, 150.0), given, State::Warning},
        {"very slow", Stats(10, 10, 600.0), given, State::Critical},
        {"slow and some lost", Stats(10, 9, 600.0), given, State::Critical},
        {"all lost, no round trip", Stats(10, 0), given, State::Critical},
        {"nothing sent", Stats(0, 0), given, State::Ok},
        {"no thresholds", Stats(10, 0), {}, State::Ok},
        {"one query lost, defaults", Stats(1, 0), defaults.controller, State::Critical},
        {"one query answered, defaults", Stats(1, 1, 2.0), defaults.controller, State::Ok},
        {"one echo lost, defaults: never critical", Stats(1, 0), defaults.echo, State::Warning},
        {"echoes all lost, defaults", Stats(10, 0), defaults.echo, State::Warning},
    };
    for (const Case& which : cases)
        EXPECT_EQ(check::StateOf(which.stats, which.thresholds), which.state) << which.name;
    // A level crossed critically is not named again as a warning.
    const std::vector<check::Crossing> crossings = check::CrossingsOf(Stats(10, 9, 600.0), given);
    ASSERT_EQ(crossings.size(), 1u);
    EXPECT_TRUE(crossings[0].critical);
    EXPECT_FALSE(crossings[0].loss);
    EXPECT_EQ(crossings[0].limit, 500);
}

// A run of several cycles with the given figures; the lamps of the run
// before them as the case says.
check::AddressRun SeveralCycles(ProbeStats echo, ProbeStats controller,
                                Verdict network = Verdict::Passed) {
    check::AddressRun run = RunOf({"", P, network, O, P, P, false, false, State::Ok, ""});
    check::ProbeSeries series;
    series.cycles = controller.sent;
    series.echo = echo;
    series.controller = controller;
    run.series = series;
    return run;
}

// The Dauertest's findings in the JSON document under the names scripts
// read: the gateway as a probe of its own, each outage with its cause, the
// events of the PC's side of the way, and a second device on the address,
// which makes the run a warning whatever its figures.
TEST(Json, OutagesEventsGatewayAndAnAddressConflictByTheirNames) {
    // The series starts at a fixed wall time with a 1 s interval, and each cycle takes its echo
    // and gateway results from one character of the strings.
    Series series;
    series.Begin(1'800'000'000'000, std::chrono::seconds(1));
    // '+' means replied. Otherwise the echo timed out and the gateway was unreachable. The gateway
    // is out for cycles 2 to 4 (3000 ms), and the echo for cycles 3 to 4.
    const char* echo = "++--++";
    const char* gateway = "+---++";
    for (int i = 0; i < 6; ++i) {
        CycleRecord cycle;
        cycle.number = static_cast<std::uint64_t>(i) + 1;
        cycle.sample.timeMs = i * 1000;
        cycle.endMs = i * 1000 + 1000;
        cycle.wallMs = series.StartWallMs() + i * 1000;
        cycle.sample.echo = echo[i] == '+' ? EchoKey::Replied : EchoKey::TimedOut;
        cycle.sample.echoMs = 0.5f;
        cycle.sample.controller = ControllerKey::Accepted;
        cycle.sample.controllerMs = 1.0f;
        cycle.sample.gateway = gateway[i] == '+' ? EchoKey::Replied : EchoKey::HostUnreachable;
        cycle.sample.gatewayMs = 0.25f;
        series.Append(cycle);
    }
    check::ProbeSeries probes = check::ProbeSeriesOf(series, 0x0A00'12C6);
    ASSERT_TRUE(probes.gateway.has_value());
    EXPECT_EQ(probes.gateway->sent, 6u);
    ASSERT_EQ(probes.outages.size(), 2u);
    // Outages are ordered by start, so the gateway's, which begins a cycle earlier, comes first.
    EXPECT_EQ(probes.outages[0].probe, Probe::Gateway) << "the earlier one first";
    EXPECT_EQ(probes.outages[0].durationMs, 3000);
    EXPECT_EQ(probes.outages[1].probe, Probe::Echo);
    EXPECT_NE(probes.outagesText.find("Ausfälle: "), std::string::npos);

    // The event is added after ProbeSeriesOf, 2.5 s after the series' start.
    probes.events.push_back({series.StartWallMs() + 2500, PathEventKind::LinkDown, "p0: getrennt"});
    check::AddressRun run = SeveralCycles(probes.echo, probes.controller);
    run.series->gateway = probes.gateway;
    run.series->outages = probes.outages;
    run.series->events = probes.events;
    // Thresholds nothing crosses: only the conflict makes a warning.
    const Threshold never{1e9, 100};
    const check::CheckSettings loose{Thresholds{{never, never}, {never, never}}, 6,
                                     std::chrono::seconds(1)};
    const std::string healthy = check::RunsAsJson("1.0", {}, {run}, loose);
    // Without a conflict, the key is still written, as null.
    EXPECT_NE(healthy.find("\"address_conflict\": null"), std::string::npos);
    EXPECT_EQ(check::StateOf(run, loose.thresholds), State::Ok);

    // Two MACs on the address. The expected JSON shows each as six upper-case hex pairs joined by
    // dashes.
    run.series->addressConflict = check::ProbeSeries::ConflictRecord{
        "Zwei Geräte", {{{0x02, 0, 0, 0, 0, 0x0A}}, {{0xAA, 0xBB, 0xCC, 0, 0, 0x0B}}}};
    const std::string json = check::RunsAsJson("1.0", {}, {run}, loose);
    // Each fragment is searched on its own, so their order and the text between them are free.
    for (const std::string& expected : {
             std::string("\"gateway\": {\"sent\": 6, \"answered\": 3, \"lost\": 3"),
             std::string("{\"probe\": \"gateway\", \"start\": \""),
             std::string("\"duration_ms\": 3000, \"cause\": \"") + probes.outages[0].cause +
                 "\", \"text\": ",
             std::string("{\"probe\": \"echo\""),
             std::string("\"events\": [\n        {\"time\": \""),
             std::string("\"kind\": \"link_down\", \"text\": \"p0: getrennt\"}"),
             std::string("\"address_conflict\": {\"text\": \"Zwei Geräte\", \"macs\": "
                         "[\"02-00-00-00-00-0A\", \"AA-BB-CC-00-00-0B\"]}"),
             std::string("\"state\": \"WARNING\""),
         })
        EXPECT_NE(json.find(expected), std::string::npos) << expected << "\n" << json;
    // The same figures now give Warning, only because of the conflict.
    EXPECT_EQ(check::StateOf(run, loose.thresholds), State::Warning);
    EXPECT_NE(check::StatisticsText(run).find("Gateway: 6 gesendet, 3 beantwortet"),
              std::string::npos)
        << check::StatisticsText(run);
}

TEST(PluginState, SeveralCyclesAreJudgedByTheirThresholds) {
    // Controller warning {100,20} and critical {500,60}. Echo warning {1000,20} with no echo
    // critical, which leaves the echo's critical fields empty in the performance data.
    const Thresholds given{{Threshold{100, 20}, Threshold{500, 60}},
                           {Threshold{1000, 20}, std::nullopt}};
    const Thresholds lower{{Threshold{100, 20}, Threshold{500, 40}}, given.echo};
    struct Case {
        const char* name;
        check::AddressRun run;
        Thresholds thresholds;
        State state;
        const char* summary;      // after "198.18.0.9: "
        const char* performance;  // with five cycles... as the case has them
    };
    // Summaries give means with one decimal and a comma, and losses with one decimal. Performance
    // data keeps up to three decimals with a point, and adds echo_pl and query_pl with 0 and 100
    // as bounds. A controller with no answers gives query_rtt U. Thresholds{} shows the defaults
    // 1000;1000 and 20;60.
    const Case cases[] = {
        {"every second reply lost", SeveralCycles(Stats(10, 10, 0.062), Stats(10, 5, 2.5)), given,
         State::Warning,
         "Controller antwortet auf 5 von 10 Abfragen, Mittel 2,5 ms; Echo: 10 von 10 beantwortet, "
         "Mittel 0,1 ms; Schwelle überschritten: Controller-Verlust 50,0 % > 20 % (Warnung)",
         "'echo_rtt'=0.062ms;1000;;0 'query_rtt'=2.5ms;100;500;0 'echo_pl'=0%;20;;0;100 "
         "'query_pl'=50%;20;60;0;100"},
        {"the same, critical from 40 %", SeveralCycles(Stats(10, 10, 0.062), Stats(10, 5, 2.5)),
         lower, State::Critical,
         "Controller antwortet auf 5 von 10 Abfragen, Mittel 2,5 ms; Echo: 10 von 10 beantwortet, "
         "Mittel 0,1 ms; Schwelle überschritten: Controller-Verlust 50,0 % > 40 % (kritisch)",
         "'echo_rtt'=0.062ms;1000;;0 'query_rtt'=2.5ms;100;500;0 'echo_pl'=0%;20;;0;100 "
         "'query_pl'=50%;20;40;0;100"},
        {"healthy", SeveralCycles(Stats(5, 5, 0.05), Stats(5, 5, 1.0)), Thresholds{}, State::Ok,
         "Controller antwortet auf 5 von 5 Abfragen, Mittel 1,0 ms; Echo: 5 von 5 beantwortet, "
         "Mittel 0,1 ms",
         "'echo_rtt'=0.05ms;1000;;0 'query_rtt'=1ms;1000;1000;0 'echo_pl'=0%;20;;0;100 "
         "'query_pl'=0%;20;60;0;100"},
        {"silent, echo answered", SeveralCycles(Stats(3, 3, 0.05), Stats(3, 0)), Thresholds{},
         State::Critical,
         "Controller antwortet nicht, 0 von 3 Abfragen; Echo: 3 von 3 beantwortet, Mittel 0,1 ms; "
         "Schwelle überschritten: Controller-Verlust 100,0 % > 60 % (kritisch)",
         "'echo_rtt'=0.05ms;1000;;0 'query_rtt'=U 'echo_pl'=0%;20;;0;100 "
         "'query_pl'=100%;20;60;0;100"},
        {"a third of the echoes lost, network red",
         SeveralCycles(Stats(3, 2, 0.05), Stats(3, 3, 1.0), Verdict::Failed), Thresholds{},
         State::Warning,
         "Controller antwortet auf 3 von 3 Abfragen, Mittel 1,0 ms; Echo: 2 von 3 beantwortet, "
         "Mittel 0,1 ms; fehlgeschlagen: Netzwerk angeschlossen; Schwelle überschritten: "
         "Echo-Verlust 33,3 % > 20 % (Warnung)",
         "'echo_rtt'=0.05ms;1000;;0 'query_rtt'=1ms;1000;1000;0 'echo_pl'=33.333%;20;;0;100 "
         "'query_pl'=0%;20;60;0;100"},
    };
    for (const Case& which : cases) {
        EXPECT_EQ(check::StateOf(which.run, which.thresholds), which.state) << which.name;
        EXPECT_EQ(check::SummaryOf(which.run, which.thresholds),
                  std::string("198.18.0.9: ") + which.summary)
            << which.name;
        // Ten cycles make PerformanceData take the several-cycle form with four labels.
        const check::CheckSettings settings{which.thresholds, 10, std::chrono::seconds(1)};
        EXPECT_EQ(check::PerformanceData(which.run, {}, settings), which.performance) << which.name;
    }
}

TEST(PluginState, OneCycleKeepsItsOutputAndNamesOnlyASlowAnswer) {
    const check::AddressRun answered = RunOf({"", P, P, P, P, P, false, false, State::Ok, ""});
    const check::CheckSettings defaults;
    // One cycle under default settings carries the default thresholds on both round trips but no
    // loss items.
    EXPECT_EQ(check::PerformanceData(answered, {}, defaults),
              "'echo_rtt'=0.205ms;1000;;0 'query_rtt'=2.14ms;1000;1000;0");
    // A single cycle has no statistics lines.
    EXPECT_EQ(check::StatisticsText(answered), "");
    const Thresholds tight{{Threshold{1, 20}, Threshold{1000, 60}}, {}};
    // A 1 ms warning is crossed by the 2,14 ms answer. The summary names the mean rounded to 2,1
    // ms.
    EXPECT_EQ(check::StateOf(answered, tight), State::Warning);
    EXPECT_EQ(check::SummaryOf(answered, tight),
              "198.18.0.9: Controller antwortet nach 2,1 ms; Schwelle überschritten: "
              "Controller-Mittel 2,1 ms > 1 ms (Warnung)");
    // The whole text: status line, then the report as it was.
    check::AddressRun reported = answered;
    reported.report = "Linkwart – Bericht\n";
    // The status line is "LINKWART OK - ", the summary, " | " and the performance data, followed
    // by a newline and the report unchanged.
    EXPECT_EQ(check::PluginText({reported}, defaults),
              "LINKWART OK - 198.18.0.9: Controller antwortet nach 2,1 ms | 'echo_rtt'=0.205ms;"
              "1000;;0 'query_rtt'=2.14ms;1000;1000;0\nLinkwart – Bericht\n");
}

TEST(PluginState, StatisticsOfSeveralCyclesAsPingSumsThemUp) {
    ProbeStats echo = Stats(10, 5);
    echo.roundTrip = RoundTripStats{0.041, 0.062, 0.21, 0.02};
    const check::AddressRun run = SeveralCycles(echo, Stats(10, 0));
    // Round trips have three decimals and losses one, both with a decimal comma. A probe with no
    // answers gets no RTT part.
    EXPECT_EQ(check::StatisticsText(run),
              "Echo: 10 gesendet, 5 beantwortet, 5 verloren (50,0 %), RTT min/Mittel/max/mdev = "
              "0,041/0,062/0,210/0,020 ms\n"
              "Controller: 10 gesendet, 0 beantwortet, 10 verloren (100,0 %)\n");
}

TEST(PerformanceData, EveryFormKeepsTheGuidelinesGrammar) {
    // The fractional thresholds test that decimals keep the grammar in the warn and crit fields.
    const Thresholds fractional{{Threshold{0.5, 12.5}, Threshold{2.25, 50}}, {}};
    std::vector<check::AddressRun> runs = {
        RunOf({"", P, P, P, P, P, false, false, State::Ok, ""}),
        RunOf({"", P, P, P, F, O, false, false, State::Ok, ""}),
        RunOf({"", N, N, N, N, N, true, false, State::Ok, ""}),
        SeveralCycles(Stats(10, 5, 0.062), Stats(10, 0)),
        SeveralCycles(Stats(3, 1, 1234.5678), Stats(3, 2, 0.0004)),
        check::TimedOutRun("198.18.0.9", std::chrono::milliseconds(1500)),
    };
    // The default settings, a single cycle, and ten cycles at 200 ms.
    for (const check::CheckSettings& settings :
         {check::CheckSettings{}, check::CheckSettings{fractional, 1, std::chrono::seconds(1)},
          check::CheckSettings{fractional, 10, std::chrono::milliseconds(200)}}) {
        for (const check::AddressRun& run : runs) {
            // "it's" forces the quote in the label to be doubled.
            for (const std::string prefix : {"", "198.18.0.9", "it's"}) {
                const std::vector<std::string> labels =
                    PerformanceLabels(check::PerformanceData(run, prefix, settings));
                // The label count follows settings.cycles, not the run's own series, so even
                // single-cycle runs give four labels when cycles is above 1.
                const std::size_t expected = settings.cycles > 1 ? 4 : 2;
                EXPECT_EQ(labels.size(), expected);
                // The labels of one run must all differ.
                EXPECT_EQ(std::set<std::string>(labels.begin(), labels.end()).size(),
                          labels.size());
            }
        }
        // The status line of several addresses holds all of them.
        const std::string text = check::PluginText(runs, settings);
        // Only the first line holds the performance data of every address.
        const std::string line = text.substr(0, text.find('\n'));
        ASSERT_NE(line.find(" | "), std::string::npos);
        EXPECT_EQ(PerformanceLabels(line.substr(line.find(" | ") + 3)).size(),
                  runs.size() * (settings.cycles > 1 ? 4 : 2));
    }
}

// The exposition format as a scraper reads it: each family's HELP and TYPE
// once, before its samples, which follow together; every sample line a
// name, escaped labels and a number. Returns "name{labels}" → value.
std::map<std::string, std::string> PrometheusSamples(const std::string& text) {
    // A HELP line opens a family and may appear once. The family's TYPE must follow it once, as
    // gauge, before its samples.
    const std::regex help(R"(# HELP ([a-zA-Z_:][a-zA-Z0-9_:]*) .+)");
    const std::regex type(R"(# TYPE ([a-zA-Z_:][a-zA-Z0-9_:]*) gauge)");
    // Label values may contain only the escapes \\, \" and \n. A value is a decimal number with an
    // optional exponent, or NaN.
    const std::regex sample(
        R"(([a-zA-Z_:][a-zA-Z0-9_:]*)(\{[a-zA-Z_][a-zA-Z0-9_]*="(?:[^"\\\n]|\\[\\"n])*")"
        R"((?:,[a-zA-Z_][a-zA-Z0-9_]*="(?:[^"\\\n]|\\[\\"n])*")*\})? )"
        R"((-?[0-9]+(?:\.[0-9]+)?(?:e[-+]?[0-9]+)?|NaN))");
    std::map<std::string, std::string> samples;
    std::set<std::string> families;
    std::string family;
    bool typed = false;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::smatch match;
        if (std::regex_match(line, match, help)) {
            family = match[1];
            EXPECT_TRUE(families.insert(family).second) << "HELP twice: " << family;
            typed = false;
        } else if (std::regex_match(line, match, type)) {
            EXPECT_EQ(match[1], family) << line;
            EXPECT_FALSE(typed) << "TYPE twice: " << line;
            typed = true;
        } else if (std::regex_match(line, match, sample)) {
            // A sample must belong to the family whose HELP and TYPE came last, so samples of one
            // family must follow together.
            EXPECT_TRUE(typed && match[1] == family) << "sample outside its family: " << line;
            // The key is the name plus the label text as written, so a repeated address and check
            // fails.
            EXPECT_TRUE(samples.emplace(match[1].str() + match[2].str(), match[3]).second)
                << "sample twice: " << line;
        } else {
            ADD_FAILURE() << "not in the exposition format: " << line;
        }
    }
    return samples;
}

TEST(Prometheus, EveryFamilyOnceAndEachAddressAndCheckASample) {
    // Several cycles, a single cycle with the Internet check and the controller off, and a refused
    // address.
    check::AddressRun several = SeveralCycles(Stats(10, 10, 0.062), Stats(10, 5, 2.5));
    check::AddressRun silent = RunOf({"", P, P, O, P, O, false, false, State::Ok, ""});
    silent.record.address = "198.18.0.10";
    check::AddressRun refused = RunOf({"", N, N, N, N, N, true, false, State::Ok, ""});
    refused.record.address = "198.18.0.11";
    // The timestamp is printed with three decimals, as the last expected row shows.
    const std::string text = check::RunsAsPrometheus({several, silent, refused}, {}, 1797125828.25);
    const std::map<std::string, std::string> samples = PrometheusSamples(text);
    // linkwart_state is 1 for warning, 2 for critical and 3 for unknown. Round trips are given in
    // seconds: 2.5 ms is 0.0025 and 0.062 ms is 6.2e-05.
    const std::pair<const char*, const char*> expected[] = {
        {R"(linkwart_up{address="198.18.0.9",check="winsock"})", "1"},
        {R"(linkwart_up{address="198.18.0.9",check="internet"})", "0"},
        {R"(linkwart_up{address="198.18.0.9",check="echo"})", "1"},
        // Half the replies lost is above the default warning: not passed.
        {R"(linkwart_up{address="198.18.0.9",check="controller"})", "0"},
        {R"(linkwart_round_trip_seconds{address="198.18.0.9",check="controller"})", "0.0025"},
        {R"(linkwart_round_trip_seconds{address="198.18.0.9",check="echo"})", "6.2e-05"},
        {R"(linkwart_probes_sent{address="198.18.0.9",check="controller"})", "10"},
        {R"(linkwart_probes_lost{address="198.18.0.9",check="controller"})", "5"},
        {R"(linkwart_state{address="198.18.0.9"})", "1"},
        {R"(linkwart_up{address="198.18.0.10",check="echo"})", "1"},
        {R"(linkwart_up{address="198.18.0.10",check="controller"})", "0"},
        {R"(linkwart_probes_sent{address="198.18.0.10",check="controller"})", "1"},
        {R"(linkwart_probes_lost{address="198.18.0.10",check="controller"})", "1"},
        {R"(linkwart_state{address="198.18.0.10"})", "2"},
        {R"(linkwart_up{address="198.18.0.11",check="winsock"})", "0"},
        {R"(linkwart_probes_sent{address="198.18.0.11",check="echo"})", "0"},
        {R"(linkwart_state{address="198.18.0.11"})", "3"},
        {"linkwart_last_run_timestamp_seconds", "1797125828.250"},
    };
    for (const auto& [name, value] : expected) {
        const auto found = samples.find(name);
        ASSERT_NE(found, samples.end()) << name << "\n" << text;
        EXPECT_EQ(found->second, value) << name;
    }
    // A round trip of which nothing was measured is left out, not 0.
    EXPECT_EQ(
        samples.count(R"(linkwart_round_trip_seconds{address="198.18.0.10",check="controller"})"),
        0u);
    // Round trips: both of the cycles, the silent one's echo, none of the refused one.
    EXPECT_EQ(samples.size(), 3 * 5 + 3 + 3 * 2 * 2 + 3 + 1);
}

TEST(Prometheus, LabelValuesAreEscaped) {
    EXPECT_EQ(check::PrometheusLabelValue("198.18.0.9"), "198.18.0.9");
    // Backslash, quote and newline are escaped. Other characters pass unchanged.
    EXPECT_EQ(check::PrometheusLabelValue("a\\b\"c\nd"), "a\\\\b\\\"c\\nd");
    check::AddressRun odd = RunOf({"", N, N, N, N, N, true, false, State::Ok, ""});
    odd.record.address = "1.2.3\"\n\\";
    const std::map<std::string, std::string> samples =
        PrometheusSamples(check::RunsAsPrometheus({odd}, {}, 0));
    // The map key keeps the escaped label text, so the lookup uses the escaped form.
    EXPECT_EQ(samples.count(R"(linkwart_state{address="1.2.3\"\n\\"})"), 1u);
}

// A case list is used because accepted rows each check a different field of Options.
TEST(CommandLine, MonitoringPluginsOptions) {
    using std::chrono::milliseconds;
    struct Case {
        std::vector<std::string> arguments;
        std::string error;  // empty: accepted, and then check holds
        std::function<bool(const check::Options&)> check;
    };
    // Builds a check that the accepted addresses equal the expected list in order.
    const auto addresses = [](std::vector<std::string> expected) {
        return [expected](const check::Options& o) { return o.addresses == expected; };
    };
    // The rows show the rules. -H takes a separate or attached value, and --hostname takes "=".
    // Repeated addresses are dropped. When an option is repeated, the last value wins (-p5, then
    // 7). Intervals and timeouts are decimal seconds with a point only. The defaults are one
    // packet, 1000 ms and no timeout.
    const Case cases[] = {
        {{"-H", "10.0.0.1", "-H", "10.0.0.2", "10.0.0.3", "--hostname=10.0.0.4", "-H10.0.0.1"},
         "",
         addresses({"10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.4"})},
        {{"10.0.0.1", "-p", "10", "--interval", "0.5"},
         "",
         [](const check::Options& o) {
             return o.packets == 10 && o.interval == milliseconds(500) && !o.timeout &&
                    o.output == check::Output::Plugin;
         }},
        {{"-p5", "--packets=7", "10.0.0.1"},
         "",
         [](const check::Options& o) { return o.packets == 7; }},
        {{"-w", "100,20%", "--critical=500,60%", "--echo-warning", "5,10", "10.0.0.1"},
         "",
         [](const check::Options& o) {
             return o.thresholds == Thresholds{{Threshold{100, 20}, Threshold{500, 60}},
                                               {Threshold{5, 10}, std::nullopt}};
         }},
        {{"10.0.0.1"},
         "",
         [](const check::Options& o) {
             return o.thresholds == Thresholds{} && o.packets == 1 &&
                    o.interval == milliseconds(1000);
         }},
        {{"-t", "1", "10.0.0.1"},
         "",
         [](const check::Options& o) { return o.timeout == milliseconds(1000); }},
        {{"--timeout=0.25", "10.0.0.1"},
         "",
         [](const check::Options& o) { return o.timeout == milliseconds(250); }},
        {{"--prometheus", "10.0.0.1"},
         "",
         [](const check::Options& o) { return o.output == check::Output::Prometheus; }},
        {{"--json", "10.0.0.1"},
         "",
         [](const check::Options& o) { return o.output == check::Output::Json; }},
        {{"-w", "abc", "10.0.0.1"},
         "Ungültige Schwelle für -w: \"abc\" (erwartet Antwortzeit in ms und Verlust in %, etwa "
         "100,20%)",
         {}},
        {{"--echo-critical=1,200%", "10.0.0.1"},
         "Ungültige Schwelle für --echo-critical: \"1,200%\" (erwartet Antwortzeit in ms und "
         "Verlust in %, etwa 100,20%)",
         {}},
        {{"-w", "600,20%", "-c", "500,60%", "10.0.0.1"},
         "Warnschwelle über der kritischen: --warning 600,20% gegen --critical 500,60%",
         {}},
        {{"10.0.0.1", "-w"}, "Option -w braucht einen Wert", {}},
        {{"10.0.0.1", "--critical"}, "Option --critical braucht einen Wert", {}},
        {{"--json=yes", "10.0.0.1"}, "Option --json nimmt keinen Wert", {}},
        {{"--echo", "1,1%", "10.0.0.1"}, "Unbekannte Option: --echo", {}},
        {{"-p", "0", "10.0.0.1"},
         "Ungültige Anzahl für -p: \"0\" (erwartet eine ganze Zahl von 1 bis 100000)",
         {}},
        {{"--packets", "-3", "10.0.0.1"},
         "Ungültige Anzahl für --packets: \"-3\" (erwartet eine ganze Zahl von 1 bis 100000)",
         {}},
        {{"--interval", "0.1", "10.0.0.1"},
         "Ungültiger Abstand für --interval: \"0.1\" (erwartet Sekunden von 0.2 bis 3600)",
         {}},
        {{"-t", "0", "10.0.0.1"},
         "Ungültige Zeitgrenze für -t: \"0\" (erwartet Sekunden über 0, höchstens 86400)",
         {}},
        {{"--timeout", "1,5", "10.0.0.1"},
         "Ungültige Zeitgrenze für --timeout: \"1,5\" (erwartet Sekunden über 0, höchstens 86400)",
         {}},
        {{"--json", "--prometheus", "10.0.0.1"},
         "--json und --prometheus schließen einander aus",
         {}},
        {{"-H", "10.0.0"}, "Ungültige Adresse \"10.0.0\": 3 statt 4 Gruppen", {}},
        {{"-p", "3"}, "Keine Adresse angegeben", {}},
    };
    for (const Case& which : cases) {
        std::string shown;
        // The joined arguments make a failing row readable.
        for (const std::string& argument : which.arguments) shown += argument + " ";
        const check::ParseResult parsed = check::ParseOptions(which.arguments);
        EXPECT_EQ(parsed.error, which.error) << shown;
        // ASSERT stops before calling the check of a refused row, whose function is empty.
        ASSERT_EQ(parsed.options.has_value(), which.error.empty()) << shown;
        if (parsed.options) {
            EXPECT_TRUE(which.check(*parsed.options)) << shown;
        }
    }
}

TEST(Cycles, TheRunsOwnEchoAndQueryAreTheFirstCycle) {
    struct Case {
        const char* name;
        Verdict ping, controller;
        int replyLength;
        std::optional<EchoKey> echo;  // none: no cycle
        ControllerKey key;
    };
    // A controller that is off maps to NoReply with no reply bytes and to WrongReply with some. A
    // failed controller maps to Failed. A refused address gets no cycle at all.
    const Case cases[] = {
        {"both answered", P, P, 5, EchoKey::Replied, ControllerKey::Accepted},
        {"silent", F, O, 0, EchoKey::TimedOut, ControllerKey::NoReply},
        {"wrong reply", P, O, 5, EchoKey::Replied, ControllerKey::WrongReply},
        {"exchange failed", P, F, 0, EchoKey::Replied, ControllerKey::Failed},
        {"refused address", N, N, 0, std::nullopt, ControllerKey::Failed},
    };
    for (const Case& which : cases) {
        check::AddressRun run = RunOf(
            {"", P, P, O, which.ping, which.controller, which.ping == N, false, State::Ok, ""});
        run.record.echo.sent = which.ping != N;
        // Only a failed ping counts as timed out. Every other verdict is treated as a reply.
        run.record.echo.outcome =
            which.ping == F ? os::EchoOutcome::TimedOut : os::EchoOutcome::Replied;
        run.record.query.replyLength = which.replyLength;
        const std::optional<CycleRecord> cycle = check::FirstCycleOf(run);
        ASSERT_EQ(cycle.has_value(), which.echo.has_value()) << which.name;
        if (!cycle) {
            // Without a cycle, the controller figures show nothing sent.
            EXPECT_EQ(check::ControllerStatsOf(run).sent, 0u) << which.name;
            continue;
        }
        EXPECT_EQ(cycle->sample.echo, *which.echo) << which.name;
        EXPECT_EQ(cycle->sample.controller, which.key) << which.name;
        // Its figures are the series' of that one cycle.
        const ProbeStats controller = check::ControllerStatsOf(run);
        // The controller always counts as sent once, and answered with a round trip only when
        // accepted.
        EXPECT_EQ(controller.sent, 1u) << which.name;
        EXPECT_EQ(controller.answered, which.key == ControllerKey::Accepted ? 1u : 0u)
            << which.name;
        EXPECT_EQ(controller.roundTrip.has_value(), which.key == ControllerKey::Accepted)
            << which.name;
    }
}

TEST(RunsAtOnce, NoAddressStartsAfterTheStop) {
    // With a bound of one, the first run requests the stop before any other address could start.
    std::stop_source stop;
    std::vector<std::string> addresses;
    for (int i = 1; i <= 5; ++i) addresses.push_back("127.0.0." + std::to_string(i));
    const std::vector<check::AddressRun> runs = check::RunAll(
        addresses, 1,
        [&](const std::string& address) {
            stop.request_stop();
            check::AddressRun run;
            run.record.address = address;
            return run;
        },
        stop.get_token());
    // The result still holds one entry per address. Those never started keep a default run with an
    // empty address.
    ASSERT_EQ(runs.size(), 5u);
    EXPECT_EQ(runs[0].record.address, "127.0.0.1");
    for (std::size_t i = 1; i < runs.size(); ++i) EXPECT_EQ(runs[i].record.address, "");
}

TEST(TimeLimit, TheWorkEndsInTimeOnStopOrIsLeftToTheProcessEnd) {
    using std::chrono::milliseconds;
    // Each case's limit is measured from the moment RunUntil is called.
    const auto in = [](milliseconds limit) { return std::chrono::steady_clock::now() + limit; };
    // Finished in time: joined, nothing asked to stop.
    bool stopped = false;
    int result = 0;
    // The work finishes well within 5 s, so the stop callback is never called.
    EXPECT_EQ(check::RunUntil([&] { result = 42; }, in(milliseconds(5000)), [&] { stopped = true; },
                              milliseconds(50)),
              check::Ending::InTime);
    EXPECT_EQ(result, 42);
    EXPECT_FALSE(stopped);

    // Past the limit, ending when asked: joined.
    std::atomic<bool> stop{false};
    std::atomic<bool> ended{false};
    // The work ends only when the stop callback sets its flag. The 20 ms limit passes, the
    // callback runs, and the 5 s grace is long enough to join.
    EXPECT_EQ(check::RunUntil(
                  [&] {
                      while (!stop) std::this_thread::sleep_for(milliseconds(1));
                      ended = true;
                  },
                  in(milliseconds(20)), [&] { stop = true; }, milliseconds(5000)),
              check::Ending::Stopped);
    EXPECT_TRUE(ended);

    // Past the limit and deaf to the stop: left running, with its state
    // shared, not on the returned call's stack.
    auto release = std::make_shared<std::promise<void>>();
    auto finished = std::make_shared<std::promise<void>>();
    std::shared_future<void> released = release->get_future().share();
    std::future<void> done = finished->get_future();
    // No stop callback and a 10 ms grace leave the work blocked, so RunUntil returns without
    // joining.
    EXPECT_EQ(check::RunUntil(
                  [released, finished] {
                      released.wait();
                      finished->set_value();
                  },
                  in(milliseconds(10)), {}, milliseconds(10)),
              check::Ending::StillRunning);
    // Releasing afterwards lets the abandoned thread finish, so it does not outlive the test
    // process's checks.
    release->set_value();
    EXPECT_EQ(done.wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

TEST(Discover, LargeSubnetsEstimateCountsTheNeighbourTable) {
    // The window asks the same for the same table
    // (tests/controller/discovery_window_test.cpp): a /19, 8189 hosts, a
    // table of 1024 entries with 100 in use.
    os::fake::Reset();
    os::fake::ResetDiscovery();
    // The loopback and an interface with a /19 mask, which --discover without networks searches.
    os::fake::Current().table.rows = {os::fake::Row(1, "127.0.0.1", "255.0.0.0"),
                                      os::fake::Row(2, "198.18.1.1", "255.255.224.0")};
    os::fake::Current().interfaceNames = {{1, "lo"}, {2, "eth0"}};
    os::fake::CurrentDiscovery().neighbours.limit = 1024;
    os::fake::CurrentDiscovery().neighbours.inUse = 100;
    // The refusal text goes to standard error and is captured to compare it.
    testing::internal::CaptureStderr();
    const int code = check::DiscoveryMain(*check::ParseOptions({"--discover"}).options, "test");
    const std::string said = testing::internal::GetCapturedStderr();
    // The sent list is read before the reset, which clears it.
    const bool sentNothing = os::fake::CurrentDiscovery().sent.empty();
    os::fake::ResetDiscovery();
    os::fake::Reset();
    // Without --large the subnet is refused with exit code 3, before anything is sent.
    EXPECT_EQ(code, 3);
    EXPECT_TRUE(sentNothing);
    EXPECT_EQ(said,
              "linkwart-check: Das Netz 198.18.0.0/19 hat 8189 Adressen; die Suche dauert etwa "
              "59 s. Nur mit --large.\n");
}

}  // namespace
