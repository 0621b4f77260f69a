// Echo requests by the hundred in flight at once, without a thread per echo:
// Send returns as soon as the request is out, and Collect waits for the
// answers of all requests together. Each answer goes to its own request
// (Linux: by the request's sequence, and for replies the destination;
// Windows: by the request's own event).
//
// Threads: one thread collects while others send and forget; any number of
// batches may exist, but on Linux a program that kept its raw ICMP sockets
// at start lends the one for batches to one batch at a time (the next one
// reports its echoes as failed while that one lives).
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "os.h"

namespace os {

using EchoTicket = std::uint64_t;

struct EchoSent {
    EchoTicket ticket = 0;  // 0: nothing awaits an answer
    // Why nothing went out (or no socket was had): the echo's whole result.
    std::optional<EchoResult> failed;
    std::chrono::steady_clock::time_point at;  // when the request went out
};

struct EchoArrival {
    EchoTicket ticket = 0;
    EchoResult result;                         // Replied, or a router's or the system's error
    std::chrono::steady_clock::time_point at;  // when the answer was read
};

class EchoBatch {
  public:
    EchoBatch();
    ~EchoBatch();
    EchoBatch(const EchoBatch&) = delete;
    EchoBatch& operator=(const EchoBatch&) = delete;

    // One request without payload to destination, awaited up to timeoutMs
    // (Windows: the system's wait; Linux: Forget ends it).
    EchoSent Send(IPAddr destination, DWORD timeoutMs);
    // Waits up to wait for answers, and returns those that came (at most
    // one per ticket); an empty list when none came in the wait.
    std::vector<EchoArrival> Collect(std::chrono::milliseconds wait);
    // The request's wait is over: an answer that comes later is dropped.
    void Forget(EchoTicket ticket);
    // The socket the answers come on, for a caller that waits on it among
    // its own sockets (TIdUDPWaitSet::WatchSocket) and then collects with
    // no wait, so that no thread of its own need wait in Collect. -1 where
    // the answers come otherwise (Windows: an event per request) or no
    // socket was had.
    int AnswerSocket() const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace os
