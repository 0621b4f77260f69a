// Every finding's German text, keyed by outcome. The system's own code and
// text appear only as a labelled extra fact ("Systemmeldung: …"); the texts
// the window and its message boxes show are not here.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "ControllerProtocol.h"
#include "Finding.h"
#include "RunRecord.h"
#include "os.h"

namespace catalogue {

// "Systemmeldung: EHOSTUNREACH (113): Keine Route zum Zielrechner".
std::string SystemFact(const os::SystemCode& code);

Finding Sockets(const os::SocketsResult& result);
// Whether the start-up counts as ready: the failures that say the layer
// cannot serve at all do not; a code Windows gives beside a start-up does.
bool SocketsReady(os::SocketsOutcome outcome);

Finding Network(const os::NetworkResult& result);
Finding Internet(const os::InternetResult& result);

Finding EchoNotSent();  // the text is no address
Finding Echo(const os::EchoResult& result, unsigned timeoutMs,
             std::chrono::steady_clock::duration elapsed, os::SystemKind system);

// The controller query.
enum class QueryStep { Send, Receive };
// A failure of the send or the receive: what the client raised.
struct ClientFailure {
    bool socketError = false;  // the system reported it; otherwise the client's own message
    os::SocketFailure kind = os::SocketFailure::Other;
    os::SystemCode code;  // the system's code; for the client's own message, its text
};
std::string QueryFailureText(QueryStep step);
std::vector<std::string> QueryFailureFacts(const ClientFailure& failure);
std::string QueryReplyText(const std::uint8_t* reply, int length, const Endpoint& sender,
                           std::chrono::steady_clock::duration elapsed, bool accepted);
std::string QueryNoReplyText(int waitMs);
std::string QueryBytesFact(const std::uint8_t* reply, int length);
std::string QueryDroppedFact(const Endpoint& stranger);

std::string EndpointText(const Endpoint& endpoint);

}  // namespace catalogue
