#include "Controller.h"

#include <array>
#include <chrono>
#include <exception>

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

}  // namespace

void QueryController(TIdUDPClient& client, TALed& led, const std::string& address, int waitMs) {
    Finding ignored;
    QueryController(client, led, address, ignored, waitMs);
}

void QueryController(TIdUDPClient& client, TALed& led, const std::string& address, Finding& finding,
                     int waitMs) {
    client.SetHost(address);
    std::array<std::uint8_t, kControllerBufferSize> buffer{};
    buffer[0] = kControllerQuery;
    finding = {};

    const auto fail = [&led, &finding](const char* what, const std::exception& error) {
        led.SetTrueColor(clRed);
        led.SetValue(true);
        if (finding.Text.empty()) finding.Text = what;
        finding.Facts.push_back(ErrorFact(error));
    };
    const auto unknown = std::runtime_error("Unbekannter Fehler");
    // Whatever the send or the receive throws only turns the lamp red.
    const auto started = std::chrono::steady_clock::now();
    try {
        client.SendBuffer(address, client.Port(), buffer.data(), 1);
    } catch (const std::exception& error) {
        fail("Senden der Anfrage fehlgeschlagen.", error);
    } catch (...) {
        fail("Senden der Anfrage fehlgeschlagen.", unknown);
    }
    // The receive runs whatever the send did. A failed one has lit the lamp
    // red, so its length is never read.
    int length = 0;
    try {
        length = client.ReceiveBuffer(buffer.data(), buffer.size(), waitMs);
    } catch (const std::exception& error) {
        fail("Empfang fehlgeschlagen.", error);
    } catch (...) {
        fail("Empfang fehlgeschlagen.", unknown);
    }
    const auto elapsed = std::chrono::steady_clock::now() - started;
    if (led.Value()) return;  // red: the finding names the error

    const bool accepted = IsControllerReply(buffer.data(), length);
    led.SetValue(accepted);
    if (length == 0) {
        // The receive returns 0 for no datagram and for an empty one; only
        // a wait that ended early tells the empty datagram (or a failed wait).
        if (elapsed < std::chrono::milliseconds(waitMs))
            finding.Text = "Leere Antwort nach " + MillisecondsText(elapsed) + ".";
        else
            finding.Text = "Keine Antwort innerhalb von " + std::to_string(waitMs) + " ms.";
        return;
    }
    finding.Text = ReplyFinding(buffer.data(), length, elapsed, accepted);
    finding.Facts.push_back("Bytes: " + HexBytes(buffer.data(), static_cast<std::size_t>(length)));
}
