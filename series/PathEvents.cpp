/*
 * Turns successive path snapshots into dated events, and writes them to and reads them back from
 * one CSV field. PathEventLog::Observe compares each snapshot with two baselines, each last read
 * without failure: the route part (route, interface, link, addresses) and the next hop's neighbour
 * entry. The first good read of each only sets its baseline. Events take the latest time seen and
 * go into a deque capped at kKeptEvents, where older ones are only counted. PathEventsField joins
 * events as key and text; ParsePathEventsField splits them, and ReadDetails recovers the address,
 * interface and MACs from the texts.
 */
#include "PathEvents.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "SeriesCatalogue.h"
#include "TextForms.h"
#include "dotted_decimal.h"
#include "ipv4.h"

namespace {

using os::NeighbourState;
using os::RouteOutcome;

// Both KeyOf and PathEventKindFromKey scan this table; a kind missing here gets an empty key and
// cannot be read back.
constexpr std::pair<PathEventKind, const char*> kKeys[] = {
    {PathEventKind::LinkDown, "link_down"},
    {PathEventKind::LinkUp, "link_up"},
    {PathEventKind::AddressRemoved, "address_removed"},
    {PathEventKind::AddressAdded, "address_added"},
    {PathEventKind::RouteChanged, "route_changed"},
    {PathEventKind::RouteLost, "route_lost"},
    {PathEventKind::RouteBack, "route_back"},
    {PathEventKind::NeighbourLost, "neighbour_lost"},
    {PathEventKind::NeighbourBack, "neighbour_back"},
    {PathEventKind::MacChanged, "mac_changed"},
};

constexpr std::string_view kSeparator = " | ";

// Cached, Reachable and Permanent count as resolved; every other state does not.
bool Resolved(NeighbourState state) {
    return state == NeighbourState::Cached || state == NeighbourState::Reachable ||
           state == NeighbourState::Permanent;
}

// The link counts as up only when the interface is up and has a carrier.
bool LinkUp(const os::PathSnapshot& snapshot) {
    return snapshot.up && snapshot.carrier;
}

std::string NameOf(const os::PathSnapshot& snapshot) {
    return snapshot.interfaceName.empty()
               ? catalogue::InterfaceFallbackName(snapshot.interfaceIndex)
               : snapshot.interfaceName;
}

// The dotted address; empty for 0, which the texts take for the device.
std::string AddressText(std::uint32_t address) {
    return address == 0 ? std::string() : os::DottedText(address);
}

// Builds an event without a time; Record or the parser sets it.
PathEvent Event(PathEventKind kind, std::string text, std::uint32_t address = 0,
                std::string interfaceName = {}) {
    PathEvent event;
    event.kind = kind;
    event.text = std::move(text);
    event.address = address;
    event.interfaceName = std::move(interfaceName);
    return event;
}

bool Contains(const std::vector<os::InterfaceAddress>& list, const os::InterfaceAddress& entry) {
    return std::find(list.begin(), list.end(), entry) != list.end();
}

// ---- Reading the texts back ----

std::optional<MacAddress> ParseMac(std::string_view text) {
    // "00-30-DE-01-02-03", as MacText writes it.
    if (text.size() != 17) return std::nullopt;
    // Needs 17 characters: six two-digit hex pairs at every third position with dashes between.
    // from_chars must consume both digits of each pair, so "0-" or "G0" fails.
    MacAddress mac{};
    for (std::size_t i = 0; i < 6; ++i) {
        const char* first = text.data() + i * 3;
        if (i < 5 && first[2] != '-') return std::nullopt;
        const auto [end, error] = std::from_chars(first, first + 2, mac[i], 16);
        if (error != std::errc() || end != first + 2) return std::nullopt;
    }
    return mac;
}

// An unreadable address gives 0, which the texts treat as the device.
std::uint32_t ParseAddress(std::string_view text) {
    return os::ParseDottedDecimal(text).value_or(0);
}

bool StartsWith(std::string_view text, std::string_view start) {
    return text.substr(0, start.size()) == start;
}

bool EndsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// The address, interface and MACs an event's text names.
void ReadDetails(PathEvent& event) {
    const std::string_view text = event.text;
    switch (event.kind) {
        case PathEventKind::LinkDown:
        case PathEventKind::LinkUp:
            // "eth0: Verbindung getrennt": the name may hold ": " itself.
            if (const auto colon = text.rfind(": Verbindung "); colon != std::string_view::npos)
                event.interfaceName = text.substr(0, colon);
            return;
        case PathEventKind::AddressRemoved:
        case PathEventKind::AddressAdded: {
            // "Adresse 192.168.0.17/24 an eth0 entfernt".
            constexpr std::string_view kStart = "Adresse ";
            // The address lies between "Adresse " and the first slash, and the interface between "
            // an " and the last space. The check last <= on + 4 rejects an empty name.
            const auto slash = text.find('/');
            const auto on = text.find(" an ");
            const auto last = text.rfind(' ');
            if (!StartsWith(text, kStart) || slash == std::string_view::npos ||
                on == std::string_view::npos || last <= on + 4)
                return;
            event.address = ParseAddress(text.substr(kStart.size(), slash - kStart.size()));
            event.interfaceName = text.substr(on + 4, last - on - 4);
            return;
        }
        case PathEventKind::RouteChanged:
        case PathEventKind::RouteBack: {
            constexpr std::string_view kDirect = "Route zum Gerät jetzt direkt über ";
            constexpr std::string_view kVia = "Route zum Gerät jetzt über ";
            if (StartsWith(text, kDirect)) {
                event.interfaceName = text.substr(kDirect.size());
            } else if (StartsWith(text, kVia) && EndsWith(text, ")")) {
                const std::string_view rest = text.substr(kVia.size());
                const auto open = rest.find(" (");
                if (open == std::string_view::npos) return;
                event.address = ParseAddress(rest.substr(0, open));
                event.interfaceName = rest.substr(open + 2, rest.size() - open - 3);
            }
            return;
        }
        case PathEventKind::NeighbourLost:
        case PathEventKind::NeighbourBack:
            // The neighbour texts start with the address; when find returns npos, the whole text
            // is taken.
            event.address = ParseAddress(text.substr(0, text.find(' ')));
            return;
        case PathEventKind::MacChanged: {
            // "MAC von 192.168.0.50: 00-30-DE-01-02-03 → 00-30-DE-0A-0B-0C".
            constexpr std::string_view kStart = "MAC von ";
            constexpr std::string_view kArrow = " → ";
            // rfind finds the last colon and the last arrow, and the arrow must follow the colon.
            // The address is read only where the text starts with "MAC von ", and a MAC that does
            // not parse stays unset.
            const auto colon = text.rfind(": ");
            const auto arrow = text.rfind(kArrow);
            if (colon == std::string_view::npos || arrow == std::string_view::npos || arrow < colon)
                return;
            if (StartsWith(text, kStart))
                event.address = ParseAddress(text.substr(kStart.size(), colon - kStart.size()));
            event.macBefore = ParseMac(text.substr(colon + 2, arrow - colon - 2));
            event.macAfter = ParseMac(text.substr(arrow + kArrow.size()));
            return;
        }
        case PathEventKind::RouteLost:
            return;
    }
}

}  // namespace

