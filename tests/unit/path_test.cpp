// The way to the device from facts the real test machines do not give on
// demand: the shapes of Windows' older calls (which Wine falls back to),
// entries known only from the cache, and tables that cannot be read.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "Interfaces.h"
#include "PathToDevice.h"
#include "RunReport.h"
#include "TextForms.h"
#include "dotted_decimal.h"
#include "fake_os.h"
#include "fake_route.h"

namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;
using namespace std::chrono_literals;

// Dereferences without a check, so only valid dotted text may be passed.
std::uint32_t Address(const char* text) {
    return *os::ParseDottedDecimal(text);
}

// The six bytes that appear as 02-00-5E-10-00-01 in the expected sentences.
constexpr std::array<std::uint8_t, 6> kMac = {0x02, 0x00, 0x5E, 0x10, 0x00, 0x01};

// With withMac false, mac keeps its default, as for an entry with no resolved hardware address; a
// nullopt age means no confirmation time is known.
os::NeighbourFacts Neighbour(os::NeighbourState state, std::optional<std::chrono::milliseconds> age,
                             const char* name, bool withMac = true) {
    os::NeighbourFacts facts;
    facts.state = state;
    if (withMac) facts.mac = kMac;
    facts.confirmedAgo = age;
    facts.systemName = name;
    return facts;
}

class PathDiagnosis : public ::testing::Test {
  protected:
    void SetUp() override {
        os::fake::Reset();
        system.table.rows = {os::fake::Row(1, "127.0.0.1", "255.0.0.0"),
                             os::fake::Row(7, "198.18.0.1", "255.255.255.0")};
        system.interfaceNames = {{1, "Loopback"}, {7, "Ethernet"}};
        path.route.interfaceIndex = 7;
        path.links[7] = {true, "Ethernet", true, "IfOperStatusUp"};
    }
    // Interfaces are scanned first because both the read and the diagnosis take their addresses;
    // sinceEcho is how long ago the echo went out, and neighbour confirmation ages are measured
    // against it.
    Finding Diagnose(const char* address, EchoForPath echo,
                     std::chrono::milliseconds sinceEcho = 1000ms) {
        const std::vector<LocalAddress> addresses = ScanInterfaces().addresses;
        // Kept on the fixture so a test can check the facts read apart from the finding.
        facts = ReadPathToDevice(Address(address), addresses, sinceEcho);
        return DiagnosePath(facts, addresses, echo);
    }
    os::fake::State& system = os::fake::Current();
    os::fake::PathScript& path = os::fake::CurrentPath();
    PathFacts facts;
};

// A direct route as Windows' older route call gives it once the layer has
// read the PC's own addresses (the Windows route tests check that part):
// the device itself is the next hop.
TEST_F(PathDiagnosis, OlderRouteCallsDirectRouteIsTheDeviceItself) {
    path.route.source = Address("198.18.0.1");
    path.route.via = "GetBestRoute2 (ERROR_NOT_SUPPORTED), GetBestRoute";
    path.neighbours[Address("198.18.0.77")] =
        Neighbour(os::NeighbourState::Reachable, std::nullopt, "NlnsReachable");
    const Finding finding = Diagnose("198.18.0.77", EchoForPath::TimedOut);
    // With no gateway the next hop is the target itself, and it is the only address looked up.
    EXPECT_EQ(facts.nextHop, Address("198.18.0.77"));
    EXPECT_EQ(path.neighbourLookups, std::vector<std::uint32_t>{Address("198.18.0.77")});
    EXPECT_EQ(finding.Text,
              "Das Gerät ist im Netz (MAC 02-00-5E-10-00-01), beantwortet aber kein Ping: "
              "Vermutlich blockiert eine Firewall ICMP.");
    EXPECT_THAT(finding.Facts, Contains("Schnittstelle: Ethernet (Index 7), Absender 198.18.0.1"));
    EXPECT_THAT(finding.Facts,
                Contains("Gelesen mit: GetBestRoute2 (ERROR_NOT_SUPPORTED), GetBestRoute"));
}

// name becomes the test's name, so it must suit a gtest parameter name; sentence is the whole
// expected Text and fact one line Facts must contain.
struct NeighbourCase {
    const char* name;
    os::NeighbourFacts entry;
    std::chrono::milliseconds sinceEcho;
    const char* sentence;
    const char* fact;
};

