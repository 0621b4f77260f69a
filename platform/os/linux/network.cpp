// Network presence: some interface other than loopback is up and running.
#include <ifaddrs.h>
#include <net/if.h>

#include <algorithm>
#include <memory>

#include "os.h"

namespace os {

std::vector<std::string> NamesOfInterfacesUp() {
    std::vector<std::string> names;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return names;
    const std::unique_ptr<ifaddrs, decltype(&::freeifaddrs)> owner(list, &::freeifaddrs);
    constexpr unsigned kUsable = IFF_UP | IFF_RUNNING;
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        if ((entry->ifa_flags & IFF_LOOPBACK) != 0) continue;
        if ((entry->ifa_flags & kUsable) != kUsable || entry->ifa_name == nullptr) continue;
        // One entry per address and family: each interface is named once.
        if (std::find(names.begin(), names.end(), entry->ifa_name) == names.end())
            names.emplace_back(entry->ifa_name);
    }
    return names;
}

int GetSystemMetrics(int index) {
    if (index != SM_NETWORK) return 0;
    return NamesOfInterfacesUp().empty() ? 0 : 1;
}

std::string InterfaceName(DWORD index) {
    char name[IF_NAMESIZE] = {};
    return ::if_indextoname(index, name) != nullptr ? std::string(name) : std::string();
}

}  // namespace os
