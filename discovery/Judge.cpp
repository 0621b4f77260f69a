/*
 * Decides how each received datagram counts, whether a neighbour entry shows an ARP answer during
 * the search, and the order of responders in the result.
 */
#include "Judge.h"

#include <algorithm>

#include "ControllerProtocol.h"
#include "ipv4.h"

namespace discovery {

const char* ClassKey(ResponderClass kind) {
    switch (kind) {
        case ResponderClass::Controller:
            return "controller";
        case ResponderClass::OtherReply:
            return "other_reply";
        case ResponderClass::NoService:
            return "no_service";
        case ResponderClass::ForeignSubnet:
            return "foreign_subnet";
    }
    return "";
}

DatagramVerdict JudgeDatagram(const DatagramFacts& facts) {
    // The source port is tested first, so a datagram from any other port is dropped even when its
    // sender is already listed.
    if (facts.fromPort != controller_protocol::kPort) return DatagramVerdict::Dropped;
    if (facts.alreadyListed) return DatagramVerdict::Repeated;
    const auto kind =
        facts.controllerReply ? DatagramVerdict::Controller : DatagramVerdict::OtherReply;
    // On the sweep's socket only senders asked before the reply count; anyone else is dropped.
    if (!facts.viaBroadcast) return facts.askedBefore ? kind : DatagramVerdict::Dropped;
    // A broadcast reply from outside the PC's subnets counts as ForeignSubnet whatever its
    // content.
    return facts.insideOwnSubnets ? kind : DatagramVerdict::ForeignSubnet;
}

bool AnsweredArp(const os::NeighbourEntry& entry, std::chrono::milliseconds searchTime) {
    if (!entry.mac) return false;
    if (entry.state == os::NeighbourState::Reachable) return true;
    if (entry.state != os::NeighbourState::Cached) return false;
    // A cached entry counts only when it was confirmed during the search.
    return !entry.confirmedAgo || *entry.confirmedAgo <= searchTime;
}

void SortResponders(std::vector<Responder>& responders) {
    std::stable_sort(responders.begin(), responders.end(),
                     [](const Responder& a, const Responder& b) {
                         if (a.kind != b.kind)
                             return static_cast<int>(a.kind) < static_cast<int>(b.kind);
                         return os::HostOrder(a.address) < os::HostOrder(b.address);
                     });
}

}  // namespace discovery
