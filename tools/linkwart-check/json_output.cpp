/*
 * Builds the JSON document for a set of address runs by plain string concatenation, with no JSON
 * library. RunsAsJson writes the header members and then one object per run from RunJson, which
 * calls the helpers for probe statistics, series findings, checks and the path to the device.
 * Every text value passes through JsonString, which escapes ASCII control characters and turns
 * bytes that are not UTF-8 into U+FFFD, so the output stays valid JSON. Numbers go through Number,
 * which writes negatives as 0, and facts that were not read become null. Indentation and line
 * breaks are placed by hand, so each fragment must end exactly where its caller expects.
 */
#include "json_output.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>

#include "IPHelper.h"
#include "PathToDevice.h"
#include "RunReport.h"
#include "SeriesCatalogue.h"
#include "TextForms.h"
#include "plugin_output.h"

namespace check {

namespace {

// The length of the well-formed UTF-8 sequence at text[at], or 0.
std::size_t Utf8SequenceLength(const std::string& text, std::size_t at) {
    // Bytes are read as unsigned char so that comparisons such as lead >= 0xC2 hold whether plain
    // char is signed or not.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    unsigned long minimum = 0;
    unsigned long value = 0;
    // The lead byte alone fixes the length and the payload bits. 0xC0 and 0xC1 could only start
    // overlong two-byte forms, 0xF5 and above would exceed U+10FFFF, and continuation bytes
    // 0x80..0xBF used as a lead all reach the final else.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, minimum = 0x80, value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, minimum = 0x800, value = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, minimum = 0x10000, value = lead & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text counts as invalid. The caller then replaces only
    // the lead byte and goes on with the next byte.
    if (at + length > text.size()) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        // Each following byte must have the form 10xxxxxx and adds its six low bits. For E2 82 AC:
        // value starts at 2, becomes (2<<6)|2 = 0x82, then (0x82<<6)|0x2C = 0x20AC, which is at
        // least 0x800, so the length is 3.
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
        value = (value << 6) | (byte(at + i) & 0x3F);
    }
    // Rejects overlong forms (E0 80 80 decodes to 0, below the 0x800 minimum), anything above
    // U+10FFFF (F4 90 80 80), and UTF-16 surrogates (ED A0 80 gives 0xD800).
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    return length;
}

// Negative values are written as 0. Every number in the document passes through here, so all of
// them share one format.
std::string Number(double value) {
    return PointDecimal(value < 0 ? 0.0 : value, 3);
}

// An empty list of facts gives "facts": []. The member is always present.
std::string FindingJson(const Finding& finding) {
    std::string json = "{\"text\": " + JsonString(finding.Text) + ", \"facts\": [";
    for (std::size_t i = 0; i < finding.Facts.size(); ++i)
        json += (i > 0 ? ", " : "") + JsonString(finding.Facts[i]);
    return json + "]}";
}

// Both overloads give the JSON literal null for an empty optional, so a member is never left out.
std::string OrNull(const std::optional<std::string>& text) {
    return text ? JsonString(*text) : "null";
}

std::string OrNull(const std::optional<double>& value) {
    return value ? Number(*value) : "null";
}

std::string AddressText(std::uint32_t address) {
    return JsonString(IpAddrToText(address));
}

std::string EndpointJson(const Endpoint& endpoint) {
    return "{\"address\": " + AddressText(endpoint.address) +
           ", \"port\": " + std::to_string(endpoint.port) + "}";
}

// Failed, and any value not listed, reaches the return after the switch, so every outcome gets a
// key.
const char* RouteKey(os::RouteOutcome outcome) {
    switch (outcome) {
        case os::RouteOutcome::Found:
            return "found";
        case os::RouteOutcome::NoRoute:
            return "no_route";
        case os::RouteOutcome::Unreachable:
            return "unreachable";
        case os::RouteOutcome::Prohibited:
            return "prohibited";
        case os::RouteOutcome::Blackhole:
            return "blackhole";
        case os::RouteOutcome::Failed:
            break;
    }
    return "failed";
}

// As with RouteKey, Failed and any unlisted state fall through to "failed".
const char* NeighbourKey(os::NeighbourState state) {
    switch (state) {
        case os::NeighbourState::None:
            return "none";
        case os::NeighbourState::Unresolved:
            return "unresolved";
        case os::NeighbourState::Cached:
            return "cached";
        case os::NeighbourState::Reachable:
            return "reachable";
        case os::NeighbourState::Permanent:
            return "permanent";
        case os::NeighbourState::Failed:
            break;
    }
    return "failed";
}

// Address 0 is taken as "not read" and written as null.
std::string AddressOrNull(std::uint32_t address) {
    return address != 0 ? AddressText(address) : "null";
}

// The way to the device as data; every fact null where it was not read.
std::string PathJson(const PathRecord& path) {
    const PathFacts& facts = path.facts;
    const os::RouteFacts& route = facts.route;
    // Every route-derived member below depends on found. An unexamined path, or a route other than
    // Found, writes null for all of them, whatever the route struct holds.
    const bool found = path.examined && route.outcome == os::RouteOutcome::Found;
    std::string json = "{\"examined\": " + std::string(path.examined ? "true" : "false");
    // An unexamined path gives null here, not "failed". Only an examined path names its outcome.
    json += ", \"route\": " + (path.examined ? JsonString(RouteKey(route.outcome)) : "null");
    json +=
        ", \"interface\": " + (found ? "{\"index\": " + std::to_string(route.interfaceIndex) +
                                           ", \"name\": " + JsonString(facts.interfaceName) + "}"
                                     : std::string("null"));
    json += ", \"source\": " + (found ? AddressOrNull(route.source) : "null");
    json += ", \"gateway\": " + (found ? AddressOrNull(route.gateway) : "null");
    // The prefix needs both a value and a non-negative length. It is then written as the address
    // text, "/" and the length as one string.
    json +=
        ", \"prefix\": " +
        (found && route.prefix && route.prefixLength >= 0
             ? JsonString(IpAddrToText(*route.prefix) + "/" + std::to_string(route.prefixLength))
             : "null");
    // Carrier is null unless the link state was known. Only then does it give true or false.
    json += ", \"carrier\": " + (found && facts.link.known
                                     ? std::string(facts.link.carrier ? "true" : "false")
                                     : std::string("null"));
    json += ", \"neighbour\": ";
    // The neighbour object takes its address from facts.nextHop, not from the neighbour facts. A
    // missing MAC is null inside an object that is still present.
    if (found && facts.neighbour) {
        const os::NeighbourFacts& neighbour = *facts.neighbour;
        json += "{\"address\": " + AddressText(facts.nextHop) +
                ", \"state\": " + JsonString(NeighbourKey(neighbour.state)) +
                ", \"mac\": " + (neighbour.mac ? JsonString(MacText(*neighbour.mac)) : "null") +
                ", \"system_state\": " + JsonString(neighbour.systemName) + "}";
    } else {
        json += "null";
    }
    // The finding is written even for an unexamined path.
    return json + ", \"finding\": " + FindingJson(path.finding) + "}";
}

std::string StatsJson(const ProbeStats& stats) {
    std::string json = "{\"sent\": " + std::to_string(stats.sent) +
                       ", \"answered\": " + std::to_string(stats.answered) +
                       ", \"lost\": " + std::to_string(stats.lost) +
                       ", \"loss_percent\": " + Number(stats.LossPercent()) +
                       ", \"round_trip_ms\": ";
    // With no round-trip statistics the member is null. The single "}" then closes the stats
    // object.
    if (!stats.roundTrip) return json + "null}";
    const RoundTripStats& rtt = *stats.roundTrip;
    return json + "{\"min\": " + Number(rtt.minMs) + ", \"mean\": " + Number(rtt.meanMs) +
           ", \"max\": " + Number(rtt.maxMs) + ", \"mdev\": " + Number(rtt.mdevMs) + "}}";
}

const char* ProbeKey(Probe probe) {
    // Any probe that is neither Echo nor Controller is written as "gateway".
    return probe == Probe::Echo ? "echo" : probe == Probe::Controller ? "controller" : "gateway";
}

// The outages with their causes, the changes on the PC's side of the way
// and a second device on the address, each a member of the run.
std::string SeriesFindingsJson(const ProbeSeries& series) {
    // The fragment starts with the run object's six-space indent and ends with ",\n" on both
    // return paths. This is because RunJson splices it as raw text between the "probes" line and
    // the "address_problem" line.
    std::string json = "      \"outages\": [";
    for (std::size_t i = 0; i < series.outages.size(); ++i) {
        const ProbeSeries::OutageRecord& outage = series.outages[i];
        json += std::string(i > 0 ? "," : "") +
                "\n        {\"probe\": " + JsonString(ProbeKey(outage.probe)) +
                ", \"start\": " + JsonString(catalogue::IsoTimeText(outage.startWallMs)) +
                ", \"duration_ms\": " + std::to_string(outage.durationMs) +
                ", \"cause\": " + JsonString(outage.cause) +
                ", \"text\": " + JsonString(outage.text) + "}";
    }
    json += "],\n      \"events\": [";
    for (std::size_t i = 0; i < series.events.size(); ++i) {
        const ProbeSeries::EventRecord& event = series.events[i];
        json += std::string(i > 0 ? "," : "") +
                "\n        {\"time\": " + JsonString(catalogue::IsoTimeText(event.wallMs)) +
                ", \"kind\": " + JsonString(KeyOf(event.kind)) +
                ", \"text\": " + JsonString(event.text) + "}";
    }
    json += "],\n      \"address_conflict\": ";
    // The early return keeps the trailing ",\n" so the next member still follows a comma.
    if (!series.addressConflict) return json + "null,\n";
    json += "{\"text\": " + JsonString(series.addressConflict->text) + ", \"macs\": [";
    for (std::size_t i = 0; i < series.addressConflict->macs.size(); ++i)
        json += (i > 0 ? ", " : "") + JsonString(MacText(series.addressConflict->macs[i]));
    return json + "]},\n";
}

std::string Seconds(std::chrono::milliseconds duration) {
    // Milliseconds become seconds before formatting: 1500 ms gives 1.5.
    return Number(static_cast<double>(duration.count()) / 1000);
}

std::string ThresholdJson(const std::optional<Threshold>& threshold) {
    if (!threshold) return "null";
    return "{\"round_trip_ms\": " + Number(threshold->roundTripMs) +
           ", \"loss_percent\": " + Number(threshold->lossPercent) + "}";
}

std::string ProbeThresholdsJson(const ProbeThresholds& thresholds) {
    return "{\"warning\": " + ThresholdJson(thresholds.warning) +
           ", \"critical\": " + ThresholdJson(thresholds.critical) + "}";
}

std::string RunJson(const AddressRun& run, const CheckSettings& settings) {
    const RunRecord& record = run.record;
    // The state is judged here with the same thresholds RunsAsJson used for the worst state.
    // exit_code is the State enumerator's integer value.
    const State state = StateOf(run, settings.thresholds);
    std::string json = "    {\n";
    json += "      \"address\": " + JsonString(record.address) + ",\n";
    json += "      \"state\": " + JsonString(StateName(state)) + ",\n";
    json += "      \"exit_code\": " + std::to_string(static_cast<int>(state)) + ",\n";
    json += "      \"summary\": " + JsonString(SummaryOf(run, settings.thresholds)) + ",\n";
    json += "      \"timed_out\": " + std::string(run.timedOut ? "true" : "false") + ",\n";
    const ProbeStats echoStats = EchoStatsOf(run);
    const ProbeStats controllerStats = ControllerStatsOf(run);
    // The cycle count comes from the series where there is one. Otherwise it is the larger sent
    // count of the two probes, so echo sent 1 and controller sent 0 gives 1.
    const std::uint64_t cycles =
        run.series ? run.series->cycles : std::max(echoStats.sent, controllerStats.sent);
    json += "      \"probes\": {\"cycles\": " + std::to_string(cycles) +
            ", \"interval_s\": " + Seconds(settings.interval) +
            ", \"echo\": " + StatsJson(echoStats) +
            ", \"controller\": " + StatsJson(controllerStats) +
            (run.series && run.series->gateway ? ", \"gateway\": " + StatsJson(*run.series->gateway)
                                               : std::string()) +
            "},\n";
    if (run.series) json += SeriesFindingsJson(*run.series);
    json += "      \"address_problem\": " + OrNull(record.addressProblem) + ",\n";
    json += "      \"failure\": " +
            (run.failure.empty() ? std::string("null") : JsonString(run.failure)) + ",\n";
    json += "      \"checks\": [";
    for (const CheckEntry& entry : kCheckTable) {
        const CheckRecord& check = record[entry.check];
        // A comma comes before every entry but the first, which is found by comparing the entry's
        // address with the table's first element.
        json += &entry != kCheckTable.data() ? ",\n" : "\n";
        json += "        {\"key\": " + JsonString(entry.key) +
                ", \"label\": " + JsonString(entry.label) +
                ", \"lamp\": " + JsonString(LampKey(LampOf(check.verdict))) +
                ", \"verdict\": " + JsonString(VerdictWords(check.verdict)) +
                ", \"finding\": " + FindingJson(check.finding) + "}";
    }
    json += "\n      ],\n";

    const EchoFacts& echo = record.echo;
    json += "      \"echo\": {\"sent\": " + std::string(echo.sent ? "true" : "false") +
            ", \"round_trip_ms\": " + OrNull(DeviceEchoRoundTripMs(record)) +
            ", \"from\": " + (echo.from ? AddressText(*echo.from) : "null") +
            ", \"ttl\": " + (echo.ttl ? std::to_string(*echo.ttl) : "null") + "},\n";
    const QueryFacts& query = record.query;
    json += "      \"query\": {\"sent\": " + std::string(query.sent ? "true" : "false") +
            ", \"round_trip_ms\": " + OrNull(query.roundTripMs) +
            ", \"reply_length\": " + std::to_string(query.replyLength) +
            ", \"reply_from\": " + (query.replyFrom ? EndpointJson(*query.replyFrom) : "null") +
            ", \"dropped\": [";
    // The dropped endpoints and dropped_count are each written as they stand. Nothing here
    // compares the two.
    for (std::size_t i = 0; i < query.dropped.size(); ++i)
        json += (i > 0 ? ", " : "") + EndpointJson(query.dropped[i]);
    json += "], \"dropped_count\": " + std::to_string(query.droppedCount) + "},\n";

    const InterfaceRecord& interfaces = record.interfaces;
    json += "      \"interfaces\": {\"caption\": " +
            JsonString(InterfaceCaption(interfaces.severalInterfaces)) + ", \"addresses\": [";
    for (std::size_t i = 0; i < interfaces.addresses.size(); ++i) {
        const LocalAddress& local = interfaces.addresses[i];
        json += std::string(i > 0 ? "," : "") +
                "\n        {\"address\": " + AddressText(local.address) +
                ", \"prefix_length\": " + std::to_string(local.prefixLength) +
                ", \"interface_index\": " + std::to_string(local.interfaceIndex) +
                ", \"interface_name\": " + JsonString(local.interfaceName) + "}";
    }
    // The warning text appears only when several interfaces were seen; otherwise it is null.
    json += "], \"several\": " + std::string(interfaces.severalInterfaces ? "true" : "false") +
            ", \"warning\": " +
            (interfaces.severalInterfaces ? JsonString(kSeveralInterfacesWarning) : "null") +
            ", \"finding\": " + FindingJson(interfaces.finding) + "},\n";
    json += "      \"path\": " + PathJson(record.path) + ",\n";
    json += "      \"report\": " + JsonString(run.report) + "\n";
    return json + "    }";
}

}  // namespace

