/*
 * Turns one cycle's probe results into its Sample fields and Finding: the echo and gateway keys
 * with their round trips, and the query's controller key, reply length, counts and facts.
 * DropStrangers has to fold other senders' datagrams into the QueryOutput before QueryVerdict
 * reads it; otherwise they are neither counted nor named.
 */
#include "CycleVerdict.h"

#include <algorithm>
#include <utility>

#include "ControllerReply.h"
#include "SeriesCatalogue.h"

namespace {

double Milliseconds(std::chrono::steady_clock::duration elapsed) {
    return std::chrono::duration<double, std::milli>(elapsed).count();
}

// Clamps a count to the byte a Sample holds: 300 gives 255, 12 stays 12.
std::uint8_t Saturated(std::uint64_t count) {
    return static_cast<std::uint8_t>(std::min<std::uint64_t>(count, 255));
}

}  // namespace

// Taken by value so the finding can be moved into the record. A reply without a measured round
// trip records 0 ms.
void EchoVerdict(EchoOutput output, Sample& sample, Finding& finding) {
    sample.echo = EchoKeyOf(output.facts.outcome, output.facts.sent);
    if (sample.echo == EchoKey::Replied)
        sample.echoMs = static_cast<float>(output.facts.roundTripMs.value_or(0));
    finding = std::move(output.finding);
}

void GatewayVerdict(const EchoOutput& output, bool started, Sample& sample) {
    // An echo that was not started is Failed, whatever its facts say.
    sample.gateway = started ? EchoKeyOf(output.facts.outcome, output.facts.sent) : EchoKey::Failed;
    if (sample.gateway == EchoKey::Replied)
        sample.gatewayMs = static_cast<float>(output.facts.roundTripMs.value_or(0));
}

void DropStrangers(const TIdReceived& received, QueryOutput& output) {
    for (const os::Endpoint& stranger : received.dropped) output.dropped.Drop(stranger);
    // Listed senders go through Drop one by one. The rest of received's count, counted but not
    // listed, is added directly: 7 counted with 3 listed adds 4.
    output.dropped.droppedCount += received.droppedCount - received.dropped.size();
}

void QueryVerdict(const QueryOutput& output, int waitMs, Sample& sample, Finding& finding) {
    const std::uint8_t* bytes = output.buffer.data();
    // A failed step outranks a reply, and a reply outranks late ones, so late_dropped is chosen
    // only when no reply of this cycle came.
    if (output.failedStep) {
        sample.controller = ControllerKey::Failed;
        finding.Text = catalogue::QueryFailureText(*output.failedStep);
        finding.Facts = catalogue::QueryFailureFacts(output.failure);
    } else if (output.reply.received) {
        const int length = output.reply.length;
        const bool accepted = IsControllerReply(bytes, length);
        // The controller round trip is kept only for an accepted reply.
        sample.controller = accepted ? ControllerKey::Accepted : ControllerKey::WrongReply;
        sample.replyLength = static_cast<std::uint16_t>(std::clamp(length, 0, 0xFFFF));
        if (accepted) sample.controllerMs = static_cast<float>(Milliseconds(output.elapsed));
        finding.Text =
            catalogue::QueryReplyText(bytes, length, output.reply.sender, output.elapsed, accepted);
        if (length > 0) finding.Facts.push_back(catalogue::QueryBytesFact(bytes, length));
    } else if (output.lateReplies > 0) {
        sample.controller = ControllerKey::LateDropped;
        finding.Text = catalogue::QueryOnlyLateReplyText(waitMs);
    } else {
        sample.controller = ControllerKey::NoReply;
        finding.Text = catalogue::QueryNoReplyText(waitMs);
    }
    // The late-reply and stranger facts follow every branch's own facts.
    if (output.lateReplies > 0)
        finding.Facts.push_back(catalogue::QueryLateRepliesFact(output.lateReplies));
    const TIdReceived& dropped = output.dropped;
    for (const os::Endpoint& stranger : dropped.dropped)
        finding.Facts.push_back(catalogue::QueryDroppedFact(stranger));
    if (dropped.droppedCount > dropped.dropped.size())
        finding.Facts.push_back(
            catalogue::QueryMoreDroppedFact(dropped.droppedCount - dropped.dropped.size()));
    sample.lateReplies = Saturated(output.lateReplies);
    // Strangers from the previous query's socket plus those of this wait, clamped to 255.
    sample.strangers = Saturated(output.strangers + dropped.droppedCount);
}
