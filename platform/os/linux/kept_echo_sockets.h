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

// A raw ICMP socket for the echoes a batch sends (echo_batch.h), which reads
// it alone. After PrepareEchoSockets the one kept for batches, lent to one
// batch at a time (EBUSY while lent; the last copy of the pointer gives it
// back); a process that never prepared opens one of its own now.
struct BatchRawSocket {
    std::shared_ptr<const FileDescriptor> socket;
    int error = 0;  // errno of why there is none
};
BatchRawSocket RawSocketForBatch();

}  // namespace os
