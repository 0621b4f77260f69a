// Why an outage happened, as far as this PC can tell: one cause for each
// outage, from the series' events (PathEvents.h) and its probes' samples
// that overlap the outage or come just before it, by fixed rules in one
// table, and the warning of a second device on the device's address.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Series.h"

// In order of precedence: the first that holds is the cause.
enum class OutageCause : std::uint8_t {
    PcSide,         // this PC's link was down, or its address or route was gone
    MacChanged,     // the device's MAC address changed around the outage
    NoArpAnswer,    // the next hop (device or gateway) left ARP unanswered
    BeyondGateway,  // behind a gateway that kept answering
    ServiceOnly,    // the echo answered, the controller did not
    NotOnThisPc,    // none of these: the fault lies outside this PC
};

// Stable keys for scripts (JSON): "pc_side", "mac_changed", "arp_unanswered",
// "beyond_gateway", "service", "not_on_this_pc".
const char* KeyOf(OutageCause cause);

struct OutageExplanation {
    OutageCause cause = OutageCause::NotOnThisPc;
    std::string sentence;  // as the user reads it
};

// The cause of one outage (any probe's), from the events between two
// intervals before its start and its end and the held samples of its cycles.
OutageExplanation ExplainOutage(const Series& series, const Outage& outage);

// A device address that two or more MAC addresses claimed during the series.
struct AddressConflict {
    std::uint32_t address = 0;                      // network byte order
    std::vector<std::array<std::uint8_t, 6>> macs;  // in the order they were seen
};

// From the MAC changes of the device's own address: a conflict when a MAC
// came back after another (two devices answering in turn) or three or more
// were seen. A single change is a swapped device, none.
std::optional<AddressConflict> FindAddressConflict(const Series& series, std::uint32_t device);

// Names a MAC address's maker; empty where unknown. The search's maker list
// (discovery/Makers.h) is the one the programs pass.
using MakerOf = std::function<std::string(const std::array<std::uint8_t, 6>&)>;

// The warning's sentence: "Adresskonflikt? 192.168.0.50 wurde von zwei
// Geräten beansprucht: 00-30-DE-01-02-03 (Maker), 00-30-DE-0A-0B-0C."
// makerOf may be empty: no makers named.
std::string AddressConflictText(const AddressConflict& conflict, const MakerOf& makerOf);
