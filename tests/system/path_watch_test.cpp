// The PC's side of the way as a continuous test watches it, on the real
// Linux tables: a PC namespace with a veth pair to a device namespace, both
// made here, on the test range 198.18.0.0/15. Reading sends nothing.
#include <gtest/gtest.h>

#include <net/if.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "dotted_decimal.h"
#include "netns.h"
#include "path_watch.h"

namespace {

using namespace std::chrono_literals;

constexpr std::array<std::uint8_t, 6> kDeviceMac{0x02, 0x00, 0x5e, 0x10, 0x00, 0x01};
constexpr std::array<std::uint8_t, 6> kRouterMac{0x02, 0x00, 0x5e, 0x10, 0x00, 0xfe};

std::uint32_t Address(const char* text) {
    return *os::ParseDottedDecimal(text);
}

class PathWatch : public ::testing::Test {
  protected:
    void SetUp() override {
        if (const std::string why = WhyNoNamespaces(); !why.empty()) GTEST_SKIP() << why;
        pc = std::make_unique<NetworkNamespace>();
        device = std::make_unique<NetworkNamespace>();
        pc->Ip("link set lo up");
        pc->Ip("link add lwp type veth peer name lwd netns " + device->Name());
        pc->Ip("addr add 198.18.0.1/24 dev lwp");
        pc->Ip("addr add 198.18.0.2/24 dev lwp");
        pc->Ip("link set lwp up");
        device->Ip("link set lwd up");
        pc->Ip("route add 198.19.5.0/24 via 198.18.0.254");
        // Entries by hand: nothing is sent to fill them.
        pc->Ip("neigh add 198.18.0.77 lladdr 02:00:5e:10:00:01 dev lwp nud reachable");
        pc->Ip("neigh add 198.18.0.254 lladdr 02:00:5e:10:00:fe dev lwp nud stale");
        pc->WaitUntilRunning("lwp");
    }

    os::PathSnapshot Read(const char* destination) const {
        const NetworkNamespace::Inside inside(*pc);
        return os::ReadPathSnapshot(Address(destination));
    }

    std::uint32_t Index(const char* name) const {
        const NetworkNamespace::Inside inside(*pc);
        return ::if_nametoindex(name);
    }

    std::unique_ptr<NetworkNamespace> pc;
    std::unique_ptr<NetworkNamespace> device;
};

TEST_F(PathWatch, SnapshotNamesRouteInterfaceAddressesAndNextHop) {
    const std::vector<os::InterfaceAddress> own{{Address("198.18.0.1"), 24},
                                                {Address("198.18.0.2"), 24}};
    struct Case {
        const char* destination;
        std::uint32_t gateway;
        os::NeighbourState neighbour;
        std::array<std::uint8_t, 6> mac;
    };
    const Case cases[] = {
        {"198.18.0.77", 0, os::NeighbourState::Reachable, kDeviceMac},
        {"198.19.5.9", Address("198.18.0.254"), os::NeighbourState::Cached, kRouterMac},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.destination);
        const os::PathSnapshot snapshot = Read(c.destination);
        EXPECT_EQ(snapshot.route, os::RouteOutcome::Found);
        EXPECT_EQ(snapshot.interfaceIndex, Index("lwp"));
        EXPECT_EQ(snapshot.interfaceName, "lwp");
        EXPECT_EQ(snapshot.gateway, c.gateway);
        EXPECT_TRUE(snapshot.linkKnown);
        EXPECT_TRUE(snapshot.up);
        EXPECT_TRUE(snapshot.carrier);
        EXPECT_EQ(snapshot.addresses, own);
        EXPECT_EQ(snapshot.neighbour, c.neighbour);
        EXPECT_EQ(snapshot.mac, c.mac);
    }

    // On the link, but nobody asked for the address yet.
    const os::PathSnapshot unknown = Read("198.18.0.99");
    EXPECT_EQ(unknown.route, os::RouteOutcome::Found);
    EXPECT_EQ(unknown.neighbour, os::NeighbourState::None);
    EXPECT_FALSE(unknown.mac);

