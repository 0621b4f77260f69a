// The neighbour (ARP) table over rtnetlink, as `ip neigh` and `ip ntable`
// read it: one entry's message for the path, the whole table and its limit
// for the search. Reading sends nothing onto any network.
#include "neighbours.h"

#include <linux/neighbour.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <functional>

#include "errno_code.h"
#include "netlink_attributes.h"
#include "netlink_socket.h"

namespace os {

namespace {

// Sends one dump request and hands each answering message to visit; the
// errno of the socket or the kernel, or 0.
int Dump(std::uint16_t type, const void* fixed, std::size_t fixedSize,
         const std::function<void(const nlmsghdr&)>& visit) {
    NetlinkSocket socket;
    NetlinkRequest request(type, fixed, fixedSize);
    return socket.Dump(request, visit);
}

// The kernel's state bits in the core's terms, with the name `ip neigh`
// shows; the strongest bit wins.
NeighbourState StateOf(unsigned state, std::string& name) {
    if (state & NUD_PERMANENT) {
        name = "PERMANENT";
        return NeighbourState::Permanent;
    }
    if (state & NUD_NOARP) {
        name = "NOARP";
        return NeighbourState::Permanent;
    }
    if (state & NUD_REACHABLE) {
        name = "REACHABLE";
        return NeighbourState::Reachable;
    }
    if (state & (NUD_STALE | NUD_DELAY | NUD_PROBE)) {
        name = state & NUD_STALE ? "STALE" : state & NUD_DELAY ? "DELAY" : "PROBE";
        return NeighbourState::Cached;
    }
    if (state & (NUD_INCOMPLETE | NUD_FAILED)) {
        name = state & NUD_INCOMPLETE ? "INCOMPLETE" : "FAILED";
        return NeighbourState::Unresolved;
    }
    name = "NONE";
    return NeighbourState::None;
}

// The arp_cache's limit and fill. gc_thresh3 counts the entries of every
// network namespace together, and its sysctl is not visible inside one;
// RTM_GETNEIGHTBL names both everywhere.
void ReadLimit(NeighbourTable& table) {
    ndtmsg request{};
    request.ndtm_family = AF_INET;
    Dump(RTM_GETNEIGHTBL, &request, sizeof request, [&](const nlmsghdr& message) {
        if (message.nlmsg_type != RTM_NEWNEIGHTBL) return;
        std::string name;
        std::optional<std::uint32_t> limit;
        std::optional<std::uint32_t> entries;
        ForEachAttribute<ndtmsg>(message, [&](unsigned type, const void* data, std::size_t size) {
            if (type == NDTA_NAME && size > 0)
                name.assign(static_cast<const char*>(data),
                            ::strnlen(static_cast<const char*>(data), size));
            if (type == NDTA_THRESH3 && size >= sizeof(std::uint32_t)) {
                std::uint32_t value = 0;
                std::memcpy(&value, data, sizeof value);
                limit = value;
            }
            if (type == NDTA_CONFIG && size >= sizeof(ndt_config)) {
                ndt_config config{};
                std::memcpy(&config, data, sizeof config);
                entries = config.ndtc_entries;
            }
        });
        if (name == "arp_cache" && limit) {
            table.limit = limit;
            table.inUse = entries;
        }
    });
}

}  // namespace

std::optional<NeighbourRow> ReadNeighbourMessage(const nlmsghdr& message) {
    NeighbourRow row;
    std::optional<std::uint32_t> confirmedTicks;
    const ndmsg* fixed =
        ForEachAttribute<ndmsg>(message, [&](unsigned type, const void* data, std::size_t size) {
            if (type == NDA_DST && size == 4) {
                std::memcpy(&row.entry.address, data, 4);
                row.hasAddress = true;
            }
            if (type == NDA_LLADDR && size == 6) {
                std::array<std::uint8_t, 6> mac{};
                std::memcpy(mac.data(), data, mac.size());
                row.entry.mac = mac;
            }
            if (type == NDA_CACHEINFO && size >= sizeof(nda_cacheinfo)) {
                nda_cacheinfo info{};
                std::memcpy(&info, data, sizeof info);
                confirmedTicks = info.ndm_confirmed;
            }
        });
    if (fixed == nullptr || fixed->ndm_family != AF_INET) return std::nullopt;
    row.entry.interfaceIndex = static_cast<std::uint32_t>(fixed->ndm_ifindex);
    row.systemState = fixed->ndm_state;
    row.entry.state = StateOf(fixed->ndm_state, row.systemName);
    // A failed entry may keep an old address.
    if (row.entry.state == NeighbourState::Unresolved) row.entry.mac.reset();
    // The cache's ages are in USER_HZ ticks.
    const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
    if (confirmedTicks && ticksPerSecond > 0)
        row.entry.confirmedAgo =
            std::chrono::milliseconds(std::int64_t{*confirmedTicks} * 1000 / ticksPerSecond);
    return row;
}

NeighbourTable ReadNeighbourTable() {
    NeighbourTable table;
    ndmsg request{};
    request.ndm_family = AF_INET;
    const int error = Dump(RTM_GETNEIGH, &request, sizeof request, [&](const nlmsghdr& message) {
        if (message.nlmsg_type != RTM_NEWNEIGH) return;
        const std::optional<NeighbourRow> row = ReadNeighbourMessage(message);
        if (row && row->hasAddress) table.entries.push_back(row->entry);
    });
    if (error != 0) {
        table.code = ErrnoCode(error);
        return table;
    }
    table.read = true;
    ReadLimit(table);
    return table;
}

}  // namespace os
