// Route, link, addresses and neighbour from the kernel's tables over
// rtnetlink, the way `ip route get`, `ip link show`, `ip addr show` and
// `ip neigh get` read them (the neighbour's message is read in
// neighbours.cpp). Each request asks for one entry or one table; the kernel
// answers from its tables and sends nothing onto any network.
#include <linux/neighbour.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "neighbours.h"
#include "netlink_attributes.h"
#include "netlink_socket.h"
#include "route.h"
#include "route_tables.h"

namespace os {

namespace {

std::uint32_t U32(const void* data, std::size_t size) {
    std::uint32_t value = 0;
    if (size >= sizeof value) std::memcpy(&value, data, sizeof value);
    return value;
}

const char* RouteTypeName(unsigned type) {
    switch (type) {
        case RTN_UNICAST:
            return "unicast";
        case RTN_LOCAL:
            return "local";
        case RTN_BROADCAST:
            return "broadcast";
        case RTN_ANYCAST:
            return "anycast";
        case RTN_MULTICAST:
            return "multicast";
        case RTN_BLACKHOLE:
            return "blackhole";
        case RTN_UNREACHABLE:
            return "unreachable";
        case RTN_PROHIBIT:
            return "prohibit";
        case RTN_THROW:
            return "throw";
        default:
            return "other";
    }
}

// The errors a route look-up answers with: each route type that refuses
// has an errno of its own, and "no route" has ENETUNREACH.
void ReadRouteError(int error, RouteFacts& facts) {
    facts.systemCode = error;
    switch (error) {
        case ENETUNREACH:
            facts.outcome = RouteOutcome::NoRoute;
            facts.systemName = "ENETUNREACH";
            break;
        case EHOSTUNREACH:
            facts.outcome = RouteOutcome::Unreachable;
            facts.systemName = "EHOSTUNREACH";
            break;
        case EACCES:
            facts.outcome = RouteOutcome::Prohibited;
            facts.systemName = "EACCES";
            break;
        case EINVAL:  // the request is well formed: only a blackhole route gives it
            facts.outcome = RouteOutcome::Blackhole;
            facts.systemName = "EINVAL";
            break;
        default:
            facts.outcome = RouteOutcome::Failed;
            facts.systemName = std::string("errno ") + std::to_string(error);
            break;
    }
}

NetlinkAnswer AskRoute(NetlinkSocket& socket, std::uint32_t destination, unsigned flags) {
    rtmsg route{};
    route.rtm_family = AF_INET;
    route.rtm_dst_len = 32;
    route.rtm_flags = flags;
    NetlinkRequest request(RTM_GETROUTE, &route, sizeof route);
    request.Attribute(RTA_DST, &destination, sizeof destination);
    return socket.Ask(request);
}

}  // namespace

RouteFacts LookUpRoute(NetlinkSocket& socket, std::uint32_t destination, bool withTableEntry) {
    RouteFacts facts;
    facts.via = "RTM_GETROUTE";
    // The route a packet would take, as `ip route get` shows it.
    const NetlinkAnswer taken = AskRoute(socket, destination, 0);
    if (taken.error != 0) {
        ReadRouteError(taken.error, facts);
        return facts;
    }
    const rtmsg* route = ForEachAttribute<rtmsg>(
        taken.Header(), [&](unsigned type, const void* data, std::size_t size) {
            if (type == RTA_OIF) facts.interfaceIndex = U32(data, size);
            if (type == RTA_PREFSRC) facts.source = U32(data, size);
            if (type == RTA_GATEWAY) facts.gateway = U32(data, size);
        });
    if (route == nullptr) {
        ReadRouteError(EBADMSG, facts);
        return facts;
    }
    facts.outcome = RouteOutcome::Found;
    facts.systemName = RouteTypeName(route->rtm_type);
    if (!withTableEntry) return facts;

    // The table entry that matched: its prefix and its next hop's flags.
    const NetlinkAnswer matched = AskRoute(socket, destination, RTM_F_FIB_MATCH);
    if (matched.error != 0) return facts;
    std::uint32_t prefix = 0;
    const rtmsg* entry = ForEachAttribute<rtmsg>(
        matched.Header(), [&](unsigned type, const void* data, std::size_t size) {
            if (type == RTA_DST) prefix = U32(data, size);
        });
    if (entry == nullptr) return facts;
    facts.via += ", RTM_F_FIB_MATCH";
    facts.prefix = prefix;  // absent for the default route: 0.0.0.0/0
    facts.prefixLength = entry->rtm_dst_len;
    facts.linkDown = (entry->rtm_flags & RTNH_F_LINKDOWN) != 0;
    return facts;
}

LinkRead LookUpLink(NetlinkSocket& socket, std::uint32_t interfaceIndex) {
    LinkRead read;
    LinkFacts& facts = read.facts;
    ifinfomsg link{};
    link.ifi_family = AF_UNSPEC;
    link.ifi_index = static_cast<int>(interfaceIndex);
    NetlinkRequest request(RTM_GETLINK, &link, sizeof link);
    // Without statistics and the like: the answer stays small.
    const std::uint32_t noExtras = 0;
    request.Attribute(IFLA_EXT_MASK, &noExtras, sizeof noExtras);
    const NetlinkAnswer answer = socket.Ask(request);
    if (answer.error != 0) return read;
    int carrier = -1;
    int operState = -1;
    const ifinfomsg* found = ForEachAttribute<ifinfomsg>(
        answer.Header(), [&](unsigned type, const void* data, std::size_t size) {
            if (type == IFLA_IFNAME && size > 0)
                facts.name.assign(static_cast<const char*>(data),
                                  ::strnlen(static_cast<const char*>(data), size));
            if (type == IFLA_CARRIER && size >= 1)
                carrier = *static_cast<const std::uint8_t*>(data);
            if (type == IFLA_OPERSTATE && size >= 1)
                operState = *static_cast<const std::uint8_t*>(data);
        });
    if (found == nullptr) return read;
    facts.known = true;
    static constexpr const char* kOperStates[] = {"UNKNOWN", "NOTPRESENT", "DOWN", "LOWERLAYERDOWN",
                                                  "TESTING", "DORMANT",    "UP"};
    if (operState >= 0 && operState < 7) facts.systemState = kOperStates[operState];
    read.up = (found->ifi_flags & IFF_UP) != 0;
    // Kernels without IFLA_CARRIER still say whether the link is up.
    constexpr int kOperUp = 6;
    const bool lowerUp = carrier >= 0 ? carrier != 0 : operState == kOperUp;
    facts.carrier = read.up && lowerUp;
    return read;
}

NeighbourFacts LookUpNeighbour(NetlinkSocket& socket, std::uint32_t address,
                               std::uint32_t interfaceIndex) {
    NeighbourFacts facts;
    facts.via = "RTM_GETNEIGH";
    ndmsg neighbour{};
    neighbour.ndm_family = AF_INET;
    neighbour.ndm_ifindex = static_cast<int>(interfaceIndex);
    NetlinkRequest request(RTM_GETNEIGH, &neighbour, sizeof neighbour);
    request.Attribute(NDA_DST, &address, sizeof address);
    const NetlinkAnswer answer = socket.Ask(request);
    if (answer.error == ENOENT) {
        facts.state = NeighbourState::None;
        facts.systemName = "ENOENT";
        facts.systemCode = ENOENT;
        return facts;
    }
    if (answer.error != 0) {
        facts.systemName = std::string("errno ") + std::to_string(answer.error);
        facts.systemCode = answer.error;
        return facts;
    }
    const std::optional<NeighbourRow> row = ReadNeighbourMessage(answer.Header());
    if (!row) {
        facts.systemName = "EBADMSG";
        return facts;
    }
    facts.state = row->entry.state;
    facts.mac = row->entry.mac;
    facts.confirmedAgo = row->entry.confirmedAgo;
    facts.systemName = row->systemName;
    facts.systemCode = static_cast<long>(row->systemState);
    return facts;
}

void ReadAddresses(NetlinkSocket& socket, std::uint32_t interfaceIndex,
                   std::vector<InterfaceAddress>& addresses) {
    ifaddrmsg request{};
    request.ifa_family = AF_INET;
    NetlinkRequest dump(RTM_GETADDR, &request, sizeof request);
    // Older kernels ignore the index in a dump request: the filter is ours.
    socket.Dump(dump, [&](const nlmsghdr& message) {
        if (message.nlmsg_type != RTM_NEWADDR) return;
        std::optional<std::uint32_t> local;
        std::optional<std::uint32_t> address;
        const ifaddrmsg* fixed = ForEachAttribute<ifaddrmsg>(
            message, [&](unsigned type, const void* data, std::size_t size) {
                if (size != 4) return;
                if (type == IFA_LOCAL) local = U32(data, size);
                if (type == IFA_ADDRESS) address = U32(data, size);
            });
        if (fixed == nullptr || fixed->ifa_family != AF_INET || fixed->ifa_index != interfaceIndex)
            return;
        // On a point-to-point link IFA_ADDRESS is the peer's; IFA_LOCAL is
        // always the PC's own.
        const std::optional<std::uint32_t> own = local ? local : address;
        if (own) addresses.push_back({*own, fixed->ifa_prefixlen});
    });
}

// Each of these asks over a socket of its own.

RouteFacts LookUpRoute(std::uint32_t destination) {
    NetlinkSocket socket;
    return LookUpRoute(socket, destination, true);
}

LinkFacts LookUpLink(std::uint32_t interfaceIndex) {
    NetlinkSocket socket;
    return LookUpLink(socket, interfaceIndex).facts;
}

NeighbourFacts LookUpNeighbour(std::uint32_t address, std::uint32_t interfaceIndex) {
    NetlinkSocket socket;
    return LookUpNeighbour(socket, address, interfaceIndex);
}

}  // namespace os
