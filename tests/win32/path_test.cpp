// The way to the device on the real Windows calls (under Wine, Wine's), in
// the network namespaces path-in-namespace.sh makes: a PC end lwa with
// 198.18.0.1/24, and on its veth peer a device at 198.18.0.77 with the MAC
// 02:00:5e:10:00:01 that answers ARP but ignores echo requests. Outside
// them, the tests skip: they would read the tables of a real network.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "Interfaces.h"
#include "NetChecks.h"
#include "PathToDevice.h"
#include "dotted_decimal.h"

namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using Clock = std::chrono::steady_clock;

// "up" or "down": the state path-in-namespace.sh left the device's end in.
std::string Stage() {
    // When the variable is unset, the empty string matches neither "up" nor "down", so every test
    // here skips.
    const char* stage = std::getenv("LINKWART_PATH_NAMESPACE");
    return stage != nullptr ? stage : "";
}

// Called only with dotted literals written in this file, each turning into the 32-bit address
// ReadPathToDevice takes.
std::uint32_t Address(const char* text) {
    return *os::ParseDottedDecimal(text);
}

// What one echo-and-read leaves behind: whether the device answered, the route and link facts, and
// the diagnosis drawn from them.
struct Probe {
    bool answered = false;
    PathFacts facts;
    Finding path;
};

// The PC's addresses, read again where the test needs them.
std::vector<LocalAddress> Addresses() {
    return ScanInterfaces().addresses;
}

// Pings first, then reads the tables. The ARP exchange the ping causes is then in the neighbour
// table, and the time spent is passed on with the facts.
Probe EchoAndRead(const char* address) {
    Probe probe;
    // Taken before the ping, so the duration given to ReadPathToDevice includes the wait for the
    // echo.
    const auto sent = Clock::now();
    RunRecord record;
    Finding echo;
    probe.answered = PingHost(address, 1000, echo, &record.echo);
    // EchoForPathOf reads the echo state from the record, so the ping's verdict must be set before
    // DiagnosePath is called.
    record[RunCheck::Ping].verdict = probe.answered ? Verdict::Passed : Verdict::Failed;
    // One scan feeds both ReadPathToDevice and DiagnosePath, so the facts and the diagnosis see
    // the same addresses.
    const std::vector<LocalAddress> addresses = ScanInterfaces().addresses;
    probe.facts = ReadPathToDevice(
        Address(address), addresses,
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent));
    probe.path = DiagnosePath(probe.facts, addresses, EchoForPathOf(record));
    return probe;
}

class WinePath : public ::testing::Test {
  protected:
    void SetUp() override {
        if (Stage() != "up") GTEST_SKIP() << "runs in the namespaces of path-in-namespace.sh";
    }
};

TEST_F(WinePath, DeviceThatAnswersArpButNotPingIsNamedByItsMac) {
    const Probe probe = EchoAndRead("198.18.0.77");
    EXPECT_FALSE(probe.answered);
    EXPECT_EQ(probe.facts.route.outcome, os::RouteOutcome::Found) << probe.facts.route.via;
    EXPECT_EQ(probe.facts.route.gateway, 0u);
    EXPECT_EQ(probe.facts.route.source, Address("198.18.0.1"));
    EXPECT_TRUE(probe.facts.link.known);
    EXPECT_TRUE(probe.facts.link.carrier) << probe.facts.link.systemState;
    EXPECT_EQ(probe.path.Text,
              "Das Gerät ist im Netz (MAC 02-00-5E-10-00-01), beantwortet aber kein Ping: "
              "Vermutlich blockiert eine Firewall ICMP.")
        << probe.path.Describe();
    // What this system answered to which call, for the record.
    RecordProperty("route", probe.facts.route.via);
    // A missing neighbour entry is recorded as the empty string rather than skipped.
    RecordProperty("neighbour", probe.facts.neighbour ? probe.facts.neighbour->via : "");
    std::printf("route via: %s\nneighbour via: %s\nlink: %s %s\n", probe.facts.route.via.c_str(),
                probe.facts.neighbour ? probe.facts.neighbour->via.c_str() : "",
                probe.facts.link.name.c_str(), probe.facts.link.systemState.c_str());
}

TEST_F(WinePath, AddressInTheSubnetWhereNothingIsGetsNoArpAnswer) {
    const Probe probe = EchoAndRead("198.18.0.99");
    EXPECT_FALSE(probe.answered);
    EXPECT_THAT(probe.path.Text, HasSubstr("Unter 198.18.0.99 antwortet im Netz von "))
        << probe.path.Describe();
    EXPECT_THAT(probe.path.Text, HasSubstr(" kein Gerät (keine ARP-Antwort)"));
}

TEST_F(WinePath, AddressOutsideEverySubnetWithoutDefaultRouteHasNoRoute) {
    const PathFacts facts = ReadPathToDevice(Address("198.19.0.5"), Addresses(), {});
    EXPECT_EQ(facts.route.outcome, os::RouteOutcome::NoRoute)
        << facts.route.via << ": " << facts.route.systemName;
    EXPECT_EQ(DiagnosePath(facts, Addresses(), EchoForPath::NotSent).Text,
              "Der PC hat keine Route zu 198.19.0.5: Die Adresse liegt in keinem seiner Netze, und "
              "es gibt kein Standard-Gateway.");
}

TEST_F(WinePath, OwnAndBroadcastAddressesAreNamed) {
    const PathFacts own = ReadPathToDevice(Address("198.18.0.1"), Addresses(), {});
    EXPECT_THAT(DiagnosePath(own, Addresses(), EchoForPath::Answered).Text,
                HasSubstr("198.18.0.1 ist eine Adresse dieses PCs ("));
    const PathFacts broadcast = ReadPathToDevice(Address("198.18.0.255"), Addresses(), {});
    EXPECT_THAT(DiagnosePath(broadcast, Addresses(), EchoForPath::TimedOut).Text,
                HasSubstr("198.18.0.255 ist die Broadcast-Adresse von 198.18.0.0/24 an "));
}

// A plain test rather than the fixture, because it needs the stage "down" where the fixture
// requires "up".
TEST(WinePathDown, InterfaceWithoutCarrierHasNoLink) {
    if (Stage() != "down") GTEST_SKIP() << "runs in the namespaces of path-in-namespace.sh";
    const PathFacts facts = ReadPathToDevice(Address("198.18.0.77"), Addresses(), {});
    ASSERT_EQ(facts.route.outcome, os::RouteOutcome::Found) << facts.route.via;
    EXPECT_FALSE(facts.link.carrier) << facts.link.systemState;
    EXPECT_THAT(DiagnosePath(facts, Addresses(), EchoForPath::TimedOut).Text,
                HasSubstr(", über die die Pakete gehen, hat keine Verbindung: Kabel und "
                          "Gegenstelle prüfen."));
}

}  // namespace
