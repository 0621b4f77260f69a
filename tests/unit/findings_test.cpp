// What each check says beside its verdict, driven by the fake system.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <clocale>
#include <cstdint>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "Catalogue.h"
#include "Finding.h"
#include "Interfaces.h"
#include "NetChecks.h"
#include "RunReport.h"
#include "TestRun.h"
#include "TextForms.h"
#include "dotted_decimal.h"
#include "fake_os.h"
#include "vcl.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Fixture shared by the check tests: each test gets the fake system's state to script and an empty
// Finding that a check fills with its sentence (Text) and extra lines (Facts).
class Findings : public ::testing::Test {
  protected:
    // Reset runs before every test body, so scripted outcomes, cleared interface lists or table
    // failures from one test or table case do not carry into the next.
    void SetUp() override { os::fake::Reset(); }
    // Test bodies write the fake's sockets, network, internet, echo and address-table settings
    // through this reference before they call the checks.
    os::fake::State& system = os::fake::Current();
    // Describe renders Text and Facts together, and that rendered text is what the wording checks
    // and the report tests look at.
    Finding finding;
};

// No Windows code and no system text outside a "Systemmeldung:" line, and
// every full sentence after a colon begins with a capital letter.
void ExpectPlainGerman(const std::string& text) {
    // The text is walked line by line; start jumps past each newline, so a trailing newline ends
    // the loop without checking an empty line.
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // A last line without a newline is still checked, up to the end of the text.
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        // Lines carrying the system's own message are exempt, because raw code names, numbers and
        // system wording belong there.
        if (line.find("Systemmeldung: ") != std::string::npos) continue;
        // These are substring tests, so "Code 10" also catches a longer number such as "Code
        // 10091", and "Code 5" catches "Code 50".
        for (const char* windowsCode : {"Status 11", "Code 10", "Code 5", "WSAE", "Start-Code"})
            EXPECT_THAT(line, Not(HasSubstr(windowsCode))) << text;
        // The colon of a time ("14:03") or an address and port ("1.2.3.4:11080") has no blank.
        for (std::size_t colon = line.find(": "); colon != std::string::npos;
             colon = line.find(": ", colon + 1)) {
            // The rest of the line after the colon and blank; "nicht nutzbar: das Netzwerk" would
            // fail here, while "nicht nutzbar: Das Netzwerk" passes.
            const std::string after = line.substr(colon + 2);
            // Only these lower-case sentence openings are caught; any other lower-case word after
            // a colon passes unnoticed.
            for (const char* sentence : {"die ", "das ", "der ", "es ", "eine ", "dieser ", "zu "})
                EXPECT_FALSE(after.starts_with(sentence)) << "small letter after a colon: " << line;
        }
    }
}

// ---- Sockets start-up ---------------------------------------------------------

struct SocketsCase {
    // Used as the test-name suffix by the instantiation's name lambda, so each entry must be
    // unique and a valid gtest name.
    const char* name;
    // Written into the fake before the check runs.
    os::SocketsOutcome outcome;
    // Expected return of IsWinsockReady, kept apart from the text because some outcomes count as
    // ready yet still report an error.
    bool ready;
    // The exact Text the finding must hold.
    std::string text;
};

// One test per SocketsCase, each with a freshly reset fake.
class SocketsTable : public Findings, public ::testing::WithParamInterface<SocketsCase> {};

TEST_P(SocketsTable, GivesVerdictAndWords) {
    const SocketsCase& c = GetParam();
    // The start-up outcome is the only input that varies between the cases.
    system.sockets.outcome = c.outcome;
    // A system code is set only for outcomes other than Ready, so the Ready case also shows that
    // no fact appears when nothing went wrong.
    if (c.outcome != os::SocketsOutcome::Ready)
        system.sockets.code = os::SystemCode{24, "EMFILE", "Zu viele offene Dateien"};
    // TooManyPrograms and StartedWithError must return true while their text still names the
    // problem.
    EXPECT_EQ(IsWinsockReady(finding), c.ready);
    // Text is compared in full, so a change of a single word in the check's sentence fails the
    // case.
    EXPECT_EQ(finding.Text, c.text);
    // Every other outcome, ready or not, must surface the code as exactly one fact, written as
    // name (number): text.
    if (c.outcome == os::SocketsOutcome::Ready)
        EXPECT_TRUE(finding.Facts.empty());
    else
        EXPECT_EQ(finding.Facts,
                  std::vector<std::string>{"Systemmeldung: EMFILE (24): Zu viele offene Dateien"});
    // Describe includes the fact, but that line is exempt from the wording rules, so only the
    // check's own sentence is held to them.
    ExpectPlainGerman(finding.Describe());
}

