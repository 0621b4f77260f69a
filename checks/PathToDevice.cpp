#include "PathToDevice.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <utility>

#include "Catalogue.h"
#include "IPHelper.h"
#include "Interfaces.h"
#include "os.h"

namespace {

// Addresses arrive in network byte order; comparing ranges needs the value.
std::uint32_t HostValue(std::uint32_t network) {
    unsigned char bytes[4];
    std::memcpy(bytes, &network, sizeof bytes);
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
           (std::uint32_t{bytes[2]} << 8) | bytes[3];
}

std::string AddressText(std::uint32_t network) {
    return IpAddrToText(network);
}

std::string SubnetText(const LocalAddress& local) {
    return AddressText(local.address & local.mask) + "/" + std::to_string(PrefixLength(local.mask));
}

bool InSubnet(std::uint32_t destination, const LocalAddress& local) {
    return local.mask != 0 && (destination & local.mask) == (local.address & local.mask);
}

// The kind of address typed, when it is no device's address at all.
std::string KindSentence(const PathFacts& facts) {
    const std::uint32_t value = HostValue(facts.destination);
    const std::string address = AddressText(facts.destination);
    if (value == 0) return catalogue::PathUnspecifiedAddress();
    if (value == 0xFFFFFFFFu) return catalogue::PathLimitedBroadcastAddress();
    if ((value >> 24) == 127) return catalogue::PathLoopbackAddress(address);
    if ((value >> 28) == 0xE) return catalogue::PathMulticastAddress(address);
    for (const LocalAddress& local : facts.addresses)
        if (local.address == facts.destination)
            return catalogue::PathOwnAddress(
                address, catalogue::PathInterfaceName(local.interfaceIndex, local.interfaceName));
    for (const LocalAddress& local : facts.addresses) {
        // A /31 or /32 has no network or broadcast address of its own, and
        // a mask with gaps none that could be named.
        const int length = PrefixLength(local.mask);
        if (length < 0 || length > 30 || !InSubnet(facts.destination, local)) continue;
        const std::string interface =
            catalogue::PathInterfaceName(local.interfaceIndex, local.interfaceName);
        if (facts.destination == (local.address & local.mask))
            return catalogue::PathNetworkAddress(address, SubnetText(local), interface);
        if (facts.destination == (local.address | ~local.mask))
            return catalogue::PathBroadcastAddress(address, SubnetText(local), interface);
    }
    return std::string();
}

// Whether the next hop answered ARP in this run, as far as the entry tells.
enum class Heard { Now, Cached, Never, Permanent, Unknown };

Heard HeardFrom(const PathFacts& facts) {
    if (!facts.neighbour) return Heard::Unknown;
    const os::NeighbourFacts& entry = *facts.neighbour;
    // The cache counts in ticks of 10 ms: allow one.
    constexpr std::chrono::milliseconds kTick{10};
    switch (entry.state) {
        case os::NeighbourState::Reachable:
            // A system that gives no age keeps an entry reachable only for
            // a short while after it was confirmed.
            if (!entry.confirmedAgo || *entry.confirmedAgo <= facts.sinceEcho + kTick)
                return entry.mac ? Heard::Now : Heard::Never;
            return Heard::Cached;
        case os::NeighbourState::Cached:
            return entry.mac ? Heard::Cached : Heard::Never;
        case os::NeighbourState::None:
        case os::NeighbourState::Unresolved:
            return Heard::Never;
        case os::NeighbourState::Permanent:
            return Heard::Permanent;
        case os::NeighbourState::Failed:
            break;
    }
    return Heard::Unknown;
}

std::string NeighbourFact(const PathFacts& facts, Heard heard) {
    const os::NeighbourFacts& entry = *facts.neighbour;
    const std::string hop = AddressText(facts.nextHop);
    const std::string mac = entry.mac ? MacText(*entry.mac) : std::string();
    switch (heard) {
        case Heard::Now:
            return catalogue::PathArpAnsweredFact(hop, mac, entry.systemName);
        case Heard::Cached:
            return catalogue::PathArpCachedFact(hop, mac, entry.confirmedAgo, entry.systemName);
        case Heard::Never:
            return catalogue::PathArpNoAnswerFact(hop, entry.systemName);
        case Heard::Permanent:
            return catalogue::PathArpPermanentFact(hop, mac, entry.systemName);
        case Heard::Unknown:
            break;
    }
    return catalogue::PathArpUnreadableFact(hop, entry.systemName);
}

std::string RouteRefusalName(os::RouteOutcome outcome) {
    switch (outcome) {
        case os::RouteOutcome::Unreachable:
            return "unreachable";
        case os::RouteOutcome::Prohibited:
            return "prohibit";
        case os::RouteOutcome::Blackhole:
            return "blackhole";
        default:
            return std::string();
    }
}

}  // namespace

