// The search for controllers ("Geräte suchen") without a window: every host
// of the PC's subnets (or of the networks given) is asked once with the
// controller query, paced, from one socket; then the limited broadcast goes
// out once through each interface; replies are classed, the neighbour table
// adds the hosts that answered ARP but not the query, and the MACs.
//
// Hosts. A subnet's hosts are its addresses without the network and
// broadcast address and without the PC's own addresses; a /31 has two hosts,
// a /32 none; loopback is searched only where it is asked for by name.
// Subnets larger than /20 (4094 hosts) are searched only once confirmed,
// larger than /16 never.
//
// Pace. At most kDefaultRate queries a second: each query to a host the PC
// has not talked to costs up to three ARP broadcasts, so the wire sees at
// most as many ARP requests a second, a load that plant networks carry
// (their switches' storm control starts in the thousands), and a /24 is
// asked in 0.42 s: with the second's wait for late replies, the whole
// search stays under 1.5 s. Each such host also takes an entry in the
// neighbour table, which holds at most its limit for all networks together
// (Linux: gc_thresh3) and evicts no entry younger than five seconds; the
// search reads the limit and the fill before it starts and asks at most the
// free room (less an eighth kept for the PC's own traffic) within any six
// seconds. A send the system refuses for lack of room halves the pace, and
// the host is asked again later: each host is asked exactly once.
//
// Replies. Only replies from port 11080 count: on the sweep's socket from an
// address asked before the reply came, on a broadcast socket from anyone
// (a device outside every subnet of the PC is listed with the subnet it
// needs, /24 assumed). All other datagrams are dropped and counted. A
// device that answered the sweep is not listed again for the broadcast.
//
// Threads. Start() runs the search on a worker thread of its own; the
// handlers run there, and a window hands their news to its own thread.
// Cancel() makes the worker stop within about 20 ms, keeping what was
// found; the result then says so. Run() does the same on the caller's
// thread, for a console program.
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
#include <thread>
#include <vector>

#include "discovery_services.h"
#include "endpoint.h"
#include "os.h"

namespace discovery {

using Clock = std::chrono::steady_clock;

inline constexpr double kDefaultRate = 600;  // queries a second
inline constexpr double kSlowestRate = 10;   // a refused send never slows below
inline constexpr double kFastestRate = 10000;
// Prefix lengths: shorter than kConfirmFrom needs confirmation, shorter than
// kRefuseFrom is refused.
inline constexpr int kConfirmFrom = 20;
inline constexpr int kRefuseFrom = 16;
inline constexpr std::chrono::milliseconds kReplyWait{1000};
// The neighbour table keeps an entry at least this long (five seconds and
// a margin).
inline constexpr std::chrono::seconds kEntryLife{6};
// The kernel's own default for gc_thresh3, for a system that names none.
inline constexpr std::uint32_t kAssumedNeighbourLimit = 1024;
// How many times one host's send may be refused before it counts as not asked.
inline constexpr int kMostAttempts = 40;
// The reply bytes kept: the 16 shown and one to tell that more came.
inline constexpr std::size_t kKeptReplyBytes = 17;
inline constexpr const char* kDefaultOuiFiles[] = {"/usr/share/ieee-data/oui.txt",
                                                   "/usr/share/ieee-data/oui.csv"};

// ---- Subnets and hosts ------------------------------------------------------

// network order; prefix 0 to 32.
std::uint32_t MaskOf(int prefix);
// The number of hosts a subnet of that prefix has, the PC's own included.
std::uint64_t HostCount(int prefix);
// "198.18.1.0/24".
std::string CidrText(std::uint32_t network, int prefix);
// "198.18.1.0/24", also with host bits ("198.18.1.7/24" names 198.18.1.0/24);
// none for anything else.
struct Cidr {
    std::uint32_t network = 0;  // network order, host bits cleared
    int prefix = 0;
    bool operator==(const Cidr&) const = default;
};
std::optional<Cidr> ParseCidr(const std::string& text);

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

// ---- Pace -------------------------------------------------------------------

struct PaceSettings {
    double rate = kDefaultRate;
    std::optional<std::uint32_t> neighbourLimit;
    std::uint32_t neighbourEntries = 0;
};

class Pacer {
  public:
    Pacer(const PaceSettings& settings, Clock::time_point start);
    // When the next query may go; may be in the past (catching up).
    Clock::time_point NextSend() const;
    void Sent(Clock::time_point now);
    // The system had no room: slower, and a pause.
    void Refused(Clock::time_point now);
    double Rate() const { return rate_; }
    // New neighbour entries allowed within kEntryLife; none: no limit known.
    std::optional<double> Room() const { return room_; }