class NeighbourStates : public PathDiagnosis,
                        public ::testing::WithParamInterface<NeighbourCase> {};

TEST_P(NeighbourStates, TellWhetherTheDeviceAnsweredInThisRun) {
    const NeighbourCase& c = GetParam();
    path.neighbours[Address("198.18.0.77")] = c.entry;
    const Finding finding = Diagnose("198.18.0.77", EchoForPath::TimedOut, c.sinceEcho);
    EXPECT_EQ(finding.Text, c.sentence);
    EXPECT_THAT(finding.Facts, Contains(c.fact));
}

const char* const kFirewall =
    "Das Gerät ist im Netz (MAC 02-00-5E-10-00-01), beantwortet aber kein Ping: Vermutlich "
    "blockiert eine Firewall ICMP.";
const char* const kNobody =
    "Unter 198.18.0.77 antwortet im Netz von Ethernet kein Gerät (keine ARP-Antwort): Kabel, "
    "Stromversorgung und Adresse des Geräts prüfen.";
const char* const kCachedOnly =
    "Unter 198.18.0.77 hat in diesem Lauf nichts geantwortet; die MAC 02-00-5E-10-00-01 ist nur "
    "aus dem ARP-Speicher bekannt: Kabel, Stromversorgung und Adresse des Geräts prüfen.";

