// The path snapshot from IP Helper (route, link, addresses, neighbour), and
// the change reports of its notification calls, loaded by name like the
// route calls (Wine has some of them only as stubs).
#include "path_watch.h"

#include <algorithm>
#include <vector>

#include "ipv4.h"
#include "route_calls.h"

namespace os {

namespace {

// The interface's own IPv4 addresses in the table's order: from
// GetUnicastIpAddressTable, else from the older address table.
void ReadAddresses(std::uint32_t interfaceIndex, std::vector<InterfaceAddress>& addresses) {
    const win32::RouteCalls& calls = win32::RouteCallsInUse();
    if (calls.unicastIpAddressTable != nullptr && calls.freeMibTable != nullptr) {
        MIB_UNICASTIPADDRESS_TABLE* table = nullptr;
        if (calls.unicastIpAddressTable(AF_INET, &table) == NO_ERROR && table != nullptr) {
            for (::ULONG i = 0; i < table->NumEntries; ++i) {
                const MIB_UNICASTIPADDRESS_ROW& row = table->Table[i];
                if (row.InterfaceIndex != interfaceIndex || row.Address.si_family != AF_INET)
                    continue;
                addresses.push_back({row.Address.Ipv4.sin_addr.s_addr, row.OnLinkPrefixLength});
            }
            calls.freeMibTable(table);
            return;
        }
    }
    ::ULONG size = 0;
    if (calls.ipAddrTable(nullptr, &size, FALSE) != ERROR_INSUFFICIENT_BUFFER) return;
    std::vector<::DWORD> buffer((size + sizeof(::DWORD) - 1) / sizeof(::DWORD) + 1);
    auto* table = reinterpret_cast<::MIB_IPADDRTABLE*>(buffer.data());
    if (calls.ipAddrTable(table, &size, FALSE) != NO_ERROR) return;
    // Never read past the buffer, whatever the count says.
    const std::size_t room =
        (buffer.size() * sizeof(::DWORD) - sizeof(::DWORD)) / sizeof(::MIB_IPADDRROW);
    const std::size_t count = std::min<std::size_t>(table->dwNumEntries, room);
    for (std::size_t i = 0; i < count; ++i) {
        const ::MIB_IPADDRROW& row = table->table[i];
        if (row.dwIndex == interfaceIndex)
            addresses.push_back({row.dwAddr, LeadingOnes(row.dwMask)});
    }
}

}  // namespace

PathSnapshot ReadPathSnapshot(std::uint32_t destination) {
    PathSnapshot snapshot;
    const RouteFacts route = LookUpRoute(destination);
    snapshot.route = route.outcome;
    if (route.outcome != RouteOutcome::Found) return snapshot;
    snapshot.interfaceIndex = route.interfaceIndex;
    snapshot.gateway = route.gateway;
    bool up = false;
    const LinkFacts link = win32::LookUpLink(route.interfaceIndex, up);
    snapshot.linkKnown = link.known;
    snapshot.interfaceName = link.name;
    snapshot.up = up;
    snapshot.carrier = link.carrier;
    ReadAddresses(route.interfaceIndex, snapshot.addresses);
    const NeighbourFacts neighbour =
        LookUpNeighbour(route.gateway != 0 ? route.gateway : destination, route.interfaceIndex);
    snapshot.neighbour = neighbour.state;
    snapshot.mac = neighbour.mac;
    return snapshot;
}

struct PathChangeListener::State {
    std::function<void()> onChange;
    std::vector<::HANDLE> registrations;  // each one cancelled in the destructor
};

namespace {

// The notification calls' callbacks, on a thread of the system's; what
// changed is read again by onChange.
void CALLBACK InterfaceChanged(void* context, MIB_IPINTERFACE_ROW*, MIB_NOTIFICATION_TYPE) {
    static_cast<PathChangeListener::State*>(context)->onChange();
}
void CALLBACK AddressChanged(void* context, MIB_UNICASTIPADDRESS_ROW*, MIB_NOTIFICATION_TYPE) {
    static_cast<PathChangeListener::State*>(context)->onChange();
}
void CALLBACK RouteChanged(void* context, MIB_IPFORWARD_ROW2*, MIB_NOTIFICATION_TYPE) {
    static_cast<PathChangeListener::State*>(context)->onChange();
}

}  // namespace

PathChangeListener::PathChangeListener(std::function<void()> onChange)
    : state_(std::make_unique<State>()) {
    state_->onChange = std::move(onChange);
    const win32::RouteCalls& calls = win32::RouteCallsInUse();
    // Without a way to cancel, a registration would outlive the state.
    if (calls.cancelMibChangeNotify2 == nullptr) return;
    // A call that fails (ERROR_NOT_SUPPORTED where Wine has only a stub)
    // leaves its kind of change unreported; the others still report.
    ::HANDLE handle = nullptr;
    if (calls.notifyIpInterfaceChange != nullptr &&
        calls.notifyIpInterfaceChange(AF_INET, &InterfaceChanged, state_.get(), FALSE, &handle) ==
            NO_ERROR &&
        handle != nullptr)
        state_->registrations.push_back(handle);
    handle = nullptr;
    if (calls.notifyUnicastIpAddressChange != nullptr &&
        calls.notifyUnicastIpAddressChange(AF_INET, &AddressChanged, state_.get(), FALSE,
                                           &handle) == NO_ERROR &&
        handle != nullptr)
        state_->registrations.push_back(handle);
    handle = nullptr;
    if (calls.notifyRouteChange2 != nullptr &&
        calls.notifyRouteChange2(AF_INET, &RouteChanged, state_.get(), FALSE, &handle) ==
            NO_ERROR &&
        handle != nullptr)
        state_->registrations.push_back(handle);
}

PathChangeListener::~PathChangeListener() {
    // Returns once a callback under way has ended; none comes after.
    for (::HANDLE handle : state_->registrations)
        win32::RouteCallsInUse().cancelMibChangeNotify2(handle);
}

bool PathChangeListener::Listening() const {
    return !state_->registrations.empty();
}

}  // namespace os