std::string MacText(const std::array<std::uint8_t, 6>& mac) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (std::size_t i = 0; i < mac.size(); ++i) {
        if (i > 0) text += '-';
        text += kDigits[mac[i] >> 4];
        text += kDigits[mac[i] & 0x0F];
    }
    return text;
}

PathFacts ReadPathToDevice(std::uint32_t destination, std::vector<LocalAddress> addresses,
                           std::chrono::milliseconds sinceEcho) {
    PathFacts facts;
    facts.destination = destination;
    facts.sinceEcho = sinceEcho;
    facts.addresses = std::move(addresses);
    facts.route = os::LookUpRoute(destination);
    if (facts.route.outcome != os::RouteOutcome::Found) return facts;
    // Windows' older route call names the interface's own address as the
    // next hop of a direct route, and no source address.
    for (const LocalAddress& local : facts.addresses) {
        if (local.address == facts.route.gateway) facts.route.gateway = 0;
        if (facts.route.source == 0 && local.interfaceIndex == facts.route.interfaceIndex &&
            InSubnet(facts.route.gateway != 0 ? facts.route.gateway : destination, local))
            facts.route.source = local.address;
    }
    facts.link = os::LookUpLink(facts.route.interfaceIndex);
    facts.nextHop = facts.route.gateway != 0 ? facts.route.gateway : destination;
    // This PC's own addresses, broadcast and multicast have no ARP entry
    // that would tell anything about a device.
    if (KindSentence(facts).empty())
        facts.neighbour = os::LookUpNeighbour(facts.nextHop, facts.route.interfaceIndex);
    return facts;
}

