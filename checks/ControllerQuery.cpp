/*
 * Runs one controller exchange. Send stores the start time and writes the query byte; Receive then
 * waits for the device's datagram and sets the verdict, the finding's sentence and its facts. A
 * step that raises goes through FailureOf into Fail, which makes the verdict Failed. Receive must
 * come after Send: it measures from the time Send stored, and it treats a verdict already Failed
 * as final.
 */
#include "ControllerQuery.h"

#include <array>
#include <exception>
#include <utility>

#include "Catalogue.h"
#include "ControllerReply.h"

namespace {

// The round trip as fractional milliseconds: 1500 µs gives 1.5.
double Milliseconds(std::chrono::steady_clock::duration elapsed) {
    return std::chrono::duration<double, std::milli>(elapsed).count();
}

}  // namespace

// A socket error brings the system's failure kind and code. Any other exception keeps kind Other
// and puts its message in the code's text.
catalogue::ClientFailure FailureOf(const std::exception& error) {
    catalogue::ClientFailure failure;
    if (const auto* socketError = dynamic_cast<const EIdSocketError*>(&error)) {
        failure.socketError = true;
        failure.kind = socketError->Failure();
        failure.code = socketError->System();
    } else {
        failure.code.text = error.what();  // the client's own message
    }
    return failure;
}

// The device endpoint is fixed here, so the receive can tell the device's datagram apart from a
// stranger's.
ControllerQuery::ControllerQuery(TIdUDPClient& client, std::string address, os::IPAddr destination)
    : client_(client),
      address_(std::move(address)),
      device_{destination, static_cast<std::uint16_t>(client.Port())} {}

void ControllerQuery::Fail(catalogue::QueryStep step, const catalogue::ClientFailure& failure) {
    verdict_ = Verdict::Failed;
    // Only the first failing step sets the sentence. A failed send followed by a failed receive
    // keeps the send's text but gains the facts of both.
    if (finding_.Text.empty()) finding_.Text = catalogue::QueryFailureText(step);
    for (std::string& fact : catalogue::QueryFailureFacts(failure))
        finding_.Facts.push_back(std::move(fact));
}

bool ControllerQuery::Send() {
    client_.SetHost(address_);
    const std::uint8_t query[] = {kControllerQuery};
    // The clock starts before the send, even one that fails, so Receive always has a start time to
    // measure from.
    sent_ = std::chrono::steady_clock::now();
    // Whatever the send throws only turns the lamp red.
    try {
        client_.SendBuffer(device_, query, 1);
        facts_.sent = true;
        return true;
    } catch (const std::exception& error) {
        Fail(catalogue::QueryStep::Send, FailureOf(error));
    } catch (...) {
        // An exception of unknown type gives an empty failure: no socket error, kind Other, no
        // code.
        Fail(catalogue::QueryStep::Send, {});
    }
    return false;
}

Verdict ControllerQuery::Receive(int waitMs) {
    // The buffer is zeroed and its first byte set to the query byte, which is not the reply
    // marker, before anything arrives.
    std::array<std::uint8_t, kControllerBufferSize> buffer{};
    buffer[0] = kControllerQuery;
    // The receive runs whatever the send did. A failed one is a failure,
    // so its length is never read. Only the device answers for the device:
    // a datagram from anyone else is dropped and named.
    TIdReceived received;
    try {
        received = client_.ReceiveFrom(device_, buffer.data(), buffer.size(), waitMs);
    } catch (const std::exception& error) {
        receiveFailed_ = true;
        Fail(catalogue::QueryStep::Receive, FailureOf(error));
    } catch (...) {
        receiveFailed_ = true;
        Fail(catalogue::QueryStep::Receive, {});
    }
    // Measured after the wait, so a silent device gives about waitMs.
    const auto elapsed = std::chrono::steady_clock::now() - sent_;
    facts_.dropped = received.dropped;
    facts_.droppedCount = received.droppedCount;
    const auto addDropped = [this] {
        for (const Endpoint& stranger : facts_.dropped)
            finding_.Facts.push_back(catalogue::QueryDroppedFact(stranger));
        // The count can exceed the named list: 7 dropped with 5 named adds one more fact, for the
        // other 2.
        if (facts_.droppedCount > facts_.dropped.size())
            finding_.Facts.push_back(
                catalogue::QueryMoreDroppedFact(facts_.droppedCount - facts_.dropped.size()));
    };
    // A failed send or receive ends here as Failed, and the reply fields of facts_ stay unset.
    if (verdict_ == Verdict::Failed) {
        addDropped();
        return verdict_;  // the finding names the error
    }

    // Nothing received counts as length 0, which no reply passes, so the verdict is Off. "!ab" (3
    // bytes) is also Off; "!abcd" passes.
    const int length = received.received ? received.length : 0;
    const bool accepted = IsControllerReply(buffer.data(), length);
    verdict_ = accepted ? Verdict::Passed : Verdict::Off;
    if (!received.received) {
        finding_.Text = catalogue::QueryNoReplyText(waitMs);
        addDropped();
        return verdict_;
    }
    facts_.replyLength = length;
    facts_.replyFrom = received.sender;
    facts_.roundTripMs = Milliseconds(elapsed);
    finding_.Text =
        catalogue::QueryReplyText(buffer.data(), length, received.sender, elapsed, accepted);
    // A zero-length datagram still gets its reply sentence, but no bytes fact.
    if (length > 0) finding_.Facts.push_back(catalogue::QueryBytesFact(buffer.data(), length));
    addDropped();
    return verdict_;
}
