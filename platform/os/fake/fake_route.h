// A scripted stand-in for the route, link and neighbour look-ups, for the
// cases a test machine will not produce on demand (and the Windows calls
// that Wine lacks).
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "route.h"

namespace os::fake {

struct PathScript {
    // What a look-up answers. By default a direct route on interface 1
    // whose link and neighbour the fake knows nothing about.
    RouteFacts route = [] {
        RouteFacts facts;
        facts.outcome = RouteOutcome::Found;
        facts.interfaceIndex = 1;
        facts.systemName = "unicast";
        return facts;
    }();
    std::map<std::uint32_t, LinkFacts> links;            // by interface index
    std::map<std::uint32_t, NeighbourFacts> neighbours;  // by address

    // What was asked.
    std::vector<std::uint32_t> routeLookups;
    std::vector<std::uint32_t> linkLookups;
    std::vector<std::uint32_t> neighbourLookups;
};

// The one scripted path; ResetPath() before each test that scripts it.
PathScript& CurrentPath();
void ResetPath();

}  // namespace os::fake
