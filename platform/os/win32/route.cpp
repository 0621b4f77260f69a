// Route and link from IP Helper (the neighbour in neighbours.cpp). The calls of Windows Vista and
// later are loaded by name, because older systems (and Wine, for some of
// them) lack them; each falls back to the older call that every system has.
// None of these calls sends anything (unlike SendARP, which is never used).
#include "route.h"
#include "ipv4.h"
#include "os.h"
#include "route_calls.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "wide_text.h"

namespace os {

namespace {

// A function of iphlpapi.dll, or null where this system lacks it.
template <typename Function>
Function* Load(const char* name) {
    const HMODULE module = ::GetModuleHandleW(L"iphlpapi.dll");
    if (module == nullptr) return nullptr;
    return reinterpret_cast<Function*>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
}

// iphlpapi.dll is linked, so what it exports is known once for the process.
win32::RouteCalls& CallsInUse() {
    static win32::RouteCalls calls = win32::SystemRouteCalls();
    return calls;
}

// What "no route" looks like from either route call.
bool MeansNoRoute(::DWORD code) {
    return code == ERROR_NETWORK_UNREACHABLE || code == ERROR_HOST_UNREACHABLE ||
           code == ERROR_NOT_FOUND;
}

// The older route call names no source address, and may name the
// interface's own address as the next hop of a direct route whatever its
// type says: the PC's address table tells both.
void FillFromOwnAddresses(RouteFacts& facts, std::uint32_t destination) {
    ::ULONG size = 0;
    if (CallsInUse().ipAddrTable(nullptr, &size, FALSE) != ERROR_INSUFFICIENT_BUFFER) return;
    std::vector<::DWORD> buffer((size + sizeof(::DWORD) - 1) / sizeof(::DWORD) + 1);
    auto* table = reinterpret_cast<::MIB_IPADDRTABLE*>(buffer.data());
    if (CallsInUse().ipAddrTable(table, &size, FALSE) != NO_ERROR) return;
    // Rows copied out of the buffer, never read past it.
    const auto* bytes = reinterpret_cast<const unsigned char*>(buffer.data());
    const std::size_t room =
        (buffer.size() * sizeof(::DWORD) - sizeof(::DWORD)) / sizeof(::MIB_IPADDRROW);
    std::vector<::MIB_IPADDRROW> rows(std::min<std::size_t>(buffer[0], room));
    if (!rows.empty())
        std::memcpy(rows.data(), bytes + sizeof(::DWORD), rows.size() * sizeof(::MIB_IPADDRROW));
    for (const ::MIB_IPADDRROW& own : rows)
        if (own.dwAddr == facts.gateway) facts.gateway = 0;
    const std::uint32_t onLink = facts.gateway != 0 ? facts.gateway : destination;
    for (const ::MIB_IPADDRROW& own : rows) {
        if (facts.source != 0) break;
        if (own.dwIndex == facts.interfaceIndex && own.dwMask != 0 &&
            (onLink & own.dwMask) == (own.dwAddr & own.dwMask))
            facts.source = own.dwAddr;
    }
}

}  // namespace

RouteFacts LookUpRoute(std::uint32_t destination) {
    RouteFacts facts;
    if (auto* bestRoute2 = CallsInUse().bestRoute2) {
        SOCKADDR_INET target{};
        target.Ipv4.sin_family = AF_INET;
        target.Ipv4.sin_addr.s_addr = destination;
        MIB_IPFORWARD_ROW2 row{};
        SOCKADDR_INET source{};
        const ::DWORD result = bestRoute2(nullptr, 0, nullptr, &target, 0, &row, &source);
        if (result == NO_ERROR) {
            facts.outcome = RouteOutcome::Found;
            facts.via = "GetBestRoute2";
            facts.interfaceIndex = row.InterfaceIndex;
            if (source.si_family == AF_INET) facts.source = source.Ipv4.sin_addr.s_addr;
            // An on-link route's next hop is 0.0.0.0.
            if (row.NextHop.si_family == AF_INET) facts.gateway = row.NextHop.Ipv4.sin_addr.s_addr;
            facts.prefix = row.DestinationPrefix.Prefix.Ipv4.sin_addr.s_addr;
            facts.prefixLength = row.DestinationPrefix.PrefixLength;
            return facts;
        }
        // Wine has it only as a stub; Windows' own failure is checked again
        // below with the older call.
        facts.via = "GetBestRoute2 (" + win32::RouteCodeName(result) + "), ";
    }
    MIB_IPFORWARDROW row{};
    const ::DWORD result = CallsInUse().bestRoute(destination, 0, &row);
    facts.via += "GetBestRoute";
    if (result != NO_ERROR) {
        facts.outcome = MeansNoRoute(result) ? RouteOutcome::NoRoute : RouteOutcome::Failed;
        facts.systemName = win32::RouteCodeName(result);
        facts.systemCode = static_cast<long>(result);
        return facts;
    }
    facts.outcome = RouteOutcome::Found;
    facts.interfaceIndex = row.dwForwardIfIndex;
    // A direct route names the interface's own address (Windows) or
    // 0.0.0.0 (Wine) as its next hop; only an indirect one has a gateway.
    if (row.dwForwardType != MIB_IPROUTE_TYPE_DIRECT) facts.gateway = row.dwForwardNextHop;
    facts.prefix = row.dwForwardDest;
    facts.prefixLength = os::LeadingOnes(row.dwForwardMask);
    FillFromOwnAddresses(facts, destination);
    return facts;
}

LinkFacts LookUpLink(std::uint32_t interfaceIndex) {
    bool up = false;
    return win32::LookUpLink(interfaceIndex, up);
}

}  // namespace os