const char* KeyOf(PathEventKind kind) {
    for (const auto& [each, key] : kKeys)
        if (each == kind) return key;
    return "";
}

std::optional<PathEventKind> PathEventKindFromKey(std::string_view key) {
    for (const auto& [kind, each] : kKeys)
        if (key == each) return kind;
    return std::nullopt;
}

void PathEventLog::Observe(const os::PathSnapshot& snapshot, std::int64_t timeMs,
                           std::uint32_t device) {
    // An earlier time never moves the clock back, so recorded events stay in time order.
    lastTimeMs_ = std::max(lastTimeMs_, timeMs);
    CompareRoute(snapshot);
    // Without a route the system names no next hop: its entry stays as last read.
    if (snapshot.route == RouteOutcome::Found) CompareNeighbour(snapshot, device);
    // last_ takes every snapshot, failed parts included, unlike the baselines.
    last_ = snapshot;
}

void PathEventLog::CompareRoute(const os::PathSnapshot& now) {
    // A failed read leaves the baseline unchanged and records nothing.
    if (now.route == RouteOutcome::Failed) return;
    if (!route_) {
        route_ = now;
        return;
    }
    os::PathSnapshot& known = *route_;
    const bool had = known.route == RouteOutcome::Found;
    if (now.route != RouteOutcome::Found) {
        // RouteLost is recorded once; a second read without a route finds had false.
        if (had) Record(Event(PathEventKind::RouteLost, catalogue::RouteLostText()));
        // The interface's parts stay: a route back on it is compared with them.
        known.route = now.route;
        return;
    }
    const std::string name = NameOf(now);
    const bool sameInterface = known.interfaceIndex == now.interfaceIndex;
    // RouteBack follows a read without a route, even on the same interface. RouteChanged applies
    // when a route existed and the interface or gateway differs.
    if (!had || !sameInterface || known.gateway != now.gateway)
        Record(Event(had ? PathEventKind::RouteChanged : PathEventKind::RouteBack,
                     catalogue::RouteText(AddressText(now.gateway), name), now.gateway, name));

    if (!now.linkKnown) {
        // The interface's state could not be read: what was known of it
        // stays while the route keeps to it.
        const bool linkKnown = sameInterface && known.linkKnown;
        // On another interface the old addresses are dropped and linkKnown is false, so the next
        // readable state becomes a baseline rather than a change. The up and carrier values
        // carried over are not compared while linkKnown is false.
        auto addresses = linkKnown ? known.addresses : std::vector<os::InterfaceAddress>{};
        const bool up = known.up;
        const bool carrier = known.carrier;
        known = now;
        known.linkKnown = linkKnown;
        known.up = up;
        known.carrier = carrier;
        known.addresses = std::move(addresses);
        return;
    }
    // Link and addresses are compared only on the same interface with a known earlier state; after
    // a switch, the new interface's values just become the baseline.
    if (sameInterface && known.linkKnown) {
        if (LinkUp(known) && !LinkUp(now))
            Record(Event(PathEventKind::LinkDown, catalogue::LinkDownText(name), 0, name));
        else if (!LinkUp(known) && LinkUp(now))
            Record(Event(PathEventKind::LinkUp, catalogue::LinkUpText(name), 0, name));
        for (const os::InterfaceAddress& gone : known.addresses)
            if (!Contains(now.addresses, gone))
                Record(Event(PathEventKind::AddressRemoved,
                             catalogue::AddressRemovedText(os::DottedText(gone.address),
                                                           gone.prefixLength, name),
                             gone.address, name));
        for (const os::InterfaceAddress& come : now.addresses)
            if (!Contains(known.addresses, come))
                Record(Event(PathEventKind::AddressAdded,
                             catalogue::AddressAddedText(os::DottedText(come.address),
                                                         come.prefixLength, name),
                             come.address, name));
    }
    known = now;
}

