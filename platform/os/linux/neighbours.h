// The one reader of the kernel's neighbour (ARP) messages, for the path's
// look-up of one entry and the search's dump of the whole table.
#pragma once

#include <linux/netlink.h>

#include <optional>
#include <string>

#include "discovery_services.h"

namespace os {

struct NeighbourRow {
    NeighbourEntry entry;
    bool hasAddress = false;  // the message named the entry's address
    std::string systemName;   // the kernel's state, such as "REACHABLE"
    unsigned systemState = 0;
};

// An RTM_NEWNEIGH message in the core's terms; none when it is too short.
std::optional<NeighbourRow> ReadNeighbourMessage(const nlmsghdr& message);

}  // namespace os
