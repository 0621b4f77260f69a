// The networks a search asks: the hosts of each subnet, and the plan of
// subnets and broadcasts made from the PC's address table.
//
// A subnet's hosts are its addresses without the network and broadcast
// address and without the PC's own addresses; a /31 has two hosts, a /32
// none; loopback is searched only where it is asked for by name. Subnets
// larger than /20 (4094 hosts) are searched only once confirmed, larger
// than /16 never.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "os.h"

namespace discovery {

// Prefix lengths: shorter than kConfirmFrom needs confirmation, shorter than
// kRefuseFrom is refused.
inline constexpr int kConfirmFrom = 20;
inline constexpr int kRefuseFrom = 16;

// The number of hosts a subnet of that prefix has, the PC's own included.
std::uint64_t HostCount(int prefix);
// "198.18.1.0/24".
std::string CidrText(std::uint32_t network, int prefix);
// "198.18.1.0/24", also with host bits ("198.18.1.7/24" names 198.18.1.0/24);
// none for anything else. The address is read as a typed address is.
struct Cidr {
    std::uint32_t network = 0;  // network order, host bits cleared
    int prefix = 0;
    bool operator==(const Cidr&) const = default;
};
std::optional<Cidr> ParseCidr(const std::string& text);
bool Contains(const Cidr& outer, std::uint32_t address);

enum class SubnetSize { Fine, NeedsConfirmation, TooLarge };
SubnetSize SizeOf(int prefix);

// The hosts of a subnet in address order (network order values), without
// the network and broadcast address (except in a /31) and without own.
std::vector<std::uint32_t> HostsOf(const Cidr& subnet, const std::set<std::uint32_t>& own);

struct Subnet {
    Cidr cidr;
    std::uint32_t interfaceIndex = 0;  // 0: none of the PC's interfaces holds it
    std::string interfaceName;
    std::size_t hosts = 0;
    SubnetSize size = SubnetSize::Fine;
};

// An interface the limited broadcast goes out through: its first address.
struct BroadcastWay {
    std::uint32_t localAddress = 0;
    std::uint32_t interfaceIndex = 0;
    std::string interfaceName;
};

struct Plan {
    std::vector<Subnet> subnets;
    std::vector<BroadcastWay> broadcasts;
    std::set<std::uint32_t> own;       // the PC's addresses
    std::vector<Cidr> ownSubnets;      // every subnet of the address table
    std::size_t hosts = 0;             // of all subnets
    std::optional<std::string> error;  // German; the search cannot run
};

// From the PC's address table; cidrs empty: its subnets other than
// loopback, and a broadcast through each of their interfaces; otherwise
// exactly the networks given (loopback too), with the broadcast through the
// interfaces whose subnet overlaps one of them. interfaceName names an
// interface by index.
Plan MakePlan(const std::vector<os::MIB_IPADDRROW>& rows, const std::vector<std::string>& cidrs,
              const std::function<std::string(std::uint32_t)>& interfaceName);
// The subnets that need the user's confirmation.
std::vector<const Subnet*> NeedingConfirmation(const Plan& plan);

}  // namespace discovery