Finding DiagnosePath(const PathFacts& facts, EchoForPath echo) {
    std::vector<std::string> sentences;  // most telling first
    std::vector<std::string> lines;
    const std::string address = AddressText(facts.destination);
    const os::RouteFacts& route = facts.route;
    const bool found = route.outcome == os::RouteOutcome::Found;

    // The interface's name: the link's, else the address table's.
    std::string name = facts.link.name;
    for (const LocalAddress& local : facts.addresses)
        if (name.empty() && local.interfaceIndex == route.interfaceIndex)
            name = local.interfaceName;
    const std::string interface = catalogue::PathInterfaceName(route.interfaceIndex, name);

    if (std::string kind = KindSentence(facts); !kind.empty()) sentences.push_back(kind);

    // The route.
    switch (route.outcome) {
        case os::RouteOutcome::Found:
            break;
        case os::RouteOutcome::NoRoute:
            sentences.push_back(catalogue::PathNoRoute(address));
            break;
        case os::RouteOutcome::Unreachable:
        case os::RouteOutcome::Prohibited:
        case os::RouteOutcome::Blackhole:
            sentences.push_back(
                catalogue::PathRouteRefused(address, RouteRefusalName(route.outcome)));
            break;
        case os::RouteOutcome::Failed:
            sentences.push_back(catalogue::PathTablesUnreadable());
            break;
    }
    if (found) {
        lines.push_back(catalogue::PathInterfaceFact(
            interface, route.interfaceIndex,
            route.source != 0 ? AddressText(route.source) : std::string()));
        const std::string prefix =
            route.prefix && route.prefixLength >= 0
                ? AddressText(*route.prefix) + "/" + std::to_string(route.prefixLength)
                : std::string();
        // An ordinary route's type says nothing.
        const std::string type = route.systemName != "unicast" ? route.systemName : std::string();
        lines.push_back(catalogue::PathNextHopFact(
            route.gateway != 0 ? AddressText(route.gateway) : std::string(), prefix, type));
    } else {
        lines.push_back(catalogue::PathNoRouteFact(route.systemName, route.systemCode));
    }

    // The link of the interface the packets leave through.
    const bool noLink = found && (route.linkDown || (facts.link.known && !facts.link.carrier));
    if (noLink) sentences.push_back(catalogue::PathNoLink(interface));
    if (found && facts.link.known)
        lines.push_back(
            catalogue::PathLinkFact(interface, facts.link.carrier, facts.link.systemState));

    // The device's network on more than one interface.
    std::set<std::uint32_t> holders;
    std::vector<std::string> holderNames;
    for (const LocalAddress& local : facts.addresses) {
        if (!InSubnet(facts.destination, local) || !holders.insert(local.interfaceIndex).second)
            continue;
        holderNames.push_back(
            catalogue::PathInterfaceName(local.interfaceIndex, local.interfaceName));
    }
    std::string twoInterfaces;
    if (holders.size() >= 2)
        twoInterfaces =
            catalogue::PathWrongInterface(address, holderNames, found ? interface : std::string());
    const bool answered = echo == EchoForPath::Answered;
    if (!twoInterfaces.empty() && !answered) sentences.push_back(twoInterfaces);

    // The next hop's answer to ARP, after an echo that went out unanswered.
    const Heard heard = HeardFrom(facts);
    if (facts.neighbour) lines.push_back(NeighbourFact(facts, heard));
    const bool direct = found && route.gateway == 0;
    const bool inSomeSubnet =
        std::any_of(facts.addresses.begin(), facts.addresses.end(),
                    [&](const LocalAddress& a) { return InSubnet(facts.destination, a); });
    const std::string mac =
        facts.neighbour && facts.neighbour->mac ? MacText(*facts.neighbour->mac) : std::string();
    if (found && !noLink && echo == EchoForPath::TimedOut && facts.neighbour) {
        if (direct) {
            if (heard == Heard::Now)
                sentences.push_back(catalogue::PathFirewallBlocksEcho(mac));
            else if (heard == Heard::Never)
                sentences.push_back(catalogue::PathNoDeviceAnswers(address, interface));
            else if (heard == Heard::Cached)
                sentences.push_back(catalogue::PathOnlyCachedMac(address, mac));
        } else {
            const std::string gateway = AddressText(route.gateway);
            if (heard == Heard::Now)
                sentences.push_back(catalogue::PathGatewayAnswers(gateway, interface, mac));
            else if (heard == Heard::Never)
                sentences.push_back(catalogue::PathGatewaySilent(gateway, interface));
        }
    }
    // A device outside every network of this PC, reached only by a gateway.
    if (found && !direct && !inSomeSubnet && !answered)
        sentences.push_back(
            catalogue::PathOutsideNetworks(address, AddressText(route.gateway), interface));
    if (!twoInterfaces.empty() && answered) sentences.push_back(twoInterfaces);

    // This PC's networks, shortened for PCs with very many addresses.
    if (!facts.addresses.empty()) {
        constexpr std::size_t kShown = 8;
        std::vector<std::string> networks;
        for (std::size_t i = 0; i < facts.addresses.size() && i < kShown; ++i) {
            const LocalAddress& local = facts.addresses[i];
            networks.push_back(catalogue::PathOnInterface(
                AddressText(local.address) + "/" + std::to_string(PrefixLength(local.mask)),
                catalogue::PathInterfaceName(local.interfaceIndex, local.interfaceName)));
        }
        const std::size_t more =
            facts.addresses.size() > kShown ? facts.addresses.size() - kShown : 0;
        lines.push_back(catalogue::PathNetworksFact(networks, more));
    }
    std::string via = route.via;
    if (facts.neighbour && !facts.neighbour->via.empty())
        via += (via.empty() ? "" : ", ") + facts.neighbour->via;
    if (!via.empty()) lines.push_back(catalogue::PathReadWithFact(via));

    Finding finding;
    if (!sentences.empty()) {
        finding.Text = sentences.front();
        finding.Facts.assign(sentences.begin() + 1, sentences.end());
    }
    finding.Facts.insert(finding.Facts.end(), lines.begin(), lines.end());
    return finding;
}

EchoForPath EchoForPathOf(const RunRecord& record) {
    const CheckRecord& ping = record[RunCheck::Ping];
    if (ping.verdict == Verdict::Passed) return EchoForPath::Answered;
    if (!record.echo.sent) return EchoForPath::NotSent;
    // An answer from anyone but the device is a router's report.
    if (record.echo.from) return EchoForPath::RouterError;
    return EchoForPath::TimedOut;
}
