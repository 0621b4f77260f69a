#include "json_output.h"

#include <cstdio>

#include "plugin_output.h"

namespace check {

namespace {

// The length of the well-formed UTF-8 sequence at text[at], or 0.
std::size_t Utf8SequenceLength(const std::string& text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    unsigned long minimum = 0;
    unsigned long value = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, minimum = 0x80, value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, minimum = 0x800, value = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, minimum = 0x10000, value = lead & 0x07;
    } else {
        return 0;
    }
    if (at + length > text.size()) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
        value = (value << 6) | (byte(at + i) & 0x3F);
    }
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    return length;
}

std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", value < 0 ? 0.0 : value);
    return text;
}

std::string FindingJson(const Finding& finding) {
    std::string json = "{\"text\": " + JsonString(finding.Text) + ", \"facts\": [";
    for (std::size_t i = 0; i < finding.Facts.size(); ++i)
        json += (i > 0 ? ", " : "") + JsonString(finding.Facts[i]);
    return json + "]}";
}

std::string OrNull(const std::string& text) {
    return text.empty() ? "null" : JsonString(text);
}

std::string RunJson(const AddressRun& run) {
    const State state = StateOf(run);
    std::string json = "    {\n";
    json += "      \"address\": " + JsonString(run.address) + ",\n";
    json += "      \"state\": " + JsonString(StateName(state)) + ",\n";
    json += "      \"exit_code\": " + std::to_string(static_cast<int>(state)) + ",\n";
    json += "      \"summary\": " + JsonString(SummaryOf(run)) + ",\n";
    json += "      \"address_problem\": " + OrNull(run.addressProblem) + ",\n";
    json += "      \"failure\": " + OrNull(run.failure) + ",\n";
    json += "      \"checks\": [";
    for (std::size_t i = 0; i < run.checks.size(); ++i) {
        const CheckResult& check = run.checks[i];
        json += i > 0 ? ",\n" : "\n";
        json += "        {\"key\": " + JsonString(KeyName(check.key)) +
                ", \"label\": " + JsonString(check.label) +
                ", \"lamp\": " + JsonString(LampName(check.lamp)) +
                ", \"checked\": " + (check.checked ? "true" : "false") +
                ", \"verdict\": " + JsonString(check.verdict) + ", \"round_trip_ms\": " +
                (check.roundTripMs ? Number(*check.roundTripMs) : "null") +
                ", \"finding\": " + FindingJson(check.finding) + "}";
    }
    json += "\n      ],\n";
    const InterfaceResult& interfaces = run.interfaces;
    json += "      \"interfaces\": {\"caption\": " + JsonString(interfaces.caption) +
            ", \"addresses\": [";
    for (std::size_t i = 0; i < interfaces.addresses.size(); ++i)
        json += (i > 0 ? ", " : "") + JsonString(interfaces.addresses[i]);
    json += "], \"several\": " + std::string(interfaces.several ? "true" : "false") +
            ", \"warning\": " + OrNull(interfaces.warning) +
            ", \"finding\": " + FindingJson(interfaces.finding) + "},\n";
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
            json += "\xEF\xBF\xBD";  // U+FFFD
            ++i;
        } else {
            json.append(text, i, length);
            i += length;
        }
    }
    return json + "\"";
}

std::string RunsAsJson(const JsonHeader& header, const std::vector<AddressRun>& runs) {
    std::vector<State> states;
    for (const AddressRun& run : runs) states.push_back(StateOf(run));
    const State worst = WorstOf(states);
    std::string json = "{\n";
    json += "  \"schema_version\": " + std::to_string(kJsonSchemaVersion) + ",\n";
    json += "  \"program\": \"linkwart-check\",\n";
    json += "  \"version\": " + JsonString(header.version) + ",\n";
    json += "  \"time\": " + JsonString(header.time) + ",\n";
    json += "  \"computer\": " + JsonString(header.computer) + ",\n";
    json += "  \"state\": " + JsonString(StateName(worst)) + ",\n";
    json += "  \"exit_code\": " + std::to_string(static_cast<int>(worst)) + ",\n";
    json += "  \"runs\": [";
    for (std::size_t i = 0; i < runs.size(); ++i) json += (i > 0 ? ",\n" : "\n") + RunJson(runs[i]);
    return json + "\n  ]\n}\n";
}

}  // namespace check
