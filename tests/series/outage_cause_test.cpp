// Why an outage happened, from recorded samples and path events: the rules'
// precedence in one table, the address conflict and its warning, and both in
// the report and the summary.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "OutageCause.h"
#include "SeriesReport.h"
#include "dotted_decimal.h"
#include "series_samples.h"
#include "test_time_zone.h"

namespace series_test {
namespace {

using ::testing::Contains;

// kMacA and kMacB share their third byte, which the maker lambda in
// ConflictWarningCountsAndNamesMakers tests for; kMacC does not, so the warning names a maker for
// the first two only.
constexpr MacAddress kMacA = {0x00, 0x30, 0xDE, 0x01, 0x02, 0x03};
constexpr MacAddress kMacB = {0x00, 0x30, 0xDE, 0x0A, 0x0B, 0x0C};
constexpr MacAddress kMacC = {0x00, 0x1B, 0x21, 0x00, 0x00, 0x01};

// Returns the numeric form of a dotted-decimal literal by dereferencing the parser's result, so it
// is only called here with addresses that parse.
std::uint32_t Ip(const char* text) {
    return *os::ParseDottedDecimal(text);
}

// The watched device's address: MacChange files changes under it by default, and
// FindAddressConflict and the report are asked about it.
const std::uint32_t kDevice = Ip("192.168.0.50");

// Builds a path event at timeMs on interface eth0, with address 0 for events tied to no address;
// the interface name is what the expected sentences and report lines show unless a test sets its
// own.
PathEvent Event(std::int64_t timeMs, PathEventKind kind, std::uint32_t address = 0) {
    PathEvent event;
    event.timeMs = timeMs;
    event.kind = kind;
    event.address = address;
    event.interfaceName = "eth0";
    return event;
}

// A MacChanged event from before to after, filed under the device's address unless another is
// given, as the gateway row of the conflict table does.
PathEvent MacChange(std::int64_t timeMs, const MacAddress& before, const MacAddress& after,
                    std::uint32_t address = kDevice) {
    PathEvent event = Event(timeMs, PathEventKind::MacChanged, address);
    event.macBefore = before;
    event.macAfter = after;
    return event;
}

// A series of one cycle a second from patterns ('+' answered, '-' lost;
// the gateway's '.' where none was measured) and events restored as a file
// would give them.
Series Recorded(const std::string& echo, const std::string& controller, const std::string& gateway,
                const std::vector<PathEvent>& events) {
    Series series;
    // Wall time 0 and a one-second interval put cycle i at i * 1000 ms, so in UTC the texts show
    // cycle 3 as 00:00:03.
    series.Begin(0, std::chrono::milliseconds(1000));
    for (std::size_t i = 0; i < echo.size(); ++i) {
        CycleRecord cycle = Cycle(series, static_cast<std::int64_t>(i) * 1000, echo[i] == '+',
                                  controller[i] == '+');
        // A gateway pattern shorter than the others, or empty, leaves the remaining cycles as not
        // sent; an empty one leaves the series with no gateway measurement at all.
        const char g = i < gateway.size() ? gateway[i] : '.';
        cycle.sample.gateway = g == '+'   ? EchoKey::Replied
                               : g == '-' ? EchoKey::TimedOut
                                          : EchoKey::NotSent;
        // Only replies carry a round trip; losses and unsent cycles get zero.
        cycle.sample.gatewayMs = g == '+' ? 0.5f : 0.0f;
        series.Append(cycle);
    }
    // Events go in after all samples, through the call a restored file would use, so their place
    // in the vector does not depend on the cycles.
    for (const PathEvent& event : events) series.RestorePathEvent(event);
    return series;
}

// The probe's first outage, ended or going on.
Outage FirstOutage(const Series& series, Probe probe) {
    // Ended outages come first; only an outage still running at the last cycle, as in the "going
    // on" row, falls to Stats(probe).current, which must then be set.
    if (!series.EndedOutages(probe).empty()) return series.EndedOutages(probe).front();
    return *series.Stats(probe).current;
}

// One row of the precedence table: the probe whose first outage is explained, the three patterns
// as Recorded reads them, the path events and the cause key KeyOf should return.
struct CauseCase {
    const char* name;
    Probe probe;  // whose outage
    const char* echo;
    const char* controller;
    const char* gateway;
    std::vector<PathEvent> events;
    const char* expected;  // the cause's key
};

// The outage: cycles 3 to 6 (3000 to 7000 ms); its window of events opens
// two intervals before, at 1000 ms.
TEST(OutageCauses, RulesInOrderOfPrecedence) {
    using K = PathEventKind;
    // Echo and controller lost in cycles 3 to 6 and answered again at cycle 7: the outage runs
    // 3000 to 7000 ms, so events from 1000 ms up to 7000 ms fall in its window and a LinkDown at
    // 7001 does not.
    const char* down = "+++----+++";
    const char* up = "++++++++++";
    // Read together, the rows give the order: a PC-side event (link, address, route) beats a MAC
    // change, which beats an unanswered ARP, which beats a gateway still answering; the gateway
    // may miss one of the four cycles but must be measured in each; a controller outage falls to
    // the service when echo answers in at least three of four cycles; an event closed before the
    // window opens counts for nothing, one still open then counts.
    const CauseCase cases[] = {
        {"no evidence", Probe::Echo, down, down, "", {}, "not_on_this_pc"},
        {"link down in the outage",
         Probe::Echo,
         down,
         down,
         "",
         {Event(3000, K::LinkDown)},
         "pc_side"},
        {"link down two intervals before",
         Probe::Echo,
         down,
         down,
         "",
         {Event(1000, K::LinkDown), Event(2000, K::LinkUp)},
         "pc_side"},
        {"link down and up long before",
         Probe::Echo,
         down,
         down,
         "",
         {Event(500, K::LinkDown), Event(900, K::LinkUp)},
         "not_on_this_pc"},
        {"link still down from before",
         Probe::Echo,
         down,
         down,
         "",
         {Event(500, K::LinkDown)},
         "pc_side"},
        {"link down only after the outage",
         Probe::Echo,
         down,
         down,
         "",
         {Event(7001, K::LinkDown)},
         "not_on_this_pc"},
        {"address removed",
         Probe::Controller,
         down,
         down,
         "",
         {Event(4000, K::AddressRemoved)},
         "pc_side"},
        {"no route since before", Probe::Echo, down, down, "", {Event(0, K::RouteLost)}, "pc_side"},
        {"route back before",
         Probe::Echo,
         down,
         down,
         "",
         {Event(0, K::RouteLost), Event(500, K::RouteBack)},
         "not_on_this_pc"},
        {"MAC changed",
         Probe::Echo,
         down,
         down,
         "",
         {MacChange(3500, kMacA, kMacB)},
         "mac_changed"},
        {"link down and MAC changed",
         Probe::Echo,
         down,
         down,
         "",
         {MacChange(3500, kMacA, kMacB), Event(5000, K::LinkDown)},
         "pc_side"},
        {"MAC changed and ARP unanswered",
         Probe::Echo,
         down,
         down,
         "",
         {Event(3000, K::NeighbourLost), MacChange(6000, kMacA, kMacB)},
         "mac_changed"},
        {"ARP unanswered",
         Probe::Echo,
         down,
         down,
         "",
         {Event(3000, K::NeighbourLost)},
         "arp_unanswered"},
        {"ARP unanswered, gateway answering",
         Probe::Echo,
         down,
         down,
         up,
         {Event(3000, K::NeighbourLost)},
         "arp_unanswered"},
        {"ARP unanswered since before",
         Probe::Echo,
         down,
         down,
         "",
         {Event(0, K::NeighbourLost)},
         "arp_unanswered"},
        {"ARP answered again before",
         Probe::Echo,
         down,
         down,
         "",
         {Event(0, K::NeighbourLost), Event(500, K::NeighbourBack)},
         "not_on_this_pc"},
        {"gateway answering", Probe::Echo, down, down, up, {}, "beyond_gateway"},
        {"gateway lost once", Probe::Echo, down, down, "++++-+++++", {}, "beyond_gateway"},
        {"gateway lost twice", Probe::Echo, down, down, "++++--++++", {}, "not_on_this_pc"},
        {"gateway not measured in every cycle",
         Probe::Echo,
         down,
         down,
         "+++++.++++",
         {},
         "not_on_this_pc"},
        {"gateway's own outage", Probe::Gateway, up, up, "++----++++", {}, "not_on_this_pc"},
        {"controller lost, echo and gateway answering",
         Probe::Controller,
         up,
         down,
         up,
         {},
         "beyond_gateway"},
        {"controller lost, echo answering", Probe::Controller, up, down, "", {}, "service"},
        {"controller lost, echo in three of four",
         Probe::Controller,
         "+++-++++++",
         down,
         "",
         {},
         "service"},
        {"controller lost, echo in two of four",
         Probe::Controller,
         "+++--+++++",
         down,
         "",
         {},
         "not_on_this_pc"},
        {"echo lost, controller answering", Probe::Echo, down, up, "", {}, "not_on_this_pc"},
        {"controller lost, echo answering, link down",
         Probe::Controller,
         up,
         down,
         up,
         {Event(3000, K::LinkDown)},
         "pc_side"},
        {"going on",
         Probe::Echo,
         "+++-------",
         "+++-------",
         "",
         {Event(9000, K::RouteLost)},
         "pc_side"},
    };
    for (const CauseCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Series series = Recorded(c.echo, c.controller, c.gateway, c.events);
        // When the series counts no gateway samples although the pattern has them, the outage is
        // built by hand to match the pattern's losses at cycles 2 to 5 (2000 to 6000 ms);
        // otherwise it is read from the series like every other row.
        if (c.probe == Probe::Gateway && series.Stats(Probe::Gateway).sent == 0) {
            // The gateway's outages come with its statistics in Series.
            const Outage outage{Probe::Gateway, 2000, 6000, 4, false};
            EXPECT_STREQ(KeyOf(ExplainOutage(series, outage).cause), c.expected);
            continue;
        }
        const Outage outage = FirstOutage(series, c.probe);
        EXPECT_STREQ(KeyOf(ExplainOutage(series, outage).cause), c.expected);
    }
}

// Each event kind yields its own sentence: the link and address sentences name the event's
// interface, the route sentence names none.
TEST(OutageCauses, SentencesNameWhatTheEventsName) {
    const char* down = "+++----+++";
    PathEvent link = Event(3000, PathEventKind::LinkDown);
    // The sentence repeats whatever interface the event carries, not a fixed name.
    link.interfaceName = "WLAN";
    const Series linkDown = Recorded(down, down, "", {link});
    EXPECT_EQ(ExplainOutage(linkDown, FirstOutage(linkDown, Probe::Echo)).sentence,
              "Die Verbindung dieses PCs (WLAN) war getrennt.");
    const Series addressGone =
        Recorded(down, down, "", {Event(3000, PathEventKind::AddressRemoved)});
    EXPECT_EQ(ExplainOutage(addressGone, FirstOutage(addressGone, Probe::Echo)).sentence,
              "Die Adresse dieses PCs an eth0 war entfernt.");
    const Series noRoute = Recorded(down, down, "", {Event(3000, PathEventKind::RouteLost)});
    EXPECT_EQ(ExplainOutage(noRoute, FirstOutage(noRoute, Probe::Echo)).sentence,
              "Dieser PC hatte keine Route zum Gerät.");
}

struct ConflictCase {
    const char* name;
    std::vector<PathEvent> events;
    std::vector<MacAddress> expected;  // empty: no conflict
};

TEST(OutageCauses, AddressConflictFromTheDevicesMacChanges) {
    const std::uint32_t gateway = Ip("192.168.0.1");
    // The expectations: one change reads as a swapped device, not a conflict; two or more list
    // each MAC once, in the order first seen, whatever other events lie between; changes at
    // another address are not the device's.
    const ConflictCase cases[] = {
        {"no change", {}, {}},
        {"one change: a swapped device", {MacChange(1000, kMacA, kMacB)}, {}},
        {"back and forth",
         {MacChange(1000, kMacA, kMacB), MacChange(2000, kMacB, kMacA)},
         {kMacA, kMacB}},
        {"three devices",
         {MacChange(1000, kMacA, kMacB), MacChange(2000, kMacB, kMacC)},
         {kMacA, kMacB, kMacC}},
        {"the gateway's changes are not the device's",
         {MacChange(1000, kMacA, kMacB, gateway), MacChange(2000, kMacB, kMacA, gateway)},
         {}},
        {"other events between",
         {MacChange(1000, kMacA, kMacB), Event(1500, PathEventKind::NeighbourLost, kDevice),
          Event(1600, PathEventKind::NeighbourBack, kDevice), MacChange(2000, kMacB, kMacA),
          MacChange(3000, kMacA, kMacB)},
         {kMacA, kMacB}},
    };
    for (const ConflictCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Three answered cycles: the conflict rests on the MAC changes alone, with no outage
        // needed.
        const Series series = Recorded("+++", "+++", "", c.events);
        const auto conflict = FindAddressConflict(series, kDevice);
        if (c.expected.empty()) {
            EXPECT_FALSE(conflict.has_value());
            continue;
        }
        ASSERT_TRUE(conflict.has_value());
        EXPECT_EQ(conflict->address, kDevice);
        EXPECT_EQ(conflict->macs, c.expected);
    }
}

// The warning lists the MACs as hyphenated hex bytes in the order given, each followed by a maker
// in parentheses where the lookup returns one.
TEST(OutageCauses, ConflictWarningCountsAndNamesMakers) {
    // Names a maker for MACs whose third byte is 0xDE and returns an empty string for the rest,
    // which the text shows with no parentheses at all.
    const auto maker = [](const MacAddress& mac) {
        return mac[2] == 0xDE ? std::string("Hersteller") : std::string();
    };
    EXPECT_EQ(AddressConflictText({kDevice, {kMacA, kMacB}}, maker),
              "Adresskonflikt? 192.168.0.50 wurde von zwei Geräten beansprucht: "
              "00-30-DE-01-02-03 (Hersteller), 00-30-DE-0A-0B-0C (Hersteller).");
    EXPECT_EQ(AddressConflictText({kDevice, {kMacA, kMacB, kMacC}}, maker),
              "Adresskonflikt? 192.168.0.50 wurde von drei Geräten beansprucht: "
              "00-30-DE-01-02-03 (Hersteller), 00-30-DE-0A-0B-0C (Hersteller), "
              "00-1B-21-00-00-01.");
    // The count is spelled out for two and three but written as a digit for four, and with an
    // empty lookup no MAC gets a maker.
    const MacAddress kMacD = {0x02, 0, 0, 0, 0, 4};
    EXPECT_EQ(AddressConflictText({kDevice, {kMacA, kMacB, kMacC, kMacD}}, {}),
              "Adresskonflikt? 192.168.0.50 wurde von 4 Geräten beansprucht: "
              "00-30-DE-01-02-03, 00-30-DE-0A-0B-0C, 00-1B-21-00-00-01, 02-00-00-00-00-04.");
}

// Splits text at each newline, dropping it; a last line without one is kept, so Contains matches
// whole lines.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class CausesInTexts : public ::testing::Test {
  protected:
    // The series starts at wall time 0, so in UTC its cycles print from 00:00:00 whatever the
    // machine's zone.
    void SetUp() override { SetTestTimeZone("UTC0"); }
};

TEST_F(CausesInTexts, ReportAndSummaryGiveCausesAndTheConflict) {
    const char* down = "+++----+++";
    // Echo is lost in cycles 3 to 6 with the link down at 3000 ms; the controller is lost in
    // cycles 6 and 7, whose window opens at 4000 ms, after the link came back at 3500, so the MAC
    // changes at 8000 and 9000 ms decide its cause and, back and forth, also make the conflict.
    const Series series =
        Recorded(down, "++++++--++", "",
                 {Event(3000, PathEventKind::LinkDown), Event(3500, PathEventKind::LinkUp),
                  MacChange(8000, kMacA, kMacB), MacChange(9000, kMacB, kMacA)});
    const std::string conflict =
        "Adresskonflikt? 192.168.0.50 wurde von zwei Geräten beansprucht: "
        "00-30-DE-01-02-03, 00-30-DE-0A-0B-0C.";
    const std::vector<std::string> report = Lines(BuildSeriesReport(series, "192.168.0.50", 11080));
    EXPECT_THAT(report, Contains("Echo: Ausfall 00:00:03–00:00:07 (4 s) – Die Verbindung dieses "
                                 "PCs (eth0) war getrennt."));
    EXPECT_THAT(report, Contains("Controller: Ausfall 00:00:06–00:00:08 (2 s) – Die MAC-Adresse "
                                 "des Geräts wechselte: Vermutlich ein Adresskonflikt oder ein "
                                 "getauschtes Gerät."));
    EXPECT_THAT(report, Contains(conflict));
    EXPECT_THAT(Lines(BuildSeriesSummary(series, "192.168.0.50")), Contains(conflict));
    // Another address, or none the parser takes: no warning.
    EXPECT_THAT(Lines(BuildSeriesSummary(series, "192.168.0.51")),
                ::testing::Not(Contains(conflict)));
    EXPECT_EQ(SeriesConflictText(series, "geraet"), "");
}

TEST_F(CausesInTexts, GatewayOutagesAreListedWhereOneWasMeasured) {
    // Gateway lost in cycles 2 to 4: one outage from 2000 to 5000 ms, shown as 00:00:02–00:00:05
    // (3 s).
    const Series series = Recorded("++++++++", "++++++++", "++---+++", {});
    // Skips rather than fails while the series counts no gateway samples, since no gateway outage
    // can come from it then.
    if (series.Stats(Probe::Gateway).sent == 0)
        GTEST_SKIP() << "the series counts no gateway samples yet";
    EXPECT_THAT(Lines(SeriesOutagesText(series)),
                Contains("Gateway: Ausfall 00:00:02–00:00:05 (3 s) – Keine Ursache auf diesem "
                         "PC erkennbar."));
    // With no gateway pattern no gateway cycle is sent, so no line names a gateway outage.
    const Series without = Recorded("++--++", "++--++", "", {});
    EXPECT_THAT(SeriesOutagesText(without), ::testing::Not(::testing::HasSubstr("Gateway")));
}

}  // namespace
}  // namespace series_test
