// An IPv4 address and port, as a sender of a datagram or an ICMP message.
#pragma once

#include <cstdint>

namespace os {

struct Endpoint {
    std::uint32_t address = 0;  // network byte order
    std::uint16_t port = 0;     // host byte order; 0 where there is none
    bool operator==(const Endpoint&) const = default;
};

}  // namespace os
