// One run of the search: every host of the plan asked once with the
// controller query, paced, from one socket; then the limited broadcast once
// through each interface and the wait for late replies; then the neighbour
// table adds the hosts that answered ARP but not the query, and the MACs.
// A sweep runs on one thread; what it has found so far is kept in the
// shared record, which other threads read under its lock.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Judge.h"
#include "Makers.h"
#include "Pace.h"
#include "Subnets.h"
#include "discovery_services.h"
#include "endpoint.h"
#include "os.h"

namespace discovery {

struct Settings {
    Plan plan;
    double rate = kDefaultRate;
    std::chrono::milliseconds replyWait = kReplyWait;
    std::vector<std::string> ouiFiles{std::begin(kDefaultOuiFiles), std::end(kDefaultOuiFiles)};
};

struct Progress {
    std::size_t asked = 0;
    std::size_t total = 0;
    std::string subnet;  // being asked; empty once all are asked
    std::string interfaceName;
    bool waiting = false;  // every host asked: the wait for late replies
};

struct Result {
    std::vector<Responder> responders;  // sorted
    std::size_t asked = 0;
    std::size_t total = 0;
    std::vector<std::uint32_t> notAsked;     // the system refused every send
    std::optional<os::SystemCode> sendCode;  // the last refusal's code
    std::size_t refusedSends = 0;            // sends the system refused for lack of room
    std::size_t dropped = 0;                 // datagrams that did not count
    std::vector<os::Endpoint> droppedFirst;  // the first few of them
    std::size_t broadcastsSent = 0;
    std::vector<std::string> broadcastProblems;  // German, one per interface
    bool cancelled = false;
    std::optional<std::string> error;  // German; the search could not run
    double rate = 0;                   // the pace at the end
    std::optional<std::uint32_t> neighbourLimit;
    std::chrono::milliseconds duration{0};
    bool neighboursRead = false;
};

// What the sweep's thread shares with the others: the wish to stop, and the
// record of what was found so far.
struct SweepShared {
    std::atomic<bool> cancel{false};
    mutable std::mutex mutex;
    Result result;  // under mutex
};

class Sweep {
  public:
    using ProgressHandler = std::function<void(const Progress&)>;
    using ResponderHandler = std::function<void(const Responder&)>;

    // The handlers run on the sweep's thread.
    Sweep(const Settings& settings, const ProgressHandler& onProgress,
          const ResponderHandler& onResponder, SweepShared& shared);
    Sweep(const Sweep&) = delete;
    Sweep& operator=(const Sweep&) = delete;

    // The whole search; returns the final record, sorted.
    Result Run();

  private:
    struct Host {
        std::uint32_t address;
        std::size_t subnet;
        int attempts = 0;
    };
    struct Question {
        Clock::time_point sentAt;
        std::size_t subnet;
    };
    // A broadcast socket and the interface it goes out through.
    struct Way {
        os::DiscoverySocket socket;
        const BroadcastWay* way;
    };

    void Queue();
    // The table's limit and fill, and the sockets; false: the search cannot run.
    bool Prepare();
    void OpenBroadcasts();
    void AskEveryHost();
    void Ask(Host host);
    void SendBroadcasts();
    void WaitForLateReplies();
    void WaitAndDrain(Clock::duration wait);
    void Drain();
    void Handle(const os::DiscoverySocket* socket, const os::DiscoveryDatagram& datagram,
                Clock::time_point arrived);
    void Drop(const os::Endpoint& from);
    void NoteRepeatedReply(const os::DiscoveryDatagram& datagram);
    void Report(bool force, bool waiting);
    // The MACs, the hosts that answered ARP only, and the makers.
    void Complete();
    Result Finish();
    const Cidr* OwnSubnetOf(std::uint32_t address) const;
    bool Cancelled() const { return shared_.cancel; }

    const Settings& settings_;
    const Plan& plan_;
    const ProgressHandler& onProgress_;
    const ResponderHandler& onResponder_;
    SweepShared& shared_;
    const Clock::time_point started_;

    std::deque<Host> queue_;
    std::optional<Pacer> pacer_;
    os::DiscoverySocket socket_;  // the sweep's own
    std::vector<Way> ways_;
    std::vector<os::DiscoverySocket*> sockets_;  // all of them, the sweep's first
    std::unordered_map<std::uint32_t, Question> asked_;
    std::set<std::uint32_t> listed_;
    // The neighbour table's MACs when the search began, by address and interface.
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::array<std::uint8_t, 6>> macsBefore_;
    std::unordered_map<const os::DiscoverySocket*, Clock::time_point> broadcastSent_;

    std::size_t askedCount_ = 0;
    std::size_t current_;  // the subnet being asked; plan_.subnets.size(): none yet
    Clock::time_point lastProgress_{};
    std::vector<std::uint32_t> notAsked_;
    std::optional<os::SystemCode> sendCode_;
    std::size_t refused_ = 0;
};

}  // namespace discovery
