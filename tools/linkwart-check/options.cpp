/*
 * Turns the command-line arguments into Options through getopt_long, then checks how the options
 * fit together. ParseOptions copies the arguments into writable strings and loops over getopt's
 * codes. It notes the first option that belongs only to checks or only to discovery, and validates
 * each value as it arrives. After the loop it splits into discovery mode, where the arguments are
 * networks in CIDR form, and check mode, with addresses, output format and thresholds. Each
 * refusal comes back as a ParseResult with no options and a German sentence naming the option as
 * written, rebuilt by RefusedOption and OptionName from the argument element.
 */
#include "options.h"

#include <getopt.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "ControllerProtocol.h"
#include "DiscoveryCatalogue.h"
#include "NetChecks.h"
#include "SeriesCatalogue.h"

namespace check {

namespace {

// getopt_long's codes for the options without a short name.
enum : int {
    // Codes start at 256 so none can clash with a short option letter or with getopt's 1, '?' and
    // ':'. The following enumerators count up from 256.
    kCodeJson = 256,
    kCodePrometheus,
    kCodeInterval,
    kCodeEchoWarning,
    kCodeEchoCritical,
    kCodeCsv,
    kCodeDiscover,
    kCodeLarge,
    kCodeRate,
    kCodeRead,
};

// The table ends with the all-null entry getopt_long needs. LongOptionOf and LongOptionNamed skip
// that entry by its null name.
constexpr option kLongOptions[] = {
    {"hostname", required_argument, nullptr, 'H'},
    {"packets", required_argument, nullptr, 'p'},
    {"interval", required_argument, nullptr, kCodeInterval},
    {"warning", required_argument, nullptr, 'w'},
    {"critical", required_argument, nullptr, 'c'},
    {"echo-warning", required_argument, nullptr, kCodeEchoWarning},
    {"echo-critical", required_argument, nullptr, kCodeEchoCritical},
    {"timeout", required_argument, nullptr, 't'},
    {"json", no_argument, nullptr, kCodeJson},
    {"prometheus", no_argument, nullptr, kCodePrometheus},
    {"csv", required_argument, nullptr, kCodeCsv},
    {"read", required_argument, nullptr, kCodeRead},
    {"discover", no_argument, nullptr, kCodeDiscover},
    {"large", no_argument, nullptr, kCodeLarge},
    {"rate", required_argument, nullptr, kCodeRate},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};
// "-": addresses come back in order as code 1, so they may stand between
// options, and POSIXLY_CORRECT changes nothing; ":" after it: a missing
// value is told apart, and getopt prints nothing of its own.
constexpr const char* kShortOptions = "-:H:p:w:c:t:hV";

// Finds the first named entry whose val is the code. For the short codes ('p', 'w', ...) this is
// the long form that shares the letter.
const option* LongOptionOf(int code) {
    for (const option& entry : kLongOptions)
        if (entry.name && entry.val == code) return &entry;
    return nullptr;
}

// The long option a "--name" or "--name=value" names, as getopt_long reads
// it: the full name or a prefix of only one.
const option* LongOptionNamed(const std::string& element) {
    // The name lies between "--" and the first "=", or runs to the end. With no "=", find gives
    // npos and substr stops at the end: "--pack=3" gives "pack", "--packets" gives "packets".
    const std::string name = element.substr(2, element.find('=') - 2);
    const option* found = nullptr;
    for (const option& entry : kLongOptions) {
        // Entries are matched by prefix, and an exact name wins at once. A second prefix match
        // makes the name ambiguous and gives nullptr: "--echo" matches both echo options, while
        // "--pack" gives packets.
        if (!entry.name || std::string(entry.name).rfind(name, 0) != 0) continue;
        if (entry.name == name) return &entry;
        if (found) return nullptr;
        found = &entry;
    }
    return found;
}

// The line for an option getopt_long refused: the option as written.
std::string RefusedOption(const std::string& element, int shortOption) {
    // An unknown or ambiguous long option is reported as written, up to any "=". A known one was
    // refused either for a value it does not take ("--json=1") or for a value it lacks.
    if (element.rfind("--", 0) == 0) {
        const option* entry = LongOptionNamed(element);
        const std::string written = element.substr(0, element.find('='));
        if (!entry) return "Unbekannte Option: " + written;
        const std::string name = std::string("--") + entry->name;
        return entry->has_arg == no_argument ? "Option " + name + " nimmt keinen Wert"
                                             : "Option " + name + " braucht einen Wert";
    }
    // Skips the leading "-:" so the search sees only option letters. ':' and codes outside 1..127
    // are kept from strchr. For "-p" with no value, optopt is 'p' and the ':' after it gives
    // "braucht einen Wert"; "-x" is unknown.
    const char* shortOptions = kShortOptions + 2;
    const char* known = shortOption > 0 && shortOption < 128 && shortOption != ':'
                            ? std::strchr(shortOptions, shortOption)
                            : nullptr;
    const std::string written = std::string("-") + static_cast<char>(shortOption);
    if (known && known[1] == ':') return "Option " + written + " braucht einen Wert";
    return "Unbekannte Option: " + written;
}

// The option as the user wrote it, for an error about its value.
std::string OptionName(int code, const std::string& element) {
    // A long form is named by its full name even when abbreviated, so "--warn" becomes
    // "--warning". Codes below 128 are short letters such as "-c". Other codes are looked up in
    // the table, with "?" if none is found.
    if (element.rfind("--", 0) == 0) {
        if (const option* entry = LongOptionNamed(element)) return std::string("--") + entry->name;
    }
    if (code < 128) return std::string("-") + static_cast<char>(code);
    const option* entry = LongOptionOf(code);
    return std::string("--") + (entry ? entry->name : "?");
}

// Seconds as "0.5" or "2": a decimal with a full stop; nothing for
// anything else.
std::optional<std::chrono::milliseconds> Seconds(const std::string& text) {
    // Rounds to the nearest millisecond: "0.5" gives 500 ms and "0.0004" gives 0. Values above
    // 1e12 ms are refused so the cast to long long cannot overflow. Zero and negatives pass here
    // and are left to each caller's range check.
    const std::optional<double> seconds = ParseDecimal(text);
    if (!seconds) return std::nullopt;
    const double ms = std::round(*seconds * 1000);
    if (ms > 1e12) return std::nullopt;
    return std::chrono::milliseconds(static_cast<long long>(ms));
}

std::optional<int> Count(const std::string& text) {
    // Only ASCII digits are accepted, at most nine, so stoi always fits in an int (999999999 <
    // 2^31). Empty text, signs and spaces are refused; leading zeros are not, so "007" gives 7.
    if (text.empty() || text.size() > 9 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return std::stoi(text);
}

// Puts the value in double quotes for error messages; quotes inside it are left as they are.
std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

}  // namespace

ParseResult ParseOptions(const std::vector<std::string>& arguments) {
    // getopt_long wants writable C strings and starts again from optind 0
    // (glibc and MinGW-w64 alike).
    std::vector<std::string> store;
    store.reserve(arguments.size() + 1);
    // A program name fills argv[0], since getopt_long starts scanning at index 1. The array is
    // closed with a null pointer.
    store.push_back("linkwart-check");
    store.insert(store.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : store) argv.push_back(argument.data());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(store.size());
    // opterr 0 keeps getopt from printing its own messages; every refusal is worded by
    // RefusedOption instead.
    optind = 0;
    opterr = 0;

    Options options;
    GivenThresholds given;
    bool json = false;
    bool prometheus = false;
    std::vector<std::string> addresses;
    // The first option of only one of the two modes, as its error names it.
    std::string checkOnly;
    std::string discoveryOnly;
    const auto fail = [](std::string error) { return ParseResult{std::nullopt, std::move(error)}; };
    for (int code;
         (code = getopt_long(argc, argv.data(), kShortOptions, kLongOptions, nullptr)) != -1;) {
        // The option's own element: the one before its value where that
        // came separately.
        int at = std::clamp(optind - 1, 0, argc - 1);
        // When the value came as a separate element ("-p" "5"), optind-1 points at "5" and optarg
        // is that same pointer, so at steps back to "-p". For "-p5" or "--packets=5", optarg
        // points inside the option's own element.
        if (optarg && at > 0 && optarg == argv[static_cast<std::size_t>(at)]) --at;
        const std::string element = store[static_cast<std::size_t>(at)];
        const std::string value = optarg ? optarg : "";
        const auto threshold = [&](std::optional<Threshold>& into) {
            into = ParseThreshold(value);
            return into.has_value();
        };
        // --large and --rate belong only to discovery. Every other code except addresses,
        // --discover, --json, help and the refusals counts as check-only, including --prometheus
        // and -V. Only the first of each kind is kept for the error message.
        if (code == kCodeLarge || code == kCodeRate) {
            if (discoveryOnly.empty()) discoveryOnly = OptionName(code, element);
        } else if (code != 1 && code != kCodeDiscover && code != kCodeJson && code != 'h' &&
                   code != '?' && code != ':') {
            if (checkOnly.empty()) checkOnly = OptionName(code, element);
        }
        switch (code) {
            case 1:
            case 'H':
                // Positional addresses and -H values are collected in the order given. Whether
                // they are addresses or networks is decided after the loop, by mode.
                addresses.push_back(value);
                break;
            case 'p': {
                const std::optional<int> count = Count(value);
                // Counts run from 1 to kMostPackets inclusive.
                if (!count || *count < 1 || *count > kMostPackets)
                    return fail("Ungültige Anzahl für " + OptionName(code, element) + ": " +
                                Quoted(value) + " (erwartet eine ganze Zahl von 1 bis " +
                                std::to_string(kMostPackets) + ")");
                options.packets = *count;
                break;
            }
            case kCodeInterval: {
                const auto interval = Seconds(value);
                // The interval must lie between kShortestInterval and kLongestInterval inclusive,
                // after rounding to milliseconds.
                if (!interval || *interval < kShortestInterval || *interval > kLongestInterval)
                    return fail("Ungültiger Abstand für --interval: " + Quoted(value) +
                                " (erwartet Sekunden von 0.2 bis 3600)");
                options.interval = *interval;
                break;
            }
            case 't': {
                const auto timeout = Seconds(value);
                // A limit of zero, or one that rounds to zero ms such as "0.0004", is refused.
                if (!timeout || timeout->count() <= 0 || *timeout > kLongestTimeout)
                    return fail("Ungültige Zeitgrenze für " + OptionName(code, element) + ": " +
                                Quoted(value) + " (erwartet Sekunden über 0, höchstens 86400)");
                options.timeout = *timeout;
                break;
            }
            case 'w':
            case 'c':
            case kCodeEchoWarning:
            case kCodeEchoCritical: {
                // Picks which threshold slot to fill. Repeating an option overwrites the earlier
                // value, so the last valid one counts.
                std::optional<Threshold>& into = code == 'w'                ? given.warning
                                                 : code == 'c'              ? given.critical
                                                 : code == kCodeEchoWarning ? given.echoWarning
                                                                            : given.echoCritical;
                if (!threshold(into))
                    return fail("Ungültige Schwelle für " + OptionName(code, element) + ": " +
                                Quoted(value) +
                                " (erwartet Antwortzeit in ms und Verlust in %, etwa 100,20%)");
                break;
            }
            case kCodeJson:
                json = true;
                break;
            case kCodePrometheus:
                prometheus = true;
                break;
            case kCodeCsv:
                // An empty value, as in "--csv=", is refused here. getopt itself only refuses a
                // value that is missing.
                if (value.empty()) return fail("Option --csv braucht einen Dateinamen");
                options.csvPath = value;
                break;
            case kCodeRead:
                if (value.empty()) return fail(catalogue::ReadOptionNeedsPath());
                options.readPath = value;
                break;
            case kCodeDiscover:
                options.discover = true;
                break;
            case kCodeLarge:
                options.large = true;
                break;
            case kCodeRate: {
                // Text longer than six characters is refused before Count. The limits are cast to
                // int only for the message.
                const std::optional<int> rate = value.size() <= 6 ? Count(value) : std::nullopt;
                if (!rate || *rate < discovery::kSlowestRate || *rate > discovery::kFastestRate)
                    return fail("Ungültige Rate für --rate: " + Quoted(value) +
                                " (erwartet Abfragen je Sekunde von " +
                                std::to_string(static_cast<int>(discovery::kSlowestRate)) +
                                " bis " +
                                std::to_string(static_cast<int>(discovery::kFastestRate)) + ")");
                options.rate = *rate;
                break;
            }
            case 'h':
                options.help = true;
                break;
            case 'V':
                options.version = true;
                break;
            // '?' marks an unknown option or a value given to one that takes none; ':' marks a
            // missing value, thanks to the leading ':' in kShortOptions.
            default:  // '?' or ':'
                return fail(RefusedOption(element, optopt));
        }
    }
    // After "--" everything is an address, even with a leading "-".
    for (int i = optind; i < argc; ++i) addresses.push_back(store[static_cast<std::size_t>(i)]);

    // Discovery mode refuses any check-only option, requires each argument to parse as CIDR and
    // drops repeated networks, keeping the first order. It returns before thresholds are resolved
    // and with options.help as set, so "--discover --help" is still accepted.
    if (options.discover) {
        if (!checkOnly.empty())
            return fail("Option " + checkOnly + " gibt es mit --discover nicht");
        for (const std::string& network : addresses) {
            if (!discovery::ParseCidr(network)) return fail(catalogue::DiscoveryBadCidr(network));
            if (std::find(options.networks.begin(), options.networks.end(), network) ==
                options.networks.end())
                options.networks.push_back(network);
        }
        options.output = json ? Output::Json : Output::Plugin;
        return {options, {}};
    }
    // Outside discovery, --large or --rate are refused by the name the user wrote.
    if (!discoveryOnly.empty())
        return fail("Option " + discoveryOnly + " gibt es nur mit --discover");

    for (const std::string& address : addresses) {
        // The same rule as the window's address box, checked before
        // anything is sent to any address.
        if (!IsValidIP(address))
            return fail("Ungültige Adresse \"" + address + "\": " + InvalidAddressReason(address));
        if (std::find(options.addresses.begin(), options.addresses.end(), address) ==
            options.addresses.end())
            options.addresses.push_back(address);
    }
    // Help and version return before the checks below, so "-h" alone succeeds. An invalid address
    // has already been refused by this point.
    if (options.help || options.version) return {options, {}};
    if (options.readPath) {
        // A saved file is read in place of a live run, so it takes no address and no --csv.
        if (!options.addresses.empty()) return fail(catalogue::ReadOptionTakesNoAddress());
        if (options.csvPath) return fail(catalogue::ReadOptionOnlyText());
    }
    if (json && prometheus) return fail("--json und --prometheus schließen einander aus");
    options.output = json ? Output::Json : prometheus ? Output::Prometheus : Output::Plugin;
    const ResolvedThresholds resolved = ResolveThresholds(given);
    // The error from ResolveThresholds is passed on as it stands.
    if (!resolved.thresholds) return fail(resolved.error);
    options.thresholds = *resolved.thresholds;
    // Reading a file needs no address, so this returns before the empty-address check.
    if (options.readPath) return {options, {}};
    if (options.addresses.empty()) return fail("Keine Adresse angegeben");
    // One file holds one series: the window's file is one device's too.
    if (options.csvPath && options.addresses.size() > 1)
        return fail("--csv geht nur mit einer Adresse, nicht mit " +
                    std::to_string(options.addresses.size()));
    return {options, {}};
}

// The help text is built on each call, with the controller port, kRunsAtOnce and the catalogue's
// --read lines inserted.
std::string UsageText() {
    return "Aufruf: linkwart-check [OPTIONEN] [-H] ADRESSE...\n"
           "Prüft für jede IPv4-Adresse Schritt für Schritt, ob dieser PC das Gerät erreicht:\n"
           "Sockets, Netzwerk, Internet, ICMP-Echo und die Abfrage des Controllers\n"
           "(UDP-Port " +
           std::to_string(controller_protocol::kPort) +
           "), wie ein Lauf im Fenster von Linkwart.\n"
           "\n"
           "  -H, --hostname ADRESSE   eine zu prüfende Adresse (mehrfach möglich)\n"
           "  -p, --packets N          Zyklen je Adresse, je ein Echo und eine Abfrage\n"
           "                           zugleich (Vorgabe 1)\n"
           "      --interval S         Abstand der Zyklen in Sekunden (Vorgabe 1)\n"
           "  -w, --warning RTA,PL%    WARNING ab mittlerer Antwortzeit des Controllers über\n"
           "                           RTA ms oder Verlust über PL % (Vorgabe 1000,20%)\n"
           "  -c, --critical RTA,PL%   CRITICAL ebenso (Vorgabe 1000,60%)\n"
           "      --echo-warning RTA,PL%   dasselbe für das Echo (Vorgabe 1000,20%)\n"
           "      --echo-critical RTA,PL%  (ohne Vorgabe: ein verlorenes Echo allein ist nie\n"
           "                           CRITICAL)\n"
           "  -t, --timeout S          nach S Sekunden abbrechen: UNKNOWN (ohne: keine Grenze\n"
           "                           außer der Dauer der Zyklen)\n"
           "      --json               statt der Statuszeile und des Berichts den Lauf als JSON\n"
           "      --prometheus         den Lauf im Textformat von Prometheus ausgeben\n"
           "      --csv DATEI          jeden Zyklus als Zeile in DATEI schreiben, sobald er\n"
           "                           endet (Trenner ';', Dezimalkomma; nur eine Adresse);\n"
           "                           an einen Verlauf, der schon dort liegt, anhängen\n" +
           catalogue::ReadOptionUsage() +
           "  -h, --help               diese Hilfe\n"
           "  -V, --version            die Version\n"
           "      --discover [NETZ...] Controller suchen (mehr: --discover --help)\n"
           "\n"
           "Bis zu " +
           std::to_string(kRunsAtOnce) +
           " Adressen werden gleichzeitig geprüft, weitere warten auf einen freien Platz.\n"
           "\n"
           "Rückgabewerte (bei mehreren Adressen zählt die schlechteste):\n"
           "  0  OK: Controller antwortet, keine Schwelle überschritten\n"
           "  1  WARNING: eine Warnschwelle überschritten (etwa das Echo verloren) oder Sockets\n"
           "     oder Netzwerk fehlgeschlagen\n"
           "  2  CRITICAL: eine kritische Schwelle überschritten (Controller antwortet nicht,\n"
           "     falsch oder die Abfrage schlug fehl)\n"
           "  3  UNKNOWN: Prüfung nicht möglich (ungültige Adresse, Option, Schwelle, kein\n"
           "     Socket, Zeitgrenze erreicht)\n";
}

}  // namespace check
