/*
 * Reads the system's route, link and neighbour tables for one destination after the echo, and
 * turns them, with this PC's address list and the echo's outcome, into one Finding.
 * ReadPathToDevice fills a PathFacts step by step: the route first, and only for a found route the
 * link, the interface name, the next hop and, for an ordinary address, its neighbour entry.
 * DiagnosePath then runs the Diagnose steps over one shared Diagnosis, each adding sentences (most
 * telling first) and descriptive fact lines. The first sentence becomes the finding's text, and
 * the rest come before the lines among its facts. EchoForPathOf reduces a run record to the echo
 * outcome that DiagnosePath expects.
 */
#include "PathToDevice.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "Catalogue.h"
#include "IPHelper.h"
#include "Interfaces.h"
#include "TextForms.h"
#include "ipv4.h"
#include "os.h"

namespace {

std::string AddressText(std::uint32_t network) {
    return IpAddrToText(network);
}

std::string SubnetText(const LocalAddress& local) {
    return AddressText(local.address & local.mask) + "/" +
           std::to_string(os::PrefixLength(local.mask));
}

// Masking both sides works in network byte order because AND acts byte by byte. A zero mask is
// excluded because it would put every destination in that subnet.
bool InSubnet(std::uint32_t destination, const LocalAddress& local) {
    return local.mask != 0 && (destination & local.mask) == (local.address & local.mask);
}

// The kind of address typed, when it is no device's address at all.
std::string KindSentence(const PathFacts& facts, const std::vector<LocalAddress>& addresses) {
    // Host order is needed only for the numeric range tests here; comparisons with local addresses
    // stay in network byte order.
    const std::uint32_t value = os::HostOrder(facts.destination);
    const std::string address = AddressText(facts.destination);
    if (value == 0) return catalogue::PathUnspecifiedAddress();
    if (value == 0xFFFFFFFFu) return catalogue::PathLimitedBroadcastAddress();
    if (os::IsLoopback(facts.destination)) return catalogue::PathLoopbackAddress(address);
    if ((value >> 28) == 0xE) return catalogue::PathMulticastAddress(address);
    // An address held by this PC is matched before any subnet test, so an own address is never
    // called a network or broadcast address.
    for (const LocalAddress& local : addresses)
        if (local.address == facts.destination)
            return catalogue::PathOwnAddress(
                address, catalogue::PathInterfaceName(local.interfaceIndex, local.interfaceName));
    for (const LocalAddress& local : addresses) {
        // A /31 or /32 has no network or broadcast address of its own, and
        // a mask with gaps none that could be named.
        const int length = os::PrefixLength(local.mask);
        if (length < 0 || length > 30 || !InSubnet(facts.destination, local)) continue;
        const std::string interface =
            catalogue::PathInterfaceName(local.interfaceIndex, local.interfaceName);
        if (facts.destination == (local.address & local.mask))
            return catalogue::PathNetworkAddress(address, SubnetText(local), interface);
        if (facts.destination == (local.address | ~local.mask))
            return catalogue::PathBroadcastAddress(address, SubnetText(local), interface);
    }
    // Empty means an ordinary address, and ReadPathToDevice takes that as the cue to read the
    // neighbour entry.
    return std::string();
}

// Whether the next hop answered ARP in this run, as far as the entry tells.
enum class Heard { Now, Cached, Never, Permanent, Unknown };

// Without a neighbour entry (not read, or not an ordinary address) the answer is Unknown, and a
// Failed entry also ends as Unknown.
Heard HeardFrom(const PathFacts& facts) {
    if (!facts.neighbour) return Heard::Unknown;
    const os::NeighbourFacts& entry = *facts.neighbour;
    // The cache counts in ticks of 10 ms: allow one.
    constexpr std::chrono::milliseconds kTick{10};
    switch (entry.state) {
        // Example: the tables are read 40 ms after the send. An entry confirmed 45 ms ago is
        // within 40 + 10 and counts as Now; one confirmed 60 ms ago counts as Cached. A reachable
        // entry without a MAC counts as Never.
        case os::NeighbourState::Reachable:
            // A system that gives no age keeps an entry reachable only for
            // a short while after it was confirmed.
            if (!entry.confirmedAgo || *entry.confirmedAgo <= facts.sinceEcho + kTick)
                return entry.mac ? Heard::Now : Heard::Never;
            return Heard::Cached;
        case os::NeighbourState::Cached:
            // A cached entry without a MAC was never resolved.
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

// Requires facts.neighbour to be set, since it is dereferenced; DiagnoseNeighbour calls this only
// after checking.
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

// Gives a route type's name for the three refusing outcomes and an empty string for all others;
// DiagnoseRoute passes only those three.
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

// When the system finds no route, only the route is read. Link, interface name, next hop and
// neighbour then keep their defaults, and DiagnosePath checks the outcome before relying on them.
PathFacts ReadPathToDevice(std::uint32_t destination, const std::vector<LocalAddress>& addresses,
                           std::chrono::milliseconds sinceEcho) {
    PathFacts facts;
    facts.destination = destination;
    facts.sinceEcho = sinceEcho;
    facts.route = os::LookUpRoute(destination);
    if (facts.route.outcome != os::RouteOutcome::Found) return facts;
    facts.link = os::LookUpLink(facts.route.interfaceIndex);
    facts.interfaceName = facts.link.name;
    // The address table's name is only a fallback: once a name is set the loop changes nothing, so
    // the first matching entry wins.
    for (const LocalAddress& local : addresses)
        if (facts.interfaceName.empty() && local.interfaceIndex == facts.route.interfaceIndex)
            facts.interfaceName = local.interfaceName;
    // A direct route has gateway 0, so the device itself is the next hop whose ARP entry tells
    // whether it is present. KindSentence, called next, reads only the destination, which is
    // already set at this point.
    facts.nextHop = facts.route.gateway != 0 ? facts.route.gateway : destination;
    // This PC's own addresses, broadcast and multicast have no ARP entry
    // that would tell anything about a device.
    if (KindSentence(facts, addresses).empty())
        facts.neighbour = os::LookUpNeighbour(facts.nextHop, facts.route.interfaceIndex);
    return facts;
}

namespace {

// The diagnosis as it grows: the sentences, most telling first, and the
// facts that describe the way.
struct Diagnosis {
    // Diagnosis holds references to the caller's facts and addresses, so it must not outlive them;
    // DiagnosePath keeps it local to one call.
    const PathFacts& facts;
    const std::vector<LocalAddress>& addresses;
    EchoForPath echo;
    std::string address;    // the destination's text
    std::string interface;  // the route's interface by name and index
    bool found = false;     // the system has a route
    // The sentences become the finding's text and its leading facts; the lines are appended after
    // them as plain description.
    std::vector<std::string> sentences;
    std::vector<std::string> lines;

    bool Answered() const { return echo == EchoForPath::Answered; }
    // Direct means a found route without a gateway; it stays false until DiagnosePath has set
    // found.
    bool Direct() const { return found && facts.route.gateway == 0; }
};

// The kind sentence is pushed first, so for a broadcast or an own address it leads ahead of any
// complaint about the route.
void DiagnoseRoute(Diagnosis& d) {
    const os::RouteFacts& route = d.facts.route;
    if (std::string kind = KindSentence(d.facts, d.addresses); !kind.empty())
        d.sentences.push_back(kind);
    switch (route.outcome) {
        case os::RouteOutcome::Found:
            break;
        case os::RouteOutcome::NoRoute:
            d.sentences.push_back(catalogue::PathNoRoute(d.address));
            break;
        case os::RouteOutcome::Unreachable:
        case os::RouteOutcome::Prohibited:
        case os::RouteOutcome::Blackhole:
            d.sentences.push_back(
                catalogue::PathRouteRefused(d.address, RouteRefusalName(route.outcome)));
            break;
        case os::RouteOutcome::Failed:
            d.sentences.push_back(catalogue::PathTablesUnreadable());
            break;
    }
    // Relies on found and interface having been set before this runs. Without a route, only the
    // system's name and code are told, and no interface or next-hop lines follow.
    if (!d.found) {
        d.lines.push_back(catalogue::PathNoRouteFact(route.systemName, route.systemCode));
        return;
    }
    d.lines.push_back(catalogue::PathInterfaceFact(
        d.interface, route.interfaceIndex,
        route.source != 0 ? AddressText(route.source) : std::string()));
    const std::string prefix =
        route.prefix && route.prefixLength >= 0
            ? AddressText(*route.prefix) + "/" + std::to_string(route.prefixLength)
            : std::string();
    // An ordinary route's type says nothing.
    const std::string type = route.systemName != "unicast" ? route.systemName : std::string();
    // A direct route passes an empty gateway text.
    d.lines.push_back(catalogue::PathNextHopFact(
        route.gateway != 0 ? AddressText(route.gateway) : std::string(), prefix, type));
}

// Whether the interface the packets leave through has no link.
bool DiagnoseLink(Diagnosis& d) {
    const os::LinkFacts& link = d.facts.link;
    // Either sign counts: the route's own link-down flag, or a known link without carrier, and
    // only for a found route. The result later holds back the neighbour sentences.
    const bool noLink = d.found && (d.facts.route.linkDown || (link.known && !link.carrier));
    if (noLink) d.sentences.push_back(catalogue::PathNoLink(d.interface));
    if (d.found && link.known)
        d.lines.push_back(catalogue::PathLinkFact(d.interface, link.carrier, link.systemState));
    return noLink;
}

// The device's network on more than one interface; empty otherwise.
std::string TwoInterfacesSentence(const Diagnosis& d) {
    std::set<std::uint32_t> holders;
    std::vector<std::string> names;
    for (const LocalAddress& local : d.addresses) {
        if (!InSubnet(d.facts.destination, local) || !holders.insert(local.interfaceIndex).second)
            continue;
        names.push_back(catalogue::PathInterfaceName(local.interfaceIndex, local.interfaceName));
    }
    if (holders.size() < 2) return std::string();
    // The route's interface is passed only when a route exists.
    return catalogue::PathWrongInterface(d.address, names, d.found ? d.interface : std::string());
}

// The next hop's answer to ARP, after an echo that went out unanswered.
void DiagnoseNeighbour(Diagnosis& d, bool noLink) {
    // The fact line is added for every entry that was read. A sentence is added only for a found
    // route with a link whose echo timed out.
    if (!d.facts.neighbour) return;
    const Heard heard = HeardFrom(d.facts);
    d.lines.push_back(NeighbourFact(d.facts, heard));
    if (!d.found || noLink || d.echo != EchoForPath::TimedOut) return;
    const std::string mac =
        d.facts.neighbour->mac ? MacText(*d.facts.neighbour->mac) : std::string();
    // For a direct route: an ARP answer now without an echo answer points to a filter of echoes;
    // no ARP answer means no device answers at the address; a cached MAC only shows one was there
    // earlier. Permanent and Unknown entries add no sentence.
    if (d.Direct()) {
        if (heard == Heard::Now)
            d.sentences.push_back(catalogue::PathFirewallBlocksEcho(mac));
        else if (heard == Heard::Never)
            d.sentences.push_back(catalogue::PathNoDeviceAnswers(d.address, d.interface));
        else if (heard == Heard::Cached)
            d.sentences.push_back(catalogue::PathOnlyCachedMac(d.address, mac));
        return;
    }
    // Through a gateway only the gateway's ARP state is known, and Cached, Permanent and Unknown
    // add no sentence.
    const std::string gateway = AddressText(d.facts.route.gateway);
    if (heard == Heard::Now)
        d.sentences.push_back(catalogue::PathGatewayAnswers(gateway, d.interface, mac));
    else if (heard == Heard::Never)
        d.sentences.push_back(catalogue::PathGatewaySilent(gateway, d.interface));
}

// A device outside every network of this PC, reached only by a gateway.
void DiagnoseOutsideNetworks(Diagnosis& d) {
    const bool inSomeSubnet =
        std::any_of(d.addresses.begin(), d.addresses.end(),
                    [&](const LocalAddress& a) { return InSubnet(d.facts.destination, a); });
    // Applies to every echo outcome except Answered, a router error or an unsent echo included,
    // when the route uses a gateway and no local subnet contains the destination.
    if (d.found && !d.Direct() && !inSomeSubnet && !d.Answered())
        d.sentences.push_back(catalogue::PathOutsideNetworks(
            d.address, AddressText(d.facts.route.gateway), d.interface));
}

// This PC's networks, shortened for PCs with very many addresses, and the
// calls the tables were read with.
void DescribeNetworks(Diagnosis& d) {
    if (!d.addresses.empty()) {
        constexpr std::size_t kShown = 8;
        std::vector<std::string> networks;
        for (std::size_t i = 0; i < d.addresses.size() && i < kShown; ++i) {
            const LocalAddress& local = d.addresses[i];
            networks.push_back(catalogue::PathOnInterface(
                AddressText(local.address) + "/" + std::to_string(os::PrefixLength(local.mask)),
                catalogue::PathInterfaceName(local.interfaceIndex, local.interfaceName)));
        }
        // Only the first eight addresses are listed. With 11 addresses, more is 3, which tells how
        // many were left out.
        const std::size_t more = d.addresses.size() > kShown ? d.addresses.size() - kShown : 0;
        d.lines.push_back(catalogue::PathNetworksFact(networks, more));
    }
    // The route's and the neighbour entry's read-with texts are joined by ", ", leaving out
    // whichever is empty.
    std::string via = d.facts.route.via;
    if (d.facts.neighbour && !d.facts.neighbour->via.empty())
        via += (via.empty() ? "" : ", ") + d.facts.neighbour->via;
    if (!via.empty()) d.lines.push_back(catalogue::PathReadWithFact(via));
}

}  // namespace

Finding DiagnosePath(const PathFacts& facts, const std::vector<LocalAddress>& addresses,
                     EchoForPath echo) {
    // The aggregate fills the members in declaration order. found and interface are set right
    // after, because DiagnoseRoute and the later steps read them.
    Diagnosis d{facts, addresses, echo, AddressText(facts.destination), {}, {}, {}, {}};
    d.found = facts.route.outcome == os::RouteOutcome::Found;
    d.interface = catalogue::PathInterfaceName(facts.route.interfaceIndex, facts.interfaceName);

    // The order of these calls is the order of the sentences, and so it decides which sentence
    // becomes the finding's text.
    DiagnoseRoute(d);
    const bool noLink = DiagnoseLink(d);
    // Two interfaces explain an unanswered echo first; after an answer they
    // are only a warning.
    const std::string twoInterfaces = TwoInterfacesSentence(d);
    if (!twoInterfaces.empty() && !d.Answered()) d.sentences.push_back(twoInterfaces);
    DiagnoseNeighbour(d, noLink);
    DiagnoseOutsideNetworks(d);
    if (!twoInterfaces.empty() && d.Answered()) d.sentences.push_back(twoInterfaces);
    DescribeNetworks(d);

    Finding finding;
    // With no sentence, the text stays as a default Finding leaves it and the facts only describe
    // the way.
    if (!d.sentences.empty()) {
        finding.Text = d.sentences.front();
        finding.Facts.assign(d.sentences.begin() + 1, d.sentences.end());
    }
    finding.Facts.insert(finding.Facts.end(), d.lines.begin(), d.lines.end());
    return finding;
}

// A passed ping wins whatever the echo facts hold. Otherwise, no send gives NotSent, a recorded
// sender gives RouterError, and silence gives TimedOut.
EchoForPath EchoForPathOf(const RunRecord& record) {
    const CheckRecord& ping = record[RunCheck::Ping];
    if (ping.verdict == Verdict::Passed) return EchoForPath::Answered;
    if (!record.echo.sent) return EchoForPath::NotSent;
    // An answer from anyone but the device is a router's report.
    if (record.echo.from) return EchoForPath::RouterError;
    return EchoForPath::TimedOut;
}
