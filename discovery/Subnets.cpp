/*
 * Turns the PC's address table, or typed CIDR texts, into the Plan a search follows, and lists a
 * subnet's hosts. MakePlan first gathers every own address and each distinct own subnet, then adds
 * subnets and broadcast ways, deduplicated by CIDR and by interface index. It ends by refusing the
 * plan at the first subnet too large to ask. Subnet sizes are counted with HostsOf, which leaves
 * out the own addresses, so those must be gathered before any subnet is added.
 */
#include "Subnets.h"

#include <algorithm>
#include <string_view>

#include "DiscoveryCatalogue.h"
#include "dotted_decimal.h"
#include "ipv4.h"

namespace discovery {

namespace {

bool Overlap(const Cidr& a, const Cidr& b) {
    return Contains(a, b.network) || Contains(b, a.network);
}

// The subnet an address table row lies in.
Cidr SubnetOf(const os::MIB_IPADDRROW& row) {
    return Cidr{row.dwAddr & row.dwMask, os::LeadingOnes(row.dwMask)};
}

}  // namespace

// Counts the addresses less network and broadcast: /24 gives 256 − 2 = 254 and /20 gives 4094. The
// shift is done in 64 bits, so /0 does not overflow.
std::uint64_t HostCount(int prefix) {
    if (prefix >= 32) return 0;
    if (prefix == 31) return 2;
    return (std::uint64_t{1} << (32 - prefix)) - 2;
}

std::string CidrText(std::uint32_t network, int prefix) {
    return os::DottedText(network) + "/" + std::to_string(prefix);
}

// Takes only a slash followed by one or two digits up to 32, checked as digits before they are
// summed, so signs, spaces and "/033" are refused.
std::optional<Cidr> ParseCidr(const std::string& text) {
    const auto slash = text.find('/');
    if (slash == std::string::npos) return std::nullopt;
    const std::string_view length = std::string_view(text).substr(slash + 1);
    if (length.empty() || length.size() > 2 ||
        !std::all_of(length.begin(), length.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    int prefix = 0;
    for (const char c : length) prefix = prefix * 10 + (c - '0');
    if (prefix > 32) return std::nullopt;
    const auto address = os::ParseDottedDecimal(std::string_view(text).substr(0, slash));
    if (!address) return std::nullopt;
    return Cidr{*address & os::MaskOf(prefix), prefix};
}

bool Contains(const Cidr& outer, std::uint32_t address) {
    return os::InNetwork(address, outer.network, outer.prefix);
}

SubnetSize SizeOf(int prefix) {
    if (prefix < kRefuseFrom) return SubnetSize::TooLarge;
    if (prefix < kConfirmFrom) return SubnetSize::NeedsConfirmation;
    return SubnetSize::Fine;
}

std::vector<std::uint32_t> HostsOf(const Cidr& subnet, const std::set<std::uint32_t>& own) {
    std::vector<std::uint32_t> hosts;
    if (subnet.prefix >= 32 || subnet.prefix < kRefuseFrom) return hosts;
    const std::uint32_t first = os::HostOrder(subnet.network);
    const std::uint32_t last = first | ~os::HostOrder(os::MaskOf(subnet.prefix));
    // A /31 is a point-to-point link: both addresses are hosts.
    const std::uint32_t from = subnet.prefix == 31 ? first : first + 1;
    const std::uint32_t to = subnet.prefix == 31 ? last : last - 1;
    hosts.reserve(to - from + 1);
    for (std::uint32_t host = from;; ++host) {
        const std::uint32_t address = os::NetworkOrder(host);
        if (!own.contains(address)) hosts.push_back(address);
        if (host == to) break;
    }
    return hosts;
}

Plan MakePlan(const std::vector<os::MIB_IPADDRROW>& rows, const std::vector<std::string>& cidrs,
              const std::function<std::string(std::uint32_t)>& interfaceName) {
    Plan plan;
    for (const os::MIB_IPADDRROW& row : rows) {
        plan.own.insert(row.dwAddr);
        const Cidr subnet = SubnetOf(row);
        if (std::find(plan.ownSubnets.begin(), plan.ownSubnets.end(), subnet) ==
            plan.ownSubnets.end())
            plan.ownSubnets.push_back(subnet);
    }
    // The first request for a CIDR wins, with its interface index, and later duplicates are
    // ignored. interfaceName is called only for a known interface. TooLarge subnets keep hosts at
    // zero.
    const auto add = [&](const Cidr& cidr, std::uint32_t index) {
        for (const Subnet& known : plan.subnets)
            if (known.cidr == cidr) return;
        Subnet subnet;
        subnet.cidr = cidr;
        subnet.interfaceIndex = index;
        if (index != 0) subnet.interfaceName = interfaceName(index);
        subnet.size = SizeOf(cidr.prefix);
        if (subnet.size != SubnetSize::TooLarge) subnet.hosts = HostsOf(cidr, plan.own).size();
        plan.subnets.push_back(subnet);
    };
    // One way per interface index, carrying the address of the first row met for it.
    const auto addBroadcast = [&](const os::MIB_IPADDRROW& row) {
        for (const BroadcastWay& way : plan.broadcasts)
            if (way.interfaceIndex == row.dwIndex) return;
        plan.broadcasts.push_back(
            BroadcastWay{row.dwAddr, row.dwIndex, interfaceName(row.dwIndex)});
    };

    if (cidrs.empty()) {
        for (const os::MIB_IPADDRROW& row : rows) {
            if (os::IsLoopback(row.dwAddr)) continue;
            add(SubnetOf(row), row.dwIndex);
            addBroadcast(row);
        }
        if (plan.subnets.empty()) {
            plan.error = catalogue::DiscoveryNoSubnets();
            return plan;
        }
    } else {
        for (const std::string& text : cidrs) {
            const auto cidr = ParseCidr(text);
            // The first unreadable text stops the plan; subnets added before it stay in the plan,
            // but the error is set.
            if (!cidr) {
                plan.error = catalogue::DiscoveryBadCidr(text);
                return plan;
            }
            // The interface whose subnet holds it; none: the route decides.
            std::uint32_t index = 0;
            for (const os::MIB_IPADDRROW& row : rows) {
                const Cidr own = SubnetOf(row);
                if (Contains(own, cidr->network) && own.prefix <= cidr->prefix) {
                    index = row.dwIndex;
                    break;
                }
            }
            add(*cidr, index);
            for (const os::MIB_IPADDRROW& row : rows)
                if (!os::IsLoopback(row.dwAddr) && Overlap(SubnetOf(row), *cidr)) addBroadcast(row);
        }
    }
    // The first TooLarge subnet stops here with its HostCount in the message, so plan.hosts then
    // sums only the subnets before it.
    for (const Subnet& subnet : plan.subnets) {
        if (subnet.size == SubnetSize::TooLarge) {
            plan.error = catalogue::DiscoveryTooLarge(
                CidrText(subnet.cidr.network, subnet.cidr.prefix), HostCount(subnet.cidr.prefix));
            return plan;
        }
        plan.hosts += subnet.hosts;
    }
    return plan;
}

// The pointers point into plan.subnets and are valid only while that plan lives unchanged.
std::vector<const Subnet*> NeedingConfirmation(const Plan& plan) {
    std::vector<const Subnet*> large;
    for (const Subnet& subnet : plan.subnets)
        if (subnet.size == SubnetSize::NeedsConfirmation) large.push_back(&subnet);
    return large;
}

}  // namespace discovery