    // No default route in the namespace: nothing but the route is named.
    const os::PathSnapshot away = Read("198.19.200.1");
    EXPECT_EQ(away.route, os::RouteOutcome::NoRoute);
    EXPECT_EQ(away.interfaceIndex, 0u);
    EXPECT_TRUE(away.addresses.empty());
}

TEST_F(PathWatch, LoopbackHasItsOwnAddressAndNoNeighbour) {
    const os::PathSnapshot snapshot = Read("127.0.0.1");
    EXPECT_EQ(snapshot.route, os::RouteOutcome::Found);
    EXPECT_EQ(snapshot.interfaceName, "lo");
    EXPECT_EQ(snapshot.addresses, (std::vector<os::InterfaceAddress>{{Address("127.0.0.1"), 8}}));
    EXPECT_EQ(snapshot.neighbour, os::NeighbourState::None);
}

TEST_F(PathWatch, PeerDownTakesTheCarrierOwnEndDownTheLink) {
    device->Ip("link set lwd down");
    const os::PathSnapshot peerDown = Read("198.18.0.77");
    EXPECT_TRUE(peerDown.up);
    EXPECT_FALSE(peerDown.carrier);

    // The kernel drops the link's routes with it: the route goes first.
    pc->Ip("link set lwp down");
    const os::PathSnapshot ownDown = Read("198.18.0.77");
    EXPECT_NE(ownDown.route, os::RouteOutcome::Found);
    EXPECT_FALSE(ownDown.up);
}

// What the listener's onChange saw, read on the listener's own thread
// (which lives in the PC's namespace, as the listener was made there).
class Seen {
  public:
    // Read under the lock, so that a read before Forget() is never kept
    // after it.
    void Read(std::uint32_t destination) {
        const std::lock_guard lock(mutex_);
        snapshots_.push_back(os::ReadPathSnapshot(destination));
        changed_.notify_all();
    }
    // Before a change: what was read before it says nothing about it.
    void Forget() {
        const std::lock_guard lock(mutex_);
        snapshots_.clear();
    }
    // Waits until some report's snapshot holds; a generous limit, since
    // the machine may be busy.
    bool WaitFor(const std::function<bool(const os::PathSnapshot&)>& holds) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 10s, [&] {
            for (const os::PathSnapshot& snapshot : snapshots_)
                if (holds(snapshot)) return true;
            return false;
        });
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<os::PathSnapshot> snapshots_;
};

bool Has(const os::PathSnapshot& snapshot, std::uint32_t address) {
    for (const os::InterfaceAddress& own : snapshot.addresses)
        if (own.address == address) return true;
    return false;
}

TEST_F(PathWatch, ListenerReportsCarrierAndAddressChanges) {
    Seen seen;
    std::unique_ptr<os::PathChangeListener> listener;
    {
        const NetworkNamespace::Inside inside(*pc);
        listener =
            std::make_unique<os::PathChangeListener>([&] { seen.Read(Address("198.18.0.77")); });
    }
    ASSERT_TRUE(listener->Listening());

    seen.Forget();
    device->Ip("link set lwd down");
    EXPECT_TRUE(seen.WaitFor([](const os::PathSnapshot& s) { return !s.carrier; }));
    seen.Forget();
    device->Ip("link set lwd up");
    EXPECT_TRUE(seen.WaitFor([](const os::PathSnapshot& s) { return s.carrier; }));

    seen.Forget();
    const std::uint32_t added = Address("198.18.0.3");
    pc->Ip("addr add 198.18.0.3/24 dev lwp");
    EXPECT_TRUE(seen.WaitFor([&](const os::PathSnapshot& s) { return Has(s, added); }));
    seen.Forget();
    pc->Ip("addr del 198.18.0.3/24 dev lwp");
    EXPECT_TRUE(seen.WaitFor([&](const os::PathSnapshot& s) {
        return !Has(s, added) && Has(s, Address("198.18.0.1"));
    }));

    // Returns although no report is on its way.
    listener.reset();
}

}  // namespace
