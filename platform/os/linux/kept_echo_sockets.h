// The raw ICMP sockets PrepareEchoSockets keeps, which every echo shares.
#pragma once

#include <memory>

#include "raw_echo.h"

namespace os {

struct RawEchoSockets {
    std::shared_ptr<RawEchoExchange> exchange;
    int error = 0;  // errno of why there is none (see echo_sockets.cpp)
};

// The raw ICMP sockets for an echo, filtered to the ICMP types the echo
// reads. After PrepareEchoSockets the kept ones, shared with every other echo
// at the same time. A process that never called it (the tests, which run as
// root and move between network namespaces) gets a socket of its own, opened
// now with the privilege the process holds effective; nothing is raised for
// it.
RawEchoSockets RawSocketsForEcho();

}  // namespace os
