// The IP Helper calls of Windows Vista and later that route.cpp loads by
// name, in one table that the route, link and neighbour readers share, so that a test can put in
// calls that answer with crafted rows and codes (Wine lacks some of them or has them only as
// stubs).
#pragma once

#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include <iphlpapi.h>
#include <netioapi.h>

#include <cstdint>
#include <string>

#include "route.h"

namespace win32 {

// Null where the system lacks the call; the older calls that every system
// has are here too, so that a test can craft their answers as well.
struct RouteCalls {
    decltype(::GetBestRoute)* bestRoute = nullptr;
    decltype(::GetIpAddrTable)* ipAddrTable = nullptr;
    decltype(::GetBestRoute2)* bestRoute2 = nullptr;
    decltype(::GetIfEntry2)* ifEntry2 = nullptr;
    decltype(::GetIpNetEntry2)* ipNetEntry2 = nullptr;
    decltype(::GetIpNetTable2)* ipNetTable2 = nullptr;
    decltype(::FreeMibTable)* freeMibTable = nullptr;
    // The path snapshot's addresses and the change reports.
    decltype(::GetUnicastIpAddressTable)* unicastIpAddressTable = nullptr;
    decltype(::NotifyIpInterfaceChange)* notifyIpInterfaceChange = nullptr;
    decltype(::NotifyUnicastIpAddressChange)* notifyUnicastIpAddressChange = nullptr;
    decltype(::NotifyRouteChange2)* notifyRouteChange2 = nullptr;
    decltype(::CancelMibChangeNotify2)* cancelMibChangeNotify2 = nullptr;
};

// The calls iphlpapi.dll exports on this system.
RouteCalls SystemRouteCalls();

// For tests only: the calls LookUpRoute, LookUpLink, LookUpNeighbour and
// ReadNeighbourTable use from now on, in place of SystemRouteCalls().
void ReplaceRouteCalls(const RouteCalls& calls);

// The calls in use: the system's, or a test's.
const RouteCalls& RouteCallsInUse();

// LookUpLink, and whether the interface is administratively up.
os::LinkFacts LookUpLink(std::uint32_t interfaceIndex, bool& up);

// "ERROR_NOT_FOUND", or "Code 1234" for a code without a name here.
std::string RouteCodeName(::DWORD code);

}  // namespace win32
