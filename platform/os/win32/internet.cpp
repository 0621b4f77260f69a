// Internet state: WinINet's own verdict, and the default route it is
// usually decided by, from the IPv4 routing table.
#include "os.h"

#include <windows.h>
#include <winsock2.h>

#include <iphlpapi.h>
#include <wininet.h>

#include <vector>

namespace os {

namespace {
// The default route with the lowest metric; none when the table cannot be
// read or holds none.
std::optional<DefaultRoute> ReadDefaultRoute(bool& read) {
    ::ULONG size = 0;
    read = false;
    if (::GetIpForwardTable(nullptr, &size, TRUE) != ERROR_INSUFFICIENT_BUFFER) {
        read = ::GetIpForwardTable(nullptr, &size, TRUE) == ERROR_NO_DATA;
        return std::nullopt;
    }
    std::vector<::DWORD> buffer((size + sizeof(::DWORD) - 1) / sizeof(::DWORD));
    auto* table = reinterpret_cast<::MIB_IPFORWARDTABLE*>(buffer.data());
    if (::GetIpForwardTable(table, &size, TRUE) != NO_ERROR) return std::nullopt;
    read = true;
    const ::MIB_IPFORWARDROW* best = nullptr;
    for (::DWORD i = 0; i < table->dwNumEntries; ++i) {
        const ::MIB_IPFORWARDROW& row = table->table[i];
        if (row.dwForwardDest != 0 || row.dwForwardMask != 0) continue;
        if (best == nullptr || row.dwForwardMetric1 < best->dwForwardMetric1) best = &row;
    }
    if (best == nullptr) return std::nullopt;
    return DefaultRoute{best->dwForwardNextHop, InterfaceName(best->dwForwardIfIndex)};
}
}  // namespace

InternetResult ReadInternetState() {
    InternetResult result;
    ::DWORD flags = 0;
    result.connected = ::InternetGetConnectedState(&flags, 0) != FALSE;
    result.lan = (flags & INTERNET_CONNECTION_LAN) != 0;
    result.modem = (flags & INTERNET_CONNECTION_MODEM) != 0;
    result.proxy = (flags & INTERNET_CONNECTION_PROXY) != 0;
    result.offline = (flags & INTERNET_CONNECTION_OFFLINE) != 0;
    result.route = ReadDefaultRoute(result.routesRead);
    return result;
}

}  // namespace os
