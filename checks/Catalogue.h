// Every finding's German text, keyed by outcome. The system's own code and
// text appear only as a labelled extra fact ("Systemmeldung: …"); the texts
// the window and its message boxes show are not here.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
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
// "Das Echo ist fehlgeschlagen.": sent, then an error ended it.
const char* EchoFailedText();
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
// Why the sockets layer did not start for the datagram client or the
// search, in words.
std::string SocketsNotStarted(os::SocketsOutcome outcome);
// The client gave no socket, so the run ended before its checks.
Finding QueryNoSocket(const os::SocketUnavailable& why);
std::string QueryFailureText(QueryStep step);
std::vector<std::string> QueryFailureFacts(const ClientFailure& failure);
std::string QueryReplyText(const std::uint8_t* reply, int length, const Endpoint& sender,
                           std::chrono::steady_clock::duration elapsed, bool accepted);
std::string QueryNoReplyText(int waitMs);
std::string QueryBytesFact(const std::uint8_t* reply, int length);
std::string QueryDroppedFact(const Endpoint& stranger);
// The strangers' datagrams beyond the ones named.
std::string QueryMoreDroppedFact(std::size_t more);

std::string EndpointText(const Endpoint& endpoint);

// ---- The way to the device ----
// Addresses and interfaces arrive as text; an empty text means "none".

// "Schnittstelle 3" for an interface without a name.
std::string PathInterfaceName(std::uint32_t index, const std::string& name);
// "198.18.0.0/24 an eth0".
std::string PathOnInterface(const std::string& network, const std::string& interface);

// The kind of address typed, when it is no device's address.
std::string PathUnspecifiedAddress();
std::string PathLimitedBroadcastAddress();
std::string PathLoopbackAddress(const std::string& address);
std::string PathMulticastAddress(const std::string& address);
std::string PathOwnAddress(const std::string& address, const std::string& interface);
std::string PathNetworkAddress(const std::string& address, const std::string& network,
                               const std::string& interface);
std::string PathBroadcastAddress(const std::string& address, const std::string& network,
                                 const std::string& interface);

// The route. routeType: the system's name of the refusing route type.
std::string PathNoRoute(const std::string& address);
std::string PathRouteRefused(const std::string& address, const std::string& routeType);
std::string PathTablesUnreadable();
std::string PathInterfaceFact(const std::string& interface, std::uint32_t index,
                              const std::string& source);
// gateway empty: the device is its own next hop.
std::string PathNextHopFact(const std::string& gateway, const std::string& route,
                            const std::string& routeType);
std::string PathNoRouteFact(const std::string& systemName, long systemCode);

// The link of the interface the packets leave through.
std::string PathNoLink(const std::string& interface);
std::string PathLinkFact(const std::string& interface, bool carrier,
                         const std::string& systemState);

// The device's network on more than one interface; through: the route's
// interface, empty without a route.
std::string PathWrongInterface(const std::string& address,
                               const std::vector<std::string>& interfaces,
                               const std::string& through);

// The next hop's neighbour (ARP) entry; state: the system's name of it.
std::string PathArpAnsweredFact(const std::string& hop, const std::string& mac,
                                const std::string& state);
std::string PathArpCachedFact(const std::string& hop, const std::string& mac,
                              std::optional<std::chrono::milliseconds> confirmedAgo,
                              const std::string& state);
std::string PathArpNoAnswerFact(const std::string& hop, const std::string& state);
std::string PathArpPermanentFact(const std::string& hop, const std::string& mac,
                                 const std::string& state);
std::string PathArpUnreadableFact(const std::string& hop, const std::string& state);

// What the ARP answer says after an echo that went out unanswered.
std::string PathFirewallBlocksEcho(const std::string& mac);
std::string PathNoDeviceAnswers(const std::string& address, const std::string& interface);
std::string PathOnlyCachedMac(const std::string& address, const std::string& mac);
std::string PathGatewayAnswers(const std::string& gateway, const std::string& interface,
                               const std::string& mac);
std::string PathGatewaySilent(const std::string& gateway, const std::string& interface);
std::string PathOutsideNetworks(const std::string& address, const std::string& gateway,
                                const std::string& interface);

// shown: "address/prefix an interface" each; more: how many were left out.
std::string PathNetworksFact(const std::vector<std::string>& shown, std::size_t more);
std::string PathReadWithFact(const std::string& via);

}  // namespace catalogue
