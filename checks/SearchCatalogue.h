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
std::string SearchClassText(discovery::ResponderClass kind);
// For a device outside every subnet of the PC.
std::string SearchForeignHint(const std::string& subnet);
// "254 von 254 Adressen gefragt".
std::string SearchAskedText(std::size_t asked, std::size_t total);
// "Frage 198.18.1.0/24 an br0: 120 von 254 Adressen".
std::string SearchProgressText(const discovery::Progress& progress);
std::string SearchCancelledText();
std::string SearchDroppedText(std::size_t count);
std::string SearchNotAskedText(std::size_t count);
// Errors before the search.
std::string SearchNoSubnets();
std::string SearchBadCidr(const std::string& text);
std::string SearchTooLarge(const std::string& subnet, std::uint64_t hosts);
// The question (window) or the refusal without --large (console).
std::string SearchNeedsConfirmation(const std::string& subnet, std::uint64_t hosts,
                                    std::chrono::milliseconds expected);
std::string SearchNoSocket(const std::string& systemText);
std::string SearchBroadcastFailed(const std::string& interface, const std::string& systemText);
std::string SearchNeighboursUnread();

}  // namespace catalogue
