// Internet state: the system has an IPv4 default route.
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "os.h"

namespace os {

namespace {
constexpr unsigned kRouteUp = 0x0001;  // RTF_UP

// What the last query found, so the check can name it without reading again.
thread_local std::optional<DefaultRoute> t_route;

std::optional<DefaultRoute> ReadDefaultRoute() {
    // The kernel's table of this network namespace.
    std::ifstream routes("/proc/net/route");
    std::string line;
    std::getline(routes, line);  // column headings
    while (std::getline(routes, line)) {
        std::istringstream fields(line);
        std::string interface, destination, gateway, routeFlags, refCount, use, metric, mask;
        if (!(fields >> interface >> destination >> gateway >> routeFlags >> refCount >> use >>
              metric >> mask))
            continue;
        const unsigned long flagBits = std::strtoul(routeFlags.c_str(), nullptr, 16);
        if (destination == "00000000" && mask == "00000000" && (flagBits & kRouteUp) != 0) {
            // The kernel prints the gateway as the hexadecimal of the value
            // in memory, which is network byte order already.
            return DefaultRoute{static_cast<IPAddr>(std::strtoul(gateway.c_str(), nullptr, 16)),
                                interface};
        }
    }
    return std::nullopt;
}
}  // namespace

std::optional<DefaultRoute> GetDefaultRoute() {
    return t_route;
}

BOOL InternetGetConnectedState(DWORD* flags, DWORD /*reserved*/) {
    t_route = ReadDefaultRoute();
    const bool connected = t_route.has_value();
    if (flags != nullptr) *flags = connected ? INTERNET_CONNECTION_LAN : 0;
    return connected ? 1 : 0;
}

}  // namespace os