namespace win32 {

os::LinkFacts LookUpLink(std::uint32_t interfaceIndex, bool& up) {
    os::LinkFacts facts;
    if (auto* ifEntry2 = os::CallsInUse().ifEntry2) {
        MIB_IF_ROW2 row{};
        row.InterfaceIndex = interfaceIndex;
        if (ifEntry2(&row) == NO_ERROR) {
            facts.known = true;
            up = row.AdminStatus == NET_IF_ADMIN_STATUS_UP;
            facts.name = win32::Utf8(row.Alias);
            facts.carrier = row.OperStatus == IfOperStatusUp &&
                            row.MediaConnectState != MediaConnectStateDisconnected;
            static constexpr const char* kStates[] = {"",
                                                      "IfOperStatusUp",
                                                      "IfOperStatusDown",
                                                      "IfOperStatusTesting",
                                                      "IfOperStatusUnknown",
                                                      "IfOperStatusDormant",
                                                      "IfOperStatusNotPresent",
                                                      "IfOperStatusLowerLayerDown"};
            if (row.OperStatus >= 1 && row.OperStatus <= 7)
                facts.systemState = kStates[row.OperStatus];
            return facts;
        }
    }
    MIB_IFROW row{};
    row.dwIndex = interfaceIndex;
    if (::GetIfEntry(&row) != NO_ERROR) return facts;
    facts.known = true;
    up = row.dwAdminStatus == MIB_IF_ADMIN_STATUS_UP;
    facts.name = os::InterfaceName(interfaceIndex);
    if (facts.name.empty())
        facts.name.assign(reinterpret_cast<const char*>(row.bDescr),
                          std::min<::DWORD>(row.dwDescrLen, sizeof row.bDescr));
    facts.carrier = row.dwOperStatus == IF_OPER_STATUS_OPERATIONAL ||
                    row.dwOperStatus == IF_OPER_STATUS_CONNECTED;
    facts.systemState = "dwOperStatus " + std::to_string(row.dwOperStatus);
    return facts;
}

// The names of the codes these calls answer with.
std::string RouteCodeName(::DWORD code) {
    switch (code) {
        case NO_ERROR:
            return "NO_ERROR";
        case ERROR_FILE_NOT_FOUND:
            return "ERROR_FILE_NOT_FOUND";
        case ERROR_NOT_SUPPORTED:
            return "ERROR_NOT_SUPPORTED";
        case ERROR_INVALID_PARAMETER:
            return "ERROR_INVALID_PARAMETER";
        case ERROR_CALL_NOT_IMPLEMENTED:
            return "ERROR_CALL_NOT_IMPLEMENTED";
        case ERROR_NO_DATA:
            return "ERROR_NO_DATA";
        case ERROR_NOT_FOUND:
            return "ERROR_NOT_FOUND";
        case ERROR_NETWORK_UNREACHABLE:
            return "ERROR_NETWORK_UNREACHABLE";
        case ERROR_HOST_UNREACHABLE:
            return "ERROR_HOST_UNREACHABLE";
        default:
            return "Code " + std::to_string(code);
    }
}

RouteCalls SystemRouteCalls() {
    RouteCalls calls;
    calls.bestRoute = &::GetBestRoute;
    calls.ipAddrTable = &::GetIpAddrTable;
    calls.bestRoute2 = os::Load<decltype(::GetBestRoute2)>("GetBestRoute2");
    calls.ifEntry2 = os::Load<decltype(::GetIfEntry2)>("GetIfEntry2");
    calls.ipNetEntry2 = os::Load<decltype(::GetIpNetEntry2)>("GetIpNetEntry2");
    calls.ipNetTable2 = os::Load<decltype(::GetIpNetTable2)>("GetIpNetTable2");
    calls.freeMibTable = os::Load<decltype(::FreeMibTable)>("FreeMibTable");
    calls.unicastIpAddressTable =
        os::Load<decltype(::GetUnicastIpAddressTable)>("GetUnicastIpAddressTable");
    calls.notifyIpInterfaceChange =
        os::Load<decltype(::NotifyIpInterfaceChange)>("NotifyIpInterfaceChange");
    calls.notifyUnicastIpAddressChange =
        os::Load<decltype(::NotifyUnicastIpAddressChange)>("NotifyUnicastIpAddressChange");
    calls.notifyRouteChange2 = os::Load<decltype(::NotifyRouteChange2)>("NotifyRouteChange2");
    calls.cancelMibChangeNotify2 =
        os::Load<decltype(::CancelMibChangeNotify2)>("CancelMibChangeNotify2");
    return calls;
}

void ReplaceRouteCalls(const RouteCalls& calls) {
    os::CallsInUse() = calls;
}

const RouteCalls& RouteCallsInUse() {
    return os::CallsInUse();
}

}  // namespace win32
