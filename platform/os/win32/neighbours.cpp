// The neighbour (ARP) table from IP Helper, read the same way for the path's
// one entry and the search's whole table: GetIpNetEntry2 and GetIpNetTable2
// of Windows Vista and later, loaded by name (Wine 8 lacks the first). None
// of these calls sends anything (unlike SendARP, which is never used).
#include "discovery_services.h"
#include "os.h"
#include "route.h"
#include "route_calls.h"
#include "system_code.h"

#include <memory>
#include <vector>

namespace os {

namespace {

const char* StateName(NL_NEIGHBOR_STATE state) {
    switch (state) {
        case NlnsUnreachable:
            return "NlnsUnreachable";
        case NlnsIncomplete:
            return "NlnsIncomplete";
        case NlnsProbe:
            return "NlnsProbe";
        case NlnsDelay:
            return "NlnsDelay";
        case NlnsStale:
            return "NlnsStale";
        case NlnsReachable:
            return "NlnsReachable";
        case NlnsPermanent:
            return "NlnsPermanent";
        default:
            return "NlnsMaximum";
    }
}

// One row of the neighbour table in the core's terms. Windows gives no age
// for a confirmation; it keeps an entry reachable only for a short while.
NeighbourFacts ReadRow(const MIB_IPNET_ROW2& row) {
    NeighbourFacts facts;
    facts.systemName = StateName(row.State);
    facts.systemCode = row.State;
    bool anyByte = false;
    std::array<std::uint8_t, 6> mac{};
    if (row.PhysicalAddressLength == mac.size()) {
        for (std::size_t i = 0; i < mac.size(); ++i) {
            mac[i] = row.PhysicalAddress[i];
            anyByte = anyByte || mac[i] != 0;
        }
    }
    // An unresolved entry carries an all-zero address.
    if (row.IsUnreachable || !anyByte) {
        facts.state = NeighbourState::Unresolved;
        if (row.IsUnreachable) facts.systemName += ", IsUnreachable";
        return facts;
    }
    switch (row.State) {
        case NlnsReachable:
            facts.state = NeighbourState::Reachable;
            facts.mac = mac;
            break;
        case NlnsProbe:
        case NlnsDelay:
        case NlnsStale:
            facts.state = NeighbourState::Cached;
            facts.mac = mac;
            break;
        case NlnsPermanent:
            facts.state = NeighbourState::Permanent;
            facts.mac = mac;
            break;
        default:
            facts.state = NeighbourState::Unresolved;
            break;
    }
    return facts;
}

struct MibTableFree {
    decltype(::FreeMibTable)* free = nullptr;
    void operator()(void* table) const {
        if (free != nullptr && table != nullptr) free(table);
    }
};

// The IPv4 rows of GetIpNetTable2, or the call's code where it read none.
struct Rows {
    ::DWORD code = NO_ERROR;  // ERROR_NOT_FOUND, ERROR_NO_DATA: an empty table
    std::vector<MIB_IPNET_ROW2> rows;
};

Rows ReadRows() {
    Rows read;
    const win32::RouteCalls& calls = win32::RouteCallsInUse();
    if (calls.ipNetTable2 == nullptr || calls.freeMibTable == nullptr) {
        read.code = ERROR_CALL_NOT_IMPLEMENTED;
        return read;
    }
    PMIB_IPNET_TABLE2 table = nullptr;
    read.code = calls.ipNetTable2(AF_INET, &table);
    const std::unique_ptr<void, MibTableFree> owner(table, MibTableFree{calls.freeMibTable});
    if (read.code != NO_ERROR) return read;
    if (table == nullptr) {
        read.code = ERROR_INVALID_DATA;
        return read;
    }
    for (ULONG i = 0; i < table->NumEntries; ++i)
        if (table->Table[i].Address.si_family == AF_INET) read.rows.push_back(table->Table[i]);
    return read;
}

bool MeansEmpty(::DWORD code) {
    return code == ERROR_NOT_FOUND || code == ERROR_NO_DATA;
}

}  // namespace

NeighbourFacts LookUpNeighbour(std::uint32_t address, std::uint32_t interfaceIndex) {
    std::string via;
    if (auto* ipNetEntry2 = win32::RouteCallsInUse().ipNetEntry2) {
        MIB_IPNET_ROW2 row{};
        row.Address.Ipv4.sin_family = AF_INET;
        row.Address.Ipv4.sin_addr.s_addr = address;
        row.InterfaceIndex = interfaceIndex;
        const ::DWORD result = ipNetEntry2(&row);
        if (result == NO_ERROR) {
            NeighbourFacts facts = ReadRow(row);
            facts.via = "GetIpNetEntry2";
            return facts;
        }
        if (result == ERROR_NOT_FOUND) {
            NeighbourFacts facts;
            facts.state = NeighbourState::None;
            facts.systemName = win32::RouteCodeName(result);
            facts.systemCode = static_cast<long>(result);
            facts.via = "GetIpNetEntry2";
            return facts;
        }
        via = "GetIpNetEntry2 (" + win32::RouteCodeName(result) + "), ";
    } else {
        // Not exported by Wine 8.
        via = "GetIpNetEntry2 (fehlt), ";
    }
    NeighbourFacts facts;
    facts.via = via + "GetIpNetTable2";
    if (win32::RouteCallsInUse().ipNetTable2 == nullptr) {
        facts.systemName = "GetIpNetTable2 fehlt";
        return facts;
    }
    const Rows read = ReadRows();
    if (read.code != NO_ERROR) {
        if (MeansEmpty(read.code)) facts.state = NeighbourState::None;
        facts.systemName = win32::RouteCodeName(read.code);
        facts.systemCode = static_cast<long>(read.code);
        return facts;
    }
    for (const MIB_IPNET_ROW2& row : read.rows) {
        if (row.InterfaceIndex != interfaceIndex || row.Address.Ipv4.sin_addr.s_addr != address)
            continue;
        NeighbourFacts found = ReadRow(row);
        found.via = facts.via;
        return found;
    }
    facts.state = NeighbourState::None;
    facts.systemName = "keine Zeile";
    return facts;
}

// Windows names no limit; what it holds is the table's length.
NeighbourTable ReadNeighbourTable() {
    NeighbourTable table;
    const Rows read = ReadRows();
    if (MeansEmpty(read.code)) {
        table.read = true;
        table.inUse = 0;
        return table;
    }
    if (read.code != NO_ERROR) {
        table.code = WindowsCode(read.code, win32::RouteCodeName(read.code).c_str());
        return table;
    }
    table.read = true;
    for (const MIB_IPNET_ROW2& row : read.rows) {
        const NeighbourFacts facts = ReadRow(row);
        NeighbourEntry entry;
        entry.address = row.Address.Ipv4.sin_addr.s_addr;
        entry.interfaceIndex = row.InterfaceIndex;
        entry.state = facts.state;
        entry.mac = facts.mac;
        table.entries.push_back(entry);
    }
    table.inUse = static_cast<std::uint32_t>(table.entries.size());
    return table;
}

}  // namespace os
