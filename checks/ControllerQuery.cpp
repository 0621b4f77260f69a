#include "ControllerQuery.h"

#include <array>
#include <exception>
#include <utility>

#include "ControllerReply.h"

namespace {

// The error as the user reads it: the socket error's code and description on
// one line, with what the usual codes mean for this exchange.
std::string ErrorFact(const std::exception& error) {
    const auto* socketError = dynamic_cast<const EIdSocketError*>(&error);
    std::string text = error.what();
    for (std::size_t line; (line = text.find("\r\n")) != std::string::npos;)
        text.replace(line, 2, ": ");
    if (socketError == nullptr) return text;
    switch (socketError->LastError()) {
        case 10054:  // WSAECONNRESET: Windows after an ICMP port unreachable
        case 111:    // ECONNREFUSED: Linux after the same
            return text + " (Port " + std::to_string(kControllerPort) +
                   " nicht erreichbar: dort antwortet kein Dienst)";
        case 10040:  // WSAEMSGSIZE
        case 90:     // EMSGSIZE
            return text + " (Antwort größer als " + std::to_string(kControllerBufferSize) +
                   " Bytes)";
        case 10013:  // WSAEACCES
        case 13:     // EACCES: a broadcast address without the broadcast option
            return text + " (Senden an diese Adresse nicht erlaubt)";
        default:
            return text;
    }
}

std::string ReplyFinding(const std::uint8_t* reply, int length,
                         std::chrono::steady_clock::duration elapsed, bool accepted) {
    const std::string after = " nach " + MillisecondsText(elapsed);
    const std::string size = std::to_string(length) + (length == 1 ? " Byte" : " Bytes");
    if (accepted) return "Antwort mit " + size + after + ".";
    if (length < kControllerReplyMinimum)
        return "Antwort zu kurz: " + size + after + ", mindestens " +
               std::to_string(kControllerReplyMinimum) + " nötig.";
    return "Keine Controller-Antwort: erstes Byte " + HexBytes(reply, 1) + " statt 21 (\"!\")" +
           after + ".";
}

double Milliseconds(std::chrono::steady_clock::duration elapsed) {
    return std::chrono::duration<double, std::milli>(elapsed).count();
}

}  // namespace

ControllerQuery::ControllerQuery(TIdUDPClient& client, std::string address)
    : client_(client), address_(std::move(address)) {}

void ControllerQuery::Fail(const char* what, const std::string& fact) {
    verdict_ = Verdict::Failed;
    if (finding_.Text.empty()) finding_.Text = what;
    finding_.Facts.push_back(fact);
}

bool ControllerQuery::Send() {
    client_.SetHost(address_);
    const std::uint8_t query[] = {kControllerQuery};
    sent_ = std::chrono::steady_clock::now();
    // Whatever the send throws only turns the lamp red.
    try {
        client_.SendBuffer(address_, client_.Port(), query, 1);
        facts_.sent = true;
        return true;
    } catch (const std::exception& error) {
        Fail("Senden der Anfrage fehlgeschlagen.", ErrorFact(error));
    } catch (...) {
        Fail("Senden der Anfrage fehlgeschlagen.", "Unbekannter Fehler");
    }
    return false;
}

Verdict ControllerQuery::Receive(int waitMs) {
    std::array<std::uint8_t, kControllerBufferSize> buffer{};
    buffer[0] = kControllerQuery;
    // The receive runs whatever the send did. A failed one is a failure,
    // so its length is never read.
    int length = 0;
    try {
        length = client_.ReceiveBuffer(buffer.data(), buffer.size(), waitMs);
    } catch (const std::exception& error) {
        receiveFailed_ = true;
        Fail("Empfang fehlgeschlagen.", ErrorFact(error));
    } catch (...) {
        receiveFailed_ = true;
        Fail("Empfang fehlgeschlagen.", "Unbekannter Fehler");
    }
    const auto elapsed = std::chrono::steady_clock::now() - sent_;
    if (verdict_ == Verdict::Failed) return verdict_;  // the finding names the error

    const bool accepted = IsControllerReply(buffer.data(), length);
    verdict_ = accepted ? Verdict::Passed : Verdict::Off;
    if (length == 0) {
        // The receive returns 0 for no datagram and for an empty one; only
        // a wait that ended early tells the empty datagram (or a failed wait).
        if (elapsed < std::chrono::milliseconds(waitMs))
            finding_.Text = "Leere Antwort nach " + MillisecondsText(elapsed) + ".";
        else
            finding_.Text = "Keine Antwort innerhalb von " + std::to_string(waitMs) + " ms.";
        return verdict_;
    }
    facts_.replyLength = length;
    facts_.roundTripMs = Milliseconds(elapsed);
    finding_.Text = ReplyFinding(buffer.data(), length, elapsed, accepted);
    finding_.Facts.push_back("Bytes: " + HexBytes(buffer.data(), static_cast<std::size_t>(length)));
    return verdict_;
}
