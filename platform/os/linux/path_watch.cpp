// First form: the route, link and neighbour look-ups one after the other;
// no change reports yet.
#include "path_watch.h"

namespace os {

PathSnapshot ReadPathSnapshot(std::uint32_t destination) {
    PathSnapshot snapshot;
    const RouteFacts route = LookUpRoute(destination);
    snapshot.route = route.outcome;
    if (route.outcome != RouteOutcome::Found) return snapshot;
    snapshot.interfaceIndex = route.interfaceIndex;
    snapshot.gateway = route.gateway;
    const LinkFacts link = LookUpLink(route.interfaceIndex);
    snapshot.linkKnown = link.known;
    snapshot.interfaceName = link.name;
    snapshot.up = link.known;
    snapshot.carrier = link.carrier;
    const NeighbourFacts neighbour =
        LookUpNeighbour(route.gateway != 0 ? route.gateway : destination, route.interfaceIndex);
    snapshot.neighbour = neighbour.state;
    snapshot.mac = neighbour.mac;
    return snapshot;
}

struct PathChangeListener::State {};

PathChangeListener::PathChangeListener(std::function<void()>) {}
PathChangeListener::~PathChangeListener() = default;
bool PathChangeListener::Listening() const {
    return false;
}

}  // namespace os
