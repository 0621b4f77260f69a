#include "PathToDevice.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <utility>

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

std::string InterfaceText(std::uint32_t index, const std::string& name) {
    return name.empty() ? "Schnittstelle " + std::to_string(index) : name;
}

bool InSubnet(std::uint32_t destination, const LocalAddress& local) {
    return local.mask != 0 && (destination & local.mask) == (local.address & local.mask);
}

// The kind of address typed, when it is no device's address at all.
std::string KindSentence(const PathFacts& facts) {
    const std::uint32_t value = HostValue(facts.destination);
    const std::string address = AddressText(facts.destination);
    if (value == 0)
        return "0.0.0.0 steht für keine bestimmte Adresse: Die Adresse des Geräts eingeben.";
    if (value == 0xFFFFFFFFu)
        return "255.255.255.255 ist die Broadcast-Adresse des lokalen Netzes, keine "
               "Geräteadresse.";
    if ((value >> 24) == 127)
        return address + " ist eine Loopback-Adresse: Sie erreicht nur diesen PC, kein Gerät.";
    if ((value >> 28) == 0xE) return address + " ist eine Multicast-Adresse, keine Geräteadresse.";
    for (const LocalAddress& local : facts.addresses)
        if (local.address == facts.destination)
            return address + " ist eine Adresse dieses PCs (" +
                   InterfaceText(local.interfaceIndex, local.interfaceName) +
                   "): Die Adresse des Geräts eingeben.";
    for (const LocalAddress& local : facts.addresses) {
        // A /31 or /32 has no network or broadcast address of its own, and
        // a mask with gaps none that could be named.
        const int length = PrefixLength(local.mask);
        if (length < 0 || length > 30 || !InSubnet(facts.destination, local)) continue;
        const std::string where =
            SubnetText(local) + " an " + InterfaceText(local.interfaceIndex, local.interfaceName);
        if (facts.destination == (local.address & local.mask))
            return address + " ist die Netzadresse von " + where + ", keine Geräteadresse.";
        if (facts.destination == (local.address | ~local.mask))
            return address + " ist die Broadcast-Adresse von " + where + ", keine Geräteadresse.";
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
    const std::string state =
        entry.systemName.empty() ? std::string() : " (Zustand " + entry.systemName + ")";
    const std::string mac = entry.mac ? ", MAC " + MacText(*entry.mac) : std::string();
    switch (heard) {
        case Heard::Now:
            return "ARP: " + hop + " hat in diesem Lauf geantwortet" + mac + state;
        case Heard::Cached: {
            std::string age;
            if (entry.confirmedAgo)
                age = ", zuletzt bestätigt vor " +
                      std::to_string((entry.confirmedAgo->count() + 500) / 1000) + " s";
            return "ARP: " + hop + " nur aus dem Speicher bekannt" + mac + age + state;
        }
        case Heard::Never:
            return "ARP: keine Antwort von " + hop + state;
        case Heard::Permanent:
            return "ARP: feste Zuordnung für " + hop + mac + state;
        case Heard::Unknown:
            break;
    }
    return "ARP: Eintrag von " + hop + " nicht lesbar – Systemmeldung: " + entry.systemName;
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

std::string SystemCodeText(const std::string& name, long code) {
    if (name.empty()) return std::string();
    return " – Systemmeldung: " + name + (code != 0 ? " (" + std::to_string(code) + ")" : "");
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
    const std::string interface = InterfaceText(route.interfaceIndex, name);

    if (std::string kind = KindSentence(facts); !kind.empty()) sentences.push_back(kind);

    // The route.
    switch (route.outcome) {
        case os::RouteOutcome::Found:
            break;
        case os::RouteOutcome::NoRoute:
            sentences.push_back("Der PC hat keine Route zu " + address +
                                ": Die Adresse liegt in keinem seiner Netze, und es gibt kein "
                                "Standard-Gateway.");
            break;
        case os::RouteOutcome::Unreachable:
        case os::RouteOutcome::Prohibited:
        case os::RouteOutcome::Blackhole:
            sentences.push_back("Der PC sendet nichts an " + address + ": Eine Route vom Typ " +
                                RouteRefusalName(route.outcome) + " sperrt die Adresse.");
            break;
        case os::RouteOutcome::Failed:
            sentences.push_back(
                "Der Weg zum Gerät ließ sich nicht aus den Tabellen des Systems "
                "lesen.");
            break;
    }
    if (found) {
        std::string line =
            "Schnittstelle: " + interface + " (Index " + std::to_string(route.interfaceIndex) + ")";
        if (route.source != 0) line += ", Absender " + AddressText(route.source);
        lines.push_back(line);
        std::string hop = route.gateway != 0 ? "Nächster Hop: Gateway " + AddressText(route.gateway)
                                             : "Nächster Hop: das Gerät selbst";
        if (route.prefix && route.prefixLength >= 0)
            hop +=
                ", Route " + AddressText(*route.prefix) + "/" + std::to_string(route.prefixLength);
        if (!route.systemName.empty() && route.systemName != "unicast")
            hop += " (" + route.systemName + ")";
        lines.push_back(hop);
    } else {
        lines.push_back("Route: keine" + SystemCodeText(route.systemName, route.systemCode));
    }

    // The link of the interface the packets leave through.
    const bool noLink = found && (route.linkDown || (facts.link.known && !facts.link.carrier));
    if (noLink)
        sentences.push_back("Die Schnittstelle " + interface +
                            ", über die die Pakete gehen, hat keine Verbindung: Kabel und "
                            "Gegenstelle prüfen.");
    if (found && facts.link.known) {
        std::string line = "Verbindung: " + interface +
                           (facts.link.carrier ? " hat eine Verbindung" : " hat keine Verbindung");
        if (!facts.link.systemState.empty()) line += " (" + facts.link.systemState + ")";
        lines.push_back(line);
    }

    // The device's network on more than one interface.
    std::set<std::uint32_t> holders;
    std::string holderNames;
    for (const LocalAddress& local : facts.addresses) {
        if (!InSubnet(facts.destination, local) || !holders.insert(local.interfaceIndex).second)
            continue;
        holderNames += (holderNames.empty() ? "" : " und ") +
                       InterfaceText(local.interfaceIndex, local.interfaceName);
    }
    std::string twoInterfaces;
    if (holders.size() >= 2) {
        twoInterfaces = "Das Netz von " + address + " ist an " + holderNames +
                        " eingerichtet: Die Pakete können über die falsche Schnittstelle gehen";
        twoInterfaces += found ? "; sie gehen über " + interface + "." : ".";
    }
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
                sentences.push_back("Das Gerät ist im Netz (MAC " + mac +
                                    "), beantwortet aber kein Ping: Vermutlich blockiert eine "
                                    "Firewall ICMP.");
            else if (heard == Heard::Never)
                sentences.push_back("Unter " + address + " antwortet im Netz von " + interface +
                                    " kein Gerät (keine ARP-Antwort): Kabel, Stromversorgung und "
                                    "Adresse des Geräts prüfen.");
            else if (heard == Heard::Cached)
                sentences.push_back("Unter " + address +
                                    " hat in diesem Lauf nichts geantwortet; "
                                    "die MAC " +
                                    mac +
                                    " ist nur aus dem ARP-Speicher bekannt: Kabel, Stromversorgung "
                                    "und Adresse des Geräts prüfen.");
        } else {
            const std::string gateway =
                "Das Gateway " + AddressText(route.gateway) + " an " + interface;
            if (heard == Heard::Now)
                sentences.push_back(gateway + " antwortet (MAC " + mac +
                                    "), das Echo kam aber nicht zurück: Die Unterbrechung liegt "
                                    "hinter dem Gateway.");
            else if (heard == Heard::Never)
                sentences.push_back(gateway +
                                    " antwortet nicht (keine ARP-Antwort): Gateway, Kabel und "
                                    "Netzwerkeinstellungen prüfen.");
        }
    }
    // A device outside every network of this PC, reached only by a gateway.
    if (found && !direct && !inSomeSubnet && !answered)
        sentences.push_back(address +
                            " liegt in keinem Netz dieses PCs; die Pakete gehen über das "
                            "Gateway " +
                            AddressText(route.gateway) + " an " + interface +
                            ": Steckt das Gerät am selben Kabel, braucht der PC eine Adresse in "
                            "dessen Netz.");
    if (!twoInterfaces.empty() && answered) sentences.push_back(twoInterfaces);

    // This PC's networks, shortened for PCs with very many addresses.
    if (!facts.addresses.empty()) {
        constexpr std::size_t kShown = 8;
        std::string networks;
        for (std::size_t i = 0; i < facts.addresses.size() && i < kShown; ++i) {
            const LocalAddress& local = facts.addresses[i];
            networks += (i == 0 ? "" : ", ") + AddressText(local.address) + "/" +
                        std::to_string(PrefixLength(local.mask)) + " an " +
                        InterfaceText(local.interfaceIndex, local.interfaceName);
        }
        if (facts.addresses.size() > kShown)
            networks += " und " + std::to_string(facts.addresses.size() - kShown) + " weitere";
        lines.push_back("Netze dieses PCs: " + networks);
    }
    std::string via = route.via;
    if (facts.neighbour && !facts.neighbour->via.empty())
        via += (via.empty() ? "" : ", ") + facts.neighbour->via;
    if (!via.empty()) lines.push_back("Gelesen mit: " + via);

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
