// IPv4 arithmetic, written once: an address as the system keeps it (network
// byte order, the first group in the first byte) and as a number to count
// and compare with (the first group in the highest bits). It needs no
// other header of ours, so a system's own headers may come before it.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <string>

namespace os {

using IPAddr = std::uint32_t;  // IPv4 address in network byte order

// The address as a number: 198.18.1.7 is 0xC6120107 on every machine.
constexpr std::uint32_t HostOrder(IPAddr address) {
    const auto b = std::bit_cast<std::array<std::uint8_t, 4>>(address);
    return (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) |
           b[3];
}

// The number back as the system keeps it.
constexpr IPAddr NetworkOrder(std::uint32_t value) {
    return std::bit_cast<IPAddr>(std::array<std::uint8_t, 4>{
        static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
        static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)});
}

// The mask of a prefix length, in network order; below 0 counts as 0,
// above 32 as 32.
constexpr IPAddr MaskOf(int prefix) {
    if (prefix <= 0) return 0;
    if (prefix >= 32) return 0xFFFFFFFFu;
    return NetworkOrder(~std::uint32_t{0} << (32 - prefix));
}

// The leading one bits of a mask in network order; bits after a gap are
// not counted.
constexpr int LeadingOnes(IPAddr mask) {
    return std::countl_one(HostOrder(mask));
}

// The prefix length of a mask in network order; -1 for a mask with gaps,
// which names no prefix.
constexpr int PrefixLength(IPAddr mask) {
    const int ones = LeadingOnes(mask);
    return MaskOf(ones) == mask ? ones : -1;
}

// Whether address lies in network/prefix (all three as the system keeps
// them, the network's host bits clear).
constexpr bool InNetwork(IPAddr address, IPAddr network, int prefix) {
    return (address & MaskOf(prefix)) == network;
}

// 127.0.0.0/8.
constexpr bool IsLoopback(IPAddr address) {
    return (HostOrder(address) >> 24) == 127;
}

// "198.18.1.7".
std::string DottedText(IPAddr address);

}  // namespace os
