#include "options.h"

#include <algorithm>

#include "ControllerProtocol.h"
#include "NetChecks.h"

namespace check {

ParseResult ParseOptions(const std::vector<std::string>& arguments) {
    Options options;
    bool optionsEnded = false;
    for (const std::string& argument : arguments) {
        if (!optionsEnded && argument == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && argument == "--json") {
            options.json = true;
        } else if (!optionsEnded && (argument == "--help" || argument == "-h")) {
            options.help = true;
        } else if (!optionsEnded && (argument == "--version" || argument == "-V")) {
            options.version = true;
        } else if (!optionsEnded && argument.size() > 1 && argument[0] == '-') {
            return {std::nullopt, "Unbekannte Option: " + argument};
        } else {
            // The same rule as the window's address box, checked before
            // anything is sent to any address.
            if (!IsValidIP(argument))
                return {std::nullopt, "Ungültige Adresse \"" + argument +
                                          "\": " + InvalidAddressReason(argument)};
            if (std::find(options.addresses.begin(), options.addresses.end(), argument) ==
                options.addresses.end())
                options.addresses.push_back(argument);
        }
    }
    if (options.help || options.version) return {options, {}};
    if (options.addresses.empty()) return {std::nullopt, "Keine Adresse angegeben"};
    return {options, {}};
}

std::string UsageText() {
    return "Aufruf: linkwart-check [--json] ADRESSE...\n"
           "Prüft für jede IPv4-Adresse Schritt für Schritt, ob dieser PC das Gerät erreicht:\n"
           "Sockets, Netzwerk, Internet, ICMP-Echo und die Abfrage des Controllers\n"
           "(UDP-Port " +
           std::to_string(controller_protocol::kPort) +
           "), wie ein Lauf im Fenster von Linkwart.\n"
           "\n"
           "  --json         statt der Statuszeile und des Berichts den Lauf als JSON ausgeben\n"
           "  -h, --help     diese Hilfe\n"
           "  -V, --version  die Version\n"
           "\n"
           "Bis zu " +
           std::to_string(kRunsAtOnce) +
           " Adressen werden gleichzeitig geprüft, weitere warten auf einen freien Platz.\n"
           "\n"
           "Rückgabewerte (bei mehreren Adressen zählt die schlechteste):\n"
           "  0  OK: Controller antwortet, keine Prüfung fehlgeschlagen\n"
           "  1  WARNING: Controller antwortet, eine andere Prüfung schlug fehl (etwa das Echo)\n"
           "  2  CRITICAL: Controller antwortet nicht, falsch oder die Abfrage schlug fehl\n"
           "  3  UNKNOWN: Prüfung nicht möglich (ungültige Adresse, Option oder kein Socket)\n";
}

}  // namespace check
