// Internet state: the system has an IPv4 default route.
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "os.h"

namespace os {

namespace {
constexpr unsigned kRouteUp = 0x0001;  // RTF_UP
}  // namespace

InternetResult ReadInternetState() {
    InternetResult result;
    // The kernel's table of this network namespace.
    std::ifstream routes("/proc/net/route");
    std::string line;
    result.routesRead = static_cast<bool>(std::getline(routes, line));  // column headings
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
            result.route = DefaultRoute{
                static_cast<IPAddr>(std::strtoul(gateway.c_str(), nullptr, 16)), interface};
            break;
        }
    }
    result.connected = result.route.has_value();
    result.lan = result.connected;
    return result;
}

}  // namespace os
