#include "ControllerQuery.h"

#include <array>
#include <exception>
#include <utility>

#include "ControllerReply.h"
#include "IPHelper.h"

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

std::string EndpointText(const Endpoint& endpoint) {
    return IpAddrToText(endpoint.address) + ":" + std::to_string(endpoint.port);
}

std::string ReplyFinding(const std::uint8_t* reply, int length, const Endpoint& sender,
                         std::chrono::steady_clock::duration elapsed, bool accepted) {
    const std::string from = " von " + EndpointText(sender);
    const std::string after = " nach " + MillisecondsText(elapsed);
    const std::string size = std::to_string(length) + (length == 1 ? " Byte" : " Bytes");
    if (accepted) return "Antwort" + from + " mit " + size + after + ".";
    if (length == 0) return "Leere Antwort" + from + after + ".";
    if (length < kControllerReplyMinimum)
        return "Antwort" + from + " zu kurz: " + size + after + ", mindestens " +
               std::to_string(kControllerReplyMinimum) + " nötig.";
    return "Keine Controller-Antwort" + from + ": erstes Byte " + HexBytes(reply, 1) +
           " statt 21 (\"!\")" + after + ".";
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
    // so its length is never read. Only the device answers for the device:
    // a datagram from anyone else is dropped and named.
    TIdReceived received;
    try {
        received =
            client_.ReceiveFrom(address_, client_.Port(), buffer.data(), buffer.size(), waitMs);
    } catch (const std::exception& error) {
        receiveFailed_ = true;
        Fail("Empfang fehlgeschlagen.", ErrorFact(error));
    } catch (...) {
        receiveFailed_ = true;
        Fail("Empfang fehlgeschlagen.", "Unbekannter Fehler");
    }
    const auto elapsed = std::chrono::steady_clock::now() - sent_;
    facts_.dropped = received.dropped;
    const auto addDropped = [this] {
        for (const Endpoint& stranger : facts_.dropped)
            finding_.Facts.push_back("Datagramm von " + EndpointText(stranger) +
                                     " verworfen: nicht vom Gerät.");
    };
    if (verdict_ == Verdict::Failed) {
        addDropped();
        return verdict_;  // the finding names the error
    }

    const int length = received.received ? received.length : 0;
    const bool accepted = IsControllerReply(buffer.data(), length);
    verdict_ = accepted ? Verdict::Passed : Verdict::Off;
    if (!received.received) {
        finding_.Text = "Keine Antwort innerhalb von " + std::to_string(waitMs) + " ms.";
        addDropped();
        return verdict_;
    }
    facts_.replyLength = length;
    facts_.replyFrom = received.sender;
    facts_.roundTripMs = Milliseconds(elapsed);
    finding_.Text = ReplyFinding(buffer.data(), length, received.sender, elapsed, accepted);
    if (length > 0)
        finding_.Facts.push_back("Bytes: " +
                                 HexBytes(buffer.data(), static_cast<std::size_t>(length)));
    addDropped();
    return verdict_;
}
