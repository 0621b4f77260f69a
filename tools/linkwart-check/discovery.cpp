/*
 * Runs the command-line discovery of controllers. DiscoveryMain reads the PC's address table,
 * plans the subnets to ask (the PC's own or the given networks), refuses a plan with a subnet
 * needing confirmation unless --large is set, then runs the Discovery. The result is written
 * either as tab-separated lines with a summary on standard error, or as one JSON document.
 * DiscoveryExitCode maps a result to 0, 1 or 3, the same code both outputs return and the JSON
 * carries. The small helpers format times, MACs, hex and fields for both outputs.
 */
#include "discovery.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "DiscoveryCatalogue.h"
#include "Finding.h"
#include "IPHelper.h"
#include "TextForms.h"
#include "console.h"
#include "json_output.h"
#include "os.h"

namespace check {

namespace {

// The exit codes the usage text lists; 2 is not used here.
constexpr int kFound = 0;
constexpr int kNone = 1;
constexpr int kCannot = 3;

// Empty when no MAC is known for the responder.
std::string MacOf(const discovery::Responder& responder) {
    return responder.mac ? MacText(*responder.mac) : std::string();
}

// Negative values print as 0, always with three decimal places and a point.
std::string Fixed(double value) {
    return PointDecimal(value < 0 ? 0.0 : value, 3);
}

// Lowercase hex without separators, from at most the first 16 bytes: {0x0A, 0xFF} gives "0aff",
// and 20 bytes give 32 characters.
std::string CompactHex(const std::vector<std::uint8_t>& bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < bytes.size() && i < 16; ++i) {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0x0F];
    }
    return text;
}

// Tabs and line ends in a maker's name would break the line's columns.
std::string Field(std::string text) {
    // Each tab or line end becomes a space, so the count of columns stays seven.
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == '\t' || c == '\n' || c == '\r'; }, ' ');
    return text;
}

}  // namespace

// The rate and prefix limits come from the discovery constants, so the help follows them.
std::string DiscoveryUsageText() {
    return "Aufruf: linkwart-check --discover [--json] [--rate N] [--large] [NETZ...]\n"
           "Sucht Controller: fragt jede Adresse der Netze dieses PCs (oder genau der\n"
           "angegebenen Netze, etwa 192.168.0.0/24) einmal mit der Abfrage des Controllers,\n"
           "dann den Broadcast 255.255.255.255 über jede Schnittstelle, und wartet eine\n"
           "Sekunde auf späte Antworten.\n"
           "\n"
           "  --json       statt der Zeilen ein JSON-Dokument\n"
           "  --rate N     höchstens N Abfragen je Sekunde (Vorgabe " +
           std::to_string(static_cast<int>(discovery::kDefaultRate)) +
           "; weniger, wenn die\n"
           "               Nachbartabelle des Systems wenig Platz hat)\n"
           "  --large      auch Netze größer als /" +
           std::to_string(discovery::kConfirmFrom) + " durchsuchen (größer als /" +
           std::to_string(discovery::kRefuseFrom) +
           " nie)\n"
           "  -h, --help   diese Hilfe\n"
           "\n"
           "Je Gerät eine Zeile, durch Tabulatoren getrennt: Klasse (controller, other_reply,\n"
           "no_service, foreign_subnet), Adresse, Schnittstelle, Antwortzeit in ms, Antwort in\n"
           "Hex, MAC, Hersteller.\n"
           "\n"
           "Rückgabewerte:\n"
           "  0  mindestens ein Controller hat geantwortet\n"
           "  1  kein Controller hat geantwortet\n"
           "  3  Suche nicht möglich (ungültiges Netz, Netz zu groß, kein Socket)\n";
}

// An error gives 3 whatever answered; a responder from a foreign subnet counts as found only when
// its reply was a controller's.
int DiscoveryExitCode(const discovery::Result& result) {
    if (result.error) return kCannot;
    const bool controller = std::any_of(
        result.responders.begin(), result.responders.end(), [](const discovery::Responder& r) {
            return r.kind == discovery::ResponderClass::Controller ||
                   (r.kind == discovery::ResponderClass::ForeignSubnet && r.controllerReply);
        });
    return controller ? kFound : kNone;
}

