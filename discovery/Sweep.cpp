/*
 * Runs one search on the calling thread. Run queues every host of the plan, reads the neighbour
 * table and opens the sockets. It then asks the hosts at the Pacer's pace, reading replies between
 * sends, sends one broadcast per opened interface and waits for late replies. Last, it completes
 * the record from the neighbour table. Every datagram from any socket goes through Handle, where
 * JudgeDatagram classifies it. Each write to shared_.result happens under its mutex, so other
 * threads can read the record meanwhile, and the handlers are called outside that lock.
 */
#include "Sweep.h"

#include <algorithm>

#include "Catalogue.h"
#include "ControllerProtocol.h"
#include "ControllerReply.h"
#include "DiscoveryCatalogue.h"
#include "ipv4.h"

namespace discovery {

namespace {

// Report without force skips any call made within 50 ms of the last one, so the per-send calls in
// AskEveryHost reach the handler at most about 20 times a second.
constexpr auto kProgressEvery = std::chrono::milliseconds(50);
// The longest wait without a look at Cancel.
constexpr auto kSlice = std::chrono::milliseconds(20);
// Drop counts every dropped datagram but names only the first 8 senders.
constexpr std::size_t kNamedDropped = 8;
// How many times one host's send may be refused before it counts as not asked.
constexpr int kMostAttempts = 40;
constexpr std::uint8_t kQuery = controller_protocol::kQuery;

std::string CodeText(const os::SystemCode& code) {
    return code.text.empty() ? code.name : code.text;
}

// A sockets layer that did not start, in words; otherwise as CodeText.
std::string WhyText(const os::SocketUnavailable& why) {
    if (why.startUp) return catalogue::SocketsNotStarted(*why.startUp);
    return why.code ? CodeText(*why.code) : std::string();
}

}  // namespace

// Keeps references to the settings, the handlers and shared, so each must outlive the Sweep; plan_
// refers into settings. current_ starts at the subnet count, so the first host asked differs from
// it and forces a progress report.
Sweep::Sweep(const Settings& settings, const ProgressHandler& onProgress,
             const ResponderHandler& onResponder, SweepShared& shared)
    : settings_(settings),
      plan_(settings.plan),
      onProgress_(onProgress),
      onResponder_(onResponder),
      shared_(shared),
      started_(Clock::now()),
      current_(settings.plan.subnets.size()) {}

// If Prepare fails, nothing is sent or read, yet Finish still records the duration and returns the
// record with its error. After a cancel the broadcasts are skipped and the wait ends after one
// last read, but Complete still adds MACs and makers.
Result Sweep::Run() {
    Queue();
    if (Prepare()) {
        OpenBroadcasts();
        AskEveryHost();
        Report(true, true);
        if (!Cancelled()) SendBroadcasts();
        WaitForLateReplies();
        Complete();
    }
    return Finish();
}

// Hosts go in plan order with their subnet's index. total is published under the lock before any
// send, so progress readers see it.
void Sweep::Queue() {
    for (std::size_t s = 0; s < plan_.subnets.size(); ++s)
        for (const std::uint32_t address : HostsOf(plan_.subnets[s].cidr, plan_.own))
            queue_.push_back(Host{address, s});
    const std::lock_guard lock(shared_.mutex);
    shared_.result.total = queue_.size();
}

// Only entries with a MAC are remembered, keyed by address and interface, for the comparison in
// Complete. A plan error becomes the reason and the socket is then not opened. Any error empties
// the queue and makes Run skip the search.
bool Sweep::Prepare() {
    // The table's limit and fill set the pace; its entries afterwards tell
    // who answered ARP.
    const os::NeighbourTable before = os::ReadNeighbourTable();
    pacer_.emplace(PaceFor(settings_.rate, before), started_);
    macsBefore_.clear();
    for (const os::NeighbourEntry& entry : before.entries)
        if (entry.mac) macsBefore_[{entry.address, entry.interfaceIndex}] = *entry.mac;
    std::optional<std::string> error = plan_.error;
    if (!error)
        if (const auto failed = socket_.Open(0, false))
            error = catalogue::DiscoveryNoSocket(WhyText(*failed));
    const std::lock_guard lock(shared_.mutex);
    shared_.result.neighbourLimit = before.limit;
    shared_.result.error = error;
    if (error) queue_.clear();
    return !error;
}

// Each way gets its own socket bound to its local address; a way whose socket will not open is
// reported and left out. sockets_ is filled only after ways_ stops growing, because a push_back
// into ways_ can move its sockets and leave earlier pointers dangling.
void Sweep::OpenBroadcasts() {
    for (const BroadcastWay& way : plan_.broadcasts) {
        os::DiscoverySocket socket;
        if (const auto failed = socket.Open(way.localAddress, true)) {
            const std::lock_guard lock(shared_.mutex);
            shared_.result.broadcastProblems.push_back(
                catalogue::DiscoveryBroadcastFailed(way.interfaceName, WhyText(*failed)));
            continue;
        }
        ways_.push_back(Way{std::move(socket), &way});
    }
    sockets_.push_back(&socket_);
    for (Way& way : ways_) sockets_.push_back(&way.socket);
}

// While the pacer says to wait, the loop sleeps at most kSlice while listening, so replies are
// read and Cancel is seen at least every 20 ms. A host leaves the queue only once its send is due.
void Sweep::AskEveryHost() {
    while (!queue_.empty() && !Cancelled()) {
        const auto now = Clock::now();
        if (pacer_->NextSend() > now) {
            WaitAndDrain(std::min<Clock::duration>(pacer_->NextSend() - now, kSlice));
            continue;
        }
        const Host host = queue_.front();
        queue_.pop_front();
        if (host.subnet != current_) {
            current_ = host.subnet;
            Report(true, false);
        }
        Ask(host);
        Drain();
        Report(false, false);
    }
}

// Sent records the send time and subnet for the round trip and tells the pacer; emplace keeps the
// first record if an address was queued twice. TryLater and Again both count toward kMostAttempts,
// and the 40th failure puts the host in notAsked. Only TryLater counts as refused, slows the pacer
// and moves the host to the back. Refused gives up at once. Every failure keeps its code as the
// last one.
void Sweep::Ask(Host host) {
    const os::DiscoverySend sent =
        socket_.SendTo(os::Endpoint{host.address, controller_protocol::kPort}, &kQuery, 1);
    const auto now = Clock::now();
    switch (sent.outcome) {
        case os::DiscoverySendOutcome::Sent:
            asked_.emplace(host.address, Question{now, host.subnet});
            ++askedCount_;
            pacer_->Sent(now);
            break;
        case os::DiscoverySendOutcome::TryLater:
        case os::DiscoverySendOutcome::Again:
            sendCode_ = sent.code;
            if (++host.attempts >= kMostAttempts) {
                notAsked_.push_back(host.address);
                break;
            }
            if (sent.outcome == os::DiscoverySendOutcome::TryLater) {
                ++refused_;
                pacer_->Refused(now);
                queue_.push_back(host);  // asked again once the others had their turn
            } else {
                queue_.push_front(host);  // nothing of this host's was wrong
            }
            break;
        case os::DiscoverySendOutcome::Refused:
            sendCode_ = sent.code;
            notAsked_.push_back(host.address);
            break;
    }
}

void Sweep::SendBroadcasts() {
    for (Way& way : ways_) {
        const os::DiscoverySend sent =
            way.socket.SendTo(os::Endpoint{0xFFFFFFFFu, controller_protocol::kPort}, &kQuery, 1);
        if (sent.outcome == os::DiscoverySendOutcome::Sent) {
            broadcastSent_[&way.socket] = Clock::now();
            const std::lock_guard lock(shared_.mutex);
            ++shared_.result.broadcastsSent;
        } else {
            const std::lock_guard lock(shared_.mutex);
            shared_.result.broadcastProblems.push_back(catalogue::DiscoveryBroadcastFailed(
                way.way->interfaceName, sent.code ? CodeText(*sent.code) : ""));
        }
    }
}

void Sweep::WaitForLateReplies() {
    // In slices, so that Cancel is heard.
    const auto deadline = Clock::now() + settings_.replyWait;
    // With the default 1000 ms wait this is up to 50 slices of 20 ms. The final Drain picks up
    // what arrived at the deadline or after a cancel.
    for (auto now = Clock::now(); now < deadline && !Cancelled(); now = Clock::now())
        WaitAndDrain(std::min<Clock::duration>(deadline - now, kSlice));
    Drain();
}

void Sweep::WaitAndDrain(Clock::duration wait) {
    if (os::WaitForDatagrams(sockets_, std::chrono::duration_cast<std::chrono::microseconds>(wait)))
        Drain();
}

// Each socket is read until empty, the sweep's own first. The arrival time is taken when a
// datagram is read, so time spent in the socket buffer counts in the round trip.
void Sweep::Drain() {
    for (os::DiscoverySocket* socket : sockets_)
        while (auto datagram = socket->Read(kKeptReplyBytes))
            Handle(socket, *datagram, Clock::now());
}

// Returns the first own subnet holding the address, as a pointer into plan_.ownSubnets. A prefix
// of 0 is skipped because it would hold every address.
const Cidr* Sweep::OwnSubnetOf(std::uint32_t address) const {
    const auto own =
        std::find_if(plan_.ownSubnets.begin(), plan_.ownSubnets.end(),
                     [&](const Cidr& c) { return c.prefix > 0 && Contains(c, address); });
    return own != plan_.ownSubnets.end() ? &*own : nullptr;
}

void Sweep::Handle(const os::DiscoverySocket* socket, const os::DiscoveryDatagram& datagram,
                   Clock::time_point arrived) {
    // Any reply on a broadcast socket counts as via broadcast, even one from a host that was also
    // asked directly.
    const bool viaBroadcast = socket != &socket_;
    const auto question = asked_.find(datagram.from.address);
    DatagramFacts facts;
    facts.fromPort = datagram.from.port;
    facts.viaBroadcast = viaBroadcast;
    facts.askedBefore = question != asked_.end();
    facts.alreadyListed = listed_.contains(datagram.from.address);
    facts.insideOwnSubnets = OwnSubnetOf(datagram.from.address) != nullptr;
    facts.controllerReply =
        IsControllerReply(datagram.bytes.data(), static_cast<int>(datagram.length));
    const DatagramVerdict verdict = JudgeDatagram(facts);
    // Repeated and Dropped datagrams never become responders. Any other verdict besides Controller
    // and OtherReply is taken as ForeignSubnet.
    if (verdict == DatagramVerdict::Repeated) {
        NoteRepeatedReply(datagram);
        return;
    }
    if (verdict == DatagramVerdict::Dropped) {
        Drop(datagram.from);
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
    // Without a recorded send the time falls back to the arrival, which gives a round trip of 0
    // ms.
    Clock::time_point sentAt = arrived;
    if (!viaBroadcast && question != asked_.end()) {
        sentAt = question->second.sentAt;
        const Subnet& subnet = plan_.subnets[question->second.subnet];
        responder.subnet = CidrText(subnet.cidr.network, subnet.cidr.prefix);
        responder.interfaceIndex = subnet.interfaceIndex;
        responder.interfaceName = subnet.interfaceName;
    } else {
        if (const auto sent = broadcastSent_.find(socket); sent != broadcastSent_.end())
            sentAt = sent->second;
        for (const Way& way : ways_)
            if (&way.socket == socket) {
                responder.interfaceIndex = way.way->interfaceIndex;
                responder.interfaceName = way.way->interfaceName;
            }
        // The subnet it was found in, or for a device outside them all the
        // one it needs, as a /24 where nothing better is known.
        const Cidr* own = OwnSubnetOf(responder.address);
        const Cidr needed = own ? *own : Cidr{responder.address & os::MaskOf(24), 24};
        responder.subnet = CidrText(needed.network, needed.prefix);
    }
    responder.roundTripMs = std::chrono::duration<double, std::milli>(arrived - sentAt).count();
    listed_.insert(responder.address);
    {
        const std::lock_guard lock(shared_.mutex);
        shared_.result.responders.push_back(responder);
    }
    // Called after the lock is released, so a handler that reads the shared record does not block
    // on a mutex its own thread holds.
    if (onResponder_) onResponder_(responder);
}

// Every listed entry for the address is marked when the lengths differ or the kept bytes differ.
// Replies of equal length whose first kept bytes match count as the same.
void Sweep::NoteRepeatedReply(const os::DiscoveryDatagram& datagram) {
    // The same device answering the sweep and the broadcast sends the same
    // reply; another reply from the address is a second device on it.
    const std::size_t kept = std::min(datagram.bytes.size(), kKeptReplyBytes);
    const std::lock_guard lock(shared_.mutex);
    for (Responder& listed : shared_.result.responders)
        if (listed.address == datagram.from.address &&
            (listed.replyLength != datagram.length ||
             !std::equal(listed.replyStart.begin(), listed.replyStart.end(), datagram.bytes.begin(),
                         datagram.bytes.begin() + static_cast<std::ptrdiff_t>(kept))))
            listed.differentReplies = true;
}

void Sweep::Drop(const os::Endpoint& from) {
    const std::lock_guard lock(shared_.mutex);
    ++shared_.result.dropped;
    if (shared_.result.droppedFirst.size() < kNamedDropped)
        shared_.result.droppedFirst.push_back(from);
}

// force skips the 50 ms throttle. The asked count is published here as well, so readers see
// progress. The subnet is named only before the wait and once one has been reached.
void Sweep::Report(bool force, bool waiting) {
    const auto now = Clock::now();
    if (!force && now - lastProgress_ < kProgressEvery) return;
    lastProgress_ = now;
    Progress p;
    {
        const std::lock_guard lock(shared_.mutex);
        shared_.result.asked = askedCount_;
        p.total = shared_.result.total;
    }
    p.asked = askedCount_;
    p.waiting = waiting;
    if (!waiting && current_ < plan_.subnets.size()) {
        const Subnet& subnet = plan_.subnets[current_];
        p.subnet = CidrText(subnet.cidr.network, subnet.cidr.prefix);
        p.interfaceName = subnet.interfaceName;
    }
    if (onProgress_) onProgress_(p);
}

void Sweep::Complete() {
    const auto searchTime =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started_);
    const os::NeighbourTable after = os::ReadNeighbourTable();
    std::vector<Responder> found;
    {
        const std::lock_guard lock(shared_.mutex);
        shared_.result.asked = askedCount_;
        shared_.result.notAsked = notAsked_;
        shared_.result.sendCode = sendCode_;
        shared_.result.refusedSends = refused_;
        shared_.result.rate = pacer_->Rate();
        shared_.result.neighboursRead = after.read;
        found = shared_.result.responders;
    }
    for (Responder& responder : found)
        for (const os::NeighbourEntry& entry : after.entries)
            if (entry.address == responder.address && entry.mac &&
                (responder.interfaceIndex == 0 ||
                 entry.interfaceIndex == responder.interfaceIndex)) {
                responder.mac = entry.mac;
                // Another MAC for the address when the search began.
                const auto earlier = macsBefore_.find({entry.address, entry.interfaceIndex});
                if (earlier != macsBefore_.end() && earlier->second != *entry.mac)
                    responder.earlierMac = earlier->second;
            }
    // Who answered ARP but not the query.
    for (const os::NeighbourEntry& entry : after.entries) {
        // Only hosts that were asked and are not yet listed are taken. An entry on an interface
        // other than the subnet's known one is skipped, and listed_ keeps a host with entries on
        // several interfaces from being added twice.
        const auto question = asked_.find(entry.address);
        if (question == asked_.end() || listed_.contains(entry.address) ||
            !AnsweredArp(entry, searchTime))
            continue;
        const Subnet& subnet = plan_.subnets[question->second.subnet];
        if (subnet.interfaceIndex != 0 && entry.interfaceIndex != subnet.interfaceIndex) continue;
        Responder responder;
        responder.kind = ResponderClass::NoService;
        responder.address = entry.address;
        responder.subnet = CidrText(subnet.cidr.network, subnet.cidr.prefix);
        responder.interfaceIndex = entry.interfaceIndex;
        responder.interfaceName = subnet.interfaceName;
        responder.mac = entry.mac;
        listed_.insert(entry.address);
        found.push_back(responder);
    }
    // Each distinct OUI is looked up once for all responders, through a single MakersOf call.
    std::set<std::uint32_t> prefixes;
    for (const Responder& responder : found)
        if (responder.mac) prefixes.insert(OuiOf(*responder.mac));
    const auto makers = MakersOf(prefixes, settings_.ouiFiles);
    for (Responder& responder : found)
        if (responder.mac)
            if (const auto maker = makers.find(OuiOf(*responder.mac)); maker != makers.end())
                responder.maker = maker->second;
    const std::lock_guard lock(shared_.mutex);
    shared_.result.responders = std::move(found);
}

// cancelled records whether a cancel was asked, even one that came after the search finished. The
// sorted record is returned as a copy.
Result Sweep::Finish() {
    const std::lock_guard lock(shared_.mutex);
    shared_.result.duration =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started_);
    shared_.result.cancelled = shared_.cancel;
    SortResponders(shared_.result.responders);
    return shared_.result;
}

}  // namespace discovery