std::string JsonString(const std::string& text) {
    std::string json = "\"";
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            switch (c) {
                case '"':
                    json += "\\\"";
                    break;
                case '\\':
                    json += "\\\\";
                    break;
                case '\n':
                    json += "\\n";
                    break;
                case '\r':
                    json += "\\r";
                    break;
                case '\t':
                    json += "\\t";
                    break;
                default:
                    if (c < 0x20) {
                        char escaped[8];
                        std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                        json += escaped;
                    } else {
                        json += static_cast<char>(c);
                    }
            }
            ++i;
            continue;
        }
        const std::size_t length = Utf8SequenceLength(text, i);
        if (length == 0) {
            // One replacement is written per bad byte, and only that byte is skipped. For C3 28,
            // C3 becomes U+FFFD and '(' is then copied as ASCII.
            json += "\xEF\xBF\xBD";  // U+FFFD
            ++i;
        } else {
            json.append(text, i, length);
            i += length;
        }
    }
    return json + "\"";
}

// States are judged once here only to find the worst for the top-level state and exit_code.
// RunJson judges each run again with the same thresholds.
std::string RunsAsJson(const std::string& version, const RunHeader& header,
                       const std::vector<AddressRun>& runs, const CheckSettings& settings,
                       std::optional<std::chrono::milliseconds> timeout) {
    std::vector<State> states;
    for (const AddressRun& run : runs) states.push_back(StateOf(run, settings.thresholds));
    const State worst = WorstOf(states);
    std::string json = "{\n";
    json += "  \"schema_version\": " + std::to_string(kJsonSchemaVersion) + ",\n";
    json += "  \"program\": \"linkwart-check\",\n";
    json += "  \"version\": " + JsonString(version) + ",\n";
    json += "  \"time\": " + JsonString(header.time) + ",\n";
    json += "  \"computer\": " + JsonString(header.computer) + ",\n";
    json += "  \"state\": " + JsonString(StateName(worst)) + ",\n";
    json += "  \"exit_code\": " + std::to_string(static_cast<int>(worst)) + ",\n";
    json += "  \"cycles\": " + std::to_string(settings.cycles) + ",\n";
    json += "  \"interval_s\": " + Seconds(settings.interval) + ",\n";
    // With no time limit given, timeout_s is null.
    json += "  \"timeout_s\": " + (timeout ? Seconds(*timeout) : std::string("null")) + ",\n";
    json += "  \"thresholds\": {\"controller\": " +
            ProbeThresholdsJson(settings.thresholds.controller) +
            ", \"echo\": " + ProbeThresholdsJson(settings.thresholds.echo) + "},\n";
    json += "  \"runs\": [";
    // The first run follows the "[" on a new line, and later runs follow ",\n". An empty list
    // gives "[" directly followed by "\n  ]", which is still valid.
    for (std::size_t i = 0; i < runs.size(); ++i)
        json += (i > 0 ? ",\n" : "\n") + RunJson(runs[i], settings);
    return json + "\n  ]\n}\n";
}

}  // namespace check