// The name lambda turns each case into a test such as
// Outcomes/SocketsTable.GivesVerdictAndWords/NoSocket.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, SocketsTable,
    ::testing::Values(
        SocketsCase{"Ready", os::SocketsOutcome::Ready, true, "Die Sockets-Schicht ist bereit."},
        SocketsCase{
            "LayerMissing", os::SocketsOutcome::LayerMissing, false,
            "Die Sockets-Schicht ist nicht nutzbar: Das Netzwerk-Subsystem ist nicht bereit."},
        SocketsCase{"VersionUnsupported", os::SocketsOutcome::VersionUnsupported, false,
                    "Die Sockets-Schicht ist nicht nutzbar: Die verlangte Version 1.1 wird nicht "
                    "unterstützt."},
        SocketsCase{
            "VersionUnusable", os::SocketsOutcome::VersionUnusable, false,
            "Die Sockets-Schicht ist nicht nutzbar: Das Programm kann die verlangte Version "
            "nicht nutzen."},
        // Counted as ready, as the start-up rule says, but the code is shown.
        SocketsCase{"TooManyPrograms", os::SocketsOutcome::TooManyPrograms, true,
                    "Die Sockets-Schicht gilt als bereit, meldete aber einen Fehler: Zu viele "
                    "Programme nutzen sie gerade."},
        SocketsCase{"StartedWithError", os::SocketsOutcome::StartedWithError, true,
                    "Die Sockets-Schicht gilt als bereit, meldete aber einen Fehler."},
        // No socket to be had is a failure, not a ready layer.
        SocketsCase{
            "NoSocket", os::SocketsOutcome::NoSocket, false,
            "Die Sockets-Schicht ist nicht nutzbar: Das System hat gerade keinen Socket frei."},
        SocketsCase{"NotPermitted", os::SocketsOutcome::NotPermitted, false,
                    "Die Sockets-Schicht ist nicht nutzbar: Das System verweigert dem Programm "
                    "Sockets."}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Network and Internet -------------------------------------------------------

TEST_F(Findings, NetworkNamesTheInterfacesUpOrNone) {
    // Interface names are listed comma-separated in the given order inside the described text.
    system.network.interfacesUp = {"eth0", "wlan0"};
    EXPECT_TRUE(IsNetworkPresent(finding));
    EXPECT_THAT(finding.Describe(), HasSubstr("Aktive Schnittstellen: eth0, wlan0"));

    // The present flag is left as the reset set it, so the check still passes; with no names the
    // description is the bare sentence and has no list.
    system.network.interfacesUp.clear();  // a system that gives no names, as Windows
    EXPECT_TRUE(IsNetworkPresent(finding));
    EXPECT_EQ(finding.Describe(), "Das System meldet ein Netzwerk.");

    // The verdict follows the present flag alone, and both overloads must agree on it.
    system.network.present = false;
    EXPECT_FALSE(IsNetworkPresent(finding));
    EXPECT_FALSE(IsNetworkPresent());
    // When no adapter is active, the Text changes to the negative sentence.
    EXPECT_EQ(finding.Text, "Kein Netzwerkadapter ist aktiv.");
}

struct InternetCase {
    const char* name;
    // Copied into the fake as a whole; its connected member is also the expected verdict.
    os::InternetResult state;
    std::string text;
    // Compared in exact order, with the optional-check note last.
    std::vector<std::string> facts;
};

// One test per InternetCase, each with a freshly reset fake.
class InternetTable : public Findings, public ::testing::WithParamInterface<InternetCase> {};

TEST_P(InternetTable, GivesVerdictAndWords) {
    // The whole internet result is replaced, so no field is left over from the reset state.
    system.internet = GetParam().state;
    // The overload with a Finding and the one without must give the same verdict.
    EXPECT_EQ(IsInternetConnected(finding), GetParam().state.connected);
    EXPECT_EQ(IsInternetConnected(), GetParam().state.connected);
    EXPECT_EQ(finding.Text, GetParam().text);
    EXPECT_EQ(finding.Facts, GetParam().facts);
    ExpectPlainGerman(finding.Describe());
}

// Three cases share this route; RouteWithoutGateway swaps in a zero gateway on another interface,
// and that zero is what switches the text to "ohne Gateway".
const os::DefaultRoute kGateway{0x0100A8C0 /* 192.168.0.1 */, "eth0"};
// Appended as the last fact whenever the system reports no connection, so a failure of this check
// is never shown as a red lamp.
const std::string kOptional = "Diese Prüfung ist optional: Die Lampe bleibt aus, nicht rot.";

// The initialisers follow the result's member order: the verdict first, then flags that the
// expected texts show as LAN, modem, proxy and offline mode, then whether the routes were read,
// then the default route. A route, when there is one, becomes the sentence; when the system says
// not connected, the route sinks into the facts.
INSTANTIATE_TEST_SUITE_P(
    States, InternetTable,
    ::testing::Values(
        InternetCase{"Gateway",
                     {true, true, false, false, false, true, kGateway},
                     "Standard-Gateway 192.168.0.1 über eth0.",
                     {}},
        InternetCase{"RouteWithoutGateway",
                     {true, true, false, false, false, true, os::DefaultRoute{0, "wg0"}},
                     "Standardroute über wg0, ohne Gateway.",
                     {}},
        // Windows: the flags say how, and the route beside them.
        InternetCase{"FlagsWithoutRoute",
                     {true, true, false, true, false, true, std::nullopt},
                     "Das System meldet eine Internetverbindung über LAN, Proxy.",
                     {}},
        InternetCase{"ModemAndOffline",
                     {true, false, true, false, true, true, kGateway},
                     "Standard-Gateway 192.168.0.1 über eth0.",
                     {"Verbindung über Modem.", "Der Offline-Modus ist eingeschaltet."}},
        InternetCase{"NoDefaultRoute",
                     {false, false, false, false, false, true, std::nullopt},
                     "Keine Internetverbindung gemeldet (keine Standardroute).",
                     {kOptional}},
        // A default route that the system does not count as a connection.
        InternetCase{"RouteButNotConnected",
                     {false, false, false, false, false, true, kGateway},
                     "Das System meldet keine Internetverbindung.",
                     {"Standard-Gateway 192.168.0.1 über eth0.", kOptional}},
        // Where the routes could not be read, nothing is said about them.
        InternetCase{"RoutesUnread",
                     {false, false, false, false, false, false, std::nullopt},
                     "Das System meldet keine Internetverbindung.",
                     {kOptional}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- ICMP echo ------------------------------------------------------------------

struct EchoCase {
    const char* name;
    // Initialised in member order as outcome, sent flag, replying address, TTL, ICMP type, ICMP
    // code and system code; EchoRecordsItsNumbers and the Filtered case's "Typ 3, Code 13" fact
    // bear this layout out.
    os::EchoResult result;
    // The system the fake pretends to be; it picks which remedy lines NotPermitted gives.
    os::SystemKind system;
    // Expected result of PingHost, and through the run, Passed or Failed.
    bool passed;
    std::string text;  // the finding's sentence; "*" ends a prefix
    // Each fact may hold one "*" as well, matched by the same rule as the text.
    std::vector<std::string> facts;
};

// The text, where a "*" in the pattern stands for the one varying part
// (a time).
bool Matches(const std::string& text, const std::string& pattern) {
    // Only the first star is special; a second star in a pattern is compared as a plain character.
    const std::size_t star = pattern.find('*');
    // Without a star the text must equal the pattern exactly.
    if (star == std::string::npos) return text == pattern;
    const std::string before = pattern.substr(0, star);
    const std::string after = pattern.substr(star + 1);
    // The size test stops the prefix and suffix from sharing characters: "ab*ba" against "aba"
    // starts with "ab" and ends with "ba", but 3 < 4, so it fails.
    return text.size() >= before.size() + after.size() && text.starts_with(before) &&
           text.ends_with(after);
}

// One test per EchoCase, each with a freshly reset fake.
class EchoTable : public Findings, public ::testing::WithParamInterface<EchoCase> {};

// The sender of the ICMP error replies in the unreachable, TTL and other-error cases, and the
// value EchoRecordsItsNumbers expects in record.echo.from.
const os::IPAddr kRouter = 0x010012C6;  // 198.18.0.1
// Builds a SystemCode in {number, name, text} order, for Linux and Windows codes alike.
os::SystemCode Errno(long number, const char* name, const char* text) {
    return {number, name, text};
}

// Every outcome the fake can produce, through the check, the run record and
// the report.
TEST_P(EchoTable, GivesVerdictWordsAndReportLine) {
    const EchoCase& c = GetParam();
    // The whole echo result is scripted, including whether anything was sent.
    system.echo = c.result;
    // The system kind decides which remedy lines the NotPermitted cases expect.
    system.system = c.system;
    // One loopback row, so the interface scan the run does below reads a known table.
    system.table.rows = {os::fake::Row(1, "127.0.0.1", "255.0.0.0")};
    // The timeout of 1000 ms is the number the TimedOut case's sentence must name.
    EXPECT_EQ(PingHost("192.168.0.50", 1000, finding), c.passed);
    EXPECT_TRUE(Matches(finding.Text, c.text)) << finding.Text;
    // Facts are compared pairwise only up to the shorter list, so a count mismatch never indexes
    // past either vector; the size check after it reports such a mismatch along with the full
    // description.
    for (std::size_t i = 0; i < c.facts.size() && i < finding.Facts.size(); ++i)
        EXPECT_TRUE(Matches(finding.Facts[i], c.facts[i])) << finding.Facts[i];
    EXPECT_EQ(finding.Facts.size(), c.facts.size()) << finding.Describe();

    // The run writes its results into this record, which the checks below and the report read.
    RunRecord record;
    TestRun run(record);
    // The interfaces are scanned first, as in a full run, from the table row scripted above.
    run.ScanInterfaces();
    // The address must be accepted before CheckPing can run; ASSERT ends the case if it is not.
    ASSERT_TRUE(run.CheckAddress("192.168.0.50"));
    EXPECT_EQ(run.CheckPing(), c.passed ? Verdict::Passed : Verdict::Failed);
    // The sent flag reaches the record unchanged, including in the failures where nothing was
    // sent.
    EXPECT_EQ(record.echo.sent, c.result.sent);
    // The header gives the program, the time text and the computer name, in that order.
    const std::string report = BuildReport(record, {"Linkwart", "heute", "pc"});
    // The report line joins the verdict words and the record's Ping text with a dash, so the
    // check, the record and the report must all say the same thing.
    EXPECT_THAT(report, HasSubstr(std::string("Netzwerk Ping: ") +
                                  (c.passed ? "bestanden" : "fehlgeschlagen") + " – " +
                                  record[RunCheck::Ping].finding.Text));
    // The whole report, not just the ping line, is held to the wording rules.
    ExpectPlainGerman(report);
}

// The cases cover replies with and without a TTL, a timeout, ICMP errors from a router, refusals
// before sending on each system, and failures with a number-only code, which becomes
// "Systemmeldung: Code 11050".
INSTANTIATE_TEST_SUITE_P(
    Outcomes, EchoTable,
    ::testing::Values(
        EchoCase{"Replied",
                 {os::EchoOutcome::Replied, true, std::nullopt, 64, {}, {}, {}},
                 os::SystemKind::Linux,
                 true,
                 "Antwort von 192.168.0.50 in *",
                 {}},
        EchoCase{"RepliedWithoutTtl",
                 {os::EchoOutcome::Replied, true, std::nullopt, std::nullopt, {}, {}, {}},
                 os::SystemKind::Windows,
                 true,
                 "Antwort von 192.168.0.50 in *",
                 {}},
        EchoCase{"TimedOut",
                 {os::EchoOutcome::TimedOut, true, std::nullopt, std::nullopt, {}, {}, {}},
                 os::SystemKind::Linux,
                 false,
                 "Keine Antwort innerhalb von 1000 ms.",
                 {}},
        EchoCase{"RouterHostUnreachable",
                 {os::EchoOutcome::HostUnreachable, true, kRouter, 63, 3, 1, {}},
                 os::SystemKind::Linux,
                 false,
                 "198.18.0.1 meldet: Zielhost nicht erreichbar.",
                 {"Nach *"}},
        EchoCase{"RouterNetUnreachableOnWindows",
                 {os::EchoOutcome::NetUnreachable,
                  true,
                  kRouter,
                  63,
                  {},
                  {},
                  Errno(11002, "IP_DEST_NET_UNREACHABLE", "Zielnetz nicht erreichbar")},
                 os::SystemKind::Windows,
                 false,
                 "198.18.0.1 meldet: Zielnetz nicht erreichbar.",
                 {"Nach *",
                  "Systemmeldung: IP_DEST_NET_UNREACHABLE (11002): Zielnetz nicht erreichbar"}},
        EchoCase{"ProtocolUnreachable",
                 {os::EchoOutcome::ProtocolUnreachable, true, kRouter, {}, 3, 2, {}},
                 os::SystemKind::Linux,
                 false,
                 "198.18.0.1 meldet: Protokoll nicht erreichbar.",
                 {"Nach *"}},
        EchoCase{"PortUnreachable",
                 {os::EchoOutcome::PortUnreachable, true, kRouter, {}, 3, 3, {}},
                 os::SystemKind::Linux,
                 false,
                 "198.18.0.1 meldet: Port nicht erreichbar.",
                 {"Nach *"}},
        EchoCase{"Filtered",
                 {os::EchoOutcome::OtherUnreachable, true, kRouter, {}, 3, 13, {}},
                 os::SystemKind::Linux,
                 false,
                 "198.18.0.1 meldet: Ziel nicht erreichbar.",
                 {"Nach * (ICMP Typ 3, Code 13)."}},
        EchoCase{"TtlExpired",
                 {os::EchoOutcome::TtlExpired, true, kRouter, {}, 11, 0, {}},
                 os::SystemKind::Linux,
                 false,
                 "198.18.0.1 meldet: TTL unterwegs abgelaufen.",
                 {"Nach *"}},
        EchoCase{"OtherError",
                 {os::EchoOutcome::OtherError, true, kRouter, {}, 12, 0, {}},
                 os::SystemKind::Linux,
                 false,
                 "198.18.0.1 meldet: Fehler bei der Zustellung.",
                 {"Nach *"}},
        // Nothing was sent: the finding says so, not that the echo got lost.
        EchoCase{"NoRoute",
                 {os::EchoOutcome::NoRoute,
                  false,
                  {},
                  {},
                  {},
                  {},
                  Errno(101, "ENETUNREACH", "Das Netzwerk ist nicht erreichbar")},
                 os::SystemKind::Linux,
                 false,
                 "Das Echo wurde nicht gesendet: Dieser PC hat keine Route zu dieser Adresse.",
                 {"Systemmeldung: ENETUNREACH (101): Das Netzwerk ist nicht erreichbar"}},
        EchoCase{"Prohibited",
                 {os::EchoOutcome::Prohibited,
                  false,
                  {},
                  {},
                  {},
                  {},
                  Errno(13, "EACCES", "Keine Berechtigung")},
                 os::SystemKind::Linux,
                 false,
                 "Das Echo wurde nicht gesendet: Eine Route oder die Firewall dieses PCs verbietet "
                 "es.",
                 {"Systemmeldung: EACCES (13): Keine Berechtigung"}},
        EchoCase{"Discarded",
                 {os::EchoOutcome::Discarded,
                  false,
                  {},
                  {},
                  {},
                  {},
                  Errno(22, "EINVAL", "Ungültiges Argument")},
                 os::SystemKind::Linux,
                 false,
                 "Das Echo wurde nicht gesendet: Eine Route dieses PCs verwirft es.",
                 {"Systemmeldung: EINVAL (22): Ungültiges Argument"}},
        EchoCase{"NotPermittedOnLinux",
                 {os::EchoOutcome::NotPermitted,
                  false,
                  {},
                  {},
                  {},
                  {},
                  Errno(1, "EPERM", "Die Operation ist nicht erlaubt")},
                 os::SystemKind::Linux,
                 false,
                 "Das Programm darf auf diesem System kein ICMP senden.",
                 {"Abhilfe: Dem Programm die Fähigkeit cap_net_raw geben *",
                  "oder die Gruppe des Benutzers in net.ipv4.ping_group_range aufnehmen.",
                  "Systemmeldung: EPERM (1): Die Operation ist nicht erlaubt"}},
        // Linux remedies never on Windows.
        EchoCase{"NotPermittedOnWindows",
                 {os::EchoOutcome::NotPermitted,
                  false,
                  {},
                  {},
                  {},
                  {},
                  Errno(5, "ERROR_ACCESS_DENIED", "Zugriff verweigert")},
                 os::SystemKind::Windows,
                 false,
                 "Das Programm darf auf diesem System kein ICMP senden.",
                 {"Abhilfe: Prüfen, ob eine Richtlinie oder Sicherheitssoftware dem Programm ICMP "
                  "verbietet.",
                  "Systemmeldung: ERROR_ACCESS_DENIED (5): Zugriff verweigert"}},
        EchoCase{"NoResources",
                 {os::EchoOutcome::NoResources,
                  false,
                  {},
                  {},
                  {},
                  {},
                  Errno(24, "EMFILE", "Zu viele offene Dateien")},
                 os::SystemKind::Linux,
                 false,
                 "Kein ICMP-Zugang: Das System hat gerade zu wenig Speicher oder zu viele offene "
                 "Dateien.",
                 {"Systemmeldung: EMFILE (24): Zu viele offene Dateien"}},
        EchoCase{"FailedBeforeSending",
                 {os::EchoOutcome::Failed,
                  false,
                  {},
                  {},
                  {},
                  {},
                  Errno(97, "EAFNOSUPPORT", "Adressfamilie wird nicht unterstützt")},
                 os::SystemKind::Linux,
                 false,
                 "Kein ICMP-Zugang.",
                 {"Systemmeldung: EAFNOSUPPORT (97): Adressfamilie wird nicht unterstützt"}},
        EchoCase{"FailedAfterSending",
                 {os::EchoOutcome::Failed, true, {}, {}, {}, {}, os::SystemCode{11050, "", ""}},
                 os::SystemKind::Windows,
                 false,
                 "Das Echo ist fehlgeschlagen.",
                 {"Systemmeldung: Code 11050"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Even a failed echo must leave its sender, TTL and timing in the record; no interface scan is
// done here, so CheckAddress and CheckPing run without one.
TEST_F(Findings, EchoRecordsItsNumbers) {
    // A host-unreachable reply from the router, with TTL 63, ICMP type 3 and code 1.
    system.echo = {os::EchoOutcome::HostUnreachable, true, kRouter, 63, 3, 1, {}};
    RunRecord record;
    TestRun run(record);
    ASSERT_TRUE(run.CheckAddress("192.168.0.50"));
    EXPECT_EQ(run.CheckPing(), Verdict::Failed);
    EXPECT_TRUE(record.echo.sent);
    EXPECT_EQ(record.echo.from, kRouter);
    EXPECT_EQ(record.echo.ttl, 63);
    // Only the presence of a round-trip time is checked, because its value depends on the clock.
    EXPECT_TRUE(record.echo.roundTripMs.has_value());
}

// HexBytes writes each byte as two upper-case hex digits separated by single blanks, at most
// sixteen of them, then " …" if there are more; zero bytes give an empty string.
TEST(FindingText, BytesInHexTheFirstSixteenThenAnEllipsis) {
    std::array<std::uint8_t, 17> bytes{};
    // The seventeenth value, 0xF0 + 16, wraps to 0x00 in a byte, but it is never printed, only
    // replaced by the ellipsis.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(0xF0 + i);
    const std::uint8_t abcde[] = {'A', 'b', 'c', 'd', 'e'};
    // The letters come out as their hex codes, not as characters.
    EXPECT_EQ(HexBytes(abcde, 5), "41 62 63 64 65");
    EXPECT_EQ(HexBytes(bytes.data(), 16), "F0 F1 F2 F3 F4 F5 F6 F7 F8 F9 FA FB FC FD FE FF");
    EXPECT_EQ(HexBytes(bytes.data(), 17), "F0 F1 F2 F3 F4 F5 F6 F7 F8 F9 FA FB FC FD FE FF …");
    EXPECT_EQ(HexBytes(bytes.data(), 0), "");
}

TEST(FindingText, MillisecondsWithADecimalComma) {
    using namespace std::chrono_literals;
    // 370 µs is 0.37 ms, which rounds to one decimal as 0,4.
    EXPECT_EQ(MillisecondsText(370us), "0,4 ms");
    // Large values keep the single decimal and get no thousands separator.
    EXPECT_EQ(MillisecondsText(1000ms), "1000,0 ms");
}

// The shared written forms of numbers: the same digits whatever the C
// locale (the Qt program runs in the user's, where printf writes commas).
TEST(TextForms, NumbersReadTheSameInEveryLocale) {
    // One value written four ways: with a fixed number of decimals (comma, and point for
    // PointDecimal) and trimmed (point and comma).
    struct Case {
        double value;
        int decimals;
        const char* comma;       // DecimalComma
        const char* trimmed;     // TrimmedNumber
        const char* germanTrim;  // TrimmedDecimalComma
    };
    // From the rows: trimmed forms round to at most three decimals and drop trailing zeros
    // (2.14159 gives 2.142, 0.0004 gives 0), negative values that round to zero lose their sign
    // (-0.0001 gives 0,0 and 0), -1.25 at one decimal gives -1,2, and 1234567.5 at no decimals
    // gives 1234568.
    const Case cases[] = {
        {0, 1, "0,0", "0", "0"},
        {20, 3, "20,000", "20", "20"},
        {0.5, 1, "0,5", "0.5", "0,5"},
        {2.14159, 2, "2,14", "2.142", "2,142"},
        {0.0004, 3, "0,000", "0", "0"},
        {-0.0001, 1, "0,0", "0", "0"},
        {-1.25, 1, "-1,2", "-1.25", "-1,25"},
        {1234567.5, 0, "1234568", "1234567.5", "1234567,5"},
    };
    // setlocale's returned string may be overwritten by the next call, so it is copied before the
    // locale is switched.
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    for (const char* locale : {"C", "de_DE.UTF-8"}) {
        // setlocale returns null and leaves the locale unchanged when a locale is missing; the
        // German pass is then skipped and only "C" is tested.
        if (!std::setlocale(LC_NUMERIC, locale)) continue;  // not every system has German
        for (const Case& which : cases) {
            EXPECT_EQ(DecimalComma(which.value, which.decimals), which.comma) << which.value;
            EXPECT_EQ(TrimmedNumber(which.value), which.trimmed) << which.value;
            EXPECT_EQ(TrimmedDecimalComma(which.value), which.germanTrim) << which.value;
            std::string point = which.comma;
            // PointDecimal must match DecimalComma with its comma turned into a point, so one
            // table column serves both.
            std::replace(point.begin(), point.end(), ',', '.');
            EXPECT_EQ(PointDecimal(which.value, which.decimals), point) << which.value;
        }
    }
    // The saved numeric locale is restored so later tests in the same process are unaffected.
    std::setlocale(LC_NUMERIC, saved.c_str());
}

// A client without a socket: the start-up's failure in words, or the
// system's refusal, with the code as a fact where there is one.
TEST(FindingText, NoSocketForTheQuerySaysWhyInWords) {
    // A code with empty text gives a fact with name and number only, with no trailing colon.
    const os::SystemCode notReady{10091, "WSASYSNOTREADY", ""};
    const os::SystemCode tooMany{24, "EMFILE", "Zu viele offene Dateien"};
    // why carries an optional start-up outcome and an optional system code; the whole expected
    // finding, text and facts, is compared.
    struct Case {
        os::SocketUnavailable why;
        Finding finding;
    };
    // With no outcome the text falls back to "no socket free", with or without a code; a code
    // always adds its fact. Unlike the start-up check, the VersionUnsupported text here names no
    // version number.
    const Case cases[] = {
        {{os::SocketsOutcome::LayerMissing, notReady},
         {"Kein Socket für die Abfrage: Das Netzwerk-Subsystem ist nicht bereit.",
          {"Systemmeldung: WSASYSNOTREADY (10091)"}}},
        {{os::SocketsOutcome::VersionUnsupported, std::nullopt},
         {"Kein Socket für die Abfrage: Die verlangte Version der Sockets-Schicht wird nicht "
          "unterstützt.",
          {}}},
        {{os::SocketsOutcome::VersionUnusable, std::nullopt},
         {"Kein Socket für die Abfrage: Das Programm kann die verlangte Version nicht nutzen.",
          {}}},
        {{os::SocketsOutcome::TooManyPrograms, std::nullopt},
         {"Kein Socket für die Abfrage: Zu viele Programme nutzen die Sockets-Schicht gerade.",
          {}}},
        {{os::SocketsOutcome::StartedWithError, std::nullopt},
         {"Kein Socket für die Abfrage: Die Sockets-Schicht ließ sich nicht starten.", {}}},
        {{std::nullopt, tooMany},
         {"Kein Socket für die Abfrage: Das System hat gerade keinen Socket frei.",
          {"Systemmeldung: EMFILE (24): Zu viele offene Dateien"}}},
        {{std::nullopt, std::nullopt},
         {"Kein Socket für die Abfrage: Das System hat gerade keinen Socket frei.", {}}},
    };
    for (const Case& c : cases) {
        const Finding finding = catalogue::QueryNoSocket(c.why);
        // Findings are compared as a whole, so extra or missing facts fail the case.
        EXPECT_EQ(finding, c.finding) << finding.Describe();
        ExpectPlainGerman(finding.Describe());
    }
}

TEST(FindingText, StrangersBeyondTheNamedOnesAreCountedInWords) {
    // One dropped datagram gets the singular sentence; more get the count in digits.
    EXPECT_EQ(catalogue::QueryMoreDroppedFact(1),
              "Ein weiteres Datagramm von einem anderen Absender verworfen.");
    EXPECT_EQ(catalogue::QueryMoreDroppedFact(42),
              "Weitere 42 Datagramme von anderen Absendern verworfen.");
}

TEST_F(Findings, InterfacesNameEachAddressAndWhyThreeCountAsSeveral) {
    // Names exist only for indexes 1 and 2; index 11, added later, has none.
    system.interfaceNames = {{1, "lo"}, {2, "eth0"}};
    // The second row gives no mask, and the expectation below shows it as /24.
    system.table.rows = {os::fake::Row(1, "127.0.0.1", "255.0.0.0"),
                         os::fake::Row(2, "192.168.0.5")};
    const InterfaceRecord two = ScanInterfaces();
    EXPECT_EQ(system.tableQueries, 2) << "one read of the table: a size query, then the table";
    // Each fact is address/prefix, then the interface index, then the name in brackets when the
    // system knows one.
    EXPECT_EQ(two.finding.Facts,
              (std::vector<std::string>{"127.0.0.1/8 an Schnittstelle 1 (lo)",
                                        "192.168.0.5/24 an Schnittstelle 2 (eth0)"}));
    // Two addresses, loopback included, do not count as several.
    EXPECT_FALSE(two.severalInterfaces);
    // The addresses are joined with "+" in table order.
    EXPECT_EQ(two.addressesText, "127.0.0.1+192.168.0.5");
    ASSERT_EQ(two.addresses.size(), 2u);
    EXPECT_EQ(two.addresses[0].prefixLength, 8);
    EXPECT_EQ(two.addresses[1].prefixLength, 24);
    EXPECT_EQ(two.addresses[1].interfaceName, "eth0");

    // An index without a name.
    system.table.rows.push_back(os::fake::Row(11, "198.18.0.2", "255.254.0.0"));
    const InterfaceRecord three = ScanInterfaces();
    EXPECT_EQ(three.finding.Text, "3 Adressen auf diesem PC.");
    EXPECT_EQ(three.finding.Facts[2], "198.18.0.2/15 an Schnittstelle 11");
    // A closing fact gives the reason three addresses count as several.
    EXPECT_THAT(three.finding.Facts.back(), HasSubstr("Ab 3 Adressen"));
    EXPECT_TRUE(three.severalInterfaces);
}

struct EmptyTableCase {
    const char* name;
    // Edits the fake's table script before the scan; captureless lambdas convert to this pointer.
    void (*script)(os::fake::TableScript&);
    std::vector<std::string> facts;
    // std::nullopt means the table was read and had no entries; otherwise the failure fields the
    // scan must record.
    std::optional<AddressTableFailure> failure;  // as the record holds it
};

// One test per EmptyTableCase, each with a freshly reset fake.
class EmptyTable : public Findings, public ::testing::WithParamInterface<EmptyTableCase> {};

// No address is no address: the count says so, whatever line the table gave.
TEST_P(EmptyTable, CountsNoAddress) {
    // The case's script runs on a table the reset left without rows.
    GetParam().script(system.table);
    // Messages end in CRLF; the expected fact and failure text show the line end and the final
    // full stop stripped.
    system.messages[os::ERROR_NOT_SUPPORTED] = "The request is not supported.\r\n";
    system.messages[os::ERROR_NOT_ENOUGH_MEMORY] = "Nicht genügend Arbeitsspeicher.\r\n";
    const InterfaceRecord scan = ScanInterfaces();
    // The sentence is the same whether the table was empty or could not be read.
    EXPECT_EQ(scan.finding.Text, "Das System nannte keine Adressen.");
    EXPECT_EQ(scan.finding.Facts, GetParam().facts);
    EXPECT_TRUE(scan.addresses.empty());
    EXPECT_FALSE(scan.severalInterfaces);
    // noEntries is true only when the table was read without failure.
    EXPECT_EQ(scan.noEntries, !GetParam().failure);
    ASSERT_EQ(scan.failure.has_value(), GetParam().failure.has_value());
    if (scan.failure) {
        EXPECT_EQ(scan.failure->sizeQuery, GetParam().failure->sizeQuery);
        EXPECT_EQ(scan.failure->code, GetParam().failure->code);
        EXPECT_EQ(scan.failure->text, GetParam().failure->text);
    }
    // A failed size query stops before the second query, so one query instead of two.
    EXPECT_EQ(system.tableQueries, scan.failure && scan.failure->sizeQuery ? 1 : 2)
        << "one read of the table for the lines and the addresses alike";
    RunRecord record;
    record.interfaces = scan;
    const std::string report = BuildReport(record, {"Linkwart", "heute", "pc"});
    // The report shows "(keine)" and the sentence, then each fact indented by four blanks.
    EXPECT_THAT(report, HasSubstr("Schnittstelle: (keine)\nDas System nannte keine Adressen.\n"));
    for (const std::string& fact : GetParam().facts)
        EXPECT_THAT(report, HasSubstr("    " + fact + "\n"));
    ExpectPlainGerman(report);
}

// When the size query fails, neither a fact nor a text is given, even though a message for the
// code exists.
INSTANTIATE_TEST_SUITE_P(
    Tables, EmptyTable,
    ::testing::Values(
        EmptyTableCase{"NoEntries", [](os::fake::TableScript&) {}, {"no entries."}, std::nullopt},
        EmptyTableCase{
            "SecondQueryFails",
            [](os::fake::TableScript& t) {
                // The second query, the one that reads the table, returns secondResult instead of
                // success.
                t.secondOverride = true;
                t.secondResult = os::ERROR_NOT_SUPPORTED;
            },
            {"Systemmeldung: The request is not supported"},
            AddressTableFailure{false, os::ERROR_NOT_SUPPORTED, "The request is not supported"}},
        EmptyTableCase{"SecondQueryFailsWithoutText",
                       [](os::fake::TableScript& t) {
                           t.secondOverride = true;
                           // A code for which no message is registered, so the fact says the query
                           // failed without the system's text.
                           t.secondResult = 4711;
                       },
                       {"Die Abfrage der Adresstabelle schlug fehl, ohne Text des "
                        "Systems."},
                       AddressTableFailure{false, 4711, ""}},
        EmptyTableCase{"SizeQueryFails",
                       [](os::fake::TableScript& t) { t.firstResult = os::ERROR_NOT_SUPPORTED; },
                       {},
                       AddressTableFailure{true, os::ERROR_NOT_SUPPORTED, ""}}),
    [](const auto& info) { return std::string(info.param.name); });

// The check lamp is "aus" both when not checked and when off; only VerdictWords tells those two
// states apart.
TEST(LampWords, SayTheStateInWords) {
    EXPECT_EQ(CheckLampWords(Verdict::NotChecked), "aus");
    EXPECT_EQ(CheckLampWords(Verdict::Off), "aus");
    EXPECT_EQ(CheckLampWords(Verdict::Passed), "grün, bestanden");
    EXPECT_EQ(CheckLampWords(Verdict::Failed), "rot, fehlgeschlagen");
    InterfaceRecord interfaces;
    EXPECT_EQ(InterfaceLampWords(interfaces), "aus");
    // A scanned interface lamp is green; severalInterfaces then makes it blink red even though
    // scanned stays true.
    interfaces.scanned = true;
    EXPECT_EQ(InterfaceLampWords(interfaces), "grün");
    interfaces.severalInterfaces = true;
    EXPECT_EQ(InterfaceLampWords(interfaces), "blinkt rot");
    EXPECT_STREQ(VerdictWords(Verdict::NotChecked), "nicht geprüft");
    EXPECT_STREQ(VerdictWords(Verdict::Off), "aus");
    EXPECT_STREQ(VerdictWords(Verdict::Failed), "fehlgeschlagen");
    EXPECT_STREQ(VerdictWords(Verdict::Passed), "bestanden");
}

TEST(Report, HoldsEverythingAColleagueNeeds) {
    // The header fields are passed into the report as given.
    const ReportHeader header{"Linkwart 1.0.0", "2026-12-11T14:03:22+01:00", "werkstatt-pc"};
    RunRecord record;
    record.address = "192.168.0.50";
    record.ran = true;
    // The record is indexed by RunCheck, each entry holding a verdict and its finding.
    record[RunCheck::Winsock] = {Verdict::Passed, {"Die Sockets-Schicht ist bereit.", {}}};
    record[RunCheck::Ping] = {Verdict::Failed,
                              {"198.18.0.1 meldet: Zielhost nicht erreichbar.", {"ICMP Typ 3"}}};
    record.interfaces.scanned = true;
    record.interfaces.severalInterfaces = true;
    record.interfaces.addressesText = "127.0.0.1+192.168.0.5+10.0.0.2";
    record.interfaces.finding = {"3 Adressen auf diesem PC.",
                                 {"127.0.0.1 an Schnittstelle 1 (lo)"}};
    const std::string report = BuildReport(record, header);
    // The Winsock check appears as "Windows Treiber", an unset Internet check shows "nicht
    // geprüft" with its default sentence, and facts sit four blanks in under their line. The
    // report must also carry the addresses line and a forwarding warning.
    for (const char* part :
         {"Linkwart 1.0.0", "2026-12-11T14:03:22+01:00", "Computer: werkstatt-pc",
          "Eingegebene Adresse: 192.168.0.50",
          "Windows Treiber: bestanden – Die Sockets-Schicht ist bereit.\n",
          "Internet verbunden (optional): nicht geprüft – Noch nicht geprüft.\n",
          "Netzwerk Ping: fehlgeschlagen – 198.18.0.1 meldet: Zielhost nicht erreichbar.\n"
          "    ICMP Typ 3\n",
          "Mehrfachschnittstellen: 127.0.0.1+192.168.0.5+10.0.0.2",
          "127.0.0.1 an Schnittstelle 1 (lo)", "Warnung: Paketweiterleitung evtl. unsicher!"})
        EXPECT_THAT(report, HasSubstr(part));
    // With ran set, the "no check yet" line is absent.
    EXPECT_THAT(report, Not(HasSubstr("Noch keine Prüfung")));

    record.ran = false;
    record.interfaces.scanned = false;
    record.address.clear();
    // With the run, the scan and the address all cleared, the report is expected to show its
    // placeholders.
    const std::string before = BuildReport(record, header);
    EXPECT_THAT(before, HasSubstr("Noch keine Prüfung"));
    EXPECT_THAT(before, HasSubstr("Eingegebene Adresse: (leer)"));
    EXPECT_THAT(before, HasSubstr("Schnittstellen: noch nicht gelesen."));

    // The address problem is written after "IP Eingabe ungültig: "; only its beginning is checked.
    record.addressProblem = "Gruppe 4: 256 ist größer als 255.";
    EXPECT_THAT(BuildReport(record, header), HasSubstr("IP Eingabe ungültig: Gruppe 4: 256"));
}

TEST(Report, TimeIsIso8601WithTheOffset) {
    // Only the shape is checked, because the local time and the offset depend on the machine's
    // time zone.
    const std::string time = LocalTimeText(1765461802);  // 2025-12-11T14:03:22Z
    EXPECT_TRUE(
        std::regex_match(time, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d)")))
        << time;
}

}  // namespace
