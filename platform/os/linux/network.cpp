// Network presence: some interface other than loopback is up and running.
#include <ifaddrs.h>
#include <net/if.h>

#include <algorithm>
#include <memory>

#include "os.h"

namespace os {

NetworkResult ReadNetworkPresence() {
    NetworkResult result;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return result;
    const std::unique_ptr<ifaddrs, decltype(&::freeifaddrs)> owner(list, &::freeifaddrs);
    constexpr unsigned kUsable = IFF_UP | IFF_RUNNING;
    std::vector<std::string>& names = result.interfacesUp;
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        if ((entry->ifa_flags & IFF_LOOPBACK) != 0) continue;
        if ((entry->ifa_flags & kUsable) != kUsable || entry->ifa_name == nullptr) continue;
        // One entry per address and family: each interface is named once.
        if (std::find(names.begin(), names.end(), entry->ifa_name) == names.end())
            names.emplace_back(entry->ifa_name);
    }
    // In name order: the kernel's order changes as interfaces come and go.
    std::sort(names.begin(), names.end());
    result.present = !names.empty();
    return result;
}

}  // namespace os