// A confirmation within sinceEcho counts as an answer in this run (990 ms against 1000 ms gives
// the firewall sentence); an earlier one, reachable or stale, is only cached and its age shows in
// whole seconds (12000 ms as 12 s); entries without a MAC, unresolved or absent, give the sentence
// that nobody answered.
INSTANTIATE_TEST_SUITE_P(
    Cases, NeighbourStates,
    ::testing::Values(
        NeighbourCase{"ConfirmedDuringTheEcho",
                      Neighbour(os::NeighbourState::Reachable, 990ms, "REACHABLE"), 1000ms,
                      kFirewall,
                      "ARP: 198.18.0.77 hat in diesem Lauf geantwortet, MAC 02-00-5E-10-00-01 "
                      "(Zustand REACHABLE)"},
        // Still reachable, but confirmed before this run's echo went out.
        NeighbourCase{"ConfirmedBeforeTheEcho",
                      Neighbour(os::NeighbourState::Reachable, 12000ms, "REACHABLE"), 1000ms,
                      kCachedOnly,
                      "ARP: 198.18.0.77 nur aus dem Speicher bekannt, MAC 02-00-5E-10-00-01, "
                      "zuletzt bestätigt vor 12 s (Zustand REACHABLE)"},
        NeighbourCase{"Stale", Neighbour(os::NeighbourState::Cached, 40000ms, "STALE"), 1000ms,
                      kCachedOnly,
                      "ARP: 198.18.0.77 nur aus dem Speicher bekannt, MAC 02-00-5E-10-00-01, "
                      "zuletzt bestätigt vor 40 s (Zustand STALE)"},
        // GetIpNetTable2 (Wine's only neighbour call) marks an unresolved
        // entry unreachable, with an all-zero MAC.
        NeighbourCase{"UnresolvedOnWindows",
                      Neighbour(os::NeighbourState::Unresolved, std::nullopt,
                                "NlnsUnreachable, IsUnreachable", false),
                      1000ms, kNobody,
                      "ARP: keine Antwort von 198.18.0.77 (Zustand NlnsUnreachable, "
                      "IsUnreachable)"},
        NeighbourCase{"NoRow",
                      Neighbour(os::NeighbourState::None, std::nullopt, "keine Zeile", false),
                      1000ms, kNobody, "ARP: keine Antwort von 198.18.0.77 (Zustand keine Zeile)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PathDiagnosis, GatewayThatDoesNotAnswerArpIsNamed) {
    path.route.gateway = Address("198.18.0.254");
    path.route.prefix = 0;
    path.route.prefixLength = 0;
    path.neighbours[Address("198.18.0.254")] =
        Neighbour(os::NeighbourState::Unresolved, std::nullopt, "INCOMPLETE", false);
    const Finding finding = Diagnose("198.19.0.5", EchoForPath::TimedOut);
    EXPECT_EQ(path.neighbourLookups, std::vector<std::uint32_t>{Address("198.18.0.254")});
    EXPECT_EQ(finding.Text,
              "Das Gateway 198.18.0.254 an Ethernet antwortet nicht (keine ARP-Antwort): Gateway, "
              "Kabel und Netzwerkeinstellungen prüfen.");
    EXPECT_THAT(finding.Facts, Contains(HasSubstr("198.19.0.5 liegt in keinem Netz dieses PCs")));
}

TEST_F(PathDiagnosis, TablesThatCannotBeReadAreSaidSo) {
    path.route.outcome = os::RouteOutcome::Failed;
    path.route.systemName = "ERROR_NOT_SUPPORTED";
    path.route.systemCode = 50;
    const Finding finding = Diagnose("198.18.0.77", EchoForPath::TimedOut);
    EXPECT_EQ(finding.Text,
              "Der Weg zum Gerät ließ sich nicht aus den Tabellen des Systems lesen.");
    EXPECT_THAT(finding.Facts, Contains("Route: keine – Systemmeldung: ERROR_NOT_SUPPORTED (50)"));
    // A route that cannot be read stops before any neighbour lookup.
    EXPECT_TRUE(path.neighbourLookups.empty());
}

// An echo that was answered, or never sent, says nothing about ARP.
TEST_F(PathDiagnosis, NeighbourSentencesOnlyAfterAnUnansweredEcho) {
    path.neighbours[Address("198.18.0.77")] =
        Neighbour(os::NeighbourState::Unresolved, std::nullopt, "INCOMPLETE", false);
    // The cast prints the enum value so a failing case can be told apart.
    for (const EchoForPath echo :
         {EchoForPath::Answered, EchoForPath::NotSent, EchoForPath::RouterError})
        EXPECT_EQ(Diagnose("198.18.0.77", echo).Text, "") << static_cast<int>(echo);
}

// Adds 28 addresses on interface 7; the facts list some and count the rest as " und 22 weitere".
TEST_F(PathDiagnosis, ManyAddressesAreListedShort) {
    for (int i = 2; i < 30; ++i)
        system.table.rows.push_back(
            os::fake::Row(7, ("198.18.1." + std::to_string(i)).c_str(), "255.255.255.0"));
    const Finding finding = Diagnose("198.18.0.77", EchoForPath::Answered);
    EXPECT_THAT(finding.Facts, Contains(HasSubstr(" und 22 weitere")));
}

// The report's section: the sentence, or "ohne Befund" when the facts only
// describe the way; none before the way was read.
TEST(PathReport, SectionFollowsTheChecks) {
    RunRecord record;
    record.ran = true;
    const ReportHeader header{"Linkwart", "2026-12-12T00:00:00+00:00", "testpc"};
    EXPECT_THAT(BuildReport(record, header), Not(HasSubstr("Weg zum Gerät")));
    record.path.examined = true;
    // An empty Text with facts gives "ohne Befund" and the facts indented by four spaces below,
    // with blank lines around the section.
    record.path.finding = {"", {"Schnittstelle: lwa (Index 2), Absender 198.18.0.1"}};
    EXPECT_THAT(BuildReport(record, header),
                HasSubstr("\n\nWeg zum Gerät: ohne Befund.\n    Schnittstelle: lwa (Index 2), "
                          "Absender 198.18.0.1\n\n"));
    // A sentence replaces "ohne Befund" in the section's heading line.
    record.path.finding.Text =
        "Der PC hat keine Route zu 198.19.0.5: Die Adresse liegt in keinem "
        "seiner Netze, und es gibt kein Standard-Gateway.";
    EXPECT_THAT(BuildReport(record, header),
                HasSubstr("\nWeg zum Gerät: Der PC hat keine Route zu 198.19.0.5: "));
}

TEST(MacText, WritesSixGroupsAsWindowsDoes) {
    // Each byte is two upper-case hex digits, zero-padded, joined by hyphens.
    EXPECT_EQ(MacText({0x00, 0x1A, 0xFF, 0x0B, 0xc0, 0x01}), "00-1A-FF-0B-C0-01");
}

}  // namespace
