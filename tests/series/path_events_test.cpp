// The PC's side of the way as events: snapshot pairs and the changes they
// make, the log's bound, and the CSV field the events travel in.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "PathEvents.h"
#include "dotted_decimal.h"

namespace {

using os::NeighbourState;
using os::RouteOutcome;

// Two MACs that differ only in their last three bytes; the MacChanged cases show Observe writing
// them as dash-separated upper-case hex, kMacA as 00-30-DE-01-02-03.
constexpr MacAddress kMacA = {0x00, 0x30, 0xDE, 0x01, 0x02, 0x03};
constexpr MacAddress kMacB = {0x00, 0x30, 0xDE, 0x0A, 0x0B, 0x0C};

// Turns a dotted-decimal literal into the 32-bit value that snapshots and Observe take; every
// caller here passes a fixed, well-formed address.
std::uint32_t Ip(const char* text) {
    return *os::ParseDottedDecimal(text);
}

const std::uint32_t kDevice = Ip("192.168.0.50");

// The device on eth0's link, its entry resolved to kMacA.
os::PathSnapshot OnLink() {
    // The baseline every case starts from: a found direct route on eth0 (index 2), up with
    // carrier, one /24 address, and a reachable entry holding kMacA. A pair that differs from it
    // in one field then isolates one event.
    os::PathSnapshot snapshot;
    snapshot.route = RouteOutcome::Found;
    snapshot.interfaceIndex = 2;
    snapshot.interfaceName = "eth0";
    snapshot.linkKnown = true;
    snapshot.up = true;
    snapshot.carrier = true;
    snapshot.addresses = {{Ip("192.168.0.17"), 24}};
    snapshot.neighbour = NeighbourState::Reachable;
    snapshot.mac = kMacA;
    return snapshot;
}

using Change = std::function<void(os::PathSnapshot&)>;

// Copies the baseline and applies one Change, so each case reads as "the baseline except ...".
os::PathSnapshot With(const Change& change) {
    os::PathSnapshot snapshot = OnLink();
    change(snapshot);
    return snapshot;
}

// Leaves the baseline as it is; the field round trip uses it as its first, renamed snapshot.
const Change kSame = [](os::PathSnapshot&) {};
const Change kNoCarrier = [](os::PathSnapshot& s) { s.carrier = false; };
// Moves the route to eth1 (index 3) through a gateway whose entry holds kMacB. The neighbour entry
// is then the gateway's, which is why the gateway case's texts name 192.168.0.1.
const Change kViaGatewayOnEth1 = [](os::PathSnapshot& s) {
    s.interfaceIndex = 3;
    s.interfaceName = "eth1";
    s.gateway = Ip("192.168.0.1");
    s.mac = kMacB;
};
// Clears the whole snapshot, so nothing is left but the NoRoute outcome: no interface, addresses
// or neighbour entry.
const Change kNoRoute = [](os::PathSnapshot& s) {
    s = os::PathSnapshot{};
    s.route = RouteOutcome::NoRoute;
};
// A route table that could not be read. The cases show Observe skipping it: the next snapshot is
// compared with the last readable one, and a failure as the first snapshot leaves the start to the
// next one.
const Change kRouteUnread = [](os::PathSnapshot& s) {
    s = os::PathSnapshot{};
    s.route = RouteOutcome::Failed;
};
// Unresolved with no MAC. A run of these gives one NeighbourLost, and the MAC seen before the run
// is still the one a later MAC is compared with.
const Change kUnresolved = [](os::PathSnapshot& s) {
    s.neighbour = NeighbourState::Unresolved;
    s.mac.reset();
};
// A neighbour table read failure; like kRouteUnread it is skipped, so kMacA is still held when
// kMacB arrives after two failures.
const Change kNeighbourUnread = [](os::PathSnapshot& s) {
    s.neighbour = NeighbourState::Failed;
    s.mac.reset();
};
// Changes only the MAC; the trailing underscore keeps it apart from the kMacB address constant.
const Change kMacB_ = [](os::PathSnapshot& s) { s.mac = kMacB; };

// One scenario: its name for SCOPED_TRACE, the snapshots fed in order, and the events expected as
// kind and text, in the order the log keeps them.
struct ObserveCase {
    const char* name;
    std::vector<os::PathSnapshot> snapshots;  // one a second
    std::vector<std::pair<PathEventKind, std::string>> expected;
};

TEST(PathEvents, SnapshotChangesBecomeEventsWithTheirTexts) {
    using K = PathEventKind;
    // Within one Observe, removed addresses come before added ones and NeighbourBack before
    // MacChanged. An address counts as address plus prefix, so the same address with /16 instead
    // of /24 is one removal and one addition. A Cached entry still counts as resolved.
    const ObserveCase cases[] = {
        {"nothing changed", {OnLink(), OnLink()}, {}},
        {"carrier lost",
         {OnLink(), With(kNoCarrier)},
         {{K::LinkDown, "eth0: Verbindung getrennt"}}},
        {"interface set down",
         {OnLink(), With([](os::PathSnapshot& s) { s.up = false; })},
         {{K::LinkDown, "eth0: Verbindung getrennt"}}},
        {"carrier back", {With(kNoCarrier), OnLink()}, {{K::LinkUp, "eth0: Verbindung wieder da"}}},
        {"unnamed interface",
         {With([](os::PathSnapshot& s) { s.interfaceName.clear(); }), With([](os::PathSnapshot& s) {
              // With no interface name, the text falls back to the interface index, 2 here.
              s.interfaceName.clear();
              s.carrier = false;
          })},
         {{K::LinkDown, "Schnittstelle 2: Verbindung getrennt"}}},
        {"address removed",
         {OnLink(), With([](os::PathSnapshot& s) { s.addresses.clear(); })},
         {{K::AddressRemoved, "Adresse 192.168.0.17/24 an eth0 entfernt"}}},
        {"address added, another prefix replaces one",
         {OnLink(), With([](os::PathSnapshot& s) {
              s.addresses = {{Ip("192.168.0.17"), 16}, {Ip("10.0.0.1"), 8}};
          })},
         {{K::AddressRemoved, "Adresse 192.168.0.17/24 an eth0 entfernt"},
          {K::AddressAdded, "Adresse 192.168.0.17/16 an eth0 hinzugefügt"},
          {K::AddressAdded, "Adresse 10.0.0.1/8 an eth0 hinzugefügt"}}},
        // Another interface: its link and addresses are no change, nor its next hop's entry.
        {"route through a gateway on another interface",
         {OnLink(), With([](os::PathSnapshot& s) {
              // The interface changes from eth0 to eth1, so the lost carrier, the cleared
              // addresses and the MAC moving from kMacA to kMacB all belong to another interface
              // or another entry; only RouteChanged is expected.
              kViaGatewayOnEth1(s);
              s.carrier = false;
              s.addresses.clear();
          })},
         {{K::RouteChanged, "Route zum Gerät jetzt über 192.168.0.1 (eth1)"}}},
        {"route direct again",
         {With(kViaGatewayOnEth1), OnLink()},
         {{K::RouteChanged, "Route zum Gerät jetzt direkt über eth0"}}},
        {"route lost and back",
         {OnLink(), With(kNoRoute), OnLink()},
         {{K::RouteLost, "Keine Route zum Gerät"},
          {K::RouteBack, "Route zum Gerät jetzt direkt über eth0"}}},
        {"a route table read failure is no change",
         {OnLink(), With(kRouteUnread), OnLink(), With(kRouteUnread), With(kNoRoute)},
         {{K::RouteLost, "Keine Route zum Gerät"}}},
        {"first route unread: the next one is the start",
         {With(kRouteUnread), With(kNoCarrier), OnLink()},
         {{K::LinkUp, "eth0: Verbindung wieder da"}}},
        {"ARP unanswered and back",
         {OnLink(), With(kUnresolved), With(kUnresolved), OnLink()},
         {{K::NeighbourLost, "192.168.0.50 beantwortet kein ARP"},
          {K::NeighbourBack, "192.168.0.50 beantwortet ARP wieder"}}},
        {"entry dropped",
         {OnLink(), With([](os::PathSnapshot& s) {
              // An entry that has vanished (None) counts as lost, just like an unresolved one.
              s.neighbour = NeighbourState::None;
              s.mac.reset();
          })},
         {{K::NeighbourLost, "192.168.0.50 beantwortet kein ARP"}}},
        {"cached is still resolved",
         {OnLink(), With([](os::PathSnapshot& s) { s.neighbour = NeighbourState::Cached; })},
         {}},
        {"the gateway's entry",
         {With(kViaGatewayOnEth1), With([](os::PathSnapshot& s) {
              // Both snapshots go through the gateway, so only the step to unresolved differs, and
              // the text names the gateway rather than kDevice.
              kViaGatewayOnEth1(s);
              kUnresolved(s);
          })},
         {{K::NeighbourLost, "192.168.0.1 beantwortet kein ARP"}}},
        {"MAC changed",
         {OnLink(), With(kMacB_)},
         {{K::MacChanged, "MAC von 192.168.0.50: 00-30-DE-01-02-03 → 00-30-DE-0A-0B-0C"}}},
        {"a neighbour table read failure is no change",
         {OnLink(), With(kNeighbourUnread), OnLink(), With(kNeighbourUnread), With(kMacB_)},
         {{K::MacChanged, "MAC von 192.168.0.50: 00-30-DE-01-02-03 → 00-30-DE-0A-0B-0C"}}},
        {"back with another MAC after ARP went unanswered",
         {OnLink(), With(kUnresolved), With(kMacB_)},
         {{K::NeighbourLost, "192.168.0.50 beantwortet kein ARP"},
          {K::NeighbourBack, "192.168.0.50 beantwortet ARP wieder"},
          {K::MacChanged, "MAC von 192.168.0.50: 00-30-DE-01-02-03 → 00-30-DE-0A-0B-0C"}}},
        {"unresolved from the start, then answered",
         {With(kUnresolved), With(kUnresolved), OnLink()},
         {{K::NeighbourBack, "192.168.0.50 beantwortet ARP wieder"}}},
    };
    for (const ObserveCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh log for each case, so no earlier case's last snapshot becomes the next case's
        // start.
        PathEventLog log;
        for (std::size_t i = 0; i < c.snapshots.size(); ++i)
            log.Observe(c.snapshots[i], static_cast<std::int64_t>(i) * 1000, kDevice);
        std::vector<std::pair<PathEventKind, std::string>> got;
        // Only kind and text are compared here; times, addresses and MACs are checked in the tests
        // that follow.
        for (const PathEvent& event : log.Events()) got.emplace_back(event.kind, event.text);
        EXPECT_EQ(got, c.expected);
        // Every case ends on a readable snapshot, and Last() returns exactly that snapshot.
        EXPECT_EQ(log.Last(), c.snapshots.back());
    }
}

TEST(PathEvents, EventsCarryTimeAddressInterfaceAndMacs) {
    PathEventLog log;
    log.Observe(OnLink(), 1000, kDevice);
    // The MAC changes from kMacA to kMacB: the first event.
    log.Observe(With(kMacB_), 3000, kDevice);
    log.Observe(With(kNoCarrier), 2000, kDevice);  // earlier: taken as the last time
    ASSERT_EQ(log.Events().size(), 3u);            // MAC to B; link down, MAC back to A
    // Events()[0] is the MacChanged from the second Observe; it carries both MACs and the address
    // they belong to.
    const PathEvent& changed = log.Events()[0];
    EXPECT_EQ(changed.timeMs, 3000);
    EXPECT_EQ(changed.address, kDevice);
    EXPECT_EQ(changed.macBefore, kMacA);
    EXPECT_EQ(changed.macAfter, kMacB);
    EXPECT_EQ(log.Events()[1].kind, PathEventKind::LinkDown);
    // The LinkDown from the third Observe is stamped 3000 rather than the 2000 it was given.
    EXPECT_EQ(log.Events()[1].timeMs, 3000);
    EXPECT_EQ(log.Events()[1].interfaceName, "eth0");
}

// Observe is called without an address, so the texts name the device in general rather than giving
// an address.
TEST(PathEvents, DeviceNotGivenIsNamedAsTheDevice) {
    PathEventLog log;
    log.Observe(OnLink(), 0);
    log.Observe(With(kUnresolved), 1000);
    // kMacB after unresolved gives NeighbourBack and MacChanged, making three events; the MAC is
    // compared with kMacA from the first snapshot.
    log.Observe(With(kMacB_), 2000);
    ASSERT_EQ(log.Events().size(), 3u);
    EXPECT_EQ(log.Events()[0].text, "Das Gerät beantwortet kein ARP");
    EXPECT_EQ(log.Events()[2].text, "MAC des Geräts: 00-30-DE-01-02-03 → 00-30-DE-0A-0B-0C");
}

TEST(PathEvents, KeepsTheNewestAndCountsTheRest) {
    PathEventLog log;
    // The first snapshot only sets the start and records no event.
    log.Observe(OnLink(), 0, kDevice);
    // Odd steps drop the carrier and even steps bring it back, so each of the total steps records
    // exactly one event, stamped with its step number.
    const std::size_t total = PathEventLog::kKeptEvents + 5;
    for (std::size_t i = 1; i <= total; ++i)
        log.Observe(i % 2 == 1 ? With(kNoCarrier) : OnLink(), static_cast<std::int64_t>(i),
                    kDevice);
    EXPECT_EQ(log.Events().size(), PathEventLog::kKeptEvents);
    // The five oldest events, stamped 1 to 5, were dropped; Forgotten counts them, and Recorded
    // counts everything ever recorded.
    EXPECT_EQ(log.Forgotten(), 5u);
    EXPECT_EQ(log.Recorded(), total);
    // With events 1 to 5 dropped, the oldest event kept is the one from step 6.
    EXPECT_EQ(log.Events().front().timeMs, 6);
    EXPECT_EQ(log.Events().back().timeMs, static_cast<std::int64_t>(total));

    // Restore appends as given: Recorded grows by one and the event goes to the back, even though
    // its time of 1 is older than every kept event.
    PathEvent restored;
    restored.timeMs = 1;  // read back: listed as it comes
    restored.kind = PathEventKind::RouteLost;
    log.Restore(restored);
    EXPECT_EQ(log.Recorded(), total + 1);
    EXPECT_EQ(log.Events().back().kind, PathEventKind::RouteLost);
}

TEST(PathEvents, KeysRoundTrip) {
    // Walks every integer from 0 to MacChanged's value; this covers every kind only while
    // MacChanged is the highest value and the values have no holes.
    for (int i = 0; i <= static_cast<int>(PathEventKind::MacChanged); ++i) {
        const auto kind = static_cast<PathEventKind>(i);
        EXPECT_EQ(PathEventKindFromKey(KeyOf(kind)), kind) << KeyOf(kind);
    }
    EXPECT_EQ(KeyOf(PathEventKind::NeighbourLost), std::string("neighbour_lost"));
    // "link" is only the common start of link_down and link_up; it is not a key, so no kind comes
    // back.
    EXPECT_FALSE(PathEventKindFromKey("link").has_value());
}

// Every kind of event as Observe makes it goes through the CSV field and
// comes back with its details read from the text.
TEST(PathEvents, FieldRoundTripRecoversDetails) {
    PathEventLog log;
    // An interface name containing a space, so the parse has to recover a name that holds a blank
    // from the text.
    const Change named = [](os::PathSnapshot& s) { s.interfaceName = "Ethernet 2"; };
    const auto namedWith = [&](const Change& change) {
        return With([&](os::PathSnapshot& s) {
            named(s);
            change(s);
        });
    };
    // These snapshots give 12 events: link down, link up, the two address swaps (removed and added
    // each time), neighbour lost and back, a MAC change, a route change, the route lost, and the
    // route back.
    const std::vector<os::PathSnapshot> snapshots = {
        namedWith(kSame),
        namedWith(kNoCarrier),
        namedWith([](os::PathSnapshot& s) {
            s.addresses = {{Ip("10.1.2.3"), 8}};
        }),
        namedWith(kUnresolved),
        namedWith(kMacB_),
        namedWith(kViaGatewayOnEth1),
        With(kNoRoute),
        OnLink(),
    };
    for (std::size_t i = 0; i < snapshots.size(); ++i)
        log.Observe(snapshots[i], static_cast<std::int64_t>(i), kDevice);
    // Events() is copied into a vector so it can be passed to PathEventsField and indexed beside
    // the parsed result.
    const std::vector<PathEvent> events(log.Events().begin(), log.Events().end());
    ASSERT_EQ(events.size(), 12u);

    // Entries are written as "key: text" and joined with " | ".
    const std::string field = PathEventsField(events);
    EXPECT_THAT(field, ::testing::StartsWith("link_down: Ethernet 2: Verbindung getrennt | "
                                             "link_up: Ethernet 2: Verbindung wieder da | "
                                             "address_removed: Adresse 192.168.0.17/24 an "
                                             "Ethernet 2 entfernt | "));
    // The field stores no times, so every parsed event takes the time passed in, 77 here.
    const std::vector<PathEvent> back = ParsePathEventsField(field, 77);
    ASSERT_EQ(back.size(), events.size());
    for (std::size_t i = 0; i < events.size(); ++i) {
        SCOPED_TRACE(events[i].text);
        EXPECT_EQ(back[i].timeMs, 77);
        EXPECT_EQ(back[i].kind, events[i].kind);
        EXPECT_EQ(back[i].text, events[i].text);
        // Address, interface name and both MACs must be read back from the text alone, and must
        // match what Observe set.
        EXPECT_EQ(back[i].address, events[i].address);
        EXPECT_EQ(back[i].interfaceName, events[i].interfaceName);
        EXPECT_EQ(back[i].macBefore, events[i].macBefore);
        EXPECT_EQ(back[i].macAfter, events[i].macAfter);
    }
    EXPECT_TRUE(ParsePathEventsField("", 0).empty());
    // Entries with an unknown key, or with no "key:" part at all, are skipped; the known entry
    // between them is kept.
    const auto skipped =
        ParsePathEventsField("fan_stopped: Lüfter | route_lost: Keine Route zum Gerät | kaputt", 5);
    ASSERT_EQ(skipped.size(), 1u);
    EXPECT_EQ(skipped[0].kind, PathEventKind::RouteLost);
}

}  // namespace
