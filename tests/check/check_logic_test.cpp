// linkwart-check's own logic without a network: the state and status line
// of a run record, the command line, JSON strings and the bound on runs at
// once.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "json_output.h"
#include "options.h"
#include "parallel_runs.h"
#include "plugin_output.h"

namespace {

using check::State;

struct StateCase {
    const char* name;
    Verdict winsock, network, internet, ping, controller;
    bool addressProblem;
    bool failure;
    State state;
    const char* summary;  // after "ADDRESS: "
};

check::AddressRun RunOf(const StateCase& which) {
    check::AddressRun run;
    run.record.address = "198.18.0.9";
    const Verdict verdicts[] = {which.winsock, which.network, which.internet, which.ping,
                                which.controller};
    for (int i = 0; i < 5; ++i) run.record.checks[i].verdict = verdicts[i];
    run.record[RunCheck::Controller].finding.Text = "Keine Antwort innerhalb von 1000 ms.";
    if (which.controller == Verdict::Passed) run.record.query.roundTripMs = 2.14;
    if (which.ping == Verdict::Passed) run.record.echo.roundTripMs = 0.2051;
    if (which.addressProblem) run.record.addressProblem = "3 statt 4 Gruppen.";
    if (which.failure) run.failure = "Cannot allocate socket.";
    return run;
}

constexpr Verdict P = Verdict::Passed, F = Verdict::Failed, O = Verdict::Off,
                  N = Verdict::NotChecked;

TEST(PluginState, FollowsTheLampsAsTheConventionsAsk) {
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
        EXPECT_EQ(check::StateOf(run), which.state) << which.name;
        EXPECT_EQ(check::SummaryOf(run), std::string("198.18.0.9: ") + which.summary) << which.name;
    }
}

TEST(PluginState, PerformanceDataHasUnitsAndUForWhatWasNotMeasured) {
    const check::AddressRun answered = RunOf({"", P, P, P, P, P, false, false, State::Ok, ""});
    EXPECT_EQ(check::PerformanceData(answered), "'echo_rtt'=0.205ms;;;0 'query_rtt'=2.14ms;;;0");
    const check::AddressRun silent = RunOf({"", P, P, P, F, O, false, false, State::Ok, ""});
    EXPECT_EQ(check::PerformanceData(silent, "198.18.0.9"),
              "'198.18.0.9 echo_rtt'=U '198.18.0.9 query_rtt'=U");
}

TEST(PluginState, WorstCountsInTheOrderCriticalWarningUnknownOk) {
    EXPECT_EQ(check::WorstOf({}), State::Ok);
    EXPECT_EQ(check::WorstOf({State::Ok, State::Unknown}), State::Unknown);
    EXPECT_EQ(check::WorstOf({State::Unknown, State::Warning, State::Ok}), State::Warning);
    EXPECT_EQ(check::WorstOf({State::Warning, State::Critical, State::Unknown}), State::Critical);
}

TEST(CommandLine, OptionsAddressesAndErrors) {
    struct Case {
        std::vector<std::string> arguments;
        std::string error;                   // empty: accepted
        std::vector<std::string> addresses;  // when accepted
    };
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
    };
    for (const Case& which : cases) {
        const check::ParseResult parsed = check::ParseOptions(which.arguments);
        EXPECT_EQ(parsed.error, which.error);
        if (which.error.empty() && parsed.options) {
            EXPECT_EQ(parsed.options->addresses, which.addresses);
        }
        EXPECT_EQ(parsed.options.has_value(), which.error.empty()) << which.error;
    }
    EXPECT_TRUE(check::ParseOptions({"--help"}).options->help);
    EXPECT_TRUE(check::ParseOptions({"-V"}).options->version);
}

TEST(Json, StringsStayValidWhateverTheTextHolds) {
    EXPECT_EQ(check::JsonString("Größe \"!\" \\ a\tb\nc"), "\"Größe \\\"!\\\" \\\\ a\\tb\\nc\"");
    EXPECT_EQ(check::JsonString(std::string("\x01\x1f", 2)), "\"\\u0001\\u001f\"");
    // A system text in a legacy code page, a cut sequence, an overlong form
    // and a surrogate: each bad byte becomes U+FFFD.
    EXPECT_EQ(check::JsonString("Ger\xE4t"), "\"Ger\xEF\xBF\xBDt\"");
    EXPECT_EQ(check::JsonString("\xC3"), "\"\xEF\xBF\xBD\"");
    EXPECT_EQ(check::JsonString("\xC0\xAF"), "\"\xEF\xBF\xBD\xEF\xBF\xBD\"");
    EXPECT_EQ(check::JsonString("\xED\xA0\x80"), "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"");
    EXPECT_EQ(check::JsonString("…€😀"), "\"…€😀\"");
}

TEST(RunsAtOnce, NeverMoreThanTheBoundAndResultsInTheOrderGiven) {
    std::vector<std::string> addresses;
    for (int i = 1; i <= 12; ++i) addresses.push_back("127.0.0." + std::to_string(i));
    std::atomic<int> running{0};
    std::atomic<int> most{0};
    const auto run = [&](const std::string& address) {
        const int now = ++running;
        for (int seen = most; now > seen && !most.compare_exchange_weak(seen, now);) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        --running;
        if (address == "127.0.0.5") throw std::runtime_error("kaputt");
        check::AddressRun result;
        result.record.address = address;
        return result;
    };
    const std::vector<check::AddressRun> runs = check::RunAll(addresses, 4, run);
    EXPECT_EQ(most.load(), 4);
    ASSERT_EQ(runs.size(), addresses.size());
    for (std::size_t i = 0; i < runs.size(); ++i) EXPECT_EQ(runs[i].record.address, addresses[i]);
    EXPECT_EQ(runs[4].failure, "kaputt");
    EXPECT_EQ(check::StateOf(runs[4]), State::Unknown);
}

}  // namespace