void PathEventLog::CompareNeighbour(const os::PathSnapshot& now, std::uint32_t device) {
    if (now.neighbour == NeighbourState::Failed) return;
    // Without a gateway, the device itself is the next hop.
    const std::uint32_t hop = now.gateway != 0 ? now.gateway : device;
    const bool resolved = Resolved(now.neighbour);
    // A first entry read as Unresolved starts as lost, so its later resolution records
    // NeighbourBack.
    if (!neighbour_ || neighbour_->hop != hop) {
        // Another next hop: its entry is a start, not a change.
        neighbour_ = Neighbour{.hop = hop,
                               .state = now.neighbour,
                               .mac = resolved ? now.mac : std::nullopt,
                               .lost = now.neighbour == NeighbourState::Unresolved};
        return;
    }
    Neighbour& known = *neighbour_;
    const std::string address = AddressText(hop);
    // An entry that goes from resolved to none was dropped, as after an
    // unanswered ARP; one that never was resolved counts once it is asked for.
    const bool lostNow =
        !resolved && (Resolved(known.state) || now.neighbour == NeighbourState::Unresolved);
    // Going from Reachable to None counts as lost, None after None does not, and Unresolved always
    // does. known.lost limits this to one NeighbourLost per loss.
    if (!known.lost && lostNow) {
        Record(Event(PathEventKind::NeighbourLost, catalogue::NeighbourLostText(address), hop));
        known.lost = true;
    }
    if (resolved) {
        if (known.lost)
            Record(Event(PathEventKind::NeighbourBack, catalogue::NeighbourBackText(address), hop));
        known.lost = false;
        // The MAC is compared only when both are known. Because the last MAC stays through a loss,
        // Reachable A, then Unresolved, then Reachable B records NeighbourLost, NeighbourBack and
        // MacChanged.
        if (now.mac && known.mac && *now.mac != *known.mac) {
            PathEvent event = Event(
                PathEventKind::MacChanged,
                catalogue::MacChangedText(address, MacText(*known.mac), MacText(*now.mac)), hop);
            event.macBefore = known.mac;
            event.macAfter = now.mac;
            Record(std::move(event));
        }
        // A resolved entry without a MAC keeps the last one.
        if (now.mac) known.mac = now.mac;
    }
    known.state = now.neighbour;
}

void PathEventLog::Record(PathEvent event) {
    // Stamped with the latest snapshot or restored time.
    event.timeMs = lastTimeMs_;
    Restore(event);
}

void PathEventLog::Restore(const PathEvent& event) {
    // Restored events also advance the clock, so later observed events are never stamped before
    // them.
    lastTimeMs_ = std::max(lastTimeMs_, event.timeMs);
    events_.push_back(event);
    // Beyond kKeptEvents the oldest event is dropped and counted, so Recorded() keeps growing.
    if (events_.size() > kKeptEvents) {
        events_.pop_front();
        ++forgotten_;
    }
}

std::string PathEventsField(const std::vector<PathEvent>& events) {
    std::string field;
    for (const PathEvent& event : events) {
        // Separators go only between events; an empty list gives an empty field.
        if (!field.empty()) field += kSeparator;
        field += KeyOf(event.kind);
        field += ": ";
        field += event.text;
    }
    return field;
}

std::vector<PathEvent> ParsePathEventsField(std::string_view text, std::int64_t timeMs) {
    std::vector<PathEvent> events;
    while (!text.empty()) {
        // A missing separator makes this the last part; text then becomes empty and the loop ends.
        const auto end = text.find(kSeparator);
        const std::string_view part = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view()
                                             : text.substr(end + kSeparator.size());
        // Splits at the first ": ", so a text that holds ": " itself stays whole; parts without
        // one, or with an unknown key, are skipped.
        const auto colon = part.find(": ");
        if (colon == std::string_view::npos) continue;
        const auto kind = PathEventKindFromKey(part.substr(0, colon));
        if (!kind) continue;
        PathEvent event = Event(*kind, std::string(part.substr(colon + 2)));
        event.timeMs = timeMs;
        ReadDetails(event);
        events.push_back(std::move(event));
    }
    return events;
}
