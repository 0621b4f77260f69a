/*
 * Builds the German texts that the controller search shows: class names for the result list,
 * progress and count lines, errors raised before the search starts, and the warning about a
 * possible address conflict. Each function only formats the values it is given and keeps no state.
 */
#include "DiscoveryCatalogue.h"

#include <cmath>

#include "IPHelper.h"
#include "TextForms.h"

namespace catalogue {

std::string DiscoveryClassText(discovery::ResponderClass kind) {
    switch (kind) {
        case discovery::ResponderClass::Controller:
            return "Controller";
        case discovery::ResponderClass::OtherReply:
            return "antwortet anders";
        case discovery::ResponderClass::NoService:
            return "erreichbar, ohne Controller-Antwort";
        case discovery::ResponderClass::ForeignSubnet:
            return "anderes Netz";
    }
    // Reached only for a value outside the four named classes, which yields an empty text.
    return {};
}

std::string DiscoveryClassShortText(discovery::ResponderClass kind) {
    // Only NoService has a shorter form; every other class uses the long text.
    if (kind == discovery::ResponderClass::NoService) return "nur erreichbar";
    return DiscoveryClassText(kind);
}

std::string DiscoveryForeignHint(const std::string& subnet) {
    return "Antwortet nur auf den Broadcast: Der PC braucht eine Adresse im Netz " + subnet +
           ", um das Gerät zu erreichen.";
}

std::string DiscoveryAskedText(std::size_t asked, std::size_t total) {
    return std::to_string(asked) + " von " + std::to_string(total) + " Adressen gefragt";
}

std::string DiscoveryProgressText(const discovery::Progress& progress) {
    // While waiting, or before any subnet is named, only the totals show, e.g. asked 254 of 254
    // gives "254 von 254 Adressen gefragt, warte auf Antworten".
    if (progress.waiting || progress.subnet.empty())
        return DiscoveryAskedText(progress.asked, progress.total) + ", warte auf Antworten";
    std::string where = progress.subnet;
    if (!progress.interfaceName.empty()) where += " an " + progress.interfaceName;
    return "Frage " + where + ": " + std::to_string(progress.asked) + " von " +
           std::to_string(progress.total) + " Adressen";
}

std::string DiscoveryCancelledText() {
    return "Suche abgebrochen.";
}

std::string DiscoveryDroppedText(std::size_t count) {
    // Only a count of exactly 1 takes the singular; 0 and anything above take the plural form.
    return count == 1
               ? "1 Datagramm von einem nicht gefragten Absender verworfen"
               : std::to_string(count) + " Datagramme von nicht gefragten Absendern verworfen";
}

std::string DiscoveryNotAskedText(std::size_t count) {
    return count == 1 ? "1 Adresse konnte nicht gefragt werden"
                      : std::to_string(count) + " Adressen konnten nicht gefragt werden";
}

std::string DiscoveryNoSubnets() {
    return "Keine Netze zum Durchsuchen: Der PC hat keine IPv4-Adresse außer Loopback.";
}

std::string DiscoveryBadCidr(const std::string& text) {
    return "Ungültiges Netz \"" + text + "\" (erwartet etwa 192.168.0.0/24)";
}

std::string DiscoveryTooLarge(const std::string& subnet, std::uint64_t hosts) {
    return "Das Netz " + subnet + " ist mit " + std::to_string(hosts) +
           " Adressen zu groß für die Suche (höchstens /16).";
}

std::string DiscoveryNeedsConfirmation(const std::string& subnet, std::uint64_t hosts,
                                       std::chrono::milliseconds expected) {
    // Rounded up to whole seconds, so 12001 ms reads as 13 s and 12000 ms as 12 s.
    const auto seconds = static_cast<long long>(std::ceil(expected.count() / 1000.0));
    return "Das Netz " + subnet + " hat " + std::to_string(hosts) +
           " Adressen; die Suche dauert etwa " + std::to_string(seconds) + " s.";
}

std::string DiscoveryNoSocket(const std::string& why) {
    return "Kein Socket für die Suche: " + why;
}

std::string DiscoveryBroadcastFailed(const std::string& interface, const std::string& systemText) {
    return "Broadcast über " + interface + " nicht möglich: " + systemText;
}

std::string DiscoveryNeighboursUnread() {
    return "Die Nachbartabelle (ARP) ließ sich nicht lesen.";
}

std::string DiscoveryConflictText(const discovery::Responder& responder) {
    const std::string address = IpAddrToText(responder.address);
    // A MAC change is reported ahead of differing replies, and only when both MACs are known; with
    // earlierMac but no current mac, the differing-replies test alone decides whether any text
    // comes back.
    if (responder.earlierMac && responder.mac)
        return "Adresskonflikt? Die MAC-Adresse von " + address +
               " wechselte während der Suche: " + MacText(*responder.earlierMac) + " → " +
               MacText(*responder.mac) + ".";
    if (responder.differentReplies)
        return "Adresskonflikt? " + address + " gab zwei verschiedene Antworten.";
    return std::string();
}

}  // namespace catalogue
