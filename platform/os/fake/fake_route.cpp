/*
 * Answers route, link and neighbour look-ups from the one PathScript and records every
 * destination, index or address asked, in order.
 */
#include "fake_route.h"

namespace os::fake {

PathScript& CurrentPath() {
    static PathScript script;
    return script;
}

void ResetPath() {
    CurrentPath() = PathScript{};
}

}  // namespace os::fake

namespace os {

RouteFacts LookUpRoute(std::uint32_t destination) {
    auto& script = fake::CurrentPath();
    script.routeLookups.push_back(destination);
    // Every destination gets the same scripted route.
    return script.route;
}

LinkFacts LookUpLink(std::uint32_t interfaceIndex) {
    auto& script = fake::CurrentPath();
    script.linkLookups.push_back(interfaceIndex);
    const auto found = script.links.find(interfaceIndex);
    // Indexes with no script answer default-constructed facts.
    return found != script.links.end() ? found->second : LinkFacts{};
}

NeighbourFacts LookUpNeighbour(std::uint32_t address, std::uint32_t /*interfaceIndex*/) {
    auto& script = fake::CurrentPath();
    // The interface index is ignored: neighbours are keyed by address alone.
    script.neighbourLookups.push_back(address);
    const auto found = script.neighbours.find(address);
    return found != script.neighbours.end() ? found->second : NeighbourFacts{};
}

}  // namespace os
