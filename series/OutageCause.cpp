/*
 * Explains an outage by gathering Evidence and then trying a fixed rule table in order. Path
 * events come from two intervals before the outage's start up to its end, plus the link, route and
 * neighbour state still in force before that window. Samples come from the held cycles in [start,
 * end). The first rule whose test holds gives the cause and its sentence, and the last rule always
 * holds. FindAddressConflict scans the device's MacChanged events for MACs seen in turn, and
 * AddressConflictText turns a conflict into a sentence with optional maker names.
 */
#include "OutageCause.h"

#include <algorithm>

#include "SeriesCatalogue.h"
#include "TextForms.h"
#include "ipv4.h"

namespace {

// What the events and samples around one outage show.
struct Evidence {
    // Copied from the outage's probe; the BeyondGateway and ServiceOnly rules test it.
    Probe probe = Probe::Echo;
    // The PC's side: the event that took its link, address or route, in the
    // window or, still in force, before it.
    const PathEvent* linkDown = nullptr;
    const PathEvent* addressRemoved = nullptr;
    const PathEvent* routeLost = nullptr;
    // Set by any MacChanged inside the window; a change before the window is not carried in.
    bool macChanged = false;
    bool arpUnanswered = false;
    // The outage's cycles (held samples only).
    std::uint64_t cycles = 0;
    // Cycles whose gateway echo was measured, and of those the ones left unanswered.
    std::uint64_t gatewayMeasured = 0;
    std::uint64_t gatewayLost = 0;
    std::uint64_t echoAnswered = 0;
};

// Captureless lambdas in the table convert to these plain function pointers.
struct Rule {
    OutageCause cause;
    bool (*holds)(const Evidence&);
    std::string (*sentence)(const Evidence&);
};

// In order of precedence: the first that holds is the cause.
constexpr Rule kRules[] = {
    {OutageCause::PcSide,
     [](const Evidence& e) { return e.linkDown || e.addressRemoved || e.routeLost; },
     [](const Evidence& e) {
         // The link outranks the address, which outranks the route, in the sentence.
         if (e.linkDown) return catalogue::CauseLinkDown(e.linkDown->interfaceName);
         if (e.addressRemoved)
             return catalogue::CauseAddressRemoved(e.addressRemoved->interfaceName);
         return catalogue::CauseNoRoute();
     }},
    {OutageCause::MacChanged, [](const Evidence& e) { return e.macChanged; },
     [](const Evidence&) { return catalogue::CauseMacChanged(); }},
    {OutageCause::NoArpAnswer, [](const Evidence& e) { return e.arpUnanswered; },
     [](const Evidence&) { return catalogue::CauseNoArpAnswer(); }},
    // One lost echo of the gateway's is chance; more say the way to it failed too.
    {OutageCause::BeyondGateway,
     [](const Evidence& e) {
         // Every cycle measured the gateway, at most one was lost, and not all were: 5 cycles with
         // 1 lost holds, 1 cycle with 1 lost does not. This rule never applies to the gateway's
         // own outage.
         return e.probe != Probe::Gateway && e.cycles > 0 && e.gatewayMeasured == e.cycles &&
                e.gatewayLost <= 1 && e.gatewayLost < e.cycles;
     },
     [](const Evidence&) { return catalogue::CauseBeyondGateway(); }},
    {OutageCause::ServiceOnly,
     [](const Evidence& e) {
         // More than half the cycles' echoes answered: 3 of 4 holds, 2 of 4 does not.
         return e.probe == Probe::Controller && 2 * e.echoAnswered > e.cycles;
     },
     [](const Evidence&) { return catalogue::CauseServiceOnly(); }},
    {OutageCause::NotOnThisPc, [](const Evidence&) { return true; },
     [](const Evidence&) { return catalogue::CauseNotOnThisPc(); }},
};

void GatherEvents(const std::deque<PathEvent>& events, std::int64_t fromMs, std::int64_t toMs,
                  Evidence& evidence) {
    // Finds the first event at or after fromMs; lower_bound needs the events in time order.
    const auto first = std::lower_bound(
        events.begin(), events.end(), fromMs,
        [](const PathEvent& event, std::int64_t timeMs) { return event.timeMs < timeMs; });
    // What was still in force when the window began: the last event of each
    // kind of state before it.
    bool linkSeen = false;
    bool routeSeen = false;
    bool neighbourSeen = false;
    // Walks back from the window's start and stops once all three kinds have been seen. Only the
    // latest event of a kind decides, so a LinkDown followed by a LinkUp leaves nothing in force.
    for (auto it = first; it != events.begin() && !(linkSeen && routeSeen && neighbourSeen);) {
        const PathEvent& event = *--it;
        switch (event.kind) {
            case PathEventKind::LinkDown:
            case PathEventKind::LinkUp:
                if (!linkSeen && event.kind == PathEventKind::LinkDown) evidence.linkDown = &event;
                linkSeen = true;
                break;
            case PathEventKind::RouteLost:
            case PathEventKind::RouteBack:
            case PathEventKind::RouteChanged:
                if (!routeSeen && event.kind == PathEventKind::RouteLost)
                    evidence.routeLost = &event;
                routeSeen = true;
                break;
            case PathEventKind::NeighbourLost:
            case PathEventKind::NeighbourBack:
                if (!neighbourSeen && event.kind == PathEventKind::NeighbourLost)
                    evidence.arpUnanswered = true;
                neighbourSeen = true;
                break;
            default:
                break;
        }
    }
    // Covers the events in the window, toMs included. A pointer already set from before the window
    // is kept, so the sentence names the earlier event's interface.
    for (auto it = first; it != events.end() && it->timeMs <= toMs; ++it) {
        switch (it->kind) {
            case PathEventKind::LinkDown:
                if (!evidence.linkDown) evidence.linkDown = &*it;
                break;
            case PathEventKind::AddressRemoved:
                if (!evidence.addressRemoved) evidence.addressRemoved = &*it;
                break;
            case PathEventKind::RouteLost:
                if (!evidence.routeLost) evidence.routeLost = &*it;
                break;
            case PathEventKind::MacChanged:
                evidence.macChanged = true;
                break;
            case PathEventKind::NeighbourLost:
                evidence.arpUnanswered = true;
                break;
            default:
                break;
        }
    }
}

void GatherSamples(const Series& series, const Outage& outage, Evidence& evidence) {
    // The held samples are in time order: the first of the outage by halving.
    std::size_t low = 0;
    // Binary search for the first held sample at or after startMs.
    std::size_t high = series.HeldSamples();
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (series.HeldSample(middle).timeMs < outage.startMs)
            low = middle + 1;
        else
            high = middle;
    }
    for (std::size_t i = low; i < series.HeldSamples(); ++i) {
        const Sample& sample = series.HeldSample(i);
        // The outage's end is exclusive.
        if (sample.timeMs >= outage.endMs) break;
        ++evidence.cycles;
        if (sample.Answered(Probe::Echo)) ++evidence.echoAnswered;
        // Gateway losses count only among cycles where the gateway was measured.
        if (sample.Measured(Probe::Gateway)) {
            ++evidence.gatewayMeasured;
            if (!sample.Answered(Probe::Gateway)) ++evidence.gatewayLost;
        }
    }
}

}  // namespace

