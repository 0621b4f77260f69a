// What each check says beside its verdict, driven by the fake system.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <regex>
#include <string>
#include <vector>

#include "Finding.h"
#include "Interfaces.h"
#include "NetChecks.h"
#include "RunReport.h"
#include "dotted_decimal.h"
#include "fake_os.h"
#include "vcl.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

class Findings : public ::testing::Test {
  protected:
    void SetUp() override { os::fake::Reset(); }
    os::fake::State& system = os::fake::Current();
    Finding finding;
};

struct ReasonCase {
    std::string text;
    std::string reason;
};

class InvalidAddressReasonTable : public ::testing::TestWithParam<ReasonCase> {};

TEST_P(InvalidAddressReasonTable, NamesTheFirstBrokenRule) {
    EXPECT_EQ(InvalidAddressReason(GetParam().text), GetParam().reason)
        << '"' << GetParam().text << '"';
}

INSTANTIATE_TEST_SUITE_P(
    Texts, InvalidAddressReasonTable,
    ::testing::Values(ReasonCase{"192.168.0.1", ""}, ReasonCase{"010.001.000.099", ""},
                      ReasonCase{"", "Keine Adresse eingegeben"},
                      ReasonCase{"1.2.3.256", "Gruppe 4: 256 ist größer als 255"},
                      ReasonCase{"300.1.1.1", "Gruppe 1: 300 ist größer als 255"},
                      ReasonCase{"192.168.0", "3 statt 4 Gruppen"},
                      ReasonCase{"1.2.3.4.5", "5 statt 4 Gruppen"},
                      ReasonCase{"1234.1.1.1", "Gruppe 1 hat mehr als 3 Ziffern"},
                      ReasonCase{"1.2.3.0004", "Gruppe 4 hat mehr als 3 Ziffern"},
                      ReasonCase{"192..0.1", "Gruppe 2 ist leer"},
                      ReasonCase{".168.0.1", "Gruppe 1 ist leer"},
                      ReasonCase{"192.168.0.", "Gruppe 4 ist leer"},
                      ReasonCase{"1.2.a.4", "Zeichen 'a' an Stelle 5"},
                      ReasonCase{" 1.2.3.4", "Leerzeichen an Stelle 1"},
                      ReasonCase{"192.168.0.-1", "Zeichen '-' an Stelle 11"},
                      // Positions count characters, not bytes, and show them whole.
                      ReasonCase{"1.ü.3.4", "Zeichen 'ü' an Stelle 3"},
                      ReasonCase{"ü.x", "Zeichen 'ü' an Stelle 1"}));

struct WinsockCase {
    int code;
    bool ready;
    std::string words;
};

class WinsockFindings : public Findings, public ::testing::WithParamInterface<WinsockCase> {};