// One line per responder with seven tab-separated columns; an absent round trip, MAC or maker
// leaves its column empty.
std::string ResultAsLines(const discovery::Result& result) {
    std::string text;
    for (const discovery::Responder& r : result.responders) {
        text += discovery::ClassKey(r.kind);
        text += '\t' + IpAddrToText(r.address);
        text += '\t' + Field(r.interfaceName);
        text += '\t' + (r.roundTripMs ? Fixed(*r.roundTripMs) : std::string());
        // NoService has no hex; otherwise at most the stored reply bytes are shown, so a 40-byte
        // reply with 16 stored shows 16.
        text += '\t' + (r.kind == discovery::ResponderClass::NoService
                            ? std::string()
                            : HexBytes(r.replyStart.data(),
                                       std::max(r.replyLength, std::size_t{0}) > r.replyStart.size()
                                           ? r.replyStart.size()
                                           : r.replyLength));
        text += '\t' + MacOf(r);
        text += '\t' + Field(r.maker);
        text += '\n';
    }
    return text;
}

// Built by hand: every string goes through JsonString and a missing value becomes null. The plan's
// subnets are listed even when there is an error.
std::string ResultAsJson(const std::string& version, const discovery::Plan& plan,
                         const discovery::Result& result) {
    std::string json =
        "{\n  \"schema_version\": " + std::to_string(kDiscoverSchemaVersion) +
        ",\n  \"program\": \"linkwart-check\",\n  \"mode\": \"discover\",\n  \"version\": " +
        JsonString(version) + ",\n  \"exit_code\": " + std::to_string(DiscoveryExitCode(result)) +
        ",\n  \"error\": " + (result.error ? JsonString(*result.error) : "null") +
        ",\n  \"subnets\": [";
    for (std::size_t i = 0; i < plan.subnets.size(); ++i) {
        const discovery::Subnet& s = plan.subnets[i];
        json += std::string(i ? ", " : "") +
                "{\"subnet\": " + JsonString(discovery::CidrText(s.cidr.network, s.cidr.prefix)) +
                ", \"interface\": " + JsonString(s.interfaceName) +
                ", \"hosts\": " + std::to_string(s.hosts) + "}";
    }
    json += "],\n  \"asked\": " + std::to_string(result.asked) +
            ",\n  \"total\": " + std::to_string(result.total) + ",\n  \"not_asked\": [";
    for (std::size_t i = 0; i < result.notAsked.size(); ++i)
        json += std::string(i ? ", " : "") + JsonString(IpAddrToText(result.notAsked[i]));
    json += "],\n  \"refused_sends\": " + std::to_string(result.refusedSends) +
            ",\n  \"dropped\": " + std::to_string(result.dropped) +
            ",\n  \"broadcasts_sent\": " + std::to_string(result.broadcastsSent) +
            ",\n  \"cancelled\": " + (result.cancelled ? "true" : "false") +
            ",\n  \"duration_ms\": " + std::to_string(result.duration.count()) +
            ",\n  \"rate\": " + Fixed(result.rate) + ",\n  \"neighbour_limit\": " +
            (result.neighbourLimit ? std::to_string(*result.neighbourLimit) : "null") +
            ",\n  \"summary\": " +
            JsonString(catalogue::DiscoveryAskedText(result.asked, result.total)) +
            ",\n  \"responders\": [";
    for (std::size_t i = 0; i < result.responders.size(); ++i) {
        const discovery::Responder& r = result.responders[i];
        // Without service there is no reply, so its length and hex are null.
        const bool replied = r.kind != discovery::ResponderClass::NoService;
        json += std::string(i ? "," : "") + "\n    {\"class\": \"" + discovery::ClassKey(r.kind) +
                "\", \"text\": " + JsonString(catalogue::DiscoveryClassText(r.kind)) +
                ", \"address\": " + JsonString(IpAddrToText(r.address)) +
                ", \"subnet\": " + JsonString(r.subnet) +
                ", \"interface\": " + JsonString(r.interfaceName) +
                ", \"via_broadcast\": " + (r.viaBroadcast ? "true" : "false") +
                ", \"controller_reply\": " + (r.controllerReply ? "true" : "false") +
                ", \"round_trip_ms\": " + (r.roundTripMs ? Fixed(*r.roundTripMs) : "null") +
                ", \"reply_length\": " + (replied ? std::to_string(r.replyLength) : "null") +
                ", \"reply_hex\": " + (replied ? JsonString(CompactHex(r.replyStart)) : "null") +
                ", \"mac\": " + (r.mac ? JsonString(MacOf(r)) : "null") +
                ", \"maker\": " + (r.maker.empty() ? "null" : JsonString(r.maker)) +
                ", \"address_conflict\": " +
                (r.Conflict() ? JsonString(catalogue::DiscoveryConflictText(r)) : "null") +
                ", \"hint\": " +
                (r.kind == discovery::ResponderClass::ForeignSubnet
                     ? JsonString(catalogue::DiscoveryForeignHint(r.subnet))
                     : "null") +
                "}";
    }
    json += "\n  ]\n}\n";
    return json;
}

