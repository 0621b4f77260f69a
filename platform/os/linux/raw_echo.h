// Echoes over raw ICMP sockets that any number of echoes share at the same
// time, from any thread.
#pragma once

#include <poll.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "file_descriptor.h"
#include "icmp_wire.h"
#include "os.h"

namespace os {

// Every raw ICMP socket receives a copy of every ICMP packet the host gets,
// whoever it is for; so the sockets are shared, not lent, and what they
// receive is sorted by identifier and sequence. Each echo in flight holds
// its own pair. One of the waiting echoes reads the sockets at a time and
// hands each reply, and each ICMP error that quotes a request, to the echo
// whose request it answers, if that echo still waits; the others sleep
// until their answer comes or their own wait is over. Whoever leaves while
// others still wait wakes one of them to read on, so nothing stays unread
// while an echo waits. Answers to requests nobody waits for any more are
// dropped.
class RawEchoExchange {
  public:
    // The sockets: raw ICMP, close-on-exec, filtered to what ParseRawPacket reads.
    explicit RawEchoExchange(std::vector<FileDescriptor> sockets);
    RawEchoExchange(const RawEchoExchange&) = delete;
    RawEchoExchange& operator=(const RawEchoExchange&) = delete;

    // One request to destination and its answer, waiting up to `wait` from
    // the moment of the call.
    Exchanged Exchange(IPAddr destination, std::chrono::milliseconds wait);

  private:
    using Clock = std::chrono::steady_clock;
    struct Waiter {
        EchoKey key;
        Clock::time_point deadline;
        std::optional<EchoAnswer> answer;
        std::condition_variable wake;
    };

    EchoKey FreeKey() const;
    void DiscardQueued();
    int ReadUntil(Clock::time_point deadline, const Waiter& reader);
    bool Deliver(const EchoAnswer& answer, const Waiter& reader);
    void WakeNextReader();

    const std::vector<FileDescriptor> sockets_;
    std::vector<pollfd> polled_;  // the sockets as the reader polls them
    std::mutex mutex_;
    std::map<EchoKey, Waiter*> waiting_;  // the echoes in flight, each on its own stack
    bool reading_ = false;                // one of them reads the sockets now
};

}  // namespace os
