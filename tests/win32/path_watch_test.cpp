// The PC's side of the way as a continuous test watches it, from IP Helper:
// crafted calls stand in for the system's where Wine lacks them or has only
// stubs, and the real calls are tried on loopback.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "dotted_decimal.h"
#include "path_watch.h"
#include "route_calls.h"

namespace {

// Dereferences the parsed result without a check, so only well-formed dotted literals may be
// passed; the value is stored straight into sin_addr.s_addr and compared with the code's results
// in that same form.
std::uint32_t Address(const char* text) {
    return *os::ParseDottedDecimal(text);
}

// Every other field stays zero, so each crafted route, source or neighbour address is a bare IPv4
// socket address.
SOCKADDR_INET Inet(std::uint32_t address) {
    SOCKADDR_INET inet{};
    inet.Ipv4.sin_family = AF_INET;
    inet.Ipv4.sin_addr.s_addr = address;
    return inet;
}

constexpr std::uint32_t kInterface = 7;
// CraftedIpNetEntry2 reports these bytes for the gateway, and the first test expects the
// snapshot's mac to equal them byte for byte.
constexpr std::array<std::uint8_t, 6> kRouterMac{0x02, 0x00, 0x5e, 0x10, 0x00, 0xfe};

// What the crafted calls answer in the case at hand.
struct Crafted {
    // adminUp and operStatus are kept apart so that a test can set the administrative state and
    // the operational state separately; CraftedIfEntry2 also derives the media state from
    // operStatus alone.
    bool adminUp = true;
    IF_OPER_STATUS operStatus = IfOperStatusUp;
    // The rows CraftedUnicastTable lays into addressStorage, which has room for at most nine.
    std::vector<MIB_UNICASTIPADDRESS_ROW> addresses;
    // The last pointer given to CraftedFreeMibTable, so a test can check that the table it handed
    // out was given back.
    void* freed = nullptr;
    ::NETIO_STATUS notifyCode = NO_ERROR;
    // The handles given to CraftedCancel, in call order.
    std::vector<::HANDLE> cancelled;
    // The callbacks and contexts the notification calls were given.
    PIPINTERFACE_CHANGE_CALLBACK interfaceCallback = nullptr;
    PUNICAST_IPADDRESS_CHANGE_CALLBACK addressCallback = nullptr;
    PIPFORWARD_CHANGE_CALLBACK routeCallback = nullptr;
    // Each notify call overwrites this, so it holds the last registration's context; the listener
    // test passes this one value to all three callbacks.
    void* context = nullptr;
};
// A global, because the crafted calls are plain function pointers with nowhere to carry the test's
// state; SetUp resets it before each test.
Crafted crafted;

::NETIO_STATUS WINAPI CraftedBestRoute2(NET_LUID*, NET_IFINDEX, const SOCKADDR_INET*,
                                        const SOCKADDR_INET*, ULONG, PMIB_IPFORWARD_ROW2 route,
                                        SOCKADDR_INET* source) {
    *route = {};
    route->InterfaceIndex = kInterface;
    route->NextHop = Inet(Address("198.18.0.254"));
    route->DestinationPrefix.Prefix = Inet(0);
    *source = Inet(Address("198.18.0.1"));
    return NO_ERROR;
}

::NETIO_STATUS WINAPI CraftedIfEntry2(PMIB_IF_ROW2 row) {
    // Only kInterface exists here; any other index is not found.
    if (row->InterfaceIndex != kInterface) return ERROR_FILE_NOT_FOUND;
    const wchar_t name[] = L"Ethernet 2";
    // Copying the whole array also copies the terminating null into Alias.
    std::copy(std::begin(name), std::end(name), row->Alias);
    row->AdminStatus = crafted.adminUp ? NET_IF_ADMIN_STATUS_UP : NET_IF_ADMIN_STATUS_DOWN;
    row->OperStatus = crafted.operStatus;
    // Up gives connected; every other operStatus gives disconnected.
    row->MediaConnectState = crafted.operStatus == IfOperStatusUp ? MediaConnectStateConnected
                                                                  : MediaConnectStateDisconnected;
    return NO_ERROR;
}

::NETIO_STATUS WINAPI CraftedIpNetEntry2(PMIB_IPNET_ROW2 row) {
    // Only the gateway on kInterface has an entry, and it is always reachable with kRouterMac.
    if (row->InterfaceIndex != kInterface ||
        row->Address.Ipv4.sin_addr.s_addr != Address("198.18.0.254"))
        return ERROR_NOT_FOUND;
    row->State = NlnsReachable;
    row->PhysicalAddressLength = kRouterMac.size();
    std::copy(kRouterMac.begin(), kRouterMac.end(), row->PhysicalAddress);
    return NO_ERROR;
}

// The table's rows follow its header, as the system lays them out.
struct alignas(MIB_UNICASTIPADDRESS_TABLE) AddressStorage {
    // MIB_UNICASTIPADDRESS_TABLE already holds one row, so this buffer fits nine, the bound in
    // CraftedUnicastTable; alignas lets the bytes be used as the table.
    std::byte bytes[sizeof(MIB_UNICASTIPADDRESS_TABLE) + 8 * sizeof(MIB_UNICASTIPADDRESS_ROW)];
};
AddressStorage addressStorage;

::NETIO_STATUS WINAPI CraftedUnicastTable(ADDRESS_FAMILY, PMIB_UNICASTIPADDRESS_TABLE* table) {
    // Every call hands out the same static buffer, which the first test compares with the pointer
    // that comes back through freeMibTable.
    auto* rows = reinterpret_cast<MIB_UNICASTIPADDRESS_TABLE*>(addressStorage.bytes);
    rows->NumEntries = static_cast<ULONG>(crafted.addresses.size());
    // Copying stops at nine rows, the buffer's capacity.
    for (std::size_t i = 0; i < crafted.addresses.size() && i < 9; ++i)
        rows->Table[i] = crafted.addresses[i];
    *table = rows;
    return NO_ERROR;
}

// Nothing is freed, because the table is static storage; the pointer is only recorded.
VOID WINAPI CraftedFreeMibTable(PVOID table) {
    crafted.freed = table;
}

// The row is AF_INET through Inet, so a test that wants a row of another family changes si_family
// itself.
MIB_UNICASTIPADDRESS_ROW Own(std::uint32_t index, const char* address, UINT8 prefixLength) {
    MIB_UNICASTIPADDRESS_ROW row{};
    row.InterfaceIndex = index;
    row.Address = Inet(Address(address));
    row.OnLinkPrefixLength = prefixLength;
    return row;
}

// Each registration's handle is its own address in this table.
std::array<int, 3> handles;

::NETIO_STATUS WINAPI CraftedNotifyInterface(ADDRESS_FAMILY, PIPINTERFACE_CHANGE_CALLBACK callback,
                                             PVOID context, BOOLEAN, HANDLE* handle) {
    // A failing notifyCode is returned before the callback, context or handle is touched, so a
    // failed registration leaves nothing behind to call or cancel.
    if (crafted.notifyCode != NO_ERROR) return crafted.notifyCode;
    crafted.interfaceCallback = callback;
    crafted.context = context;
    *handle = &handles[0];
    return NO_ERROR;
}

::NETIO_STATUS WINAPI CraftedNotifyAddress(ADDRESS_FAMILY,
                                           PUNICAST_IPADDRESS_CHANGE_CALLBACK callback,
                                           PVOID context, BOOLEAN, HANDLE* handle) {
    if (crafted.notifyCode != NO_ERROR) return crafted.notifyCode;
    crafted.addressCallback = callback;
    crafted.context = context;
    *handle = &handles[1];
    return NO_ERROR;
}

::NETIO_STATUS WINAPI CraftedNotifyRoute(ADDRESS_FAMILY, PIPFORWARD_CHANGE_CALLBACK callback,
                                         PVOID context, BOOLEAN, HANDLE* handle) {
    if (crafted.notifyCode != NO_ERROR) return crafted.notifyCode;
    crafted.routeCallback = callback;
    crafted.context = context;
    *handle = &handles[2];
    return NO_ERROR;
}

::NETIO_STATUS WINAPI CraftedCancel(HANDLE handle) {
    // The handle is recorded instead of cancelled, so a test can see which registrations were
    // given back, and in what order.
    crafted.cancelled.push_back(handle);
    return NO_ERROR;
}

// SetUp starts from the system's calls and replaces only the nine crafted ones; TearDown restores
// the system's full set, so that the later real test uses Wine's calls.
class CraftedPathCalls : public ::testing::Test {
  protected:
    void SetUp() override {
        // Clears the previous test's answers, callbacks and recorded handles.
        crafted = {};
        win32::RouteCalls calls = win32::SystemRouteCalls();
        calls.bestRoute2 = CraftedBestRoute2;
        calls.ifEntry2 = CraftedIfEntry2;
        calls.ipNetEntry2 = CraftedIpNetEntry2;
        calls.unicastIpAddressTable = CraftedUnicastTable;
        calls.freeMibTable = CraftedFreeMibTable;
        calls.notifyIpInterfaceChange = CraftedNotifyInterface;
        calls.notifyUnicastIpAddressChange = CraftedNotifyAddress;
        calls.notifyRouteChange2 = CraftedNotifyRoute;
        calls.cancelMibChangeNotify2 = CraftedCancel;
        win32::ReplaceRouteCalls(calls);
    }
    void TearDown() override { win32::ReplaceRouteCalls(win32::SystemRouteCalls()); }
};

TEST_F(CraftedPathCalls, SnapshotKeepsTheInterfacesOwnAddressesInTheTablesOrder) {
    MIB_UNICASTIPADDRESS_ROW otherFamily = Own(kInterface, "198.18.0.9", 64);
    otherFamily.Address.si_family = AF_INET6;
    crafted.addresses = {Own(kInterface, "198.18.0.2", 24), Own(3, "198.19.0.1", 16), otherFamily,
                         Own(kInterface, "198.18.0.1", 24)};

    // The destination only needs some route: the crafted call answers the default route for any
    // address.
    const os::PathSnapshot snapshot = os::ReadPathSnapshot(Address("198.19.5.9"));

    EXPECT_EQ(snapshot.route, os::RouteOutcome::Found);
    EXPECT_EQ(snapshot.interfaceIndex, kInterface);
    EXPECT_EQ(snapshot.interfaceName, "Ethernet 2");
    EXPECT_EQ(snapshot.gateway, Address("198.18.0.254"));
    EXPECT_TRUE(snapshot.linkKnown);
    EXPECT_TRUE(snapshot.up);
    EXPECT_TRUE(snapshot.carrier);
    EXPECT_EQ(snapshot.addresses, (std::vector<os::InterfaceAddress>{{Address("198.18.0.2"), 24},
                                                                     {Address("198.18.0.1"), 24}}));
    EXPECT_EQ(snapshot.neighbour, os::NeighbourState::Reachable);
    EXPECT_EQ(snapshot.mac, kRouterMac);
    EXPECT_EQ(crafted.freed, addressStorage.bytes);
}

// Case one has admin up but operational down, and expects up true with carrier false; case two has
// both down, and expects both false.
TEST_F(CraftedPathCalls, AdministrativeStateAndCarrierAreApart) {
    struct Case {
        bool adminUp;
        IF_OPER_STATUS operStatus;
        bool up;
        bool carrier;
    };
    const Case cases[] = {{true, IfOperStatusDown, true, false},
                          {false, IfOperStatusDown, false, false}};
    for (const Case& c : cases) {
        crafted.adminUp = c.adminUp;
        crafted.operStatus = c.operStatus;
        const os::PathSnapshot snapshot = os::ReadPathSnapshot(Address("198.19.5.9"));
        EXPECT_EQ(snapshot.up, c.up);
        EXPECT_EQ(snapshot.carrier, c.carrier);
    }
}

// Each callback, with any notification type, reaches the listener's function once; the
// registrations are cancelled only when the listener goes out of scope at the block's end.
TEST_F(CraftedPathCalls, ListenerHearsEachKindOfReportAndCancelsEveryRegistration) {
    int changes = 0;
    {
        const os::PathChangeListener listener([&] { ++changes; });
        EXPECT_TRUE(listener.Listening());
        ASSERT_NE(crafted.interfaceCallback, nullptr);
        ASSERT_NE(crafted.addressCallback, nullptr);
        ASSERT_NE(crafted.routeCallback, nullptr);
        // The rows are null; only the notification's arrival is expected to count.
        crafted.interfaceCallback(crafted.context, nullptr, MibParameterNotification);
        crafted.addressCallback(crafted.context, nullptr, MibAddInstance);
        crafted.routeCallback(crafted.context, nullptr, MibDeleteInstance);
        EXPECT_EQ(changes, 3);
        EXPECT_TRUE(crafted.cancelled.empty());
    }
    // The expected order of the handles is interface, then address, then route.
    EXPECT_EQ(crafted.cancelled, (std::vector<::HANDLE>{&handles[0], &handles[1], &handles[2]}));
}

TEST_F(CraftedPathCalls, ListenerWithoutReportsDoesNothing) {
    // Every registration fails, so the listener does not listen and has no handle to cancel.
    crafted.notifyCode = ERROR_NOT_SUPPORTED;
    {
        const os::PathChangeListener listener([] {});
        EXPECT_FALSE(listener.Listening());
    }
    EXPECT_TRUE(crafted.cancelled.empty());
}

// Wine's own calls: whatever they support, loopback has a route and the
// listener comes and goes without harm.
TEST(RealPathWatch, LoopbackSnapshotAndListener) {
    // Under Wine's real calls, only a found route to loopback is asserted; whether the listener
    // registers is recorded as a property, not tested.
    const os::PathSnapshot snapshot = os::ReadPathSnapshot(Address("127.0.0.1"));
    EXPECT_EQ(snapshot.route, os::RouteOutcome::Found);
    const os::PathChangeListener listener([] {});
    ::testing::Test::RecordProperty("listening", listener.Listening() ? "yes" : "no");
}

}  // namespace