TEST_P(WinsockFindings, GiveTheStartUpCodeAndItsMeaning) {
    system.wsaStartupResult = GetParam().code;
    EXPECT_EQ(IsWinsockReady(finding), GetParam().ready);
    EXPECT_THAT(finding.Describe(), HasSubstr(GetParam().words));
    if (GetParam().code != 0) {
        EXPECT_THAT(finding.Describe(), HasSubstr(std::to_string(GetParam().code)));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Codes, WinsockFindings,
    ::testing::Values(WinsockCase{0, true, "bereit"},
                      WinsockCase{10091, false, "Netzwerk-Subsystem ist nicht bereit"},
                      WinsockCase{10092, false, "Version 1.1 wird nicht unterstützt"},
                      WinsockCase{10022, false, "nicht nutzbar"},
                      // Counted as ready, as the verdict does, but the code is shown.
                      WinsockCase{10067, true, "zu viele Programme"}));

TEST_F(Findings, NetworkNamesTheInterfacesUpOrNone) {
    system.interfacesUp = {"eth0", "wlan0"};
    EXPECT_TRUE(IsNetworkPresent(finding));
    EXPECT_THAT(finding.Describe(), HasSubstr("Aktive Schnittstellen: eth0, wlan0"));

    system.interfacesUp.clear();  // a system that gives no names, as Windows
    EXPECT_TRUE(IsNetworkPresent(finding));
    EXPECT_EQ(finding.Describe(), "Das System meldet ein Netzwerk.");

    system.systemMetricsNetwork = 0;
    EXPECT_FALSE(IsNetworkPresent(finding));
    EXPECT_EQ(finding.Text, "Kein Netzwerkadapter ist aktiv.");
}

TEST_F(Findings, InternetNamesTheGatewayOrTheKindOfConnection) {
    system.defaultRoute = os::DefaultRoute{*os::ParseDottedDecimal("192.168.0.1"), "eth0"};
    EXPECT_TRUE(IsInternetConnected(finding));
    EXPECT_EQ(finding.Text, "Standard-Gateway 192.168.0.1 über eth0.");

    system.defaultRoute.reset();  // Windows: the flags say how
    system.internetFlags = os::INTERNET_CONNECTION_LAN | os::INTERNET_CONNECTION_PROXY;
    EXPECT_TRUE(IsInternetConnected(finding));
    EXPECT_EQ(finding.Text, "Das System meldet eine Internetverbindung über LAN, Proxy.");

    system.internetFlags = os::INTERNET_CONNECTION_MODEM;
    EXPECT_TRUE(IsInternetConnected(finding));
    EXPECT_THAT(finding.Text, HasSubstr("Modem"));

    system.internetConnected = 0;
    EXPECT_FALSE(IsInternetConnected(finding));
    EXPECT_THAT(finding.Text, HasSubstr("keine Standardroute"));
    EXPECT_THAT(finding.Describe(), HasSubstr("optional"));
}

struct EchoCase {
    const char* name;
    void (*script)(os::fake::IcmpScript&);
    bool passed;
    std::vector<std::string> words;
};

class EchoFindings : public Findings, public ::testing::WithParamInterface<EchoCase> {};

TEST_P(EchoFindings, NameTheCause) {
    GetParam().script(system.icmp);
    system.messages[1231] = "The network location cannot be reached.\r\n";
    EXPECT_EQ(PingHost("192.168.0.50", 1000, finding), GetParam().passed);
    for (const std::string& words : GetParam().words)
        EXPECT_THAT(finding.Describe(), HasSubstr(words));
    EXPECT_EQ(system.icmpHandlesOpen, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Causes, EchoFindings,
    ::testing::Values(
        EchoCase{"Reply",
                 [](os::fake::IcmpScript& s) { s.ttl = 64; },
                 true,
                 {"Antwort von 192.168.0.50 in ", " ms", "TTL 64"}},
        EchoCase{"Timeout",
                 [](os::fake::IcmpScript& s) {
                     s.replies = 0;
                     s.sendError = os::IP_REQ_TIMED_OUT;
                 },
                 false,
                 {"Keine Antwort innerhalb von 1000 ms."}},
        EchoCase{"RouterHostUnreachable",
                 [](os::fake::IcmpScript& s) {
                     s.status = os::IP_DEST_HOST_UNREACHABLE;
                     s.from = *os::ParseDottedDecimal("198.18.0.1");
                 },
                 false,
                 {"198.18.0.1 meldet: Zielhost nicht erreichbar", "Status 11003"}},
        EchoCase{"RouterNetUnreachable",
                 [](os::fake::IcmpScript& s) {
                     s.status = os::IP_DEST_NET_UNREACHABLE;
                     s.from = *os::ParseDottedDecimal("198.18.0.1");
                 },
                 false,
                 {"Zielnetz nicht erreichbar", "Status 11002"}},
        EchoCase{"TtlExpired",
                 [](os::fake::IcmpScript& s) { s.status = os::IP_TTL_EXPIRED_TRANSIT; },
                 false,
                 {"TTL unterwegs abgelaufen", "Status 11013"}},
        EchoCase{"IcmpNotAllowed",
                 [](os::fake::IcmpScript& s) {
                     s.createFails = true;
                     s.createError = os::ERROR_ACCESS_DENIED;
                 },
                 false,
                 {"kein ICMP senden", "cap_net_raw", "ping_group_range"}},
        EchoCase{"NoHandle",
                 [](os::fake::IcmpScript& s) {
                     s.createFails = true;
                     s.createError = os::ERROR_NOT_ENOUGH_MEMORY;
                 },
                 false,
                 {"Kein ICMP-Zugang", "Code 8"}},
        EchoCase{"SendFailed",
                 [](os::fake::IcmpScript& s) {
                     s.replies = 0;
                     s.sendError = 1231;
                 },
                 false,
                 {"Senden fehlgeschlagen", "Code 1231: The network location cannot be reached"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FindingText, BytesInHexTheFirstSixteenThenAnEllipsis) {
    std::array<std::uint8_t, 17> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(0xF0 + i);
    const std::uint8_t abcde[] = {'A', 'b', 'c', 'd', 'e'};
    EXPECT_EQ(HexBytes(abcde, 5), "41 62 63 64 65");
    EXPECT_EQ(HexBytes(bytes.data(), 16), "F0 F1 F2 F3 F4 F5 F6 F7 F8 F9 FA FB FC FD FE FF");
    EXPECT_EQ(HexBytes(bytes.data(), 17), "F0 F1 F2 F3 F4 F5 F6 F7 F8 F9 FA FB FC FD FE FF …");
    EXPECT_EQ(HexBytes(bytes.data(), 0), "");
}

TEST(FindingText, MillisecondsWithADecimalComma) {
    using namespace std::chrono_literals;
    EXPECT_EQ(MillisecondsText(370us), "0,4 ms");
    EXPECT_EQ(MillisecondsText(1000ms), "1000,0 ms");
}

TEST_F(Findings, InterfacesNameEachAddressAndWhyThreeCountAsSeveral) {
    system.interfaceNames = {{1, "lo"}, {2, "eth0"}};
    system.table.rows = {os::fake::Row(1, "127.0.0.1", "255.0.0.0"),
                         os::fake::Row(2, "192.168.0.5")};
    const InterfaceRecord two = ScanInterfaces();
    EXPECT_EQ(two.finding.Facts,
              (std::vector<std::string>{"127.0.0.1/8 an Schnittstelle 1 (lo)",
                                        "192.168.0.5/24 an Schnittstelle 2 (eth0)"}));
    EXPECT_FALSE(two.severalInterfaces);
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
    EXPECT_THAT(three.finding.Facts.back(), HasSubstr("Ab 3 Adressen"));
    EXPECT_TRUE(three.severalInterfaces);
}

struct EmptyTableCase {
    const char* name;
    void (*script)(os::fake::TableScript&);
    std::vector<std::string> facts;
};

class EmptyTable : public Findings, public ::testing::WithParamInterface<EmptyTableCase> {};

// No address is no address: the count says so, whatever line the table gave.
TEST_P(EmptyTable, CountsNoAddress) {
    GetParam().script(system.table);
    system.messages[os::ERROR_NOT_SUPPORTED] = "The request is not supported.\r\n";
    const InterfaceRecord scan = ScanInterfaces();
    EXPECT_EQ(scan.finding.Text, "Das System nannte keine Adressen.");
    EXPECT_EQ(scan.finding.Facts, GetParam().facts);
    EXPECT_TRUE(scan.addresses.empty());
    EXPECT_FALSE(scan.severalInterfaces);
}

INSTANTIATE_TEST_SUITE_P(
    Tables, EmptyTable,
    ::testing::Values(EmptyTableCase{"NoEntries", [](os::fake::TableScript&) {}, {"no entries."}},
                      EmptyTableCase{"SecondQueryFails",
                                     [](os::fake::TableScript& t) {
                                         t.secondOverride = true;
                                         t.secondResult = os::ERROR_NOT_SUPPORTED;
                                     },
                                     {"The request is not supported"}},
                      EmptyTableCase{
                          "SizeQueryFails",
                          [](os::fake::TableScript& t) { t.firstResult = os::ERROR_NOT_SUPPORTED; },
                          {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LampWords, SayTheStateInWords) {
    EXPECT_EQ(CheckLampWords(Verdict::NotChecked), "aus");
    EXPECT_EQ(CheckLampWords(Verdict::Off), "aus");
    EXPECT_EQ(CheckLampWords(Verdict::Passed), "grün, bestanden");
    EXPECT_EQ(CheckLampWords(Verdict::Failed), "rot, fehlgeschlagen");
    InterfaceRecord interfaces;
    EXPECT_EQ(InterfaceLampWords(interfaces), "aus");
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
    const ReportHeader header{"Linkwart 1.0.0", "2026-12-11T14:03:22+01:00", "werkstatt-pc"};
    RunRecord record;
    record.address = "192.168.0.50";
    record.ran = true;
    record[RunCheck::Winsock] = {Verdict::Passed, {"Die Sockets-Schicht ist bereit.", {}}};
    record[RunCheck::Ping] = {Verdict::Failed,
                              {"198.18.0.1 meldet: Zielhost nicht erreichbar.", {"ICMP Typ 3"}}};
    record.interfaces.scanned = true;
    record.interfaces.severalInterfaces = true;
    record.interfaces.addressesText = "127.0.0.1+192.168.0.5+10.0.0.2";
    record.interfaces.finding = {"3 Adressen auf diesem PC.",
                                 {"127.0.0.1 an Schnittstelle 1 (lo)"}};
    const std::string report = BuildReport(record, header);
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
    EXPECT_THAT(report, Not(HasSubstr("Noch keine Prüfung")));

    record.ran = false;
    record.interfaces.scanned = false;
    record.address.clear();
    const std::string before = BuildReport(record, header);
    EXPECT_THAT(before, HasSubstr("Noch keine Prüfung"));
    EXPECT_THAT(before, HasSubstr("Eingegebene Adresse: (leer)"));
    EXPECT_THAT(before, HasSubstr("Schnittstellen: noch nicht gelesen."));

    record.addressProblem = "Gruppe 4: 256 ist größer als 255.";
    EXPECT_THAT(BuildReport(record, header), HasSubstr("IP Eingabe ungültig: Gruppe 4: 256"));
}

TEST(Report, TimeIsIso8601WithTheOffset) {
    const std::string time = LocalTimeText(1765461802);  // 2025-12-11T14:03:22Z
    EXPECT_TRUE(
        std::regex_match(time, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d)")))
        << time;
}

}  // namespace
