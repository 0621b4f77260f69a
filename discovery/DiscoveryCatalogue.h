// Every German sentence of the search for controllers ("Geräte suchen").
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "Discovery.h"

namespace catalogue {

// "Controller", "antwortet anders", "erreichbar, ohne Controller-Antwort",
// "anderes Netz".
std::string DiscoveryClassText(discovery::ResponderClass kind);
// The same for the list's narrow column: "Controller", "antwortet anders",
// "nur erreichbar", "anderes Netz".
std::string DiscoveryClassShortText(discovery::ResponderClass kind);
// For a device outside every subnet of the PC.
std::string DiscoveryForeignHint(const std::string& subnet);
// "254 von 254 Adressen gefragt".
std::string DiscoveryAskedText(std::size_t asked, std::size_t total);
// "Frage 198.18.1.0/24 an br0: 120 von 254 Adressen".
std::string DiscoveryProgressText(const discovery::Progress& progress);
std::string DiscoveryCancelledText();
std::string DiscoveryDroppedText(std::size_t count);
std::string DiscoveryNotAskedText(std::size_t count);
// Errors before the search.
std::string DiscoveryNoSubnets();
std::string DiscoveryBadCidr(const std::string& text);
std::string DiscoveryTooLarge(const std::string& subnet, std::uint64_t hosts);
// The question (window) or the refusal without --large (console).
std::string DiscoveryNeedsConfirmation(const std::string& subnet, std::uint64_t hosts,
                                       std::chrono::milliseconds expected);
// why: the system's text, or a sockets layer that did not start in words.
std::string DiscoveryNoSocket(const std::string& why);
std::string DiscoveryBroadcastFailed(const std::string& interface, const std::string& systemText);
std::string DiscoveryNeighboursUnread();
// A second device on a responder's address: "Adresskonflikt? 192.168.0.50
// gab zwei verschiedene Antworten." or "Adresskonflikt? Die MAC-Adresse von
// 192.168.0.50 wechselte während der Suche: 00-30-DE-01-02-03 → …"; empty
// without such a sign.
std::string DiscoveryConflictText(const discovery::Responder& responder);

}  // namespace catalogue
