#include "NetChecks.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "Catalogue.h"
#include "IPHelper.h"
#include "dotted_decimal.h"
#include "os.h"

namespace {

// The character at a byte position as the user sees it: a whole UTF-8
// sequence, and its place counted in characters from 1.
std::string CharacterAt(const std::string& text, std::size_t at) {
    std::size_t end = at + 1;
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
    return text.substr(at, end - at);
}

std::size_t CharacterPosition(const std::string& text, std::size_t at) {
    std::size_t position = 0;
    for (std::size_t i = 0; i <= at && i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++position;
    return position;
}

std::string GroupsText(const std::string& text) {
    std::size_t groups = 1;
    for (const char c : text) groups += c == '.' ? 1 : 0;
    return std::to_string(groups) + " statt 4 Gruppen";
}

}  // namespace

bool IsValidIP(const std::string& address) {
    return os::ParseDottedDecimal(address).has_value();
}

std::string InvalidAddressReason(const std::string& text) {
    if (IsValidIP(text)) return std::string();
    if (text.empty()) return "Keine Adresse eingegeben";
    // The same walk as the address rule, stopping at the first broken rule.
    int dots = 0;
    std::size_t digits = 0;
    int value = 0;
    const auto groupEnds = [&](int group) -> std::string {
        const std::string number = std::to_string(group);
        if (digits == 0) return "Gruppe " + number + " ist leer";
        if (value > 255)
            return "Gruppe " + number + ": " + std::to_string(value) + " ist größer als 255";
        return std::string();
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.') {
            ++dots;
            if (dots > 3) return GroupsText(text);
            if (std::string reason = groupEnds(dots); !reason.empty()) return reason;
            digits = 0;
            value = 0;
        } else if (c >= '0' && c <= '9') {
            if (++digits > 3)
                return "Gruppe " + std::to_string(dots + 1) + " hat mehr als 3 Ziffern";
            value = value * 10 + (c - '0');
        } else {
            // A control character is named by its code: shown as it is, it
            // would break the line or vanish.
            const unsigned char byte = static_cast<unsigned char>(c);
            char code[8];
            std::snprintf(code, sizeof code, "%02X", byte);
            const std::string shown = c == ' ' ? "Leerzeichen"
                                      : byte < 0x20 || byte == 0x7F
                                          ? std::string("Steuerzeichen 0x") + code
                                          : "Zeichen '" + CharacterAt(text, i) + "'";
            return shown + " an Stelle " + std::to_string(CharacterPosition(text, i));
        }
    }
    if (dots != 3) return GroupsText(text);
    return groupEnds(4);
}

bool IsWinsockReady() {
    Finding ignored;
    return IsWinsockReady(ignored);
}

bool IsWinsockReady(Finding& finding) {
    const os::SocketsResult result = os::StartSockets();
    finding = catalogue::Sockets(result);
    return catalogue::SocketsReady(result.outcome);
}

bool IsNetworkPresent() {
    return os::ReadNetworkPresence().present;
}

bool IsNetworkPresent(Finding& finding) {
    const os::NetworkResult result = os::ReadNetworkPresence();
    finding = catalogue::Network(result);
    return result.present;
}

bool IsInternetConnected() {
    return os::ReadInternetState().connected;
}

bool IsInternetConnected(Finding& finding) {
    const os::InternetResult result = os::ReadInternetState();
    finding = catalogue::Internet(result);
    return result.connected;
}

bool PingHost(const std::string& address, unsigned timeoutMs) {
    Finding ignored;
    return PingHost(address, timeoutMs, ignored);
}

bool PingHost(const std::string& address, unsigned timeoutMs, Finding& finding, EchoFacts* facts) {
    // The same reading as IsValidIP: "010.001.000.001" is 10.1.0.1, and a
    // text that is no address is never turned into one (such as broadcast).
    const auto destination = os::ParseDottedDecimal(address);
    if (!destination) {
        finding = catalogue::EchoNotSent();
        if (facts != nullptr) *facts = EchoFacts{};
        return false;
    }
    return PingHost(*destination, timeoutMs, finding, facts);
}

bool PingHost(os::IPAddr destination, unsigned timeoutMs, Finding& finding, EchoFacts* facts) {
    const auto started = std::chrono::steady_clock::now();
    const os::EchoResult result = os::Echo(destination, timeoutMs);
    const auto elapsed = std::chrono::steady_clock::now() - started;
    return JudgeEcho(result, timeoutMs, elapsed, finding, facts);
}

bool JudgeEcho(const os::EchoResult& result, unsigned timeoutMs,
               std::chrono::steady_clock::duration elapsed, Finding& finding, EchoFacts* facts) {
    finding = catalogue::Echo(result, timeoutMs, elapsed, os::ThisSystem());
    if (facts != nullptr) {
        *facts = EchoFacts{};
        facts->sent = result.sent;
        facts->outcome = result.outcome;
        facts->from = result.from;
        // Whatever came back, the device's reply or a router's message,
        // ended a measured wait.
        if (result.outcome == os::EchoOutcome::Replied || result.from)
            facts->roundTripMs = std::chrono::duration<double, std::milli>(elapsed).count();
        facts->ttl = result.ttl;
    }
    // A router's "host unreachable" is an answer too; only the echo reply
    // itself means the device answered.
    return result.outcome == os::EchoOutcome::Replied;
}
