// The search for controllers on the fake system: which hosts a subnet has,
// how datagrams are judged, the pace, and whole searches on a scripted
// network.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <fstream>
#include <map>

#include "Discovery.h"
#include "DiscoveryCatalogue.h"
#include "IPHelper.h"
#include "dotted_decimal.h"
#include "fake_discovery.h"
#include "fake_os.h"

namespace {

using namespace discovery;

// Only for valid literals; the parse result is dereferenced without a check.
std::uint32_t A(const char* text) {
    return *os::ParseDottedDecimal(text);
}

// Turns addresses into text so a failing comparison prints readable addresses.
std::vector<std::string> Texts(const std::vector<std::uint32_t>& addresses) {
    std::vector<std::string> texts;
    for (const std::uint32_t a : addresses) texts.push_back(IpAddrToText(a));
    return texts;
}

struct HostsCase {
    const char* cidr;
    std::vector<const char*> own;
    std::size_t count;
    // A null first skips the first/last and own-address checks, for cases that expect no hosts.
    const char* first;  // nullptr: none
    const char* last;
};

class HostsOfTest : public testing::TestWithParam<HostsCase> {};

TEST_P(HostsOfTest, ListsTheHostsWithoutNetworkBroadcastAndOwnAddresses) {
    const HostsCase& c = GetParam();
    std::set<std::uint32_t> own;
    for (const char* o : c.own) own.insert(A(o));
    const auto hosts = HostsOf(*ParseCidr(c.cidr), own);
    ASSERT_EQ(hosts.size(), c.count) << c.cidr;
    if (c.first == nullptr) return;
    EXPECT_EQ(IpAddrToText(hosts.front()), c.first);
    EXPECT_EQ(IpAddrToText(hosts.back()), c.last);
    // Each own address must be missing from the list, not merely counted away.
    for (const char* o : c.own) EXPECT_EQ(std::count(hosts.begin(), hosts.end(), A(o)), 0) << o;
}

// A /24 has 256 addresses; leaving out network and broadcast gives 254, and one own address gives
// 253. A /31 keeps both ends as hosts. In the /30 with .5 as own address, .4 and .7 are network
// and broadcast, which leaves only .6. The /22 gives 1024 − 2 − 2 = 1020. The /15 yields none at
// all.
INSTANTIATE_TEST_SUITE_P(
    Subnets, HostsOfTest,
    testing::Values(
        HostsCase{"198.18.1.0/24", {"198.18.1.1"}, 253, "198.18.1.2", "198.18.1.254"},
        HostsCase{"198.18.1.0/24", {}, 254, "198.18.1.1", "198.18.1.254"},
        HostsCase{"198.18.1.77/24", {}, 254, "198.18.1.1", "198.18.1.254"},
        HostsCase{"198.18.1.4/31", {}, 2, "198.18.1.4", "198.18.1.5"},
        HostsCase{"198.18.1.4/31", {"198.18.1.4"}, 1, "198.18.1.5", "198.18.1.5"},
        HostsCase{"198.18.1.4/32", {}, 0, nullptr, nullptr},
        HostsCase{"198.18.1.4/30", {"198.18.1.5"}, 1, "198.18.1.6", "198.18.1.6"},
        HostsCase{
            "198.18.4.0/22", {"198.18.4.1", "198.18.7.254"}, 1020, "198.18.4.2", "198.18.7.253"},
        HostsCase{"198.18.0.0/16", {}, 65534, "198.18.0.1", "198.18.255.254"},
        HostsCase{"10.0.0.0/15", {}, 0, nullptr, nullptr}));

TEST(DiscoveryCidr, ReadsOnlyWellFormedNetworks) {
    EXPECT_EQ(ParseCidr("198.18.1.0/24"), (Cidr{A("198.18.1.0"), 24}));
    EXPECT_EQ(ParseCidr("127.0.0.0/8"), (Cidr{A("127.0.0.0"), 8}));
    // As a typed address is read: leading zeros are decimal, host bits named.
    EXPECT_EQ(ParseCidr("010.000.001.009/08"), (Cidr{A("10.0.0.0"), 8}));
    // Host bits are cleared, so .7/24 becomes .0/24, /0 becomes 0 and /32 keeps the address. A
    // four-digit group, a three-digit prefix, spaces, signs and extra parts are all refused.
    EXPECT_EQ(ParseCidr("198.18.1.7/24"), (Cidr{A("198.18.1.0"), 24}));
    EXPECT_EQ(ParseCidr("198.18.1.7/0"), (Cidr{0, 0}));
    EXPECT_EQ(ParseCidr("198.18.1.7/32"), (Cidr{A("198.18.1.7"), 32}));
    for (const char* bad :
         {"198.18.1.0", "198.18.1.0/", "198.18.1.0/33", "198.18.1/24", "198.18.1.256/24",
          "198.18.1.0/2x", "a.b.c.d/24", "198.18.1.0.1/24", "", "0198.18.1.0/24", "198..1.0/24",
          "198.18.1.0./24", " 198.18.1.0/24", "198.18.1.0/ 24", "198.18.1.0/024", "198.18.1.0/-1",
          "/24", "198.18.1.0/24/8"})
        EXPECT_FALSE(ParseCidr(bad)) << bad;
    // At the tested prefixes, 20 is Fine, 19 and 16 need confirmation and 15 is TooLarge.
    EXPECT_EQ(SizeOf(20), SubnetSize::Fine);
    EXPECT_EQ(SizeOf(19), SubnetSize::NeedsConfirmation);
    EXPECT_EQ(SizeOf(16), SubnetSize::NeedsConfirmation);
    EXPECT_EQ(SizeOf(15), SubnetSize::TooLarge);
}

std::string Name(std::uint32_t index) {
    return "if" + std::to_string(index);
}

// Loopback is skipped, and the two addresses on interface 2 share one subnet. 252 is 254 hosts
// less both own addresses, and 253 in total adds 1 for the /31 and 0 for the /32. There is one
// broadcast for each of the three non-loopback interfaces, the first sent from if2's first
// address.
TEST(DiscoveryPlan, TakesThePcsSubnetsButNotLoopbackAndBroadcastsPerInterface) {
    const std::vector<os::MIB_IPADDRROW> rows{
        os::fake::Row(1, "127.0.0.1", "255.0.0.0"), os::fake::Row(2, "198.18.1.1"),
        os::fake::Row(2, "198.18.1.9"), os::fake::Row(3, "198.19.2.1", "255.255.255.254"),
        os::fake::Row(4, "198.19.3.1", "255.255.255.255")};
    const Plan plan = MakePlan(rows, {}, Name);
    ASSERT_FALSE(plan.error);
    ASSERT_EQ(plan.subnets.size(), 3u);
    EXPECT_EQ(plan.subnets[0].interfaceName, "if2");
    EXPECT_EQ(plan.subnets[0].hosts, 252u);  // both own addresses left out
    EXPECT_EQ(plan.subnets[1].hosts, 1u);    // the /31's other end
    EXPECT_EQ(plan.subnets[2].hosts, 0u);    // a /32
    EXPECT_EQ(plan.hosts, 253u);
    ASSERT_EQ(plan.broadcasts.size(), 3u);
    EXPECT_EQ(plan.broadcasts[0].localAddress, A("198.18.1.1"));
}

TEST(DiscoveryPlan, GivenNetworksAreSearchedExactlyLoopbackToo) {
    const std::vector<os::MIB_IPADDRROW> rows{os::fake::Row(1, "127.0.0.1", "255.0.0.0"),
                                              os::fake::Row(2, "198.18.1.1")};
    const Plan loopback = MakePlan(rows, {"127.0.0.0/24"}, Name);
    ASSERT_EQ(loopback.subnets.size(), 1u);
    EXPECT_EQ(loopback.subnets[0].interfaceName, "if1");
    EXPECT_EQ(loopback.hosts, 253u);
    EXPECT_TRUE(loopback.broadcasts.empty());

    const Plan elsewhere = MakePlan(rows, {"198.18.1.0/25", "198.19.0.0/24"}, Name);
    ASSERT_EQ(elsewhere.subnets.size(), 2u);
    EXPECT_EQ(elsewhere.subnets[1].interfaceIndex, 0u);  // no interface holds it
    EXPECT_EQ(elsewhere.broadcasts.size(), 1u);
}

// An error comes with only loopback and no given network, with a too-large /15, and with a missing
// prefix. A /19 is accepted but must be confirmed: 8192 − 2 = 8190 hosts.
TEST(DiscoveryPlan, RefusesWhatCannotBeSearched) {
    const std::vector<os::MIB_IPADDRROW> onlyLoopback{os::fake::Row(1, "127.0.0.1", "255.0.0.0")};
    EXPECT_TRUE(MakePlan(onlyLoopback, {}, Name).error);
    EXPECT_TRUE(MakePlan(onlyLoopback, {"198.18.0.0/15"}, Name).error);
    EXPECT_TRUE(MakePlan(onlyLoopback, {"198.18.0.0"}, Name).error);
    const Plan large = MakePlan(onlyLoopback, {"198.18.0.0/19"}, Name);
    EXPECT_FALSE(large.error);
    ASSERT_EQ(NeedingConfirmation(large).size(), 1u);
    EXPECT_EQ(NeedingConfirmation(large)[0]->hosts, 8190u);
}

struct JudgeCase {
    const char* name;
    DatagramFacts facts;
    DatagramVerdict verdict;
};

class JudgeTest : public testing::TestWithParam<JudgeCase> {};

// The table shows the order of judging. A wrong port is dropped first. A unicast reply from a host
// not yet asked is dropped, and one already listed is Repeated. A broadcast answer from outside
// the searched subnets is ForeignSubnet whatever its content.
TEST_P(JudgeTest, ClassesADatagram) {
    EXPECT_EQ(JudgeDatagram(GetParam().facts), GetParam().verdict) << GetParam().name;
}

//                       port, broadcast, asked, listed, inside, controller
INSTANTIATE_TEST_SUITE_P(
    Datagrams, JudgeTest,
    testing::Values(
        JudgeCase{"asked controller",
                  {11080, false, true, false, true, true},
                  DatagramVerdict::Controller},
        JudgeCase{"asked, other reply",
                  {11080, false, true, false, true, false},
                  DatagramVerdict::OtherReply},
        JudgeCase{
            "not asked yet", {11080, false, false, false, true, true}, DatagramVerdict::Dropped},
        JudgeCase{
            "asked, wrong port", {40000, false, true, false, true, true}, DatagramVerdict::Dropped},
        JudgeCase{
            "second reply", {11080, false, true, true, true, true}, DatagramVerdict::Repeated},
        JudgeCase{"broadcast, already listed",
                  {11080, true, true, true, true, true},
                  DatagramVerdict::Repeated},
        JudgeCase{"broadcast inside",
                  {11080, true, false, false, true, true},
                  DatagramVerdict::Controller},
        JudgeCase{"broadcast outside",
                  {11080, true, false, false, false, true},
                  DatagramVerdict::ForeignSubnet},
        JudgeCase{"broadcast outside, other",
                  {11080, true, false, false, false, false},
                  DatagramVerdict::ForeignSubnet},
        JudgeCase{"broadcast, wrong port",
                  {40000, true, false, false, false, true},
                  DatagramVerdict::Dropped}),
    [](const auto& info) {
        // gtest test names allow only letters, digits and underscores, so "asked, other reply"
        // becomes "asked__other_reply".
        std::string name = info.param.name;
        std::replace_if(
            name.begin(), name.end(),
            [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
        return name;
    });

// Reachable with a MAC counts. Cached counts when it was confirmed within the 1500 ms search (1000
// ms yes, 60000 ms no) or when no confirmation age is known. Unresolved, Permanent and MAC-less
// entries never count.
TEST(DiscoveryArp, OnlyAnAnswerDuringTheDiscoveryCounts) {
    const auto mac = std::array<std::uint8_t, 6>{2, 0, 0, 0, 0, 1};
    const std::chrono::milliseconds search{1500};
    using S = os::NeighbourState;
    struct Case {
        S state;
        bool withMac;
        std::optional<std::chrono::milliseconds> confirmed;
        bool answered;
    } cases[] = {
        {S::Reachable, true, std::chrono::milliseconds(300), true},
        {S::Cached, true, std::chrono::milliseconds(1000), true},
        {S::Cached, true, std::chrono::milliseconds(60000), false},  // from before the search
        {S::Cached, true, std::nullopt, true},
        {S::Unresolved, false, std::nullopt, false},
        {S::Permanent, true, std::nullopt, false},
        {S::Reachable, false, std::nullopt, false},
    };
    for (const Case& c : cases) {
        os::NeighbourEntry entry;
        entry.state = c.state;
        if (c.withMac) entry.mac = mac;
        entry.confirmedAgo = c.confirmed;
        // The state is printed as an integer, since the enum has no printer.
        EXPECT_EQ(AnsweredArp(entry, search), c.answered) << static_cast<int>(c.state);
    }
}

// At 500 per second, 100 sends take 99 gaps of 2 ms, which is 0.198 s. With limit 256 and 32 in
// use, Room leaves a further 32 aside, so 192 go out at once; more must wait for entries to
// expire. A refusal halves 500 to 250 and holds the next send back at least 100 ms.
TEST(DiscoveryPace, KeepsWithinTheRateAndTheNeighbourTablesRoom) {
    const auto start = Clock::now();
    // No limit known: the rate alone.
    Pacer free({500, std::nullopt, 0}, start);
    auto now = start;
    for (int i = 0; i < 100; ++i) {
        // Simulated time: the clock jumps to the pacer's next allowed send instead of sleeping.
        now = std::max(now, free.NextSend());
        free.Sent(now);
    }
    EXPECT_NEAR(std::chrono::duration<double>(now - start).count(), 99 / 500.0, 0.01);

    // A limit of 256 with 32 in use: 192 at once, then the room refills over
    // the entries' life.
    Pacer tight({500, 256, 32}, start);
    ASSERT_TRUE(tight.Room());
    EXPECT_DOUBLE_EQ(*tight.Room(), 256 - 32 - 32);
    now = start;
    int sentInLife = 0;
    for (int i = 0; i < 600; ++i) {
        now = std::max(now, tight.NextSend());
        tight.Sent(now);
        if (now - start < kEntryLife) ++sentInLife;
    }
    EXPECT_LE(sentInLife, 192 + 1);
    EXPECT_GT(now - start, kEntryLife * 2);

    // A refusal halves the pace and pauses.
    Pacer refused({500, std::nullopt, 0}, start);
    refused.Refused(start);
    EXPECT_DOUBLE_EQ(refused.Rate(), 250);
    EXPECT_GE(refused.NextSend() - start, std::chrono::milliseconds(100));

    // The same settings give under 1.6 s for a /24's 254 hosts but over 15 s for 4094.
    EXPECT_LT(EstimatedDuration(254, {500, 1024, 10}), std::chrono::milliseconds(1600));
    EXPECT_GT(EstimatedDuration(4094, {500, 1024, 10}), std::chrono::seconds(15));
}

class DiscoveryRun : public testing::Test {
  protected:
    void SetUp() override {
        os::fake::Reset();
        os::fake::ResetDiscovery();
    }
    static Settings SettingsFor(const std::vector<std::string>& cidrs) {
        const std::vector<os::MIB_IPADDRROW> rows{os::fake::Row(1, "127.0.0.1", "255.0.0.0"),
                                                  os::fake::Row(2, "198.18.1.1")};
        Settings settings;
        settings.plan = MakePlan(rows, cidrs, Name);
        settings.rate = 5000;
        settings.replyWait = std::chrono::milliseconds(150);
        settings.ouiFiles.clear();
        return settings;
    }
};

TEST_F(DiscoveryRun, ListsEachResponderInItsClassOnce) {
    auto& net = os::fake::CurrentDiscovery();
    net.hosts[A("198.18.1.10")] = {{'!', 1, 2, 3, 4}, {}, {}, 11080};
    net.hosts[A("198.18.1.11")] = {{'?', 1, 2, 3, 4}, {}, {}, 11080};
    net.hosts[A("198.18.1.13")] = {{'!', 1, 2, 3, 4}, std::chrono::milliseconds(90), {}, 11080};
    net.hosts[A("198.18.1.20")] = {{'!', 1, 2, 3, 4}, {}, {}, 40000};  // wrong port
    net.hosts[A("198.18.1.21")] = {
        {'!', 1, 2, 3, 4}, {}, A("198.18.1.250"), 11080};  // not asked yet
    net.broadcastAnswers[A("198.19.9.5")] = {{'!', 9, 9, 9, 9}, {}, {}, 11080};
    net.broadcastAnswers[A("198.18.1.10")] = {{'!', 1, 2, 3, 4}, {}, {}, 11080};  // listed already
    os::NeighbourEntry arp;
    arp.address = A("198.18.1.12");
    arp.interfaceIndex = 2;
    arp.state = os::NeighbourState::Reachable;
    arp.mac = std::array<std::uint8_t, 6>{2, 0, 0, 0, 0, 12};
    net.neighbours.entries.push_back(arp);

    Discovery search(SettingsFor({}));
    const Result result = search.Run();
    ASSERT_FALSE(result.error);
    std::vector<std::pair<ResponderClass, std::string>> listed;
    for (const Responder& r : result.responders)
        listed.emplace_back(r.kind, IpAddrToText(r.address));
    const std::vector<std::pair<ResponderClass, std::string>> expected{
        {ResponderClass::Controller, "198.18.1.10"},
        {ResponderClass::Controller, "198.18.1.13"},
        {ResponderClass::OtherReply, "198.18.1.11"},
        {ResponderClass::NoService, "198.18.1.12"},
        {ResponderClass::ForeignSubnet, "198.19.9.5"}};
    EXPECT_EQ(listed, expected);
    EXPECT_EQ(result.responders.back().subnet, "198.19.9.0/24");
    EXPECT_EQ(result.asked, 253u);
    EXPECT_EQ(result.total, 253u);
    EXPECT_EQ(result.dropped, 2u);
    EXPECT_EQ(result.broadcastsSent, 1u);
    // One socket for the sweep without the broadcast option, one per interface with it.
    EXPECT_EQ(net.opened,
              (std::vector<std::pair<std::uint32_t, bool>>{{0, false}, {A("198.18.1.1"), true}}));
}

// A second device on an address: another reply than the first, or another
// MAC than at the search's start. The same reply twice is one device.
TEST_F(DiscoveryRun, NamesAnAddressConflict) {
    // .10 answers differently by unicast and broadcast, and .11 gives the same reply twice, which
    // is one device. .12's MAC in the first neighbour table differs from the later one, and the
    // text shows old → new.
    auto& net = os::fake::CurrentDiscovery();
    net.hosts[A("198.18.1.10")] = {{'!', 1, 2, 3, 4}, {}, {}, 11080};
    net.broadcastAnswers[A("198.18.1.10")] = {{'!', 9, 9, 9, 9}, {}, {}, 11080};
    net.hosts[A("198.18.1.11")] = {{'!', 1, 2, 3, 4}, {}, {}, 11080};
    net.broadcastAnswers[A("198.18.1.11")] = {{'!', 1, 2, 3, 4}, {}, {}, 11080};
    net.hosts[A("198.18.1.12")] = {{'!', 5, 6, 7, 8}, {}, {}, 11080};
    os::NeighbourEntry entry;
    entry.address = A("198.18.1.12");
    entry.interfaceIndex = 2;
    entry.state = os::NeighbourState::Reachable;
    entry.mac = std::array<std::uint8_t, 6>{0x00, 0x30, 0xDE, 0x0A, 0x0B, 0x0C};
    net.neighbours.entries.push_back(entry);
    os::NeighbourTable first = net.neighbours;
    first.entries.back().mac = std::array<std::uint8_t, 6>{0x00, 0x30, 0xDE, 0x01, 0x02, 0x03};
    net.neighboursFirst = first;

    Discovery search(SettingsFor({}));
    const Result result = search.Run();
    ASSERT_FALSE(result.error);
    std::map<std::string, std::string> conflicts;
    for (const Responder& r : result.responders)
        conflicts[IpAddrToText(r.address)] = catalogue::DiscoveryConflictText(r);
    EXPECT_EQ(conflicts["198.18.1.10"],
              "Adresskonflikt? 198.18.1.10 gab zwei verschiedene Antworten.");
    EXPECT_EQ(conflicts["198.18.1.11"], "");
    EXPECT_EQ(conflicts["198.18.1.12"],
              "Adresskonflikt? Die MAC-Adresse von 198.18.1.12 wechselte während der Suche: "
              "00-30-DE-01-02-03 → 00-30-DE-0A-0B-0C.");
}

// .5 and .6 succeed after three and two transient refusals. .7 is refused on every try, and .8 is
// refused outright once and not retried. No target may appear twice among the sends, so retries
// replace and never repeat a send.
TEST_F(DiscoveryRun, RefusedSendsAreRepeatedSoEveryHostIsAskedOnce) {
    auto& net = os::fake::CurrentDiscovery();
    net.refusals[A("198.18.1.5")] = {3, os::DiscoverySendOutcome::TryLater};
    net.refusals[A("198.18.1.6")] = {2, os::DiscoverySendOutcome::Again};
    net.refusals[A("198.18.1.7")] = {1000, os::DiscoverySendOutcome::TryLater};  // never
    net.refusals[A("198.18.1.8")] = {1, os::DiscoverySendOutcome::Refused};
    Settings settings = SettingsFor({"198.18.1.0/28"});
    Discovery search(settings);
    const Result result = search.Run();
    std::map<std::uint32_t, int> times;
    for (const auto& [local, to] : net.sent) ++times[to.address];
    EXPECT_EQ(times.size(), 12u);  // 14 hosts less the own one and the two never sent
    for (const auto& [address, count] : times) EXPECT_EQ(count, 1) << IpAddrToText(address);
    EXPECT_EQ(result.asked, 11u);
    EXPECT_EQ(Texts(result.notAsked), (std::vector<std::string>{"198.18.1.8", "198.18.1.7"}));
    EXPECT_GT(result.refusedSends, 0u);
}

// At 50 per second, the /24 takes about five seconds. Cancelling from the first responder handler
// must stop within a few sends, before any broadcast, and keep that responder. The finished
// handler must still see Running() true.
TEST_F(DiscoveryRun, CancelStopsAtOnceAndKeepsWhatWasFound) {
    auto& net = os::fake::CurrentDiscovery();
    net.hosts[A("198.18.1.2")] = {{'!', 1, 2, 3, 4}, {}, {}, 11080};
    Settings settings = SettingsFor({});
    settings.rate = 50;  // five seconds for the /24
    Discovery search(settings);
    std::vector<Progress> progress;
    std::atomic<bool> finished{false};
    // Atomics, since the handlers may run on the thread Start begins while the test thread waits.
    std::atomic<bool> runningInItsLastHandler{false};
    search.SetOnProgress([&](const Progress& p) { progress.push_back(p); });
    search.SetOnResponder([&](const Responder&) { search.Cancel(); });
    search.SetOnFinished([&](const Result&) {
        runningInItsLastHandler = search.Running();
        finished = true;
    });
    search.Start();
    search.Wait();
    const Result result = search.Snapshot();
    EXPECT_TRUE(finished);
    EXPECT_TRUE(runningInItsLastHandler) << "the search said it had ended before its end was told";
    EXPECT_FALSE(search.Running());
    EXPECT_TRUE(result.cancelled);
    EXPECT_LT(result.asked, 20u);
    EXPECT_EQ(result.broadcastsSent, 0u);
    ASSERT_EQ(result.responders.size(), 1u);
    EXPECT_EQ(IpAddrToText(result.responders[0].address), "198.18.1.2");
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.front().subnet, "198.18.1.0/24");
    EXPECT_EQ(progress.front().interfaceName, "if2");
}

// A failed socket open ends the run with the system's text in the error, and nothing is sent.
TEST_F(DiscoveryRun, NoSocketMeansNoDiscovery) {
    os::fake::CurrentDiscovery().openFails =
        os::SocketUnavailable{std::nullopt, os::SystemCode{24, "EMFILE", "Too many open files"}};
    Discovery search(SettingsFor({}));
    const Result result = search.Run();
    ASSERT_TRUE(result.error);
    EXPECT_NE(result.error->find("Too many open files"), std::string::npos);
    EXPECT_TRUE(os::fake::CurrentDiscovery().sent.empty());
}

// A sockets layer that did not start is named in words, whatever text the
// system has for its code; nothing is sent.
TEST_F(DiscoveryRun, ASocketsLayerThatDidNotStartIsNamedInWords) {
    // Each sockets outcome maps to a fixed text; the system's own text, empty here, is not used.
    const struct {
        os::SocketsOutcome outcome;
        const char* error;
    } cases[] = {
        {os::SocketsOutcome::LayerMissing,
         "Kein Socket für die Suche: Das Netzwerk-Subsystem ist nicht bereit."},
        {os::SocketsOutcome::VersionUnsupported,
         "Kein Socket für die Suche: Die verlangte Version der Sockets-Schicht wird nicht "
         "unterstützt."},
        {os::SocketsOutcome::StartedWithError,
         "Kein Socket für die Suche: Die Sockets-Schicht ließ sich nicht starten."},
    };
    for (const auto& c : cases) {
        os::fake::CurrentDiscovery().openFails =
            os::SocketUnavailable{c.outcome, os::SystemCode{10091, "WSASYSNOTREADY", ""}};
        Discovery search(SettingsFor({}));
        const Result result = search.Run();
        ASSERT_TRUE(result.error);
        EXPECT_EQ(*result.error, c.error);
        EXPECT_EQ(result.asked, 0u);
        EXPECT_TRUE(os::fake::CurrentDiscovery().sent.empty());
    }
}

TEST(DiscoveryMakers, ReadsBothFormsOfTheIeeeList) {
    const std::string dir = testing::TempDir();
    {
        // The streams live in a block so the files are flushed and closed before MakersOf reads
        // them.
        std::ofstream txt(dir + "/oui.txt");
        txt << "OUI/MA-L\t\t\tOrganization\n00-00-0C   (hex)\t\tCisco Systems, Inc\r\n00000C     "
               "(base 16)\t\tCisco\n"
               "02-00-00   (hex)\t\tTest Maker GmbH\n";
        std::ofstream csv(dir + "/oui.csv");
        csv << "Registry,Assignment,Organization Name,Organization Address\n"
               "MA-L,00000C,\"Cisco Systems, Inc\",170 West Tasman Drive\nMA-L,020000,Test Maker "
               "GmbH,Somewhere\n";
    }
    const std::set<std::uint32_t> asked{0x00000C, 0x020000, 0xABCDEF};
    for (const char* file : {"/oui.txt", "/oui.csv"}) {
        // A missing file ahead of the real one is skipped. The name comes from the "(hex)" line or
        // the quoted CSV field, commas included, and the prefix not in the list gets no entry.
        const auto makers = MakersOf(asked, {dir + "/missing.txt", dir + file});
        EXPECT_EQ(makers, (std::map<std::uint32_t, std::string>{{0x00000C, "Cisco Systems, Inc"},
                                                                {0x020000, "Test Maker GmbH"}}))
            << file;
    }
    EXPECT_TRUE(MakersOf(asked, {dir + "/missing.txt"}).empty());
}

}  // namespace
