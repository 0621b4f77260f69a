// The route, link, address and neighbour look-ups over a socket the caller
// keeps, so that several of them in a row share one (the path snapshot).
#pragma once

#include <cstdint>
#include <vector>

#include "netlink_socket.h"
#include "path_watch.h"
#include "route.h"

namespace os {

// withTableEntry: also ask for the matched entry's prefix and flags (a
// second request).
RouteFacts LookUpRoute(NetlinkSocket& socket, std::uint32_t destination, bool withTableEntry);

struct LinkRead {
    LinkFacts facts;
    bool up = false;  // administratively up (IFF_UP)
};
LinkRead LookUpLink(NetlinkSocket& socket, std::uint32_t interfaceIndex);

NeighbourFacts LookUpNeighbour(NetlinkSocket& socket, std::uint32_t address,
                               std::uint32_t interfaceIndex);

// Appends the interface's own IPv4 addresses in the kernel's order.
void ReadAddresses(NetlinkSocket& socket, std::uint32_t interfaceIndex,
                   std::vector<InterfaceAddress>& addresses);

}  // namespace os
