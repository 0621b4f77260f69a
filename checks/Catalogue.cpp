/*
 * Turns the raw results of a network diagnosis into German text for the user. Each check (sockets
 * start-up, network, Internet, ICMP echo, controller query and the way to the device) becomes
 * either a Finding, with a headline Text and optional Facts lines, or a single sentence or fact
 * line that the caller puts together. The functions keep no state and only build strings from what
 * they are given. AddSystemFact and SystemFact add the operating system's code after the check's
 * own text, so where a system line appears it comes after the explanatory facts. EndpointText,
 * RouteText and the ARP helpers build the pieces that several sentences share.
 */
#include "Catalogue.h"

#include "IPHelper.h"

namespace catalogue {

namespace {

// Adds nothing when the result carries no code, so outcomes without an operating-system error get
// no "Systemmeldung" line.
void AddSystemFact(Finding& finding, const std::optional<os::SystemCode>& code) {
    if (code) finding.Facts.push_back(SystemFact(*code));
}

}  // namespace

std::string SystemFact(const os::SystemCode& code) {
    std::string fact = "Systemmeldung: ";
    // Uses the symbolic name with the number in brackets when there is a name, otherwise "Code N".
    // For example, name "X", number 5 and text "T" give "Systemmeldung: X (5): T".
    fact += code.name.empty() ? "Code " + std::to_string(code.number)
                              : code.name + " (" + std::to_string(code.number) + ")";
    // The system's own text is added only when it is non-empty, so a code without text ends after
    // the number.
    if (!code.text.empty()) fact += ": " + code.text;
    return fact;
}

std::string EndpointText(const Endpoint& endpoint) {
    // The formatted address and the decimal port are joined by a colon. Query texts and
    // dropped-datagram facts use this to name senders.
    return IpAddrToText(endpoint.address) + ":" + std::to_string(endpoint.port);
}

// ---- Sockets start-up -------------------------------------------------------

bool SocketsReady(os::SocketsOutcome outcome) {
    // The two outcomes where start-up reported an error still count as usable, so callers go on.
    // Sockets reports them with the "counts as ready, but reported an error" wording instead.
    switch (outcome) {
        case os::SocketsOutcome::Ready:
        case os::SocketsOutcome::TooManyPrograms:
        case os::SocketsOutcome::StartedWithError:
            return true;
        default:
            return false;
    }
}

std::string SocketsNotStarted(os::SocketsOutcome outcome) {
    // The default sentence covers every outcome without its own case, Ready included, although
    // callers reach this only after start-up failed.
    switch (outcome) {
        case os::SocketsOutcome::LayerMissing:
            return "Das Netzwerk-Subsystem ist nicht bereit.";
        case os::SocketsOutcome::VersionUnsupported:
            return "Die verlangte Version der Sockets-Schicht wird nicht unterstützt.";
        case os::SocketsOutcome::VersionUnusable:
            return "Das Programm kann die verlangte Version nicht nutzen.";
        case os::SocketsOutcome::TooManyPrograms:
            return "Zu viele Programme nutzen die Sockets-Schicht gerade.";
        default:
            return "Die Sockets-Schicht ließ sich nicht starten.";
    }
}

Finding Sockets(const os::SocketsResult& result) {
    using os::SocketsOutcome;
    const std::string unusable = "Die Sockets-Schicht ist nicht nutzbar: ";
    const std::string readyWithError =
        "Die Sockets-Schicht gilt als bereit, meldete aber einen Fehler";
    Finding finding;
    // Ready returns at once, with no system fact. Every other case sets Text and breaks to
    // AddSystemFact at the end. LayerMissing and VersionUnusable reuse SocketsNotStarted's
    // sentence, while VersionUnsupported names version 1.1 itself.
    switch (result.outcome) {
        case SocketsOutcome::Ready:
            return {"Die Sockets-Schicht ist bereit.", {}};
        case SocketsOutcome::LayerMissing:
            finding.Text = unusable + SocketsNotStarted(result.outcome);
            break;
        case SocketsOutcome::VersionUnsupported:
            finding.Text = unusable + "Die verlangte Version 1.1 wird nicht unterstützt.";
            break;
        case SocketsOutcome::VersionUnusable:
            finding.Text = unusable + SocketsNotStarted(result.outcome);
            break;
        case SocketsOutcome::TooManyPrograms:
            // TooManyPrograms and StartedWithError use the "counts as ready" prefix, which matches
            // SocketsReady returning true for exactly these two.
            finding.Text = readyWithError + ": Zu viele Programme nutzen sie gerade.";
            break;
        case SocketsOutcome::StartedWithError:
            finding.Text = readyWithError + ".";
            break;
        case SocketsOutcome::NoSocket:
            finding.Text = unusable + "Das System hat gerade keinen Socket frei.";
            break;
        case SocketsOutcome::NotPermitted:
            finding.Text = unusable + "Das System verweigert dem Programm Sockets.";
            break;
    }
    AddSystemFact(finding, result.code);
    return finding;
}

// ---- Network and Internet ---------------------------------------------------

Finding Network(const os::NetworkResult& result) {
    // With no active adapter, the finding has no facts at all.
    if (!result.present) return {"Kein Netzwerkadapter ist aktiv.", {}};
    Finding finding{"Das System meldet ein Netzwerk.", {}};
    // Names are comma-joined in the order given. For example, {"eth0", "wlan0"} gives "Aktive
    // Schnittstellen: eth0, wlan0". An empty list adds no fact.
    if (!result.interfacesUp.empty()) {
        std::string list;
        for (const std::string& name : result.interfacesUp)
            list += (list.empty() ? "" : ", ") + name;
        finding.Facts.push_back("Aktive Schnittstellen: " + list);
    }
    return finding;
}

namespace {
std::string RouteText(const os::DefaultRoute& route) {
    // A gateway of 0 is read as a default route without a gateway, and the text names only the
    // interface.
    return route.gateway != 0
               ? "Standard-Gateway " + IpAddrToText(route.gateway) + " über " + route.interfaceName
               : "Standardroute über " + route.interfaceName + ", ohne Gateway";
}
}  // namespace

Finding Internet(const os::InternetResult& result) {
    if (!result.connected) {
        Finding finding;
        // A table that was read and has no default route gets its own wording. If the routes could
        // not be read, the generic "no connection" sentence is used instead.
        if (result.routesRead && !result.route)
            finding.Text = "Keine Internetverbindung gemeldet (keine Standardroute).";
        else
            finding.Text = "Das System meldet keine Internetverbindung.";
        // Even without a connection, a default route that exists is listed as a fact.
        if (result.route) finding.Facts.push_back(RouteText(*result.route) + ".");
        // This line is always the last fact of the not-connected finding. It tells the user the
        // lamp stays off rather than turning red.
        finding.Facts.push_back("Diese Prüfung ist optional: Die Lampe bleibt aus, nicht rot.");
        return finding;
    }
    Finding finding;
    std::string kinds;
    // Builds a comma list in the fixed order LAN, Modem, Proxy. For example, lan and proxy set
    // give "LAN, Proxy".
    const auto add = [&kinds](bool present, const char* kind) {
        if (present) kinds += (kinds.empty() ? "" : ", ") + std::string(kind);
    };
    add(result.lan, "LAN");
    add(result.modem, "Modem");
    add(result.proxy, "Proxy");
    // With a route, the route becomes the headline. The connection kinds are added as a fact only
    // when modem or proxy is set, so a plain LAN connection shows just the route.
    if (result.route) {
        finding.Text = RouteText(*result.route) + ".";
        // Windows names the kind of connection beside the route.
        if (result.modem || result.proxy) finding.Facts.push_back("Verbindung über " + kinds + ".");
    } else {
        // Without a route, the kinds go into the headline. If none is set, the sentence mentions
        // no kind.
        finding.Text = kinds.empty()
                           ? "Das System meldet eine Internetverbindung."
                           : "Das System meldet eine Internetverbindung über " + kinds + ".";
    }
    // The offline-mode fact is added after whichever headline was chosen.
    if (result.offline) finding.Facts.push_back("Der Offline-Modus ist eingeschaltet.");
    return finding;
}

// ---- ICMP echo --------------------------------------------------------------

Finding EchoNotSent() {
    // This finding has no system fact, because nothing reached the system.
    return {"Keine gültige Adresse: Es wurde nichts gesendet.", {}};
}

const char* EchoFailedText() {
    return "Das Echo ist fehlgeschlagen.";
}

namespace {
// What a router (or this PC) said about the request.
const char* ReportedText(os::EchoOutcome outcome) {
    using os::EchoOutcome;
    // The default covers OtherError and any outcome not listed here.
    switch (outcome) {
        case EchoOutcome::NetUnreachable:
            return "Zielnetz nicht erreichbar";
        case EchoOutcome::HostUnreachable:
            return "Zielhost nicht erreichbar";
        case EchoOutcome::ProtocolUnreachable:
            return "Protokoll nicht erreichbar";
        case EchoOutcome::PortUnreachable:
            return "Port nicht erreichbar";
        case EchoOutcome::OtherUnreachable:
            return "Ziel nicht erreichbar";
        case EchoOutcome::TtlExpired:
            return "TTL unterwegs abgelaufen";
        default:
            return "Fehler bei der Zustellung";
    }
}
}  // namespace

Finding Echo(const os::EchoResult& result, unsigned timeoutMs,
             std::chrono::steady_clock::duration elapsed, os::SystemKind system) {
    using os::EchoOutcome;
    const std::string notSent = "Das Echo wurde nicht gesendet: ";
    Finding finding;
    // Replied and TimedOut return at once without a system fact. Every other case breaks to
    // AddSystemFact at the end.
    switch (result.outcome) {
        case EchoOutcome::Replied: {
            // A reply with no known sender formats address 0 through value_or. The TTL is added
            // only when the result carries one.
            std::string reply = "Antwort von " + IpAddrToText(result.from.value_or(0)) + " in " +
                                MillisecondsText(elapsed);
            if (result.ttl) reply += ", TTL " + std::to_string(*result.ttl);
            return {reply + ".", {}};
        }
        case EchoOutcome::TimedOut:
            // States the configured timeoutMs, not the measured elapsed time.
            return {"Keine Antwort innerhalb von " + std::to_string(timeoutMs) + " ms.", {}};
        case EchoOutcome::NetUnreachable:
        case EchoOutcome::HostUnreachable:
        case EchoOutcome::ProtocolUnreachable:
        case EchoOutcome::PortUnreachable:
        case EchoOutcome::OtherUnreachable:
        case EchoOutcome::TtlExpired:
        case EchoOutcome::OtherError: {
            // With a known sender the headline reads "<address> meldet: …", and without one it
            // reads "Gemeldet: …".
            finding.Text = (result.from ? IpAddrToText(*result.from) + " meldet: "
                                        : std::string("Gemeldet: ")) +
                           ReportedText(result.outcome) + ".";
            std::string when = "Nach " + MillisecondsText(elapsed);
            // The ICMP code falls back to 0 when only the type is known. For example, type 3 with
            // no code gives "(ICMP Typ 3, Code 0)".
            if (result.icmpType)
                when += " (ICMP Typ " + std::to_string(*result.icmpType) + ", Code " +
                        std::to_string(result.icmpCode.value_or(0)) + ")";
            finding.Facts.push_back(when + ".");
            break;
        }
        case EchoOutcome::NoRoute:
            finding.Text = notSent + "Dieser PC hat keine Route zu dieser Adresse.";
            break;
        case EchoOutcome::Prohibited:
            finding.Text = notSent + "Eine Route oder die Firewall dieses PCs verbietet es.";
            break;
        case EchoOutcome::Discarded:
            finding.Text = notSent + "Eine Route dieses PCs verwirft es.";
            break;
        case EchoOutcome::NotPermitted:
            finding.Text = "Das Programm darf auf diesem System kein ICMP senden.";
            // The remedy lines replace Facts rather than being appended to them. Any system fact
            // is added after them at the end.
            if (system == os::SystemKind::Linux) {
                finding.Facts = {
                    "Abhilfe: Dem Programm die Fähigkeit cap_net_raw geben "
                    "(setcap cap_net_raw+p), wie ping sie hat,",
                    "oder die Gruppe des Benutzers in net.ipv4.ping_group_range "
                    "aufnehmen."};
            } else {
                finding.Facts = {
                    "Abhilfe: Prüfen, ob eine Richtlinie oder Sicherheitssoftware "
                    "dem Programm ICMP verbietet."};
            }
            break;
        case EchoOutcome::NoResources:
            finding.Text =
                "Kein ICMP-Zugang: Das System hat gerade zu wenig Speicher oder zu viele offene "
                "Dateien.";
            break;
        case EchoOutcome::Failed:
            // result.sent separates a failure after sending from having no ICMP access at all.
            finding.Text = result.sent ? EchoFailedText() : "Kein ICMP-Zugang.";
            break;
    }
    AddSystemFact(finding, result.code);
    return finding;
}

// ---- Controller query -------------------------------------------------------

Finding QueryNoSocket(const os::SocketUnavailable& why) {
    // With a start-up outcome, the reason is the sockets layer's sentence. Without one, it is the
    // no-free-socket sentence.
    Finding finding{"Kein Socket für die Abfrage: " +
                        (why.startUp ? SocketsNotStarted(*why.startUp)
                                     : std::string("Das System hat gerade keinen Socket frei.")),
                    {}};
    // The system code, if there is one, follows the headline as the only fact.
    AddSystemFact(finding, why.code);
    return finding;
}

std::string QueryFailureText(QueryStep step) {
    // Every step other than Send is reported as a receive failure.
    return step == QueryStep::Send ? "Senden der Anfrage fehlgeschlagen."
                                   : "Empfang fehlgeschlagen.";
}

std::vector<std::string> QueryFailureFacts(const ClientFailure& failure) {
    // A failure that is not a socket error yields only the client's own message, or "Unbekannter
    // Fehler" when that message is empty, with no system line.
    if (!failure.socketError)
        return {"Meldung des Datagramm-Clients: " + (failure.code.text.empty()
                                                         ? std::string("Unbekannter Fehler")
                                                         : failure.code.text)};
    std::vector<std::string> facts;
    // Known socket failures get an explanation built from controller_protocol's port or buffer
    // size. Other gets none, and the system fact always closes the list.
    switch (failure.kind) {
        case os::SocketFailure::PortUnreachable:
            facts.push_back("Port " + std::to_string(controller_protocol::kPort) +
                            " nicht erreichbar: Dort antwortet kein Dienst.");
            break;
        case os::SocketFailure::TooLarge:
            facts.push_back("Die Antwort ist größer als " +
                            std::to_string(controller_protocol::kBufferSize) + " Bytes.");
            break;
        case os::SocketFailure::NotPermitted:
            facts.push_back("Senden an diese Adresse ist nicht erlaubt.");
            break;
        case os::SocketFailure::NetworkUnreachable:
            facts.push_back("Dieser PC hat keine Route in das Netz dieser Adresse.");
            break;
        case os::SocketFailure::HostUnreachable:
            facts.push_back("Dieser PC hat keine Route zu dieser Adresse.");
            break;
        case os::SocketFailure::Other:
            break;
    }
    facts.push_back(SystemFact(failure.code));
    return facts;
}

std::string QueryReplyText(const std::uint8_t* reply, int length, const Endpoint& sender,
                           std::chrono::steady_clock::duration elapsed, bool accepted) {
    const std::string from = " von " + EndpointText(sender);
    const std::string after = " nach " + MillisecondsText(elapsed);
    // The byte count is singular only for a length of exactly 1.
    const std::string size = std::to_string(length) + (length == 1 ? " Byte" : " Bytes");
    // Checks run in this order: accepted, empty, shorter than the minimum, wrong first byte. So a
    // reply that is both short and wrong is reported as too short.
    if (accepted) return "Antwort" + from + " mit " + size + after + ".";
    if (length == 0) return "Leere Antwort" + from + after + ".";
    if (length < controller_protocol::kMinimumReplyLength)
        return "Antwort" + from + " zu kurz: " + size + after + ", mindestens " +
               std::to_string(controller_protocol::kMinimumReplyLength) + " nötig.";
    // Only the first byte is shown, in hex, next to the expected value.
    return "Keine Controller-Antwort" + from + ": erstes Byte " + HexBytes(reply, 1) +
           " statt 21 (\"!\")" + after + ".";
}

std::string QueryNoReplyText(int waitMs) {
    return "Keine Antwort innerhalb von " + std::to_string(waitMs) + " ms.";
}

std::string QueryBytesFact(const std::uint8_t* reply, int length) {
    // The length is cast to size_t for HexBytes, which shows every received byte.
    return "Bytes: " + HexBytes(reply, static_cast<std::size_t>(length));
}

std::string QueryDroppedFact(const Endpoint& stranger) {
    return "Datagramm von " + EndpointText(stranger) + " verworfen: nicht vom Gerät.";
}

std::string QueryMoreDroppedFact(std::size_t more) {
    // Exactly one extra datagram gets its own singular sentence. For example, 3 gives "Weitere 3
    // Datagramme …".
    if (more == 1) return "Ein weiteres Datagramm von einem anderen Absender verworfen.";
    return "Weitere " + std::to_string(more) + " Datagramme von anderen Absendern verworfen.";
}

// ---- The way to the device --------------------------------------------------

std::string PathInterfaceName(std::uint32_t index, const std::string& name) {
    // An unnamed interface is shown by its index. For example, index 4 gives "Schnittstelle 4".
    return name.empty() ? "Schnittstelle " + std::to_string(index) : name;
}

std::string PathOnInterface(const std::string& network, const std::string& interface) {
    return network + " an " + interface;
}

// These sentences each name a kind of address that cannot belong to a device, and most of them ask
// for the device's address instead.
std::string PathUnspecifiedAddress() {
    return "0.0.0.0 steht für keine bestimmte Adresse: Die Adresse des Geräts eingeben.";
}

std::string PathLimitedBroadcastAddress() {
    return "255.255.255.255 ist die Broadcast-Adresse des lokalen Netzes, keine Geräteadresse.";
}

std::string PathLoopbackAddress(const std::string& address) {
    return address + " ist eine Loopback-Adresse: Sie erreicht nur diesen PC, kein Gerät.";
}

std::string PathMulticastAddress(const std::string& address) {
    return address + " ist eine Multicast-Adresse, keine Geräteadresse.";
}

std::string PathOwnAddress(const std::string& address, const std::string& interface) {
    return address + " ist eine Adresse dieses PCs (" + interface +
           "): Die Adresse des Geräts eingeben.";
}

std::string PathNetworkAddress(const std::string& address, const std::string& network,
                               const std::string& interface) {
    // Network and interface are joined by PathOnInterface as "<network> an <interface>".
    return address + " ist die Netzadresse von " + PathOnInterface(network, interface) +
           ", keine Geräteadresse.";
}

std::string PathBroadcastAddress(const std::string& address, const std::string& network,
                                 const std::string& interface) {
    return address + " ist die Broadcast-Adresse von " + PathOnInterface(network, interface) +
           ", keine Geräteadresse.";
}

std::string PathNoRoute(const std::string& address) {
    return "Der PC hat keine Route zu " + address +
           ": Die Adresse liegt in keinem seiner Netze, und es gibt kein Standard-Gateway.";
}

std::string PathRouteRefused(const std::string& address, const std::string& routeType) {
    return "Der PC sendet nichts an " + address + ": Eine Route vom Typ " + routeType +
           " sperrt die Adresse.";
}

std::string PathTablesUnreadable() {
    return "Der Weg zum Gerät ließ sich nicht aus den Tabellen des Systems lesen.";
}

std::string PathInterfaceFact(const std::string& interface, std::uint32_t index,
                              const std::string& source) {
    // The sender address is added only when it is non-empty.
    std::string line = "Schnittstelle: " + interface + " (Index " + std::to_string(index) + ")";
    if (!source.empty()) line += ", Absender " + source;
    return line;
}

std::string PathNextHopFact(const std::string& gateway, const std::string& route,
                            const std::string& routeType) {
    // An empty gateway means the device is the next hop itself. Route and type are added only when
    // non-empty. For example, gateway "g", route "r" and type "t" give "Nächster Hop: Gateway g,
    // Route r (t)".
    std::string line =
        gateway.empty() ? "Nächster Hop: das Gerät selbst" : "Nächster Hop: Gateway " + gateway;
    if (!route.empty()) line += ", Route " + route;
    if (!routeType.empty()) line += " (" + routeType + ")";
    return line;
}

std::string PathNoRouteFact(const std::string& systemName, long systemCode) {
    std::string line = "Route: keine";
    // The system message is added only when there is a name, and the number only when it is not 0.
    if (!systemName.empty())
        line += " – Systemmeldung: " + systemName +
                (systemCode != 0 ? " (" + std::to_string(systemCode) + ")" : "");
    return line;
}

std::string PathNoLink(const std::string& interface) {
    return "Die Schnittstelle " + interface +
           ", über die die Pakete gehen, hat keine Verbindung: Kabel und Gegenstelle prüfen.";
}

std::string PathLinkFact(const std::string& interface, bool carrier,
                         const std::string& systemState) {
    std::string line =
        "Verbindung: " + interface + (carrier ? " hat eine Verbindung" : " hat keine Verbindung");
    // The system's own link state is added in brackets only when it is non-empty.
    if (!systemState.empty()) line += " (" + systemState + ")";
    return line;
}

std::string PathWrongInterface(const std::string& address,
                               const std::vector<std::string>& interfaces,
                               const std::string& through) {
    std::string holders;
    // Interface names are joined with " und ". For example, "a" and "b" give "an a und b".
    for (const std::string& interface : interfaces)
        holders += (holders.empty() ? "" : " und ") + interface;
    std::string sentence = "Das Netz von " + address + " ist an " + holders +
                           " eingerichtet: Die Pakete können über die falsche Schnittstelle gehen";
    // With no known outgoing interface the sentence ends with a full stop. Otherwise it names the
    // interface the packets take.
    sentence += through.empty() ? "." : "; sie gehen über " + through + ".";
    return sentence;
}

namespace {
std::string ArpState(const std::string& state) {
    // The ARP helpers return an empty string for a missing value, so the facts leave out the
    // brackets and the MAC part rather than showing them empty.
    return state.empty() ? std::string() : " (Zustand " + state + ")";
}
std::string ArpMac(const std::string& mac) {
    return mac.empty() ? std::string() : ", MAC " + mac;
}
}  // namespace

std::string PathArpAnsweredFact(const std::string& hop, const std::string& mac,
                                const std::string& state) {
    return "ARP: " + hop + " hat in diesem Lauf geantwortet" + ArpMac(mac) + ArpState(state);
}

std::string PathArpCachedFact(const std::string& hop, const std::string& mac,
                              std::optional<std::chrono::milliseconds> confirmedAgo,
                              const std::string& state) {
    std::string age;
    // Rounds to the nearest second, half up. 1499 ms gives (1499+500)/1000 = 1 s, and 1500 ms
    // gives 2 s. With no age known, the age part is left out.
    if (confirmedAgo)
        age = ", zuletzt bestätigt vor " + std::to_string((confirmedAgo->count() + 500) / 1000) +
              " s";
    return "ARP: " + hop + " nur aus dem Speicher bekannt" + ArpMac(mac) + age + ArpState(state);
}

std::string PathArpNoAnswerFact(const std::string& hop, const std::string& state) {
    return "ARP: keine Antwort von " + hop + ArpState(state);
}

std::string PathArpPermanentFact(const std::string& hop, const std::string& mac,
                                 const std::string& state) {
    return "ARP: feste Zuordnung für " + hop + ArpMac(mac) + ArpState(state);
}

std::string PathArpUnreadableFact(const std::string& hop, const std::string& state) {
    // Here the state string is shown as the system's message rather than through ArpState.
    return "ARP: Eintrag von " + hop + " nicht lesbar – Systemmeldung: " + state;
}

// A known MAC with no echo reply is what leads to this firewall sentence.
std::string PathFirewallBlocksEcho(const std::string& mac) {
    return "Das Gerät ist im Netz (MAC " + mac +
           "), beantwortet aber kein Ping: Vermutlich blockiert eine Firewall ICMP.";
}

std::string PathNoDeviceAnswers(const std::string& address, const std::string& interface) {
    return "Unter " + address + " antwortet im Netz von " + interface +
           " kein Gerät (keine ARP-Antwort): Kabel, Stromversorgung und Adresse des Geräts "
           "prüfen.";
}

std::string PathOnlyCachedMac(const std::string& address, const std::string& mac) {
    // Unlike PathNoDeviceAnswers, a MAC is known, but only from the cache and not from an answer
    // in this run.
    return "Unter " + address + " hat in diesem Lauf nichts geantwortet; die MAC " + mac +
           " ist nur aus dem ARP-Speicher bekannt: Kabel, Stromversorgung und Adresse des "
           "Geräts prüfen.";
}

std::string PathGatewayAnswers(const std::string& gateway, const std::string& interface,
                               const std::string& mac) {
    // The gateway's ARP answer puts the break beyond the gateway.
    return "Das Gateway " + gateway + " an " + interface + " antwortet (MAC " + mac +
           "), das Echo kam aber nicht zurück: Die Unterbrechung liegt hinter dem Gateway.";
}

std::string PathGatewaySilent(const std::string& gateway, const std::string& interface) {
    return "Das Gateway " + gateway + " an " + interface +
           " antwortet nicht (keine ARP-Antwort): Gateway, Kabel und Netzwerkeinstellungen "
           "prüfen.";
}

std::string PathOutsideNetworks(const std::string& address, const std::string& gateway,
                                const std::string& interface) {
    // The sentence tells the user that a device on the same cable needs this PC to have an address
    // in the device's network.
    return address + " liegt in keinem Netz dieses PCs; die Pakete gehen über das Gateway " +
           gateway + " an " + interface +
           ": Steckt das Gerät am selben Kabel, braucht der PC eine Adresse in dessen Netz.";
}

std::string PathNetworksFact(const std::vector<std::string>& shown, std::size_t more) {
    std::string networks;
    for (const std::string& network : shown) networks += (networks.empty() ? "" : ", ") + network;
    // more counts networks that are not listed. For example, shown {a, b} with more 3 gives "Netze
    // dieses PCs: a, b und 3 weitere".
    if (more > 0) networks += " und " + std::to_string(more) + " weitere";
    return "Netze dieses PCs: " + networks;
}

std::string PathReadWithFact(const std::string& via) {
    return "Gelesen mit: " + via;
}

}  // namespace catalogue