  private:
    double maxRate_;
    double rate_;
    Clock::time_point next_;
    std::optional<double> room_;
    // The sends of the last kEntryLife, at most room_ of them.
    std::deque<Clock::time_point> recent_;
    int sentSinceRefusal_ = 0;
};

// How long a search of hosts takes at that pace, the wait included.
std::chrono::milliseconds EstimatedDuration(std::size_t hosts, const PaceSettings& settings);

// ---- Classes ------------------------------------------------------------------

enum class ResponderClass { Controller, OtherReply, NoService, ForeignSubnet };
// "controller", "other_reply", "no_service", "foreign_subnet".
const char* ClassKey(ResponderClass kind);

// What the search knew when a datagram came.
struct DatagramFacts {
    std::uint16_t fromPort = 0;
    bool viaBroadcast = false;   // on a broadcast socket
    bool askedBefore = false;    // the sender was asked by the sweep before it came
    bool alreadyListed = false;  // the sender is already a responder
    bool insideOwnSubnets = false;
    bool controllerReply = false;  // "!" and at least four bytes
};
enum class DatagramVerdict { Controller, OtherReply, ForeignSubnet, Repeated, Dropped };
DatagramVerdict JudgeDatagram(const DatagramFacts& facts);

// Whether a neighbour entry says the host answered ARP during a search that
// took searchTime.
bool AnsweredArp(const os::NeighbourEntry& entry, std::chrono::milliseconds searchTime);

struct Responder {
    ResponderClass kind = ResponderClass::Controller;
    std::uint32_t address = 0;
    std::uint16_t port = 0;
    std::string subnet;  // "198.18.1.0/24" it was found in; for foreign_subnet, the one it needs
    std::uint32_t interfaceIndex = 0;
    std::string interfaceName;
    bool viaBroadcast = false;
    bool controllerReply = false;
    std::optional<double> roundTripMs;
    std::size_t replyLength = 0;
    std::vector<std::uint8_t> replyStart;  // up to kKeptReplyBytes
    std::optional<std::array<std::uint8_t, 6>> mac;
    std::string maker;  // empty where the IEEE list is missing or has no entry
};
// By class (controllers first), then by address.
void SortResponders(std::vector<Responder>& responders);

// ---- The IEEE list ------------------------------------------------------------

// The makers of these MACs' first three bytes, from Debian's ieee-data
// (oui.txt, else oui.csv); empty where neither file is there.
std::map<std::uint32_t, std::string> MakersOf(const std::set<std::uint32_t>& prefixes,
                                              const std::vector<std::string>& files);
std::uint32_t OuiOf(const std::array<std::uint8_t, 6>& mac);

// ---- The search ---------------------------------------------------------------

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

class Discovery {
  public:
    using ProgressHandler = std::function<void(const Progress&)>;
    using ResponderHandler = std::function<void(const Responder&)>;
    using FinishedHandler = std::function<void(const Result&)>;

    explicit Discovery(Settings settings);
    // Cancels and waits for the worker.
    ~Discovery();
    Discovery(const Discovery&) = delete;
    Discovery& operator=(const Discovery&) = delete;

    // Set before Start or Run. Progress comes at most every 50 ms and at
    // each new subnet; a responder as soon as its reply came (no_service
    // and MACs only at the end); finished once, with the sorted result.
    void SetOnProgress(ProgressHandler handler);
    void SetOnResponder(ResponderHandler handler);
    void SetOnFinished(FinishedHandler handler);

    // On a worker thread of its own; once per object.
    void Start();
    // Stops the search within about 20 ms (from any thread, a handler too);
    // what was found is kept.
    void Cancel();
    bool Running() const;
    // Waits for the worker (not from a handler).
    void Wait();
    // On the caller's thread; once per object.
    Result Run();
    // What was found so far, sorted.
    Result Snapshot() const;

  private:
    void Work();
    Settings settings_;
    ProgressHandler onProgress_;
    ResponderHandler onResponder_;
    FinishedHandler onFinished_;
    std::atomic<bool> cancel_{false};
    std::atomic<bool> running_{false};
    mutable std::mutex mutex_;
    Result result_;
    std::thread worker_;
};

}  // namespace discovery
