#include "Discovery.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <fstream>
#include <span>
#include <unordered_map>
#include <utility>

#include "Catalogue.h"
#include "ControllerProtocol.h"
#include "ControllerReply.h"
#include "DiscoveryCatalogue.h"
#include "IPHelper.h"

namespace discovery {

namespace {

// Host order for arithmetic, network order for the system.
std::uint32_t ToHost(std::uint32_t network) {
    const auto* b = reinterpret_cast<const std::uint8_t*>(&network);
    return (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) |
           b[3];
}
std::uint32_t ToNetwork(std::uint32_t host) {
    std::uint32_t network = 0;
    auto* b = reinterpret_cast<std::uint8_t*>(&network);
    b[0] = static_cast<std::uint8_t>(host >> 24);
    b[1] = static_cast<std::uint8_t>(host >> 16);
    b[2] = static_cast<std::uint8_t>(host >> 8);
    b[3] = static_cast<std::uint8_t>(host);
    return network;
}

bool IsLoopback(std::uint32_t network) {
    return (ToHost(network) >> 24) == 127;
}

int PrefixOfMask(std::uint32_t networkMask) {
    const std::uint32_t mask = ToHost(networkMask);
    int prefix = 0;
    while (prefix < 32 && (mask & (0x80000000u >> prefix)) != 0) ++prefix;
    return prefix;
}

bool Contains(const Cidr& outer, std::uint32_t address) {
    return (address & MaskOf(outer.prefix)) == outer.network;
}

bool Overlap(const Cidr& a, const Cidr& b) {
    return Contains(a, b.network) || Contains(b, a.network);
}

constexpr auto kProgressEvery = std::chrono::milliseconds(50);
constexpr auto kSlice = std::chrono::milliseconds(20);
constexpr std::size_t kNamedDropped = 8;
// A stall (a slow timer, a busy machine) is caught up by at most this many
// queries at once.
constexpr int kCatchUp = 8;

}  // namespace

// ---- Subnets and hosts ----------------------------------------------------------

std::uint32_t MaskOf(int prefix) {
    if (prefix <= 0) return 0;
    if (prefix >= 32) return 0xFFFFFFFFu;
    return ToNetwork(~std::uint32_t{0} << (32 - prefix));
}

std::uint64_t HostCount(int prefix) {
    if (prefix >= 32) return 0;
    if (prefix == 31) return 2;
    return (std::uint64_t{1} << (32 - prefix)) - 2;
}

std::string CidrText(std::uint32_t network, int prefix) {
    return IpAddrToText(network) + "/" + std::to_string(prefix);
}

std::optional<Cidr> ParseCidr(const std::string& text) {
    const auto slash = text.find('/');
    if (slash == std::string::npos) return std::nullopt;
    const std::string address = text.substr(0, slash);
    const std::string length = text.substr(slash + 1);
    if (length.empty() || length.size() > 2 ||
        !std::all_of(length.begin(), length.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const int prefix = std::stoi(length);
    if (prefix > 32) return std::nullopt;
    // Four decimal groups of 0 to 255, nothing else.
    std::uint32_t host = 0;
    int groups = 0;
    std::size_t at = 0;
    while (at <= address.size()) {
        const std::size_t end = std::min(address.find('.', at), address.size());
        const std::string group = address.substr(at, end - at);
        if (group.empty() || group.size() > 3 ||
            !std::all_of(group.begin(), group.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return std::nullopt;
        const int value = std::stoi(group);
        if (value > 255 || ++groups > 4) return std::nullopt;
        host = (host << 8) | static_cast<std::uint32_t>(value);
        at = end + 1;
    }
    if (groups != 4) return std::nullopt;
    return Cidr{ToNetwork(host) & MaskOf(prefix), prefix};
}

SubnetSize SizeOf(int prefix) {
    if (prefix < kRefuseFrom) return SubnetSize::TooLarge;
    if (prefix < kConfirmFrom) return SubnetSize::NeedsConfirmation;
    return SubnetSize::Fine;
}

std::vector<std::uint32_t> HostsOf(const Cidr& subnet, const std::set<std::uint32_t>& own) {
    std::vector<std::uint32_t> hosts;
    if (subnet.prefix >= 32 || subnet.prefix < kRefuseFrom) return hosts;
    const std::uint32_t first = ToHost(subnet.network);
    const std::uint32_t last = first | ~ToHost(MaskOf(subnet.prefix));
    // A /31 is a point-to-point link: both addresses are hosts.
    const std::uint32_t from = subnet.prefix == 31 ? first : first + 1;
    const std::uint32_t to = subnet.prefix == 31 ? last : last - 1;
    hosts.reserve(to - from + 1);
    for (std::uint32_t host = from;; ++host) {
        const std::uint32_t address = ToNetwork(host);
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
        const Cidr subnet{row.dwAddr & row.dwMask, PrefixOfMask(row.dwMask)};
        if (std::find(plan.ownSubnets.begin(), plan.ownSubnets.end(), subnet) ==
            plan.ownSubnets.end())
            plan.ownSubnets.push_back(subnet);
    }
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
    const auto addBroadcast = [&](const os::MIB_IPADDRROW& row) {
        for (const BroadcastWay& way : plan.broadcasts)
            if (way.interfaceIndex == row.dwIndex) return;
        plan.broadcasts.push_back(
            BroadcastWay{row.dwAddr, row.dwIndex, interfaceName(row.dwIndex)});
    };

    if (cidrs.empty()) {
        for (const os::MIB_IPADDRROW& row : rows) {
            if (IsLoopback(row.dwAddr)) continue;
            add(Cidr{row.dwAddr & row.dwMask, PrefixOfMask(row.dwMask)}, row.dwIndex);
            addBroadcast(row);
        }
        if (plan.subnets.empty()) {
            plan.error = catalogue::DiscoveryNoSubnets();
            return plan;
        }
    } else {
        for (const std::string& text : cidrs) {
            const auto cidr = ParseCidr(text);
            if (!cidr) {
                plan.error = catalogue::DiscoveryBadCidr(text);
                return plan;
            }
            // The interface whose subnet holds it; none: the route decides.
            std::uint32_t index = 0;
            for (const os::MIB_IPADDRROW& row : rows) {
                const Cidr own{row.dwAddr & row.dwMask, PrefixOfMask(row.dwMask)};
                if (Contains(own, cidr->network) && own.prefix <= cidr->prefix) {
                    index = row.dwIndex;
                    break;
                }
            }
            add(*cidr, index);
            for (const os::MIB_IPADDRROW& row : rows) {
                const Cidr own{row.dwAddr & row.dwMask, PrefixOfMask(row.dwMask)};
                if (!IsLoopback(row.dwAddr) && Overlap(own, *cidr)) addBroadcast(row);
            }
        }
    }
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

std::vector<const Subnet*> NeedingConfirmation(const Plan& plan) {
    std::vector<const Subnet*> large;
    for (const Subnet& subnet : plan.subnets)
        if (subnet.size == SubnetSize::NeedsConfirmation) large.push_back(&subnet);
    return large;
}

// ---- Pace -------------------------------------------------------------------------

namespace {
// The room for new neighbour entries within kEntryLife: the free part of the
// table less an eighth for the PC's own traffic, and never less than a
// handful, so that a full table still lets the search creep on.
std::optional<double> RoomOf(const PaceSettings& settings) {
    if (!settings.neighbourLimit) return std::nullopt;
    const double limit = *settings.neighbourLimit;
    const double reserve = std::max(limit / 8, 16.0);
    return std::max(limit - settings.neighbourEntries - reserve, 8.0);
}
}  // namespace

Pacer::Pacer(const PaceSettings& settings, Clock::time_point start)
    : maxRate_(std::clamp(settings.rate, kSlowestRate, kFastestRate)),
      rate_(maxRate_),
      next_(start),
      room_(RoomOf(settings)) {}

Clock::time_point Pacer::NextSend() const {
    // At most the room's number of new entries within any kEntryLife.
    if (!room_ || recent_.size() < static_cast<std::size_t>(*room_)) return next_;
    return std::max(next_, recent_.front() + kEntryLife);
}

void Pacer::Sent(Clock::time_point now) {
    const auto interval =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / rate_));
    next_ = std::max(next_, now - interval * kCatchUp) + interval;
    if (room_) {
        while (!recent_.empty() && recent_.front() + kEntryLife <= now) recent_.pop_front();
        recent_.push_back(now);
        while (recent_.size() > static_cast<std::size_t>(*room_)) recent_.pop_front();
    }
    // After a refusal the pace comes back slowly once sends go through again.
    if (rate_ < maxRate_ && ++sentSinceRefusal_ >= 50) {
        rate_ = std::min(maxRate_, rate_ * 1.25);
        sentSinceRefusal_ = 0;
    }
}

void Pacer::Refused(Clock::time_point now) {
    rate_ = std::max(kSlowestRate, rate_ / 2);
    sentSinceRefusal_ = 0;
    next_ = std::max(next_, now + std::chrono::milliseconds(100));
    // The table is fuller than its figures said (other programs, other
    // namespaces): its room counts as used up now, and it frees entries only
    // as they grow old.
    if (room_) {
        recent_.assign(static_cast<std::size_t>(*room_), now);
    }
}

std::chrono::milliseconds EstimatedDuration(std::size_t hosts, const PaceSettings& settings) {
    const double rate = std::clamp(settings.rate, kSlowestRate, kFastestRate);
    double seconds = hosts / rate;
    if (const auto room = RoomOf(settings); room && hosts > *room) {
        const double refill = *room / std::chrono::duration<double>(kEntryLife).count();
        seconds = *room / rate + (hosts - *room) / std::min(rate, refill);
    }
    return std::chrono::milliseconds(static_cast<long long>(seconds * 1000)) + kReplyWait;
}

// ---- Classes ----------------------------------------------------------------------

const char* ClassKey(ResponderClass kind) {
    switch (kind) {
        case ResponderClass::Controller:
            return "controller";
        case ResponderClass::OtherReply:
            return "other_reply";
        case ResponderClass::NoService:
            return "no_service";
        case ResponderClass::ForeignSubnet:
            return "foreign_subnet";
    }
    return "";
}

DatagramVerdict JudgeDatagram(const DatagramFacts& facts) {
    if (facts.fromPort != controller_protocol::kPort) return DatagramVerdict::Dropped;
    if (facts.alreadyListed) return DatagramVerdict::Repeated;
    const auto kind =
        facts.controllerReply ? DatagramVerdict::Controller : DatagramVerdict::OtherReply;
    if (!facts.viaBroadcast) return facts.askedBefore ? kind : DatagramVerdict::Dropped;
    return facts.insideOwnSubnets ? kind : DatagramVerdict::ForeignSubnet;
}

bool AnsweredArp(const os::NeighbourEntry& entry, std::chrono::milliseconds searchTime) {
    if (!entry.mac) return false;
    if (entry.state == os::NeighbourState::Reachable) return true;
    if (entry.state != os::NeighbourState::Cached) return false;
    // A cached entry counts only when it was confirmed during the search.
    return !entry.confirmedAgo || *entry.confirmedAgo <= searchTime;
}

void SortResponders(std::vector<Responder>& responders) {
    std::stable_sort(responders.begin(), responders.end(),
                     [](const Responder& a, const Responder& b) {
                         if (a.kind != b.kind)
                             return static_cast<int>(a.kind) < static_cast<int>(b.kind);
                         return ToHost(a.address) < ToHost(b.address);
                     });
}

// ---- The IEEE list ----------------------------------------------------------------

std::uint32_t OuiOf(const std::array<std::uint8_t, 6>& mac) {
    return (std::uint32_t{mac[0]} << 16) | (std::uint32_t{mac[1]} << 8) | mac[2];
}

std::map<std::uint32_t, std::string> MakersOf(const std::set<std::uint32_t>& prefixes,
                                              const std::vector<std::string>& files) {
    std::map<std::uint32_t, std::string> makers;
    if (prefixes.empty()) return makers;
    const auto hex = [](const std::string& text) -> std::optional<std::uint32_t> {
        if (text.size() != 6) return std::nullopt;
        std::uint32_t value = 0;
        for (const char c : text) {
            const int digit = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                     : -1;
            if (digit < 0) return std::nullopt;
            value = value * 16 + static_cast<std::uint32_t>(digit);
        }
        return value;
    };
    const auto trim = [](std::string text) {
        while (!text.empty() && (text.back() == '\r' || text.back() == ' ' || text.back() == '\t'))
            text.pop_back();
        std::size_t start = 0;
        while (start < text.size() && (text[start] == ' ' || text[start] == '\t')) ++start;
        return text.substr(start);
    };
    for (const std::string& file : files) {
        std::ifstream in(file);
        if (!in) continue;
        const bool csv = file.size() >= 4 && file.compare(file.size() - 4, 4, ".csv") == 0;
        std::string line;
        while (std::getline(in, line) && makers.size() < prefixes.size()) {
            if (csv) {
                // "MA-L,00000C,Cisco Systems, Inc,address": the maker may hold
                // commas only inside quotes.
                if (line.rfind("MA-L,", 0) != 0) continue;
                const auto value = hex(line.substr(5, 6));
                if (!value || !prefixes.contains(*value) || line.size() < 12) continue;
                std::string rest = line.substr(12);
                std::string maker;
                if (!rest.empty() && rest[0] == '"') {
                    const auto close = rest.find('"', 1);
                    maker =
                        rest.substr(1, close == std::string::npos ? std::string::npos : close - 1);
                } else {
                    maker = rest.substr(0, rest.find(','));
                }
                makers.emplace(*value, trim(maker));
            } else {
                // "00-00-0C   (hex)\t\tCisco Systems, Inc"
                const auto mark = line.find("(hex)");
                if (mark == std::string::npos || line.size() < 8) continue;
                std::string digits = trim(line.substr(0, mark));
                digits.erase(std::remove(digits.begin(), digits.end(), '-'), digits.end());
                const auto value = hex(digits);
                if (!value || !prefixes.contains(*value)) continue;
                makers.emplace(*value, trim(line.substr(mark + 5)));
            }
        }
        return makers;  // the first list there is the one read
    }
    return makers;
}

// ---- The search -------------------------------------------------------------------

Discovery::Discovery(Settings settings) : settings_(std::move(settings)) {}

Discovery::~Discovery() {
    Cancel();
    Wait();
}

void Discovery::SetOnProgress(ProgressHandler handler) {
    onProgress_ = std::move(handler);
}
void Discovery::SetOnResponder(ResponderHandler handler) {
    onResponder_ = std::move(handler);
}
void Discovery::SetOnFinished(FinishedHandler handler) {
    onFinished_ = std::move(handler);
}

void Discovery::Start() {
    if (running_.exchange(true)) return;
    worker_ = std::thread([this] { Work(); });
}

void Discovery::Cancel() {
    cancel_ = true;
}

bool Discovery::Running() const {
    return running_;
}

void Discovery::Wait() {
    if (worker_.joinable() && worker_.get_id() != std::this_thread::get_id()) worker_.join();
}

Result Discovery::Run() {
    running_ = true;
    Work();
    return Snapshot();
}

Result Discovery::Snapshot() const {
    const std::lock_guard lock(mutex_);
    Result copy = result_;
    SortResponders(copy.responders);
    return copy;
}

void Discovery::Work() {
    const auto started = Clock::now();
    struct Host {
        std::uint32_t address;
        std::size_t subnet;
        int attempts = 0;
    };
    const Plan& plan = settings_.plan;
    std::deque<Host> queue;
    for (std::size_t s = 0; s < plan.subnets.size(); ++s)
        for (const std::uint32_t address : HostsOf(plan.subnets[s].cidr, plan.own))
            queue.push_back(Host{address, s});
    {
        const std::lock_guard lock(mutex_);
        result_.total = queue.size();
    }
    const auto finish = [&] {
        Result copy;
        {
            const std::lock_guard lock(mutex_);
            result_.duration =
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
            result_.cancelled = cancel_;
            SortResponders(result_.responders);
            copy = result_;
        }
        running_ = false;
        if (onFinished_) onFinished_(copy);
    };
    if (plan.error) {
        const std::lock_guard lock(mutex_);
        result_.error = plan.error;
    }

    // The table's limit and fill set the pace; its entries afterwards tell
    // who answered ARP.
    const os::NeighbourTable before = os::ReadNeighbourTable();
    PaceSettings pace;
    pace.rate = settings_.rate;
    pace.neighbourLimit = before.limit;
    pace.neighbourEntries =
        before.inUse.value_or(static_cast<std::uint32_t>(before.entries.size()));
    Pacer pacer(pace, started);

    os::DiscoverySocket sweep;
    if (!plan.error) {
        if (const auto failed = sweep.Open(0, false)) {
            const std::lock_guard lock(mutex_);
            result_.error =
                catalogue::DiscoveryNoSocket(failed->text.empty() ? failed->name : failed->text);
        }
    }
    {
        const std::lock_guard lock(mutex_);
        result_.neighbourLimit = before.limit;
        if (result_.error) {
            queue.clear();
        }
    }
    if (result_.error) {
        finish();
        return;
    }
    struct Way {
        os::DiscoverySocket socket;
        const BroadcastWay* way;
    };
    std::vector<Way> ways;
    for (const BroadcastWay& way : plan.broadcasts) {
        os::DiscoverySocket socket;
        if (const auto failed = socket.Open(way.localAddress, true)) {
            const std::lock_guard lock(mutex_);
            result_.broadcastProblems.push_back(catalogue::DiscoveryBroadcastFailed(
                way.interfaceName, failed->text.empty() ? failed->name : failed->text));
            continue;
        }
        ways.push_back(Way{std::move(socket), &way});
    }
    std::vector<os::DiscoverySocket*> all{&sweep};
    for (Way& way : ways) all.push_back(&way.socket);

    std::unordered_map<std::uint32_t, std::pair<Clock::time_point, std::size_t>> asked;
    std::set<std::uint32_t> listed;
    const auto inOwnSubnets = [&](std::uint32_t address) {
        return std::any_of(plan.ownSubnets.begin(), plan.ownSubnets.end(), [&](const Cidr& own) {
            return own.prefix > 0 && Contains(own, address);
        });
    };
    std::unordered_map<const os::DiscoverySocket*, Clock::time_point> broadcastSent;

    const auto handle = [&](const os::DiscoverySocket* socket,
                            const os::DiscoveryDatagram& datagram, Clock::time_point arrived) {
        const bool viaBroadcast = socket != &sweep;
        const auto found = asked.find(datagram.from.address);
        DatagramFacts facts;
        facts.fromPort = datagram.from.port;
        facts.viaBroadcast = viaBroadcast;
        facts.askedBefore = found != asked.end();
        facts.alreadyListed = listed.contains(datagram.from.address);
        facts.insideOwnSubnets = inOwnSubnets(datagram.from.address);
        facts.controllerReply =
            IsControllerReply(datagram.bytes.data(), static_cast<int>(datagram.length));
        const DatagramVerdict verdict = JudgeDatagram(facts);
        if (verdict == DatagramVerdict::Repeated) return;
        if (verdict == DatagramVerdict::Dropped) {
            const std::lock_guard lock(mutex_);
            ++result_.dropped;
            if (result_.droppedFirst.size() < kNamedDropped)
                result_.droppedFirst.push_back(datagram.from);
            return;
        }
        Responder responder;
        responder.kind = verdict == DatagramVerdict::Controller   ? ResponderClass::Controller
                         : verdict == DatagramVerdict::OtherReply ? ResponderClass::OtherReply
                                                                  : ResponderClass::ForeignSubnet;
        responder.address = datagram.from.address;
        responder.port = datagram.from.port;
        responder.viaBroadcast = viaBroadcast;
        responder.controllerReply = facts.controllerReply;
        responder.replyLength = datagram.length;
        responder.replyStart.assign(
            datagram.bytes.begin(),
            datagram.bytes.begin() +
                static_cast<std::ptrdiff_t>(std::min(datagram.bytes.size(), kKeptReplyBytes)));
        Clock::time_point sentAt = arrived;
        if (!viaBroadcast && found != asked.end()) {
            sentAt = found->second.first;
            const Subnet& subnet = plan.subnets[found->second.second];
            responder.subnet = CidrText(subnet.cidr.network, subnet.cidr.prefix);
            responder.interfaceIndex = subnet.interfaceIndex;
            responder.interfaceName = subnet.interfaceName;
        } else {
            if (const auto sent = broadcastSent.find(socket); sent != broadcastSent.end())
                sentAt = sent->second;
            for (const Way& way : ways)
                if (&way.socket == socket) {
                    responder.interfaceIndex = way.way->interfaceIndex;
                    responder.interfaceName = way.way->interfaceName;
                }
            // The subnet it was found in, or for a device outside them all
            // the one it needs, as a /24 where nothing better is known.
            const auto own = std::find_if(
                plan.ownSubnets.begin(), plan.ownSubnets.end(),
                [&](const Cidr& c) { return c.prefix > 0 && Contains(c, responder.address); });
            responder.subnet = own != plan.ownSubnets.end()
                                   ? CidrText(own->network, own->prefix)
                                   : CidrText(responder.address & MaskOf(24), 24);
        }
        responder.roundTripMs = std::chrono::duration<double, std::milli>(arrived - sentAt).count();
        listed.insert(responder.address);
        {
            const std::lock_guard lock(mutex_);
            result_.responders.push_back(responder);
        }
        if (onResponder_) onResponder_(responder);
    };
    const auto drain = [&] {
        for (os::DiscoverySocket* socket : all)
            while (auto datagram = socket->Read(kKeptReplyBytes))
                handle(socket, *datagram, Clock::now());
    };

    std::size_t askedCount = 0;
    std::size_t current = plan.subnets.size();
    auto lastProgress = Clock::time_point{};
    const auto progress = [&](bool force, bool waiting) {
        const auto now = Clock::now();
        if (!force && now - lastProgress < kProgressEvery) return;
        lastProgress = now;
        Progress p;
        {
            const std::lock_guard lock(mutex_);
            result_.asked = askedCount;
            p.total = result_.total;
        }
        p.asked = askedCount;
        p.waiting = waiting;
        if (!waiting && current < plan.subnets.size()) {
            p.subnet =
                CidrText(plan.subnets[current].cidr.network, plan.subnets[current].cidr.prefix);
            p.interfaceName = plan.subnets[current].interfaceName;
        }
        if (onProgress_) onProgress_(p);
    };

    const std::uint8_t query = controller_protocol::kQuery;
    std::vector<std::uint32_t> notAsked;
    std::optional<os::SystemCode> sendCode;
    std::size_t refused = 0;
    while (!queue.empty() && !cancel_) {
        auto now = Clock::now();
        if (pacer.NextSend() > now) {
            const auto wait = std::min<Clock::duration>(pacer.NextSend() - now, kSlice);
            if (os::WaitForDatagrams(all,
                                     std::chrono::duration_cast<std::chrono::microseconds>(wait)))
                drain();
            continue;
        }
        Host host = queue.front();
        queue.pop_front();
        if (host.subnet != current) {
            current = host.subnet;
            progress(true, false);
        }
        const os::DiscoverySend sent =
            sweep.SendTo(os::Endpoint{host.address, controller_protocol::kPort}, &query, 1);
        now = Clock::now();
        switch (sent.outcome) {
            case os::DiscoverySendOutcome::Sent:
                asked.emplace(host.address, std::make_pair(now, host.subnet));
                ++askedCount;
                pacer.Sent(now);
                break;
            case os::DiscoverySendOutcome::TryLater:
            case os::DiscoverySendOutcome::Again:
                sendCode = sent.code;
                if (++host.attempts >= kMostAttempts) {
                    notAsked.push_back(host.address);
                    break;
                }
                if (sent.outcome == os::DiscoverySendOutcome::TryLater) {
                    ++refused;
                    pacer.Refused(now);
                    queue.push_back(host);  // asked again once the others had their turn
                } else {
                    queue.push_front(host);  // nothing of this host's was wrong
                }
                break;
            case os::DiscoverySendOutcome::Refused:
                sendCode = sent.code;
                notAsked.push_back(host.address);
                break;
        }
        drain();
        progress(false, false);
    }
    progress(true, true);

    if (!cancel_) {
        for (Way& way : ways) {
            const os::DiscoverySend sent =
                way.socket.SendTo(os::Endpoint{0xFFFFFFFFu, controller_protocol::kPort}, &query, 1);
            if (sent.outcome == os::DiscoverySendOutcome::Sent) {
                broadcastSent[&way.socket] = Clock::now();
                const std::lock_guard lock(mutex_);
                ++result_.broadcastsSent;
            } else {
                const std::lock_guard lock(mutex_);
                result_.broadcastProblems.push_back(catalogue::DiscoveryBroadcastFailed(
                    way.way->interfaceName,
                    sent.code ? (sent.code->text.empty() ? sent.code->name : sent.code->text)
                              : ""));
            }
        }
    }
    // The wait after the last send, in slices so that Cancel is heard.
    const auto deadline = Clock::now() + settings_.replyWait;
    for (auto now = Clock::now(); now < deadline && !cancel_; now = Clock::now()) {
        const auto wait = std::min<Clock::duration>(deadline - now, kSlice);
        if (os::WaitForDatagrams(all, std::chrono::duration_cast<std::chrono::microseconds>(wait)))
            drain();
    }
    drain();

    // Who answered ARP but not the query, and everyone's MAC.
    const auto searchTime =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
    const os::NeighbourTable after = os::ReadNeighbourTable();
    std::vector<Responder> found;
    {
        const std::lock_guard lock(mutex_);
        result_.asked = askedCount;
        result_.notAsked = notAsked;
        result_.sendCode = sendCode;
        result_.refusedSends = refused;
        result_.rate = pacer.Rate();
        result_.neighboursRead = after.read;
        found = result_.responders;
    }
    std::set<std::uint32_t> prefixes;
    for (Responder& responder : found)
        for (const os::NeighbourEntry& entry : after.entries)
            if (entry.address == responder.address && entry.mac &&
                (responder.interfaceIndex == 0 || entry.interfaceIndex == responder.interfaceIndex))
                responder.mac = entry.mac;
    for (const os::NeighbourEntry& entry : after.entries) {
        const auto question = asked.find(entry.address);
        if (question == asked.end() || listed.contains(entry.address) ||
            !AnsweredArp(entry, searchTime))
            continue;
        const Subnet& subnet = plan.subnets[question->second.second];
        if (subnet.interfaceIndex != 0 && entry.interfaceIndex != subnet.interfaceIndex) continue;
        Responder responder;
        responder.kind = ResponderClass::NoService;
        responder.address = entry.address;
        responder.subnet = CidrText(subnet.cidr.network, subnet.cidr.prefix);
        responder.interfaceIndex = entry.interfaceIndex;
        responder.interfaceName = subnet.interfaceName;
        responder.mac = entry.mac;
        listed.insert(entry.address);
        found.push_back(responder);
    }
    for (const Responder& responder : found)
        if (responder.mac) prefixes.insert(OuiOf(*responder.mac));
    const auto makers = MakersOf(prefixes, settings_.ouiFiles);
    for (Responder& responder : found)
        if (responder.mac)
            if (const auto maker = makers.find(OuiOf(*responder.mac)); maker != makers.end())
                responder.maker = maker->second;
    {
        const std::lock_guard lock(mutex_);
        result_.responders = std::move(found);
    }
    finish();
}

}  // namespace discovery