const char* KeyOf(OutageCause cause) {
    switch (cause) {
        case OutageCause::PcSide:
            return "pc_side";
        case OutageCause::MacChanged:
            return "mac_changed";
        case OutageCause::NoArpAnswer:
            return "arp_unanswered";
        case OutageCause::BeyondGateway:
            return "beyond_gateway";
        case OutageCause::ServiceOnly:
            return "service";
        case OutageCause::NotOnThisPc:
            return "not_on_this_pc";
    }
    // Reached only for a value outside the enumerators.
    return "not_on_this_pc";
}

OutageExplanation ExplainOutage(const Series& series, const Outage& outage) {
    Evidence evidence;
    evidence.probe = outage.probe;
    // Two intervals before the start: the change that broke the first lost
    // cycle may have been read in the cycle before it.
    const std::int64_t fromMs = outage.startMs - 2 * series.Interval().count();
    GatherEvents(series.Path().Events(), fromMs, outage.endMs, evidence);
    GatherSamples(series, outage, evidence);
    for (const Rule& rule : kRules)
        if (rule.holds(evidence)) return {rule.cause, rule.sentence(evidence)};
    return {OutageCause::NotOnThisPc, catalogue::CauseNotOnThisPc()};
}

std::optional<AddressConflict> FindAddressConflict(const Series& series, std::uint32_t device) {
    AddressConflict conflict{.address = device, .macs = {}};
    // A MAC that comes back after another: two devices answer in turn.
    bool cameBack = false;
    const auto seen = [&](const MacAddress& mac) {
        return std::find(conflict.macs.begin(), conflict.macs.end(), mac) != conflict.macs.end();
    };
    for (const PathEvent& event : series.Path().Events()) {
        // Only MAC changes of the device's own address count, not those of a gateway.
        if (event.kind != PathEventKind::MacChanged || event.address != device) continue;
        if (event.macBefore && !seen(*event.macBefore)) conflict.macs.push_back(*event.macBefore);
        // A change to a MAC already listed marks a return: A to B and then B to A lists A and B
        // and sets cameBack.
        if (!event.macAfter || event.macAfter == event.macBefore) continue;
        if (seen(*event.macAfter))
            cameBack = true;
        else
            conflict.macs.push_back(*event.macAfter);
    }
    // A single change from A to B lists two MACs without a return, so it gives no conflict; A to B
    // to C lists three.
    if (cameBack || conflict.macs.size() >= 3) return conflict;
    return std::nullopt;
}

std::string AddressConflictText(const AddressConflict& conflict, const MakerOf& makerOf) {
    std::vector<std::string> macs;
    for (const auto& mac : conflict.macs) {
        std::string text = MacText(mac);
        // An unset makerOf, or an empty answer from it, leaves the MAC without a maker.
        const std::string maker = makerOf ? makerOf(mac) : std::string();
        if (!maker.empty()) text += " (" + maker + ")";
        macs.push_back(std::move(text));
    }
    return catalogue::AddressConflictLine(os::DottedText(conflict.address), macs);
}
