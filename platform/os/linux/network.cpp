// Network presence: some interface other than loopback is up and running.
#include <ifaddrs.h>
#include <net/if.h>

#include <algorithm>
#include <memory>

#include "os.h"

namespace os {

namespace {
// What the last presence query saw, so the check can name it without asking
// the system again.
thread_local std::vector<std::string> t_namesUp;

std::vector<std::string> ReadNamesOfInterfacesUp() {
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
    // In name order: the kernel's order changes as interfaces come and go.
    std::sort(names.begin(), names.end());
    return names;
}
}  // namespace

std::vector<std::string> NamesOfInterfacesUp() {
    return t_namesUp;
}

int GetSystemMetrics(int index) {
    if (index != SM_NETWORK) return 0;
    t_namesUp = ReadNamesOfInterfacesUp();
    return t_namesUp.empty() ? 0 : 1;
}

}  // namespace os
