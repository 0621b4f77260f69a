// The way to the device as route.cpp reads it from the calls of Windows
// Vista and later, which Wine 8 lacks (GetIpNetEntry2) or answers only with
// ERROR_NOT_SUPPORTED (GetBestRoute2): crafted calls stand in for them here,
// and each case checks what LookUpRoute and LookUpNeighbour make of their
// rows and codes, and when they fall back to the older calls.
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "discovery_services.h"
#include "dotted_decimal.h"
#include "route.h"
#include "route_calls.h"

namespace {

// Dereferences the parse without a check, so only well-formed literals; the result is in the form
// the route facts report.
std::uint32_t Address(const char* text) {
    return *os::ParseDottedDecimal(text);
}

SOCKADDR_INET Inet(std::uint32_t address) {
    SOCKADDR_INET inet{};
    inet.Ipv4.sin_family = AF_INET;
    inet.Ipv4.sin_addr.s_addr = address;
    return inet;
}

using Mac = std::array<std::uint8_t, 6>;
// Rows built with these bytes are expected back unchanged as facts.mac.
constexpr Mac kDeviceMac{0x02, 0x00, 0x5e, 0x10, 0x00, 0x01};

// What the crafted calls answer in the case at hand.
struct CraftedAnswers {
    ::DWORD code = NO_ERROR;
    // route and source are copied out by CraftedBestRoute2 only when code is NO_ERROR.
    MIB_IPFORWARD_ROW2 route{};
    SOCKADDR_INET source{};
    // Recorded before the code is checked, so even a failing call shows which destination it was
    // asked for.
    std::uint32_t askedDestination = 0;
    std::vector<MIB_IPNET_ROW2> neighbours;  // GetIpNetEntry2 finds its row here
    ::DWORD tableCode = NO_ERROR;            // what GetIpNetTable2 answers
    // The last pointer passed to CraftedFreeMibTable; it stays null when no table was given back.
    void* freed = nullptr;
};
// The crafted calls are plain function pointers and read their answers from this global; each case
// resets it.
CraftedAnswers answers;

::NETIO_STATUS WINAPI CraftedBestRoute2(NET_LUID*, NET_IFINDEX, const SOCKADDR_INET*,
                                        const SOCKADDR_INET* destination, ULONG,
                                        PMIB_IPFORWARD_ROW2 route, SOCKADDR_INET* source) {
    answers.askedDestination = destination->Ipv4.sin_addr.s_addr;
    // The one code field makes both CraftedBestRoute2 and CraftedIpNetEntry2 fail, and each test
    // installs only the call it studies.
    if (answers.code != NO_ERROR) return answers.code;
    *route = answers.route;
    *source = answers.source;
    return NO_ERROR;
}

::NETIO_STATUS WINAPI CraftedIpNetEntry2(PMIB_IPNET_ROW2 row) {
    if (answers.code != NO_ERROR) return answers.code;
    // The first row that matches both the interface index and the IPv4 address wins; a row that
    // matches only one of them counts as no entry.
    for (const MIB_IPNET_ROW2& known : answers.neighbours) {
        if (known.InterfaceIndex == row->InterfaceIndex &&
            known.Address.Ipv4.sin_addr.s_addr == row->Address.Ipv4.sin_addr.s_addr) {
            *row = known;
            return NO_ERROR;
        }
    }
    // Ends as ERROR_NOT_FOUND, which the "Kein Eintrag" case expects as the system name.
    return ERROR_NOT_FOUND;
}

// The table GetIpNetTable2 hands out: its rows follow the header, as the
// system lays them out.
struct alignas(MIB_IPNET_TABLE2) TableStorage {
    // MIB_IPNET_TABLE2 already holds one row, so the buffer fits five, the bound in
    // CraftedIpNetTable2.
    std::byte bytes[sizeof(MIB_IPNET_TABLE2) + 4 * sizeof(MIB_IPNET_ROW2)];
};
TableStorage tableStorage;

::NETIO_STATUS WINAPI CraftedIpNetTable2(ADDRESS_FAMILY, PMIB_IPNET_TABLE2* table) {
    // A failing tableCode hands out no table at all; ReadNeighbourTable is expected to read
    // ERROR_NOT_FOUND and ERROR_NO_DATA as an empty table and any other code as a failed read.
    if (answers.tableCode != NO_ERROR) {
        *table = nullptr;
        return answers.tableCode;
    }
    auto* crafted = reinterpret_cast<MIB_IPNET_TABLE2*>(tableStorage.bytes);
    // The same static buffer every call, which the tests compare with what comes back through
    // freeMibTable.
    crafted->NumEntries = static_cast<ULONG>(answers.neighbours.size());
    for (std::size_t i = 0; i < answers.neighbours.size() && i < 5; ++i)
        crafted->Table[i] = answers.neighbours[i];
    *table = crafted;
    return NO_ERROR;
}

VOID WINAPI CraftedFreeMibTable(PVOID table) {
    // The table is static storage, so nothing is freed; the pointer is only recorded.
    answers.freed = table;
}

// Builds an IPv4 neighbour row with a six-byte physical address; unreachable sets IsUnreachable
// and leaves State as given.
MIB_IPNET_ROW2 Neighbour(std::uint32_t interfaceIndex, const char* address, NL_NEIGHBOR_STATE state,
                         const Mac& mac, bool unreachable = false) {
    MIB_IPNET_ROW2 row{};
    row.Address = Inet(Address(address));
    row.InterfaceIndex = interfaceIndex;
    row.State = state;
    row.PhysicalAddressLength = mac.size();
    for (std::size_t i = 0; i < mac.size(); ++i) row.PhysicalAddress[i] = mac[i];
    row.IsUnreachable = unreachable;
    return row;
}

// Each test installs its own calls over the system's set; TearDown restores the system's set,
// while SetUp only clears the answers.
class CraftedRouteCalls : public ::testing::Test {
  protected:
    // The older call's globals, olderRoute and ownAddresses, are not reset here; the test that
    // uses them sets them.
    void SetUp() override { answers = {}; }
    void TearDown() override { win32::ReplaceRouteCalls(win32::SystemRouteCalls()); }
};

// present says whether bestRoute2 is installed at all, and code is what it answers when it is.
struct RouteCase {
    const char* name;
    bool present;
    ::DWORD code;
    const char* nextHop;  // 0.0.0.0: on-link
    // Expected; the older call answers from Wine's own table, so only the
    // calls used are known in place of the route
    std::uint32_t gateway;
    // The calls tried, in order, each failing code in parentheses after its call.
    const char* via;
};

// GetBestRoute2 answering names only itself; absent, only GetBestRoute is named; failing, its code
// is named before GetBestRoute.
TEST_F(CraftedRouteCalls, BestRoute2AnswersOrTheOlderCallIsUsed) {
    const RouteCase cases[] = {
        {"Über ein Gateway", true, NO_ERROR, "198.18.0.254", Address("198.18.0.254"),
         "GetBestRoute2"},
        {"Direkt im Netz", true, NO_ERROR, "0.0.0.0", 0, "GetBestRoute2"},
        {"Fehlt", false, NO_ERROR, "0.0.0.0", 0, "GetBestRoute"},
        {"Nur ein Stub", true, ERROR_NOT_SUPPORTED, "0.0.0.0", 0,
         "GetBestRoute2 (ERROR_NOT_SUPPORTED), GetBestRoute"},
        {"Keine Route", true, ERROR_NETWORK_UNREACHABLE, "0.0.0.0", 0,
         "GetBestRoute2 (ERROR_NETWORK_UNREACHABLE), GetBestRoute"},
    };
    const std::uint32_t device = Address("198.18.0.77");
    for (const RouteCase& routeCase : cases) {
        SCOPED_TRACE(routeCase.name);
        answers = {};
        answers.code = routeCase.code;
        answers.route.InterfaceIndex = 7;
        answers.route.DestinationPrefix.Prefix = Inet(Address("198.18.0.0"));
        answers.route.DestinationPrefix.PrefixLength = 24;
        answers.route.NextHop = Inet(Address(routeCase.nextHop));
        answers.source = Inet(Address("198.18.0.1"));
        win32::RouteCalls calls = win32::SystemRouteCalls();
        // A null entry stands for a system that lacks the export, as Wine 8 lacks GetBestRoute2.
        calls.bestRoute2 = routeCase.present ? CraftedBestRoute2 : nullptr;
        win32::ReplaceRouteCalls(calls);

        const os::RouteFacts facts = os::LookUpRoute(device);

        EXPECT_EQ(facts.via, routeCase.via);
        if (routeCase.present) {
            // Even a failing newer call must have been asked about the device itself.
            EXPECT_EQ(answers.askedDestination, device);
        }
        // The fields are checked only where the crafted newer call answered, since the fallback
        // cases get their route from Wine's table.
        if (!routeCase.present || routeCase.code != NO_ERROR) continue;
        EXPECT_EQ(facts.outcome, os::RouteOutcome::Found);
        EXPECT_EQ(facts.interfaceIndex, 7u);
        EXPECT_EQ(facts.source, Address("198.18.0.1"));
        EXPECT_EQ(facts.gateway, routeCase.gateway);
        EXPECT_EQ(facts.prefix, Address("198.18.0.0"));
        EXPECT_EQ(facts.prefixLength, 24);
    }
}

// entryCallPresent and entryCallCode play the same part for GetIpNetEntry2 as present and code do
// in RouteCase.
struct NeighbourCase {
    const char* name;
    bool entryCallPresent;
    ::DWORD entryCallCode;
    std::vector<MIB_IPNET_ROW2> neighbours;
    // Expected
    os::NeighbourState state;
    std::optional<Mac> mac;
    // The system's name for the state, with ", IsUnreachable" added when flagged, or the name of
    // the code or words used when no row is found.
    const char* systemName;
    const char* via;
};

TEST_F(CraftedRouteCalls, IpNetEntry2AnswersOrTheTableIsSearched) {
    constexpr std::uint32_t kInterface = 7;
    const Mac noMac{};
    // Each of these matches the device on one key only, so neither the entry call nor the table
    // search may take it for the device.
    const MIB_IPNET_ROW2 otherInterface =
        Neighbour(kInterface + 1, "198.18.0.77", NlnsReachable, Mac{2, 0, 0, 0, 0, 9});
    const MIB_IPNET_ROW2 otherAddress =
        Neighbour(kInterface, "198.18.0.78", NlnsReachable, Mac{2, 0, 0, 0, 0, 8});
    // NlnsStale maps to Cached; a reachable row flagged IsUnreachable, or one whose physical
    // address is all zero bytes, maps to Unresolved without a mac; no matching row maps to None,
    // whether or not the table was searched.
    const NeighbourCase cases[] = {
        {"Erreichbar",
         true,
         NO_ERROR,
         {Neighbour(kInterface, "198.18.0.77", NlnsReachable, kDeviceMac)},
         os::NeighbourState::Reachable,
         kDeviceMac,
         "NlnsReachable",
         "GetIpNetEntry2"},
        {"Veraltet",
         true,
         NO_ERROR,
         {Neighbour(kInterface, "198.18.0.77", NlnsStale, kDeviceMac)},
         os::NeighbourState::Cached,
         kDeviceMac,
         "NlnsStale",
         "GetIpNetEntry2"},
        {"Als unerreichbar markiert",
         true,
         NO_ERROR,
         {Neighbour(kInterface, "198.18.0.77", NlnsReachable, kDeviceMac, true)},
         os::NeighbourState::Unresolved,
         std::nullopt,
         "NlnsReachable, IsUnreachable",
         "GetIpNetEntry2"},
        {"Adresse nur Nullen",
         true,
         NO_ERROR,
         {Neighbour(kInterface, "198.18.0.77", NlnsReachable, noMac)},
         os::NeighbourState::Unresolved,
         std::nullopt,
         "NlnsReachable",
         "GetIpNetEntry2"},
        {"Kein Eintrag",
         true,
         NO_ERROR,
         {otherInterface, otherAddress},
         os::NeighbourState::None,
         std::nullopt,
         "ERROR_NOT_FOUND",
         "GetIpNetEntry2"},
        {"Fehlt, Zeile in der Tabelle",
         false,
         NO_ERROR,
         {otherInterface, otherAddress,
          Neighbour(kInterface, "198.18.0.77", NlnsReachable, kDeviceMac)},
         os::NeighbourState::Reachable,
         kDeviceMac,
         "NlnsReachable",
         "GetIpNetEntry2 (fehlt), GetIpNetTable2"},
        {"Fehlt, keine Zeile",
         false,
         NO_ERROR,
         {otherInterface, otherAddress},
         os::NeighbourState::None,
         std::nullopt,
         "keine Zeile",
         "GetIpNetEntry2 (fehlt), GetIpNetTable2"},
        {"Scheitert, Zeile in der Tabelle",
         true,
         ERROR_NOT_SUPPORTED,
         {Neighbour(kInterface, "198.18.0.77", NlnsReachable, noMac)},
         os::NeighbourState::Unresolved,
         std::nullopt,
         "NlnsReachable",
         "GetIpNetEntry2 (ERROR_NOT_SUPPORTED), GetIpNetTable2"},
    };
    for (const NeighbourCase& neighbourCase : cases) {
        SCOPED_TRACE(neighbourCase.name);
        answers = {};
        answers.code = neighbourCase.entryCallCode;
        // The same rows serve both the entry call and the table, so a fallback case finds exactly
        // the rows the entry call would have searched.
        answers.neighbours = neighbourCase.neighbours;
        win32::RouteCalls calls = win32::SystemRouteCalls();
        // Only the entry call's presence varies; the table call and its free are crafted in every
        // case.
        calls.ipNetEntry2 = neighbourCase.entryCallPresent ? CraftedIpNetEntry2 : nullptr;
        calls.ipNetTable2 = CraftedIpNetTable2;
        calls.freeMibTable = CraftedFreeMibTable;
        win32::ReplaceRouteCalls(calls);

        const os::NeighbourFacts facts = os::LookUpNeighbour(Address("198.18.0.77"), kInterface);

        EXPECT_EQ(facts.state, neighbourCase.state);
        EXPECT_EQ(facts.mac, neighbourCase.mac);
        EXPECT_EQ(facts.systemName, neighbourCase.systemName);
        EXPECT_EQ(facts.via, neighbourCase.via);
        // The table the fallback was given goes back to the system.
        const bool searchedTable =
            !neighbourCase.entryCallPresent || neighbourCase.entryCallCode != NO_ERROR;
        // Only the fallback takes a table, so the entry-call path must leave freed null.
        EXPECT_EQ(answers.freed, searchedTable ? static_cast<void*>(tableStorage.bytes) : nullptr);
    }
}

// The search reads the whole table through the same calls, and each row
// the same way as the path's one entry.
TEST_F(CraftedRouteCalls, SearchReadsTheTableThroughTheSameCalls) {
    constexpr std::uint32_t kInterface = 7;
    const Mac noMac{};
    // Its address is IPv4, but after the next line it belongs to another family, so only the
    // family decides whether a row is dropped.
    MIB_IPNET_ROW2 otherFamily = Neighbour(kInterface, "198.18.0.9", NlnsReachable, kDeviceMac);
    otherFamily.Address.si_family = AF_INET6;
    // Five rows: reachable, stale, zero address, flagged unreachable on interface 9, and the
    // other-family row.
    answers.neighbours = {
        Neighbour(kInterface, "198.18.0.77", NlnsReachable, kDeviceMac),
        Neighbour(kInterface, "198.18.0.78", NlnsStale, kDeviceMac),
        Neighbour(kInterface, "198.18.0.79", NlnsReachable, noMac),
        Neighbour(9, "198.19.0.5", NlnsReachable, kDeviceMac, true),
        otherFamily,
    };
    win32::RouteCalls calls = win32::SystemRouteCalls();
    calls.ipNetTable2 = CraftedIpNetTable2;
    calls.freeMibTable = CraftedFreeMibTable;
    win32::ReplaceRouteCalls(calls);

    // Only ipNetTable2 and freeMibTable are crafted, so the whole table is read through them.
    const os::NeighbourTable table = os::ReadNeighbourTable();

    ASSERT_TRUE(table.read);
    // Keeps only the compared fields; the defaulted == compares them memberwise.
    struct Row {
        std::uint32_t address;
        std::uint32_t interfaceIndex;
        os::NeighbourState state;
        std::optional<Mac> mac;
        bool operator==(const Row&) const = default;
    };
    std::vector<Row> rows;
    for (const os::NeighbourEntry& entry : table.entries)
        rows.push_back({entry.address, entry.interfaceIndex, entry.state, entry.mac});
    const std::vector<Row> expected{
        {Address("198.18.0.77"), kInterface, os::NeighbourState::Reachable, kDeviceMac},
        {Address("198.18.0.78"), kInterface, os::NeighbourState::Cached, kDeviceMac},
        {Address("198.18.0.79"), kInterface, os::NeighbourState::Unresolved, std::nullopt},
        {Address("198.19.0.5"), 9, os::NeighbourState::Unresolved, std::nullopt},
    };
    // The other-family row is dropped and the rest keep the table's order, with the same state
    // mapping as LookUpNeighbour uses.
    EXPECT_EQ(rows, expected);
    // Counts the four rows kept, not the five the table reported.
    EXPECT_EQ(table.inUse, 4u);
    EXPECT_FALSE(table.limit) << "Windows names no limit";
    EXPECT_EQ(answers.freed, static_cast<void*>(tableStorage.bytes));
}

// ERROR_NOT_FOUND and ERROR_NO_DATA are read as an empty table without a code; any other code is a
// failed read whose number and name are kept, an unknown number being named "Code 4711".
TEST_F(CraftedRouteCalls, SearchTellsAnEmptyTableFromAFailedRead) {
    struct Case {
        const char* name;
        ::DWORD code;
        bool read;
        const char* codeName;
    } cases[] = {
        {"Leer", ERROR_NOT_FOUND, true, nullptr},
        {"Keine Daten", ERROR_NO_DATA, true, nullptr},
        {"Nicht unterstützt", ERROR_NOT_SUPPORTED, false, "ERROR_NOT_SUPPORTED"},
        {"Unbekannter Code", 4711, false, "Code 4711"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        answers = {};
        answers.tableCode = c.code;
        win32::RouteCalls calls = win32::SystemRouteCalls();
        calls.ipNetTable2 = CraftedIpNetTable2;
        calls.freeMibTable = CraftedFreeMibTable;
        win32::ReplaceRouteCalls(calls);

        const os::NeighbourTable table = os::ReadNeighbourTable();

        EXPECT_EQ(table.read, c.read);
        // Every case fails the table call, so no table exists whose rows could be read.
        EXPECT_TRUE(table.entries.empty());
        if (c.codeName) {
            ASSERT_TRUE(table.code);
            // The number is kept as a long, so the DWORD code is widened before the comparison.
            EXPECT_EQ(table.code->number, static_cast<long>(c.code));
            EXPECT_EQ(table.code->name, c.codeName);
        } else {
            EXPECT_FALSE(table.code);
        }
    }
}

// What the crafted older calls answer: one route row and the PC's own
// addresses.
MIB_IPFORWARDROW olderRoute{};
// The rows CraftedIpAddrTable answers, for mending the older route.
std::vector<MIB_IPADDRROW> ownAddresses;

::DWORD WINAPI CraftedBestRoute(::DWORD, ::DWORD, PMIB_IPFORWARDROW route) {
    *route = olderRoute;
    // Answers olderRoute whatever the destination.
    return NO_ERROR;
}

::DWORD WINAPI CraftedIpAddrTable(PMIB_IPADDRTABLE table, PULONG size, BOOL) {
    // A count DWORD followed by the rows; with three rows that comes to sizeof(DWORD) + 3 *
    // sizeof(MIB_IPADDRROW).
    const ULONG needed =
        static_cast<ULONG>(sizeof(::DWORD) + ownAddresses.size() * sizeof(MIB_IPADDRROW));
    // The usual two-step size exchange: a null table or a short size gets the needed size and
    // ERROR_INSUFFICIENT_BUFFER, so the caller must call again with a buffer that large.
    if (table == nullptr || *size < needed) {
        *size = needed;
        return ERROR_INSUFFICIENT_BUFFER;
    }
    table->dwNumEntries = static_cast<::DWORD>(ownAddresses.size());
    // The rows go right after the count, where the table's rows begin.
    std::memcpy(reinterpret_cast<unsigned char*>(table) + sizeof(::DWORD), ownAddresses.data(),
                ownAddresses.size() * sizeof(MIB_IPADDRROW));
    return NO_ERROR;
}

// An older-style own address, with its mask in dotted form.
MIB_IPADDRROW Own(::DWORD index, const char* address, const char* mask) {
    MIB_IPADDRROW row{};
    row.dwIndex = index;
    row.dwAddr = Address(address);
    row.dwMask = Address(mask);
    return row;
}

// The older call names no source, and may name the interface's own address
// as a direct route's next hop: the layer mends both from the PC's own
// addresses, so that the core sees what the newer call would say.
TEST_F(CraftedRouteCalls, OlderCallIsMendedFromTheOwnAddresses) {
    // gateway and source are the expected results for each kind of route row.
    struct Case {
        const char* name;
        ::DWORD type;
        const char* nextHop;
        std::uint32_t gateway;
        std::uint32_t source;
    } cases[] = {
        {"Direkt, eigene Adresse als nächster Hop", MIB_IPROUTE_TYPE_INDIRECT, "198.18.0.1", 0,
         Address("198.18.0.1")},
        {"Direkt nach Typ", MIB_IPROUTE_TYPE_DIRECT, "198.18.0.1", 0, Address("198.18.0.1")},
        {"Über ein Gateway", MIB_IPROUTE_TYPE_INDIRECT, "198.18.0.254", Address("198.18.0.254"),
         Address("198.18.0.1")},
    };
    // Three interfaces, so the source must be chosen by the route's interface index, 7, and not by
    // table position; the addresses are set once for all cases.
    ownAddresses = {Own(1, "127.0.0.1", "255.0.0.0"), Own(9, "198.19.0.1", "255.255.255.0"),
                    Own(7, "198.18.0.1", "255.255.255.0")};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset for each case, so no field from the case before carries over.
        olderRoute = {};
        olderRoute.dwForwardIfIndex = 7;
        olderRoute.dwForwardType = c.type;
        olderRoute.dwForwardNextHop = Address(c.nextHop);
        olderRoute.dwForwardDest = Address("198.18.0.0");
        olderRoute.dwForwardMask = Address("255.255.255.0");
        win32::RouteCalls calls = win32::SystemRouteCalls();
        // Removing the newer call forces the fallback to the older one.
        calls.bestRoute2 = nullptr;
        calls.bestRoute = CraftedBestRoute;
        // The crafted address table is what the layer mends the gateway and source from.
        calls.ipAddrTable = CraftedIpAddrTable;
        win32::ReplaceRouteCalls(calls);

        const os::RouteFacts facts = os::LookUpRoute(Address("198.18.0.77"));

        EXPECT_EQ(facts.outcome, os::RouteOutcome::Found);
        EXPECT_EQ(facts.via, "GetBestRoute");
        EXPECT_EQ(facts.interfaceIndex, 7u);
        EXPECT_EQ(facts.gateway, c.gateway);
        EXPECT_EQ(facts.source, c.source);
    }
}

}  // namespace