int DiscoveryMain(const Options& options, const char* version) {
    // Help goes to standard output; if writing fails the code is 3.
    if (options.help) return WriteOut(DiscoveryUsageText()) ? 0 : kCannot;

    const IpAddrTableScan scan = ReadIpAddrTable();
    discovery::Settings settings;
    settings.plan = discovery::MakePlan(
        scan.rows, options.networks, [](std::uint32_t index) { return os::InterfaceName(index); });
    settings.rate = options.rate;
    // Confirmation is checked only for a valid plan without --large; the message names the first
    // large subnet, its host count and its estimated duration.
    if (!settings.plan.error && !options.large) {
        const auto large = discovery::NeedingConfirmation(settings.plan);
        if (!large.empty()) {
            const discovery::Subnet& first = *large.front();
            settings.plan.error =
                catalogue::DiscoveryNeedsConfirmation(
                    discovery::CidrText(first.cidr.network, first.cidr.prefix), first.hosts,
                    discovery::EstimatedDurationNow(first.hosts, options.rate)) +
                " Nur mit --large.";
        }
    }
    // In JSON mode a plan error does not stop here: the search still runs and the document carries
    // the plan and the result.
    if (settings.plan.error && options.output != Output::Json) {
        std::fprintf(stderr, "linkwart-check: %s\n", settings.plan.error->c_str());
        return kCannot;
    }
    discovery::Discovery search(settings);
    const discovery::Result result = search.Run();
    const int code = DiscoveryExitCode(result);
    if (options.output == Output::Json)
        return WriteOut(ResultAsJson(version, settings.plan, result)) ? code : kCannot;
    // In line mode an error goes to standard error with code 3 and no lines are written.
    if (result.error) {
        std::fprintf(stderr, "linkwart-check: %s\n", result.error->c_str());
        return kCannot;
    }
    if (!WriteOut(ResultAsLines(result))) return kCannot;
    // The summary goes to standard error, leaving standard output to the responder lines.
    std::string summary = catalogue::DiscoveryAskedText(result.asked, result.total);
    if (!result.notAsked.empty())
        summary += "; " + catalogue::DiscoveryNotAskedText(result.notAsked.size());
    if (result.dropped > 0) summary += "; " + catalogue::DiscoveryDroppedText(result.dropped);
    std::fprintf(stderr, "%s\n", summary.c_str());
    // Broadcast problems are reported one per line on standard error and leave the exit code as it
    // is.
    for (const std::string& problem : result.broadcastProblems)
        std::fprintf(stderr, "%s\n", problem.c_str());
    return code;
}

}  // namespace check
