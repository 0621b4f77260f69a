// A scripted network for the search: which destination answers what, after
// how long and from where, which sends the system refuses, and what the
// neighbour table holds afterwards.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "ControllerProtocol.h"
#include "discovery_services.h"

namespace os::fake {

struct ScriptedAnswer {
    std::vector<std::uint8_t> bytes;
    std::chrono::milliseconds delay{0};
    // Where it comes from; unset: the address asked (or, for the broadcast,
    // the answering device's address given beside it).
    std::optional<std::uint32_t> from;
    std::uint16_t port = controller_protocol::kPort;
};

struct DiscoveryScript {
    std::map<std::uint32_t, ScriptedAnswer> hosts;  // by the address asked
    // Answers to the limited broadcast, by the answering device's address.
    std::map<std::uint32_t, ScriptedAnswer> broadcastAnswers;
    // How many sends to an address the system refuses first, and how.
    std::map<std::uint32_t, std::pair<int, DiscoverySendOutcome>> refusals;
    NeighbourTable neighbours = [] {
        NeighbourTable table;
        table.read = true;
        return table;
    }();
    // The table the first read gives, where it differs from the later ones.
    std::optional<NeighbourTable> neighboursFirst;
    std::optional<SocketUnavailable> openFails;  // every Open answers this

    // What the search did.
    std::vector<std::pair<std::uint32_t, bool>> opened;    // local address, broadcast option
    std::vector<std::pair<std::uint32_t, Endpoint>> sent;  // the socket's local address, to
    int neighbourReads = 0;
};

// The one scripted network; ResetDiscovery() before each test that scripts it.
DiscoveryScript& CurrentDiscovery();
void ResetDiscovery();

}  // namespace os::fake
